/*
 * Checks content_id against fixed digests for inputs of chosen lengths, checks that its output is
 * always 64 lower-case hex digits, and checks that equal text gives equal ids while one flipped
 * bit changes the id. The inputs come from vector_input, and each expected digest is compared as a
 * plain string.
 */
#include "quillo/tools/lint.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quillo::tools {
namespace {

// The input of the BLAKE3 team's published test vectors: the bytes 0, 1, ..., 250
// repeated up to the case's length.
std::string vector_input(std::size_t length) {
  std::string input(length, '\0');
  // Taking i % 251 wraps the pattern after byte 250. For example, index 251 holds 0 again and
  // index 300 holds 49.
  for (std::size_t i = 0; i < length; ++i) input[i] = static_cast<char>(i % 251);
  return input;
}

// The first 32 bytes of the "hash" output of those vectors (test_vectors.json in the
// BLAKE3 repository). The lengths straddle the 64-byte block, the 1024-byte chunk and
// the 4, 8 and 16 chunk batches that the SIMD kernels hash at once.
struct Vector {
  std::size_t length;
  const char* digest;
};
// The digests are compared as strings, so content_id must emit exactly these 64 lower-case hex
// characters, which are the first 32 bytes of the output.
constexpr Vector kOfficialVectors[] = {
    {0, "af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262"},
    {1, "2d3adedff11b61f14c886e35afa036736dcd87a74d27b5c1510225d0f592e213"},
    {1023, "10108970eeda3eb932baac1428c7a2163b0e924c9a9e25b35bba72b28f70bd11"},
    {1024, "42214739f095a406f3fc83deb889744ac00df831c10daa55189b5d121c855af7"},
    {1025, "d00278ae47eb27b34faecf67b4fe263f82d5412916c1ffd97c8cb7fb814b8444"},
    {2048, "e776b6028c7cd22a4d0ba182a8bf62205d2ef576467e838ed6f2529b85fba24a"},
    {2049, "5f4d72f40d7a5f82b15ca2b2e44b1de3c2ef86c426c95c1af0b6879522563030"},
    {3072, "b98cb0ff3623be03326b373de6b9095218513e64f1ee2edd2525c7ad1e5cffd2"},
    {3073, "7124b49501012f81cc7f11ca069ec9226cecb8a2c850cfe644e327d22d3e1cd3"},
    {4096, "015094013f57a5277b59d8475c0501042c0b642e531b0a1c8f58d2163229e969"},
    {4097, "9b4052b38f1c5fc8b1f9ff7ac7b27cd242487b3d890d15c96a1c25b8aa0fb995"},
    {5120, "9cadc15fed8b5d854562b26a9536d9707cadeda9b143978f319ab34230535833"},
    {5121, "628bd2cb2004694adaab7bbd778a25df25c47b9d4155a55f8fbd79f2fe154cff"},
    {6144, "3e2e5b74e048f3add6d21faab3f83aa44d3b2278afb83b80b3c35164ebeca205"},
    {6145, "f1323a8631446cc50536a9f705ee5cb619424d46887f3c376c695b70e0f0507f"},
    {7168, "61da957ec2499a95d6b8023e2b0e604ec7f6b50e80a9678b89d2628e99ada77a"},
    {7169, "a003fc7a51754a9b3c7fae0367ab3d782dccf28855a03d435f8cfe74605e7817"},
    {8192, "aae792484c8efe4f19e2ca7d371d8c467ffb10748d8a5a1ae579948f718a2a63"},
    {8193, "bab6c09cb8ce8cf459261398d2e7aef35700bf488116ceb94a36d0f5f1b7bc3b"},
    {16384, "f875d6646de28985646f34ee13be9a576fd515f76b5b0a26bb324735041ddde4"},
    {31744, "62b6960e1a44bcc1eb1a611a8d6235b6b4b78f32e7abc4fb4c6cdcce94895c47"},
    {102400, "bc3e3d41a1146b069abffad3c0d44860cf664390afce4d9661f7902e7943e085"},
};

TEST(ContentId, MatchesTheOfficialBlake3Vectors) {
  for (const Vector& vector : kOfficialVectors) {
    // The length is streamed into the failure message so that a mismatch names its case.
    EXPECT_EQ(content_id(vector_input(vector.length)), vector.digest) << "length " << vector.length;
  }
}

TEST(ContentId, IsSixtyFourLowerCaseHexDigits) {
  // The cases are empty input, a short ASCII line, and 5000 bytes of 0xff. The last is not valid
  // UTF-8 and spans several 1024-byte chunks, so the id must not depend on the text decoding.
  for (const std::string& source : {std::string(), std::string("# Title\n"), std::string(5000, '\xff')}) {
    const std::string id = content_id(source);
    ASSERT_EQ(id.size(), 64u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
  }
}

TEST(ContentId, OneChangedByteGivesAnotherIdAndTheSameTextTheSameOne) {
  // 70,000 bytes fill 68 whole 1024-byte chunks plus a partial 69th.
  std::string text = vector_input(70'000);
  const std::string original = content_id(text);
  EXPECT_EQ(content_id(text), original);
  // Index 65,537 lies just past the first 65,536 bytes, that is in chunk 64, so the flipped bit
  // must still reach the final id through the later part of the tree.
  text[65'537] ^= 1;
  EXPECT_NE(content_id(text), original);
}

}  // namespace
}  // namespace quillo::tools
