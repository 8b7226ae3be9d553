// The texts of a failed exchange and the checks every reply frame must pass.
#include "quillo/tools/app_socket.hpp"

#include "quillo/json/parse.hpp"
#include "quillo/tools/utf8_text.hpp"

#include <limits>

namespace quillo::tools {
namespace {

// Accepts only integers that fit a signed 32-bit code. Unsigned values need only the upper bound
// check, and floating values fail the integer test. Example: 2147483648 arrives unsigned and is
// rejected.
bool fits_int32(const Json& value) {
  if (value.is_number_unsigned()) {
    return value.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
  }
  if (!value.is_number_integer()) return false;
  const auto number = value.get<std::int64_t>();
  return number >= std::numeric_limits<std::int32_t>::min() && number <= std::numeric_limits<std::int32_t>::max();
}

// An error member must be an object whose `code` fits 32 bits and whose `message` is a string;
// `data` and any other members are not checked here.
bool is_error_object(const Json& error) {
  if (!error.is_object()) return false;
  const auto code = error.find("code");
  const auto message = error.find("message");
  return code != error.end() && fits_int32(*code) && message != error.end() && message->is_string();
}

// Checks are made in the order the violations are listed; the first one found wins.
std::optional<EnvelopeViolation> envelope_violation(const Json& reply) {
  // A reply that is not even an object is reported as a version problem, because no `jsonrpc`
  // member can be looked up in it.
  if (!reply.is_object()) return EnvelopeViolation::BadVersion;
  const auto version = reply.find("jsonrpc");
  // A non-string version, such as the number 2, also compares unequal to "2.0" and fails here.
  if (version == reply.end() || *version != "2.0") return EnvelopeViolation::BadVersion;
  // Request ids are unsigned, so a negative or fractional id can never be ours.
  const auto id = reply.find("id");
  if (id == reply.end() || !id->is_number_unsigned()) return EnvelopeViolation::BadId;
  // `contains` counts a member whose value is null, so `"result": null` is a valid success reply.
  const bool has_result = reply.contains("result");
  const auto error = reply.find("error");
  if (has_result && error != reply.end()) return EnvelopeViolation::BothResultAndError;
  if (!has_result && error == reply.end()) return EnvelopeViolation::NeitherResultNorError;
  // Reached only when exactly one of `result` and `error` is present, so a malformed error object
  // is reported only after the shape checks pass.
  if (error != reply.end() && !is_error_object(*error)) return EnvelopeViolation::BadErrorObject;
  return std::nullopt;
}

}  // namespace

// Every reason other than NotFound is named ConnectionRefused.
std::string_view reason_name(NoLiveReason reason) {
  return reason == NoLiveReason::NotFound ? "NotFound" : "ConnectionRefused";
}

std::string_view violation_text(EnvelopeViolation violation) {
  switch (violation) {
    case EnvelopeViolation::BadVersion: return "missing or unsupported `jsonrpc` version (expected \"2.0\")";
    case EnvelopeViolation::BadId: return "missing or non-integer `id`";
    case EnvelopeViolation::BothResultAndError: return "both `result` and `error` present";
    case EnvelopeViolation::NeitherResultNorError: return "neither `result` nor `error` present";
    case EnvelopeViolation::BadErrorObject: return "`error` member is not a valid JSON-RPC error object";
  }
  // An enum value outside the listed cases yields an empty text.
  return {};
}

SocketError SocketError::not_listening(std::string path, NoLiveReason reason) {
  SocketError error = of_kind(Kind::NotListening);
  error.path = std::move(path);
  error.reason = reason;
  return error;
}

SocketError SocketError::permission_denied(std::string path) {
  SocketError error = of_kind(Kind::PermissionDenied);
  error.path = std::move(path);
  return error;
}

// Every factory starts here, so the fields a kind does not set keep their default values; the
// timeout kinds and NotUtf8 are built from this alone.
SocketError SocketError::of_kind(Kind kind) {
  SocketError error;
  error.kind = kind;
  return error;
}

SocketError SocketError::io(std::string platform_text) {
  SocketError error = of_kind(Kind::Io);
  error.detail = std::move(platform_text);
  return error;
}

SocketError SocketError::frame_too_large(std::uint64_t bytes_read, std::uint64_t limit) {
  SocketError error = of_kind(Kind::FrameTooLarge);
  error.bytes_read = bytes_read;
  error.limit = limit;
  return error;
}

SocketError SocketError::not_json(std::string parser_text) {
  SocketError error = of_kind(Kind::NotJson);
  error.detail = std::move(parser_text);
  return error;
}

SocketError SocketError::bad_envelope(EnvelopeViolation violation) {
  SocketError error = of_kind(Kind::BadEnvelope);
  error.violation = violation;
  return error;
}

SocketError SocketError::id_mismatch(std::uint64_t request_id, std::uint64_t reply_id) {
  SocketError error = of_kind(Kind::IdMismatch);
  error.request_id = request_id;
  error.reply_id = reply_id;
  return error;
}

// The message is stored in `detail`, which display() appends after the numeric code.
SocketError SocketError::error_reply(std::int32_t code, std::string message, std::optional<Json> data) {
  SocketError error = of_kind(Kind::ErrorReply);
  error.code = code;
  error.detail = std::move(message);
  error.data = std::move(data);
  return error;
}

// Each kind reads only the fields its factory filled. Example: frame_too_large(65537, 65536)
// displays "reply frame too large: read 65537 bytes, limit 65536".
std::string SocketError::display() const {
  switch (kind) {
    case Kind::NotListening:
      return "no Quillo running (socket " + path + ": " + std::string(reason_name(reason)) + ")";
    case Kind::PermissionDenied: return "permission denied connecting to Quillo socket " + path;
    case Kind::ConnectTimeout: return "timed out connecting to the Quillo socket";
    case Kind::WriteTimeout: return "timed out writing request to the Quillo socket";
    case Kind::ReplyTimeout: return "timed out waiting for a reply from the Quillo app";
    case Kind::Io: return "socket I/O error: " + detail;
    case Kind::FrameTooLarge:
      return "reply frame too large: read " + std::to_string(bytes_read) + " bytes, limit " + std::to_string(limit);
    case Kind::NotUtf8: return "reply is not valid UTF-8";
    case Kind::NotJson: return "reply is not valid JSON: " + detail;
    case Kind::BadEnvelope:
      return "reply violates the JSON-RPC envelope: " + std::string(violation_text(violation));
    case Kind::IdMismatch:
      return "reply id " + std::to_string(reply_id) + " does not match request id " + std::to_string(request_id);
    case Kind::ErrorReply: return "Quillo app error " + std::to_string(code) + ": " + detail;
  }
  // A kind outside the switch falls back to the bare detail text.
  return detail;
}

// Checks run in a fixed order: UTF-8, JSON syntax, envelope shape, id match, then error versus
// result, and the first failure is returned. Example: for request 7,
// `{"jsonrpc":"2.0","id":8,"result":{}}` passes the envelope check and fails as an id mismatch of
// 8 against 7.
std::expected<Json, SocketError> decode_reply(std::string_view frame, std::uint64_t request_id) {
  if (!is_valid_utf8(frame)) return std::unexpected(SocketError::of_kind(SocketError::Kind::NotUtf8));
  // The reader is linear and caps nesting, so a reply of any size up to the frame limit
  // is checked in time proportional to it, and the payload built from it is safe to
  // copy and write out recursively later.
  auto reply = json::parse(frame);
  if (!reply) return std::unexpected(SocketError::not_json(std::move(reply).error()));
  if (auto violation = envelope_violation(*reply)) return std::unexpected(SocketError::bad_envelope(*violation));

  // The envelope check already guaranteed an unsigned `id`, so this read cannot throw.
  const auto reply_id = reply->at("id").get<std::uint64_t>();
  if (reply_id != request_id) return std::unexpected(SocketError::id_mismatch(request_id, reply_id));

  if (auto error = reply->find("error"); error != reply->end()) {
    std::optional<Json> data;
    // `data` is optional and is moved out whole, whatever its type.
    if (auto member = error->find("data"); member != error->end()) data = std::move(*member);
    // fits_int32 already accepted the code, so reading it as int32 keeps its value.
    return std::unexpected(SocketError::error_reply(error->at("code").get<std::int32_t>(),
                                                    error->at("message").get<std::string>(), std::move(data)));
  }
  // Without an error member the envelope check guarantees `result` exists; it is moved out rather
  // than copied.
  return std::move(reply->at("result"));
}

}  // namespace quillo::tools
