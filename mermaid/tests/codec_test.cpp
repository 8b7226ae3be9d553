/*
 * Tests the PNG codec that stores a diagram's source inside a PNG. embed_payload puts an iTXt
 * chunk just before the image's first IEND; the chunk holds compact JSON with the source, a uuid
 * and a sha256 of the source. read_payload finds the first chunk with the right keyword and
 * decodes it, and read_verified_payload also compares the stored digest with the source's. The
 * helpers build test files by splicing chunks in front of the 12-byte empty IEND that ends
 * tiny_png. The tests compare exact bytes and exact error texts, so any change in message wording
 * shows up here.
 */
#include "quillo/mermaid/codec.hpp"
#include "png_fixture.hpp"

#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <ostream>

namespace quillo::mermaid {
namespace {

using testing::be32;
using testing::tiny_png;

// The eight-byte PNG signature; on its own it parses as a file with no chunks.
const std::string kSignature("\x89PNG\r\n\x1a\n", 8);

// Inserts a chunk 12 bytes before the end, in front of an empty IEND chunk (4 length, 4 type and 4
// CRC bytes), so the input must end with one. When applied twice, the later chunk lands after the
// earlier one.
std::string with_chunk_before_iend(const std::string& png, std::string_view type, std::string_view data) {
  std::string chunk;
  write_chunk(chunk, type, data);
  std::string out = png;
  out.insert(out.size() - 12, chunk);
  return out;
}

std::string payload_chunk_data(std::string_view text) {
  // The iTXt header the payload uses: the keyword and its NUL, the compression flag, the
  // compression method, the NUL of an empty language tag and the NUL of an empty translated
  // keyword. That is 14 + 5 = 19 bytes, followed by the text.
  return std::string("quillo-mermaid\0\0\0\0\0", 19) + std::string(text);
}

// Lets a comparison show the error text, or a marker that no error text can equal when the call
// succeeded.
std::string error_text(const auto& result) { return result ? "<success>" : result.error().display(); }

TEST(Sha256Hex, KnownDigests) {
  // Digests of the empty string and of 'abc', in lowercase hex.
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(ParseChunks, ShapesAndFaults) {
  struct Case {
    const char* name;
    std::string input;
    std::string error;  // empty: parses
  };
  const std::string png = tiny_png();
  // One stray byte and eleven stray bytes both end in a truncated header at the old end of the
  // file; eleven is fewer than the 12 bytes an empty chunk takes. For lying_length the data would
  // start after 8 signature bytes and 8 header bytes, at offset 16, and 0xFFFFFFF0 is 4294967280.
  // Chunks after IEND are parsed, not refused.
  const Case cases[] = {
      {"signature_only", kSignature, ""},
      {"seven_bytes", kSignature.substr(0, 7), "PNG decode error: invalid PNG signature"},
      {"wrong_first_byte", "\x88" + png.substr(1), "PNG decode error: invalid PNG signature"},
      {"one_stray_byte", png + "x", "PNG decode error: truncated chunk header at offset " + std::to_string(png.size())},
      {"eleven_stray_bytes", png + std::string(11, 'x'),
       "PNG decode error: truncated chunk header at offset " + std::to_string(png.size())},
      {"lying_length", kSignature + be32(0xFFFFFFF0u) + "IDAT" + std::string(88, 'x'),
       "PNG decode error: truncated chunk data at offset 16 (need 4294967280 bytes)"},
      {"chunks_after_iend_kept", png + png.substr(8), ""},
  };
  for (const auto& c : cases) {
    auto chunks = parse_chunks(c.input);
    EXPECT_EQ(chunks ? "" : chunks.error().display(), c.error) << c.name;
  }
  // tiny_png has three chunks, so two copies of its chunks give six.
  EXPECT_EQ(parse_chunks(png + png.substr(8))->size(), 6u);
}

TEST(WriteChunk, CrcOfEmptyIendIsTheWellKnownOne) {
  std::string out;
  write_chunk(out, "IEND", "");
  // Four zero length bytes, the type, then the CRC of 'IEND' over no data.
  EXPECT_EQ(out, std::string("\0\0\0\0IEND\xae\x42\x60\x82", 12));
}

TEST(EmbedPayload, RoundTripsNonAsciiSourceByteForByte) {
  // CRLF, a tab, quotes, a backslash, a control byte and characters beyond the BMP must all come
  // back byte for byte.
  const std::string source = "graph TD\r\n  A[\"caf\u00e9 \u2192 \U0001F600\"] --> B\n\t\"quoted\" \\ \x01";
  auto png = embed_payload(tiny_png(), source, "0f8a4b2e-1c3d-4e5f-8a9b-0c1d2e3f4a5b");
  ASSERT_TRUE(png) << png.error().display();
  auto payload = read_verified_payload(*png);
  ASSERT_TRUE(payload) << payload.error().display();
  EXPECT_EQ(payload->source, source);
  EXPECT_EQ(payload->uuid, "0f8a4b2e-1c3d-4e5f-8a9b-0c1d2e3f4a5b");
  ASSERT_TRUE(payload->verification);
  EXPECT_EQ(payload->verification->digest, sha256_hex(source));
  EXPECT_EQ(payload->verification->algorithm, "sha256");
}

TEST(EmbedPayload, PayloadSitsBeforeIendWithSortedCompactJson) {
  auto png = embed_payload(tiny_png(), "graph TD", "id");
  ASSERT_TRUE(png);
  auto chunks = parse_chunks(*png);
  // Three chunks plus the payload, which sits at index 2, just ahead of IEND. Keys are sorted and
  // the JSON has no spaces.
  ASSERT_EQ(chunks->size(), 4u);
  EXPECT_EQ(std::string_view(chunks->at(2).type.data(), 4), "iTXt");
  EXPECT_EQ(chunks->at(2).data, payload_chunk_data(R"({"sha256":")" + sha256_hex("graph TD") +
                                                   R"(","source":"graph TD","uuid":"id"})"));
  EXPECT_EQ(std::string_view(chunks->back().type.data(), 4), "IEND");
}

TEST(EmbedPayload, WrongCrcsComeOutRight) {
  std::string broken = tiny_png();
  // Flips the last byte, which is inside IEND's CRC, and the first byte of IHDR's CRC, at 8
  // signature + 8 header + 13 IHDR data bytes = 29.
  broken[broken.size() - 1] ^= 0x55;  // IEND's CRC
  broken[8 + 8 + 13] ^= 0x55;         // IHDR's CRC
  auto png = embed_payload(broken, "x", "id");
  ASSERT_TRUE(png);
  std::string rewritten(kSignature);
  const auto chunks = parse_chunks(*png);
  // Rewriting each parsed chunk with a fresh CRC reproduces the output, so embed_payload writes
  // correct CRCs rather than carrying over the broken ones.
  for (const auto& chunk : *chunks) write_chunk(rewritten, std::string_view(chunk.type.data(), 4), chunk.data);
  EXPECT_EQ(*png, rewritten);
}

TEST(EmbedPayload, EdgeShapes) {
  // With no IEND to insert before, the input comes back unchanged: a bare signature, or tiny_png
  // with its last 12 bytes cut off. Two IENDs give 6 + 1 = 7 chunks, so only one payload is added.
  EXPECT_EQ(*embed_payload(kSignature, "x", "id"), kSignature);
  EXPECT_EQ(error_text(embed_payload("GIF89a", "x", "id")), "PNG decode error: invalid PNG signature");
  std::string no_iend = tiny_png();
  no_iend.resize(no_iend.size() - 12);
  EXPECT_EQ(*embed_payload(no_iend, "x", "id"), no_iend);
  const std::string two_iends = tiny_png() + tiny_png().substr(8);
  EXPECT_EQ(parse_chunks(*embed_payload(two_iends, "x", "id"))->size(), 7u);
}

// The payload goes before the image's own IEND only: an IEND in trailing data or IEND bytes
// inside another chunk's data get none, and both stay where they were.
TEST(EmbedPayload, GoesBeforeTheFirstIendOnly) {
  const std::string png = tiny_png();
  // image is tiny_png without its IEND, and iend is that chunk alone.
  const std::string image = png.substr(0, png.size() - 12);
  const std::string iend = png.substr(png.size() - 12);
  std::string text_with_iend_bytes;
  // A tEXt chunk whose data holds two copies of IEND's bytes; a byte search would find them, but a
  // walk over whole chunks does not.
  write_chunk(text_with_iend_bytes, "tEXt", std::string("Comment\0", 8) + iend + iend);
  std::string trailing;
  write_chunk(trailing, "zzTr", "after the end");
  write_chunk(trailing, "IEND", "");
  std::string payload;
  write_chunk(payload, "iTXt",
              payload_chunk_data(R"({"sha256":")" + sha256_hex("graph TD") + R"(","source":"graph TD","uuid":"id"})"));
  struct Case {
    const char* name;
    std::string input;
    std::string output;
  };
  // In each case the payload goes in front of the first real IEND chunk, and everything after it,
  // chunks and trailing IENDs alike, stays as it was.
  const Case cases[] = {
      {"second_iend_in_trailing_data", png + trailing, image + payload + iend + trailing},
      {"iend_bytes_inside_a_chunk", image + text_with_iend_bytes + iend,
       image + text_with_iend_bytes + payload + iend},
      {"both", image + text_with_iend_bytes + iend + trailing + trailing,
       image + text_with_iend_bytes + payload + iend + trailing + trailing},
  };
  for (const auto& c : cases) {
    auto embedded = embed_payload(c.input, "graph TD", "id");
    ASSERT_TRUE(embedded) << c.name << ": " << embedded.error().display();
    EXPECT_EQ(*embedded, c.output) << c.name;
    EXPECT_EQ(read_verified_payload(*embedded)->source, "graph TD") << c.name;
  }
}

TEST(EmbedPayload, SecondPayloadLeavesTheFirstFirst) {
  auto once = embed_payload(tiny_png(), "first", "1");
  // The second call still adds a chunk, giving 4 + 1 = 5, but read_payload returns the first
  // payload, which sits earlier.
  auto twice = embed_payload(*once, "second", "2");
  EXPECT_EQ(read_payload(*twice)->source, "first");
  EXPECT_EQ(parse_chunks(*twice)->size(), 5u);
}

TEST(ReadPayload, DecodingRules) {
  struct Case {
    const char* name;
    std::string png;
    std::string error;  // empty: reads
    std::string source = {};
  };
  const std::string png = tiny_png();
  // An empty sha256 string does not stop an unverified read.
  const std::string good = R"({"source":"ok","sha256":"","uuid":"u"})";
  // A keyword with no NUL after it is not a payload; with the NUL but a short header, the chunk is
  // a malformed payload. Nested with_chunk_before_iend calls put the inner chunk first, so in
  // malformed_first_is_final the bad payload comes first and its JSON error ends the read,
  // although a good one follows. The fault offset is the enlarged file's length: tiny_png plus a
  // 12-byte chunk frame, the 19-byte header and the text. JSON text that is not an object reads
  // with an empty source.
  const Case cases[] = {
      {"no_payload", png, "iTXt chunk not found"},
      {"signature_only", kSignature, "iTXt chunk not found"},
      {"not_png", "hello", "PNG decode error: invalid PNG signature"},
      {"bare_keyword_is_not_a_payload", with_chunk_before_iend(png, "iTXt", "quillo-mermaid"), "iTXt chunk not found"},
      {"other_keyword_passed_over",
       with_chunk_before_iend(with_chunk_before_iend(png, "iTXt", std::string("Comment\0\0\0\0\0hi", 15)), "iTXt",
                              payload_chunk_data(good)),
       "", "ok"},
      {"fifteen_bytes", with_chunk_before_iend(png, "iTXt", std::string("quillo-mermaid\0", 15)),
       "PNG decode error: malformed iTXt: no lang null"},
      {"no_translated_null", with_chunk_before_iend(png, "iTXt", std::string("quillo-mermaid\0\0\0\0", 18)),
       "PNG decode error: malformed iTXt: no translated null"},
      {"bad_utf8", with_chunk_before_iend(png, "iTXt", payload_chunk_data("\"\xff\"")),
       "PNG decode error: iTXt text is not valid UTF-8"},
      {"not_json", with_chunk_before_iend(png, "iTXt", payload_chunk_data("{nope")),
       "JSON error: parse error at line 1, column 3: syntax error while parsing object key - invalid literal; last read: '{no'; expected string literal"},
      {"deep_json", with_chunk_before_iend(png, "iTXt", payload_chunk_data(std::string(100000, '['))),
       "JSON error: recursion limit exceeded at line 1, column 128"},
      {"nul_after_json", with_chunk_before_iend(png, "iTXt", payload_chunk_data(std::string("{}\0{}", 5))),
       "JSON error: parse error at line 1, column 3: syntax error while parsing value - unexpected NUL byte; expected end of input"},
      {"fault_after_the_payload_fails_the_read", with_chunk_before_iend(png, "iTXt", payload_chunk_data(good)) + "xy",
       "PNG decode error: truncated chunk header at offset " + std::to_string(png.size() + 12 + 19 + good.size())},
      {"array_text", with_chunk_before_iend(png, "iTXt", payload_chunk_data("[1]")), "", ""},
      {"string_text", with_chunk_before_iend(png, "iTXt", payload_chunk_data(" \"s\" ")), "", ""},
      {"malformed_first_is_final",
       with_chunk_before_iend(with_chunk_before_iend(png, "iTXt", payload_chunk_data("x")), "iTXt",
                              payload_chunk_data(good)),
       "JSON error: parse error at line 1, column 1: syntax error while parsing value - invalid literal; last read: 'x'"},
      {"compression_flag_ignored",
       with_chunk_before_iend(png, "iTXt", std::string("quillo-mermaid\0\x01\0\0\0", 19) + good), "", "ok"},
  };
  for (const auto& c : cases) {
    auto payload = read_payload(c.png);
    EXPECT_EQ(payload ? "" : payload.error().display(), c.error) << c.name;
    if (payload) {
      EXPECT_EQ(payload->source, c.source) << c.name;
    }
  }
}

// Processor time rather than wall time: the bound is on the work done, however busy the
// machine is with other jobs.
double cpu_seconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

struct HostilePng {
  std::string_view name;
  // Building the large input is deferred until the test runs, so instantiating the suite stays
  // cheap.
  std::function<std::string()> make;
  std::string_view source;  // what the payload reads as
  // Lets gtest print a case by its name instead of dumping its fields.
  friend void PrintTo(const HostilePng& png, std::ostream* os) { *os << png.name; }
};

// Builds a JSON array of n copies of {"a":1}. Each copy after the first takes 8 bytes with its
// comma, so 2'000'000 objects come to about 16 MB, which the reserve covers in one allocation.
std::string small_objects(std::size_t n) {
  std::string out = "[";
  out.reserve(n * 8 + 2);
  for (std::size_t i = 0; i < n; ++i) out += i == 0 ? R"({"a":1})" : R"(,{"a":1})";
  return out + "]";
}

std::string png_with_payload_text(std::string_view text) {
  // Wraps text as the payload of a tiny_png.
  return with_chunk_before_iend(tiny_png(), "iTXt", payload_chunk_data(text));
}

// Figures of some 16 MB in shapes that once took minutes to read; a linear reader needs
// about a second (a few under the sanitizers). Files of up to 256 MiB reach the codec.
const HostilePng kHostilePngs[] = {
    {"payload_of_small_objects", [] { return png_with_payload_text(small_objects(2'000'000)); }, ""},
    {"payload_member_of_small_objects",
     [] { return png_with_payload_text(R"({"source":"graph TD","pad":)" + small_objects(2'000'000) + "}"); }, "graph TD"},
    {"many_empty_chunks_before_the_payload",
     [] {
       std::string png = kSignature;
       // 1.5 million empty chunks of 12 bytes each, about 18 MB in all, come before the payload.
       for (int i = 0; i < 1'500'000; ++i) write_chunk(png, "tEXt", "");
       write_chunk(png, "iTXt", payload_chunk_data(R"({"source":"graph TD"})"));
       write_chunk(png, "IEND", "");
       return png;
     },
     "graph TD"},
};

class HostilePngs : public ::testing::TestWithParam<HostilePng> {};

TEST_P(HostilePngs, ReadInLinearTime) {
  const HostilePng& shape = GetParam();
  const std::string png = shape.make();
  // CPU time is measured around the read only, not around building the input.
  const double start = cpu_seconds();
  auto payload = read_verified_payload(png);
  const double seconds = cpu_seconds() - start;
  ASSERT_TRUE(payload) << payload.error().display();
  // A top-level array reads as an empty source, which is why the first case expects "".
  EXPECT_EQ(payload->source, shape.source);
  EXPECT_LT(seconds, 60.0);
}

INSTANTIATE_TEST_SUITE_P(Hostile, HostilePngs, ::testing::ValuesIn(kHostilePngs),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReadVerifiedPayload, DigestRules) {
  const std::string png = tiny_png();
  auto with_text = [&](std::string text) { return with_chunk_before_iend(png, "iTXt", payload_chunk_data(text)); };
  const std::string digest = sha256_hex("abc");

  // Without a sha256 string the read succeeds with no verification; the same holds when the value
  // is not a string, as with 7 below.
  auto unverified = read_verified_payload(with_text(R"({"source":"abc","uuid":"u"})"));
  ASSERT_TRUE(unverified);
  EXPECT_FALSE(unverified->verification);
  EXPECT_FALSE(read_verified_payload(with_text(R"({"source":"abc","sha256":7})"))->verification);

  std::string upper = digest;
  for (auto& c : upper) c = static_cast<char>(std::toupper(c));
  // The digest comparison is case-sensitive: the uppercase form of the right digest is a mismatch.
  // The message shows the stored digest first, then the computed one.
  auto mismatch = read_verified_payload(with_text(R"({"source":"abc","sha256":")" + upper + "\"}"));
  ASSERT_FALSE(mismatch);
  EXPECT_EQ(mismatch.error().kind, CodecError::Kind::VerificationFailed);
  EXPECT_EQ(mismatch.error().display(),
            "sha256 verification failed: stored digest " + upper + " does not match computed digest " + digest);

  auto tampered = read_verified_payload(with_text(R"({"source":"abd","sha256":")" + digest + "\"}"));
  ASSERT_FALSE(tampered);
  // expected holds the stored digest, and actual the one computed from the source as read.
  EXPECT_EQ(tampered.error().expected, digest);
  EXPECT_EQ(tampered.error().actual, sha256_hex("abd"));
}

TEST(CodecError, DisplayTexts) {
  // Io prefixes its message; NotFound gives a fixed text with no message set.
  EXPECT_EQ((CodecError{CodecError::Kind::Io, "disk full", {}, {}, {}}).display(), "I/O error: disk full");
  EXPECT_EQ((CodecError{CodecError::Kind::NotFound, {}, {}, {}, {}}).display(), "iTXt chunk not found");
}

}  // namespace
}  // namespace quillo::mermaid
