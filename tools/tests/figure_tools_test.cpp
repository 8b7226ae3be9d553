/*
 * Drives the four figure tools through a ToolRegistry and a default AppBridge, each test in a
 * fresh temporary directory that SetUp creates and TearDown deletes. The tests check that Mermaid
 * source embedded in a PNG comes back from extract with its uuid and SHA-256 digest. They also
 * check that each failure carries the expected code, message and base payload. Throughout, they
 * check the directory listing and file bytes to prove that failed or refused calls change nothing
 * and leave no extra files behind.
 */
#include "../src/tool_groups.hpp"

#include "png_fixture.hpp"
#include "quillo/mermaid/codec.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sys/stat.h>

namespace quillo::tools {
namespace {

namespace fs = std::filesystem;

class FigureToolsTest : public ::testing::Test {
 protected:
  // A failed ASSERT here stops the test before it runs, for instance when two specs share a name.
  // The directory name holds the pid and the test name so concurrent runs and tests never share
  // files, and remove_all clears anything a crashed earlier run left behind.
  void SetUp() override {
    for (auto& spec : figure_tools()) ASSERT_TRUE(registry.register_tool(std::move(spec)));
    dir = fs::temp_directory_path() / ("quillo-figures-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  ToolAnswer call(std::string_view tool, Json arguments) { return registry.call(tool, bridge, arguments); }

  std::string path(const char* name) const { return (dir / name).string(); }

  // Binary mode keeps PNG bytes unchanged; the temporary stream is flushed and closed at the end
  // of the statement, before the next call reads the file.
  static void write(const std::string& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
  }
  static std::string read(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // Sorting makes the comparison with expected name lists independent of directory iteration
  // order.
  std::vector<std::string> listing() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  ToolRegistry registry;
  AppBridge bridge;
  fs::path dir;
};

// A fatal assertion here only returns from this helper, so the calling test goes on; the payload
// is printed to show what succeeded instead.
void expect_failure(const ToolAnswer& answer, const std::string& code, const std::string& message) {
  ASSERT_TRUE(answer);
  ASSERT_TRUE(answer->failure) << answer->payload;
  EXPECT_EQ(answer->failure->code, code);
  EXPECT_EQ(answer->failure->message, message);
}

TEST_F(FigureToolsTest, EmbedThenExtractRoundTrips) {
  const std::string png = path("a.png");
  write(png, mermaid::testing::tiny_png());
  // The accented letters check that non-ASCII UTF-8 source survives the round trip byte for byte.
  const std::string source = "graph LR\n  A[\"\u00e9t\u00e9\"] --> B\n";

  auto embedded = call("embed", {{"png_path", png}, {"source", source}});
  ASSERT_TRUE(embedded && !embedded->failure);
  const Json& out = embedded->payload;
  EXPECT_EQ(out["kind"], "embed");
  EXPECT_EQ(out["png_path"], png);
  EXPECT_EQ(out["sha256"], mermaid::sha256_hex(source));
  EXPECT_EQ(out["bytes"], fs::file_size(png));
  // The uuid must be a lowercase version 4 UUID: '4' starts the third group and 8, 9, a or b
  // starts the fourth.
  EXPECT_TRUE(std::regex_match(out["uuid"].get<std::string>(),
                               std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));

  auto extracted = call("extract", {{"png_path", png}});
  ASSERT_TRUE(extracted && !extracted->failure);
  EXPECT_EQ(extracted->payload, (Json{{"v", 1}, {"kind", "extract"}, {"png_path", png}, {"source", source},
                                      {"uuid", out["uuid"]}, {"sha256", out["sha256"]}, {"verification", "verified"}}));
  EXPECT_EQ(listing(), std::vector<std::string>{"a.png"});  // no temporary file left behind
}

// Each embed gets a fresh uuid but the same digest, and extract returns the earlier payload, so a
// second embed into the same file does not change what extract sees.
TEST_F(FigureToolsTest, SecondEmbedKeepsTheFirstPayloadFirst) {
  const std::string png = path("a.png");
  write(png, mermaid::testing::tiny_png());
  auto first = call("embed", {{"png_path", png}, {"source", "one"}});
  auto second = call("embed", {{"png_path", png}, {"source", "one"}});
  EXPECT_NE(first->payload["uuid"], second->payload["uuid"]);
  EXPECT_EQ(first->payload["sha256"], second->payload["sha256"]);
  EXPECT_EQ(call("extract", {{"png_path", png}})->payload["uuid"], first->payload["uuid"]);
}

TEST_F(FigureToolsTest, EmbedIntoANonPngLeavesItUntouched) {
  const std::string file = path("notes.txt");
  write(file, "just text");
  // The file is checked as PNG before anything is written, so a text file fails with the decoder's
  // message and keeps its content.
  expect_failure(call("embed", {{"png_path", file}, {"source", "x"}}), "embed_failed",
                 "could not embed source: PNG decode error: invalid PNG signature");
  EXPECT_EQ(read(file), "just text");
}

TEST_F(FigureToolsTest, ReadFailures) {
  const std::string missing = path("missing.png");
  expect_failure(call("extract", {{"png_path", missing}}), "read_failed",
                 "could not read " + missing + ": No such file or directory");
  // A null png_path is read as the empty path, and the message then shows nothing between "read"
  // and the colon.
  expect_failure(call("extract", {{"png_path", nullptr}}), "read_failed",
                 "could not read : No such file or directory");
  expect_failure(call("embed", {{"png_path", dir.string()}, {"source", "x"}}), "read_failed",
                 "could not read " + dir.string() + ": Is a directory");
  const std::string fifo = path("pipe.png");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A FIFO is refused by its type with the tool's own message rather than an errno text.
  expect_failure(call("extract", {{"png_path", fifo}}), "read_failed",
                 "could not read " + fifo + ": not a regular file");
}

// Even on failure the payload carries the base fields v, kind and png_path, and nothing else.
TEST_F(FigureToolsTest, FailureBaseCarriesThePath) {
  auto answer = call("extract", {{"png_path", path("missing.png")}});
  EXPECT_EQ(answer->payload, (Json{{"v", 1}, {"kind", "extract"}, {"png_path", path("missing.png")}}));
}

TEST_F(FigureToolsTest, ExtractVerdicts) {
  using mermaid::testing::tiny_png;
  // Inserts an iTXt chunk just before IEND, which is the last 12 bytes of a PNG (length, type,
  // CRC, no data). The 19 bytes are the 14-byte keyword and its NUL, compression flag and method
  // 0, and empty language and translated-keyword fields with their NULs.
  auto with_payload_text = [&](const char* name, const std::string& text) {
    std::string png = tiny_png();
    std::string chunk;
    mermaid::write_chunk(chunk, "iTXt", std::string("quillo-mermaid\0\0\0\0\0", 19) + text);
    png.insert(png.size() - 12, chunk);
    write(path(name), png);
    return path(name);
  };
  const std::string digest = mermaid::sha256_hex("graph TD");

  // An empty stored digest gives the verdict no-digest instead of a failure, and the missing uuid
  // comes back as "".
  auto no_digest = call("extract", {{"png_path", with_payload_text("a.png", R"({"source":"graph TD","sha256":""})")}});
  ASSERT_TRUE(no_digest && !no_digest->failure);
  EXPECT_EQ(no_digest->payload["verification"], "no-digest");
  EXPECT_EQ(no_digest->payload["sha256"], "");
  EXPECT_EQ(no_digest->payload["uuid"], "");

  // The stored digest belongs to "graph TD" but the source is "graph LR"; the failure payload
  // names both digests and leaves the source out.
  const std::string tampered =
      with_payload_text("b.png", R"({"source":"graph LR","sha256":")" + digest + R"(","uuid":"u"})");
  auto mismatch = call("extract", {{"png_path", tampered}});
  expect_failure(mismatch, "verification_failed",
                 "sha256 verification failed: stored digest " + digest + " does not match computed digest " +
                     mermaid::sha256_hex("graph LR"));
  EXPECT_EQ(mismatch->payload["expected"], digest);
  EXPECT_EQ(mismatch->payload["actual"], mermaid::sha256_hex("graph LR"));
  EXPECT_FALSE(mismatch->payload.contains("source"));

  write(path("plain.png"), tiny_png());
  expect_failure(call("extract", {{"png_path", path("plain.png")}}), "no_payload",
                 "no embedded Mermaid payload: iTXt chunk not found");
  // An empty text is reported as no_payload, carrying the JSON parser's message.
  expect_failure(call("extract", {{"png_path", with_payload_text("c.png", "")}}), "no_payload",
                 "no embedded Mermaid payload: JSON error: parse error at line 1, column 1: syntax error while "
                 "parsing value - unexpected end of input; expected '[', '{', or a literal");
}

TEST_F(FigureToolsTest, WritesThroughASymbolicLink) {
  write(path("real.png"), mermaid::testing::tiny_png());
  // Embedding through a link writes the target's bytes and leaves the link a link rather than
  // replacing it with a regular file.
  fs::create_symlink(path("real.png"), path("link.png"));
  auto answer = call("embed", {{"png_path", path("link.png")}, {"source", "graph TD"}});
  ASSERT_TRUE(answer && !answer->failure);
  EXPECT_TRUE(fs::is_symlink(path("link.png")));
  EXPECT_EQ(mermaid::read_payload(read(path("real.png")))->source, "graph TD");
}

TEST_F(FigureToolsTest, KeepsTheModeOfTheReplacedFile) {
  write(path("a.png"), mermaid::testing::tiny_png());
  // Owner read-write plus group read (0640) must survive the replacement of the file.
  fs::permissions(path("a.png"), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ASSERT_TRUE(call("embed", {{"png_path", path("a.png")}, {"source", "x"}}));
  EXPECT_EQ(fs::status(path("a.png")).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// Checks catalogue order, which tools mutate files (all but the one at index 2), and the required
// fields of their schemas.
TEST(FigureToolsCatalogue, OrderSchemasAndFlags) {
  auto tools = figure_tools();
  ASSERT_EQ(tools.size(), 4u);
  EXPECT_EQ(tools[0].name, "mermaid_to_png");
  EXPECT_EQ(tools[3].name, "export_figures");
  EXPECT_TRUE(tools[3].mutating);
  EXPECT_EQ(tools[3].output_schema()["properties"]["figures"]["items"]["required"],
            (Json{"path", "uuid", "sha256", "bytes"}));
  EXPECT_TRUE(tools[0].mutating);
  EXPECT_TRUE(tools[1].mutating);
  EXPECT_FALSE(tools[2].mutating);
  EXPECT_EQ(tools[0].input_schema()["required"], (Json{"source", "output_path"}));
  EXPECT_EQ(tools[1].input_schema()["required"], (Json{"png_path", "source"}));
  EXPECT_EQ(tools[2].output_schema()["properties"]["verification"], (Json{{"enum", {"verified", "no-digest"}}}));
  EXPECT_EQ(tools[1].output_schema()["required"], (Json{"v", "kind", "png_path", "uuid", "sha256", "bytes"}));
}

}  // namespace
}  // namespace quillo::tools

namespace quillo::tools {
namespace {

TEST_F(FigureToolsTest, MermaidToPngWritesAFigureThatCarriesItsSource) {
  const std::string source = "flowchart LR\n  A[Start] --> B{\u00e9t\u00e9?}\n";
  // The existing non-PNG content is simply replaced, since mermaid_to_png renders a new image
  // rather than decoding the old file.
  write(path("out.png"), "old content");
  auto first = call("mermaid_to_png", {{"source", source}, {"output_path", path("out.png")}});
  ASSERT_TRUE(first && !first->failure) << first->payload;
  EXPECT_EQ(first->payload["bytes"], fs::file_size(path("out.png")));
  // Rendering the same source twice gives the same digest and a new uuid, and extract then sees
  // the second uuid because the whole file was replaced.
  auto second = call("mermaid_to_png", {{"source", source}, {"output_path", path("out.png")}});
  EXPECT_EQ(first->payload["sha256"], second->payload["sha256"]);
  EXPECT_NE(first->payload["uuid"], second->payload["uuid"]);

  auto extracted = call("extract", {{"png_path", path("out.png")}});
  ASSERT_TRUE(extracted && !extracted->failure);
  EXPECT_EQ(extracted->payload["source"], source);
  EXPECT_EQ(extracted->payload["uuid"], second->payload["uuid"]);
  EXPECT_EQ(listing(), std::vector<std::string>{"out.png"});
}

TEST_F(FigureToolsTest, MermaidToPngFailures) {
  const std::string nowhere = path("missing/out.png");
  // A missing parent directory is not created; the write fails with errno's text.
  expect_failure(call("mermaid_to_png", {{"source", "flowchart LR\n A-->B\n"}, {"output_path", nowhere}}), "write_failed",
                 "could not write " + nowhere + ": No such file or directory");
  EXPECT_FALSE(fs::exists(dir / "missing"));
  // Source that does not parse fails with render_failed; only the message prefix is fixed, and no
  // file is written.
  auto bad = call("mermaid_to_png", {{"source", "not a diagram"}, {"output_path", path("x.png")}});
  ASSERT_TRUE(bad && bad->failure);
  EXPECT_EQ(bad->failure->code, "render_failed");
  EXPECT_TRUE(bad->failure->message.starts_with("could not render diagram: ")) << bad->failure->message;
  EXPECT_EQ(bad->payload, (Json{{"v", 1}, {"kind", "mermaid_to_png"}, {"png_path", path("x.png")}}));
  EXPECT_EQ(listing(), std::vector<std::string>{});
}

}  // namespace
}  // namespace quillo::tools

namespace quillo::tools {
namespace {

TEST_F(FigureToolsTest, PathsHoldingANulCharacterAreRefusedAndNamed) {
  const std::string cut_short = path("out.png");
  // Cut at its NUL, this path would name out.png, so the final listing proves no tool wrote there.
  const std::string with_nul = cut_short + std::string("\0.x", 3);
  write(path("in.png"), mermaid::testing::tiny_png());
  struct Case {
    const char* tool;
    Json arguments;
    const char* argument;
  };
  const Case cases[] = {
      {"mermaid_to_png", {{"source", "flowchart LR\n A-->B\n"}, {"output_path", with_nul}}, "output_path"},
      {"embed", {{"png_path", with_nul}, {"source", "x"}}, "png_path"},
      {"extract", {{"png_path", with_nul}}, "png_path"},
      {"export_figures", {{"path", with_nul}}, "path"},
  };
  for (const auto& c : cases) {
    auto answer = call(c.tool, c.arguments);
    // These come back as an InvalidArguments error rather than a failure answer, and the message
    // names the argument that held the NUL.
    ASSERT_FALSE(answer) << c.tool;
    EXPECT_EQ(answer.error().kind, ToolError::Kind::InvalidArguments) << c.tool;
    EXPECT_EQ(answer.error().display(), "invalid arguments: " + std::string(c.argument) +
                                            " must not contain a NUL character")
        << c.tool;
  }
  EXPECT_EQ(listing(), std::vector<std::string>{"in.png"});
}

TEST_F(FigureToolsTest, OnlyARegularFileIsReplaced) {
  const std::string fifo = path("pipe.png");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // mermaid_to_png refuses a FIFO as its target, keeps it a FIFO and leaves no temporary file
  // beside it.
  expect_failure(call("mermaid_to_png", {{"source", "flowchart LR\n A-->B\n"}, {"output_path", fifo}}),
                 "write_failed", "could not write " + fifo + ": not a regular file");
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_EQ(listing(), std::vector<std::string>{"pipe.png"});
}

// A payload that extract could never find again is no success.
TEST_F(FigureToolsTest, EmbedRefusesAPngFromWhichNothingCouldBeExtracted) {
  using mermaid::testing::tiny_png;
  const std::string png = tiny_png();
  // Dropping the last 12 bytes removes IEND, so no payload can be placed before it.
  const std::string without_iend = png.substr(0, png.size() - 12);
  const auto with_first_chunk = [&](const std::string& data) {
    std::string chunk;
    mermaid::write_chunk(chunk, "iTXt", data);
    std::string bytes = png;
    bytes.insert(bytes.size() - 12, chunk);
    return bytes;
  };
  const std::string digest = mermaid::sha256_hex("graph TD");
  struct Case {
    const char* name;
    std::string bytes;
    std::string message;
  };
  // Each file either has no IEND or already holds an earlier payload chunk that extract would read
  // first. One such chunk has no NUL after its language tag; the other has a digest that does not
  // match its source. In every case embed must fail with the read-back error and leave the bytes
  // as they were.
  const Case cases[] = {
      {"no-iend.png", without_iend, "could not embed source: the PNG has no IEND chunk to put the payload before"},
      {"malformed.png", with_first_chunk(std::string("quillo-mermaid\0\0\0", 17) + "en"),
       "could not embed source: the payload could not be read back: PNG decode error: malformed iTXt: no lang null"},
      {"tampered.png",
       with_first_chunk(std::string("quillo-mermaid\0\0\0\0\0", 19) + R"({"source":"graph LR","sha256":")" + digest +
                        R"("})"),
       "could not embed source: the payload could not be read back: sha256 verification failed: stored digest " +
           digest + " does not match computed digest " + mermaid::sha256_hex("graph LR")},
  };
  for (const auto& c : cases) {
    write(path(c.name), c.bytes);
    expect_failure(call("embed", {{"png_path", path(c.name)}, {"source", "graph TD"}}), "embed_failed", c.message);
    EXPECT_EQ(read(path(c.name)), c.bytes) << c.name;
  }
}

}  // namespace
}  // namespace quillo::tools
