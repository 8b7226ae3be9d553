#include "quillo/mermaid/codec.hpp"

#include "diagrams/source/text_util.hpp"

#include "quillo/json/parse.hpp"

#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <memory>

namespace quillo::mermaid {
namespace {

using Json = nlohmann::json;

constexpr std::string_view kSignature{"\x89PNG\r\n\x1a\n", 8};
constexpr std::string_view kKeyword = "quillo-mermaid";
// Keyword, its terminator, compression flag and method 0, then empty language tag and
// translated keyword, each just its terminator.
constexpr std::string_view kPayloadHeader{"quillo-mermaid\0\0\0\0\0", 19};

CodecError png_error(std::string message) { return {CodecError::Kind::Png, std::move(message), {}, {}, {}}; }

std::uint32_t read_be32(std::string_view bytes, std::size_t at) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

void append_be32(std::string& out, std::uint32_t value) {
  const char bytes[4] = {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
                         static_cast<char>(value >> 8), static_cast<char>(value)};
  out.append(bytes, 4);
}

bool has_signature(std::string_view png) { return png.starts_with(kSignature); }

bool is_payload_chunk(std::string_view type, std::string_view data) {
  return type == "iTXt" && data.size() >= kKeyword.size() + 1 && data.starts_with(kKeyword) &&
         data[kKeyword.size()] == '\0';
}

// Walks every chunk in file order, handing `visit` its type and data as views into
// `png`: one pass, nothing copied, so the cost is linear in the file size however many
// chunks it holds. A fault anywhere fails the whole walk.
template <class Visit>
std::expected<void, CodecError> walk_chunks(std::string_view png, Visit&& visit) {
  if (!has_signature(png)) return std::unexpected(png_error("invalid PNG signature"));
  std::size_t position = kSignature.size();
  while (position < png.size()) {
    if (png.size() - position < 12) {
      return std::unexpected(png_error("truncated chunk header at offset " + std::to_string(position)));
    }
    // 64-bit arithmetic: a declared length near 4 GiB cannot wrap the bound check.
    const std::uint64_t length = read_be32(png, position);
    if (position + length + 12 > png.size()) {
      return std::unexpected(png_error("truncated chunk data at offset " + std::to_string(position + 8) +
                                       " (need " + std::to_string(length) + " bytes)"));
    }
    visit(png.substr(position + 4, 4), png.substr(position + 8, length));
    position += length + 12;
  }
  return {};
}

std::string string_member(const Json& value, const char* key) {
  if (!value.is_object()) return {};
  const auto it = value.find(key);
  return it != value.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::expected<MermaidPayload, CodecError> decode_payload(std::string_view data) {
  // The compression flag and method are not examined: the text is always taken as is.
  const auto lang_end = data.size() > 17 ? data.find('\0', 17) : std::string_view::npos;
  if (lang_end == std::string_view::npos) return std::unexpected(png_error("malformed iTXt: no lang null"));
  const auto translated_end = data.find('\0', lang_end + 1);
  if (translated_end == std::string_view::npos) {
    return std::unexpected(png_error("malformed iTXt: no translated null"));
  }
  const std::string_view text = data.substr(translated_end + 1);
  if (first_invalid_utf8(text)) return std::unexpected(png_error("iTXt text is not valid UTF-8"));
  auto value = json::parse(text);
  if (!value) return std::unexpected(CodecError{CodecError::Kind::Json, std::move(value).error(), {}, {}, {}});
  return MermaidPayload{string_member(*value, "source"), string_member(*value, "sha256"),
                        string_member(*value, "uuid")};
}

}  // namespace

std::string CodecError::display() const {
  switch (kind) {
    case Kind::Png: return "PNG decode error: " + message;
    case Kind::NotFound: return "iTXt chunk not found";
    case Kind::VerificationFailed:
      return algorithm + " verification failed: stored digest " + expected + " does not match computed digest " +
             actual;
    case Kind::Json: return "JSON error: " + message;
    case Kind::Io: return "I/O error: " + message;
  }
  return message;
}

std::expected<std::vector<PngChunk>, CodecError> parse_chunks(std::string_view png) {
  std::vector<PngChunk> chunks;
  auto walked = walk_chunks(png, [&](std::string_view type, std::string_view data) {
    PngChunk& chunk = chunks.emplace_back();
    std::copy_n(type.data(), 4, chunk.type.begin());
    chunk.data.assign(data);
  });
  if (!walked) return std::unexpected(std::move(walked).error());
  return chunks;
}

void write_chunk(std::string& out, std::string_view type, std::string_view data) {
  append_be32(out, static_cast<std::uint32_t>(data.size()));
  out.append(type.substr(0, 4));
  out.append(data);
  uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(type.data()), 4);
  // zlib takes lengths as uInt; feed large data in pieces.
  for (std::size_t done = 0; done < data.size();) {
    const auto piece = static_cast<uInt>(std::min<std::size_t>(data.size() - done, 1u << 30));
    crc = crc32(crc, reinterpret_cast<const Bytef*>(data.data() + done), piece);
    done += piece;
  }
  append_be32(out, static_cast<std::uint32_t>(crc));
}

std::expected<std::string, CodecError> embed_payload(std::string_view png, std::string_view source,
                                                     std::string_view uuid) {
  if (!has_signature(png)) return std::unexpected(png_error("invalid PNG signature"));
  const Json payload = {{"source", std::string(source)}, {"sha256", sha256_hex(source)}, {"uuid", std::string(uuid)}};
  std::string chunk_data(kPayloadHeader);
  chunk_data += payload.dump(-1, ' ', false, Json::error_handler_t::replace);

  std::string out;
  out.reserve(png.size() + chunk_data.size() + 12);
  out.append(kSignature);
  // A PNG ends at its first IEND; chunks after it are trailing data that decoders never
  // read, so they are kept as they are and get no payload of their own.
  bool placed = false;
  auto walked = walk_chunks(png, [&](std::string_view type, std::string_view data) {
    if (type == "IEND" && !placed) {
      write_chunk(out, "iTXt", chunk_data);
      placed = true;
    }
    write_chunk(out, type, data);
  });
  if (!walked) return std::unexpected(std::move(walked).error());
  return out;
}

std::expected<MermaidPayload, CodecError> read_payload(std::string_view png) {
  // The whole file is walked even after the payload is found: a fault in a later chunk
  // still fails the read.
  std::optional<std::string_view> payload;
  auto walked = walk_chunks(png, [&](std::string_view type, std::string_view data) {
    if (!payload && is_payload_chunk(type, data)) payload = data;
  });
  if (!walked) return std::unexpected(std::move(walked).error());
  if (!payload) return std::unexpected(CodecError{CodecError::Kind::NotFound, {}, {}, {}, {}});
  return decode_payload(*payload);
}

std::expected<VerifiedPayload, CodecError> read_verified_payload(std::string_view png) {
  auto payload = read_payload(png);
  if (!payload) return std::unexpected(std::move(payload).error());
  if (payload->sha256.empty()) return VerifiedPayload{std::move(payload->source), std::move(payload->uuid), {}};
  std::string actual = sha256_hex(payload->source);
  if (actual != payload->sha256) {
    return std::unexpected(
        CodecError{CodecError::Kind::VerificationFailed, {}, "sha256", std::move(payload->sha256), std::move(actual)});
  }
  return VerifiedPayload{std::move(payload->source), std::move(payload->uuid),
                         Verification{std::move(actual), "sha256"}};
}

std::string sha256_hex(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * length);
  for (unsigned int i = 0; i < length; ++i) {
    hex.push_back(kHex[digest[i] >> 4]);
    hex.push_back(kHex[digest[i] & 0xF]);
  }
  return hex;
}

}  // namespace quillo::mermaid
