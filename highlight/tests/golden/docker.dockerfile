# Build stage
FROM golang:1.22 AS build
WORKDIR /src
COPY go.mod go.sum ./
RUN go mod download && \
    go build -o /out/app ./cmd/app
ENV CGO_ENABLED=0 PORT=8080

FROM gcr.io/distroless/base
COPY --from=build /out/app /app
EXPOSE 8080
ENTRYPOINT ["/app", "--port", "$PORT"]
