#pragma once
/// The figure payload: a PNG iTXt chunk (keyword "quillo-mermaid") that carries a
/// diagram's Mermaid source, a per-artifact id and the source's SHA-256.
///
///   auto png = quillo::mermaid::embed_payload(bytes, source, uuid);   // new bytes
///   auto back = quillo::mermaid::read_verified_payload(*png);         // source + check
///
/// Everything works on whole PNG files held in memory; nothing touches the disk.
/// Every function is stateless and safe to call from several threads.

#include <array>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillo::mermaid {

/// One chunk as found in the file. The stored CRC is not kept.
struct PngChunk {
  std::array<char, 4> type;
  std::string data;  ///< an owned copy of the chunk's data
};

/// A decoded payload; a member the payload lacks is the empty text.
struct MermaidPayload {
  std::string source;
  std::string sha256;  ///< as stored
  std::string uuid;    ///< as stored
};

/// A digest that matched the stored one.
struct Verification {
  std::string digest;     ///< 64 lower-case hex digits
  std::string algorithm;  ///< "sha256"
};

/// A payload after its digest was checked; `verification` is empty when no digest was stored.
struct VerifiedPayload {
  std::string source;
  std::string uuid;
  std::optional<Verification> verification;
};

/// What went wrong in a codec operation. `display()` gives the exact text for people.
struct CodecError {
  enum class Kind { Png, NotFound, VerificationFailed, Json, Io };
  Kind kind;
  std::string message;  ///< Png, Json and Io: the detail
  std::string algorithm, expected, actual;  ///< VerificationFailed only

  /// "PNG decode error: …", "iTXt chunk not found", "sha256 verification failed: …",
  /// "JSON error: …" or "I/O error: …".
  std::string display() const;
};

/// The chunks of `png` in file order, chunks after IEND included. CRCs are not checked.
/// Fails with kind Png on a bad signature, a truncated header or data that runs past the end.
std::expected<std::vector<PngChunk>, CodecError> parse_chunks(std::string_view png);

/// Appends one framed chunk (length, type, data, CRC-32 of type and data) to `out`.
void write_chunk(std::string& out, std::string_view type, std::string_view data);

/// `png` rewritten with fresh CRCs and a payload chunk for `source` and `uuid` placed
/// directly before the first IEND chunk, where the image ends. Chunks after it (trailing
/// data) and earlier payloads stay where they are.
std::expected<std::string, CodecError> embed_payload(std::string_view png, std::string_view source,
                                                     std::string_view uuid);

/// The first payload chunk in file order, decoded. A malformed first payload is an error
/// even when a good one follows; no payload at all gives kind NotFound.
std::expected<MermaidPayload, CodecError> read_payload(std::string_view png);

/// `read_payload`, then the stored digest compared with the digest of the stored source.
/// A mismatch gives kind VerificationFailed; a payload without digest is returned unverified.
std::expected<VerifiedPayload, CodecError> read_verified_payload(std::string_view png);

/// The SHA-256 of `text`'s bytes as 64 lower-case hexadecimal digits.
std::string sha256_hex(std::string_view text);

}  // namespace quillo::mermaid
