#include "quillo/tools/exporter.hpp"
#include "quillo/tools/registry.hpp"

#include "stand_in.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace quillo::tools {
namespace {

namespace fs = std::filesystem;
using testing::EnvironmentGuard;
using testing::ScratchDir;
using testing::WorkingDirGuard;

constexpr const char* kWritesTheDocument = "printf docx > \"$3\"";

// Each case runs inside a scratch folder holding a.md, a folder, an existing
// a.docx-free output area, and a stand-in exporter named by QUILLO_DOCX_BIN.
class ExportTool : public ::testing::Test {
 protected:
  // The member guards are built before SetUp runs, so QUILLO_DOCX_BIN already names the bin path
  // that use_exporter writes here.
  void SetUp() override {
    testing::write_file(dir.path() / "a.md", "# A\n");
    fs::create_directories(dir.path() / "folder");
    fs::create_directories(dir.path() / "home");
    use_exporter(kWritesTheDocument);
  }

  std::string use_exporter(std::string_view body, mode_t mode = 0755) {
    return testing::write_stand_in(dir.path() / "bin" / "quillo-docx", dir.path(), body, mode);
  }

  // Builds a fresh registry on every call. Argument refusals come back as an error (answer is
  // false), while business failures come back as a true answer with failure set.
  ToolAnswer call(const Json& arguments) {
    auto registry = build_registry();
    EXPECT_TRUE(registry) << registry.error();
    AppBridge bridge;
    return registry->call("export", bridge, arguments);
  }

  // The failure of an answer that must be a business failure with a complete payload.
  ToolFailure failure_of(const ToolAnswer& answer, const Json& arguments) {
    EXPECT_TRUE(answer);
    // Returning an empty failure keeps callers from reading through an error result; the mismatch
    // is already reported by the expectation above.
    if (!answer) return {};
    EXPECT_TRUE(answer->failure) << arguments;
    // Even a failure must carry the full payload: version 1, kind export, and string path and
    // output.
    EXPECT_EQ(answer->payload["v"], 1);
    EXPECT_EQ(answer->payload["kind"], "export");
    EXPECT_TRUE(answer->payload["path"].is_string());
    EXPECT_TRUE(answer->payload["output"].is_string());
    return answer->failure.value_or(ToolFailure{});
  }

  std::optional<std::vector<std::string>> exporter_call() { return testing::recorded_arguments(dir.path()); }

  // Field order matters. dir is constructed first, so the guards below can use its path, and
  // destroyed last, after they have restored the working directory and environment.
  ScratchDir dir;
  WorkingDirGuard here{dir.path()};
  EnvironmentGuard docx_bin{"QUILLO_DOCX_BIN", (dir.path() / "bin" / "quillo-docx").string()};
  // PATH holds only system folders, so an exporter installed on the machine cannot be found by the
  // PATH step; HOME points at an empty folder for the same reason in the venv step.
  EnvironmentGuard path{"PATH", "/usr/bin:/bin"};
  EnvironmentGuard home{"HOME", (dir.path() / "home").string()};
};

// The description and both schemas are compared verbatim, so any wording change in the tool spec
// has to be repeated here.
TEST_F(ExportTool, CatalogueEntry) {
  auto registry = build_registry();
  ASSERT_TRUE(registry);
  const ToolSpec* spec = registry->find("export");
  ASSERT_NE(spec, nullptr);
  EXPECT_TRUE(spec->mutating);
  EXPECT_EQ(spec->description,
            "Export a Markdown file to a Word (.docx) document with Mermaid diagrams rendered to PNGs (source "
            "embedded in PNG metadata). Human equivalent: the toolbar Export button. Input: `path` (the Markdown "
            "file); optional `output` (.docx path, default: `path` with a .docx extension) and `no_diagrams` "
            "(keep fenced Mermaid blocks as monospace text). Drives the `quillo-docx` exporter \u2014 install "
            "the Quillo Python toolkit or set QUILLO_DOCX_BIN. Returns `{ path, output }`.");
  const Json input = spec->input_schema();
  EXPECT_EQ(input["required"], Json::array({"path"}));
  EXPECT_EQ(input["properties"]["path"]["description"], "Path to the Markdown file to export.");
  EXPECT_EQ(input["properties"]["output"]["description"], "Output .docx path (default: `path` with a .docx extension).");
  EXPECT_EQ(input["properties"]["no_diagrams"]["type"], "boolean");
  const Json output = spec->output_schema();
  EXPECT_EQ(output["required"], Json::array({"v", "kind", "path", "output"}));
  EXPECT_EQ(output["properties"]["kind"]["const"], "export");
  EXPECT_EQ(output["properties"]["output"]["description"], "The .docx file that was written.");
}

TEST_F(ExportTool, MissingPathIsRefusedBeforeTheToolRuns) {
  auto answer = call(Json::object());
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().display(), "invalid arguments: missing required argument: path");
  EXPECT_EQ(exporter_call(), std::nullopt);
}

TEST_F(ExportTool, CallsTheExporterWithTheContractArguments) {
  struct Case {
    Json arguments;
    std::vector<std::string> exporter_arguments;
    std::string output;
  };
  fs::create_directories(dir.path() / "out dir");
  fs::create_directories(dir.path() / "real");
  // A folder reached through a symlink is an acceptable output folder; only a symlink at the
  // output file itself is refused, as the next test shows.
  fs::create_directory_symlink(dir.path() / "real", dir.path() / "linked-dir");
  // This file name combines shell syntax with a leading dash. The exporter must receive it as one
  // argument with ./ in front, and no file named pwned may appear.
  testing::write_file(dir.path() / "-x; $(touch pwned) 'q' \"d\".md", "# X\n");
  // Only a boolean true adds --no-diagrams, so the string yes is ignored. A non-string output such
  // as 7 falls back to the default a.docx. A leading dash gains ./ in the exporter's arguments,
  // but the payload reports path and output exactly as given.
  const std::vector<Case> cases = {
      {{{"path", "a.md"}}, {"a.md", "-o", "a.docx"}, "a.docx"},
      {{{"path", "a.md"}, {"no_diagrams", true}}, {"a.md", "-o", "a.docx", "--no-diagrams"}, "a.docx"},
      {{{"path", "a.md"}, {"no_diagrams", "yes"}}, {"a.md", "-o", "a.docx"}, "a.docx"},
      {{{"path", "a.md"}, {"no_diagrams", false}}, {"a.md", "-o", "a.docx"}, "a.docx"},
      {{{"path", "a.md"}, {"output", 7}}, {"a.md", "-o", "a.docx"}, "a.docx"},
      {{{"path", "a.md"}, {"output", "out dir/r.docx"}}, {"a.md", "-o", "out dir/r.docx"}, "out dir/r.docx"},
      {{{"path", "a.md"}, {"output", "linked-dir/r.docx"}}, {"a.md", "-o", "linked-dir/r.docx"}, "linked-dir/r.docx"},
      {{{"path", "folder/../a.md"}, {"output", "plain"}}, {"folder/../a.md", "-o", "plain"}, "plain"},
      {{{"path", "-x; $(touch pwned) 'q' \"d\".md"}},
       {"./-x; $(touch pwned) 'q' \"d\".md", "-o", "./-x; $(touch pwned) 'q' \"d\".docx"},
       "-x; $(touch pwned) 'q' \"d\".docx"},
      {{{"path", "a.md"}, {"output", "-o"}}, {"a.md", "-o", "./-o"}, "-o"},
  };
  for (const auto& c : cases) {
    auto answer = call(c.arguments);
    ASSERT_TRUE(answer) << c.arguments;
    EXPECT_FALSE(answer->failure) << c.arguments << ": " << answer->failure.value_or(ToolFailure{}).message;
    EXPECT_EQ(exporter_call(), c.exporter_arguments) << c.arguments;
    const Json expected_payload = {{"v", 1}, {"kind", "export"}, {"path", c.arguments["path"]}, {"output", c.output}};
    EXPECT_EQ(answer->payload, expected_payload);
    // read_file resolves against the scratch working directory, so this confirms the output landed
    // where the payload says.
    EXPECT_EQ(testing::read_file(c.output), "docx") << c.arguments;
  }
  // The $(touch pwned) in the file name never ran, which shows no shell interpreted it.
  EXPECT_FALSE(fs::exists(dir.path() / "pwned"));
}

// Every case fails before the exporter is sought. Where several checks apply, the expected message
// shows the order: the input first, then the output's folder, then the output file itself.
TEST_F(ExportTool, ChecksRunInOrderBeforeTheExporterIsSought) {
  struct Case {
    Json arguments;
    std::string code;
    std::string message;
  };
  testing::write_file(dir.path() / "target.docx", "keep");
  fs::create_symlink(dir.path() / "target.docx", dir.path() / "link.docx");
  fs::create_symlink(dir.path() / "gone.docx", dir.path() / "dangling.docx");
  fs::create_symlink(dir.path() / "target.docx", dir.path() / "b.docx");
  testing::write_file(dir.path() / "b.md", "# B\n");
  fs::create_symlink(dir.path() / "a.md", dir.path() / "a-link.md");
  // A FIFO used as output is refused by its file type; the final checks confirm it is left in
  // place.
  ASSERT_EQ(::mkfifo((dir.path() / "pipe.docx").c_str(), 0600), 0);
  // c.docx is a folder, so the default output for c.md is not a regular file.
  fs::create_directories(dir.path() / "c.docx");
  testing::write_file(dir.path() / "c.md", "# C\n");
  const std::string not_found = "input Markdown file not found (or not a file): ";
  const std::string not_regular = "refusing to write to an output target that is not a regular file: ";
  // A non-string or null path gives the message with nothing after the colon. A trailing slash on
  // a file counts as not found, and a path of 1048576 x characters is echoed in full. An input
  // symlink (a-link.md) is accepted. Output symlinks are refused whether they resolve or dangle,
  // and also when the output is the default derived from path (b.md to b.docx).
  const std::vector<Case> cases = {
      {{{"path", "folder"}, {"output", "missing-dir/x.docx"}}, "input_not_found", not_found + "folder"},
      {{{"path", "nope.md"}, {"output", "link.docx"}}, "input_not_found", not_found + "nope.md"},
      {{{"path", 5}}, "input_not_found", not_found},
      {{{"path", nullptr}}, "input_not_found", not_found},
      {{{"path", "a.md/"}}, "input_not_found", not_found + "a.md/"},
      {{{"path", std::string(1 << 20, 'x')}}, "input_not_found", not_found + std::string(1 << 20, 'x')},
      {{{"path", "a.md"}, {"output", "missing-dir/out.docx"}}, "bad_output",
       "output directory does not exist: missing-dir"},
      {{{"path", "a-link.md"}, {"output", "a.md/out.docx"}}, "bad_output", "output directory does not exist: a.md"},
      {{{"path", "a.md"}, {"output", "link.docx"}}, "symlinked_output",
       "refusing to write through a symlinked output target: link.docx"},
      {{{"path", "a.md"}, {"output", "dangling.docx"}}, "symlinked_output",
       "refusing to write through a symlinked output target: dangling.docx"},
      {{{"path", "b.md"}}, "symlinked_output", "refusing to write through a symlinked output target: b.docx"},
      {{{"path", "a.md"}, {"output", "pipe.docx"}}, "bad_output", not_regular + "pipe.docx"},
      {{{"path", "a.md"}, {"output", "folder"}}, "bad_output", not_regular + "folder"},
      {{{"path", "a.md"}, {"output", "folder/"}}, "bad_output", not_regular + "folder/"},
      {{{"path", "c.md"}}, "bad_output", not_regular + "c.docx"},
      {{{"path", "a.md"}, {"output", "/dev/null"}}, "bad_output", not_regular + "/dev/null"},
  };
  for (const auto& c : cases) {
    const auto failure = failure_of(call(c.arguments), c.arguments);
    EXPECT_EQ(failure.code, c.code) << c.arguments;
    EXPECT_EQ(failure.message, c.message) << c.arguments;
  }
  // None of the sixteen cases reached the exporter.
  EXPECT_EQ(exporter_call(), std::nullopt);
  // The refused targets are untouched: the symlink target keeps its text, no gone.docx was created
  // through the dangling link, and the FIFO still exists.
  EXPECT_EQ(testing::read_file(dir.path() / "target.docx"), "keep");
  EXPECT_FALSE(fs::exists(dir.path() / "gone.docx"));
  EXPECT_TRUE(fs::is_fifo(dir.path() / "pipe.docx"));
}

TEST_F(ExportTool, ExistingRegularOutputIsOverwritten) {
  testing::write_file(dir.path() / "a.docx", "old");
  auto answer = call({{"path", "a.md"}});
  ASSERT_TRUE(answer);
  EXPECT_FALSE(answer->failure);
  EXPECT_EQ(testing::read_file(dir.path() / "a.docx"), "docx");
}

// A nonzero exit is an export_failed failure whose message is the trimmed standard error, and
// standard output is ignored. Standard error alone with exit 0 is still a success. In the last
// case an invalid byte is replaced and the trailing blank lines are trimmed.
TEST_F(ExportTool, ExporterAnswersBecomeTheResult) {
  struct Case {
    std::string body;
    std::optional<std::string> failure_message;  // nothing: success
  };
  const std::vector<Case> cases = {
      {"printf '  boom\\n' >&2; exit 1", "boom"},
      {"exit 1", ""},
      {"echo lots of output; printf docx > \"$3\"; exit 0", std::nullopt},
      {"echo 'stderr alone is no failure' >&2; exit 0", std::nullopt},
      {"printf 'partial' > \"$3\"; printf 'bad \\377 byte\\n\\n' >&2; exit 2", "bad \xef\xbf\xbd byte"},
  };
  for (const auto& c : cases) {
    use_exporter(c.body);
    auto answer = call({{"path", "a.md"}});
    ASSERT_TRUE(answer) << c.body;
    if (!c.failure_message) {
      EXPECT_FALSE(answer->failure) << c.body;
      continue;
    }
    const auto failure = failure_of(answer, c.body);
    EXPECT_EQ(failure.code, "export_failed") << c.body;
    EXPECT_EQ(failure.message, *c.failure_message) << c.body;
  }
  EXPECT_EQ(testing::read_file(dir.path() / "a.docx"), "partial");  // what a failed run left stays
}

TEST_F(ExportTool, ExporterThatCannotStart) {
  use_exporter("exit 0", 0644);
  const auto failure = failure_of(call({{"path", "a.md"}}), "not executable");
  EXPECT_EQ(failure.code, "export_failed");
  EXPECT_EQ(failure.message, "failed to run quillo-docx (Permission denied)");
}

// A NUL in path or output is an argument error, not a business failure. When both contain one,
// path is named, so path is checked first.
TEST_F(ExportTool, PathsWithANulCharacterAreRefusedAndNamed) {
  const std::vector<std::pair<Json, std::string>> cases = {
      {{{"path", std::string("a.md\0x", 6)}}, "path"},
      {{{"path", std::string("a.md\0x", 6)}, {"output", std::string("x\0.docx", 7)}}, "path"},
      {{{"path", "a.md"}, {"output", std::string("x\0.docx", 7)}}, "output"},
  };
  for (const auto& [arguments, named] : cases) {
    auto answer = call(arguments);
    ASSERT_FALSE(answer) << arguments;
    EXPECT_EQ(answer.error().kind, ToolError::Kind::InvalidArguments);
    EXPECT_EQ(answer.error().display(), "invalid arguments: " + named + " must not contain a NUL character");
  }
  EXPECT_EQ(exporter_call(), std::nullopt);
  // No file named x, the part of the output before the NUL, was created.
  EXPECT_FALSE(fs::exists(dir.path() / "x"));
}

TEST_F(ExportTool, StandardErrorFloodIsCutToItsTail) {
  use_exporter("yes err | head -c 4000000 >&2; echo 'the reason' >&2; exit 1");
  const auto failure = failure_of(call({{"path", "a.md"}}), "flood");
  EXPECT_EQ(failure.code, "export_failed");
  EXPECT_TRUE(failure.message.starts_with("[standard error cut to its last 64 KiB]\nerr\n"));
  EXPECT_TRUE(failure.message.ends_with("err\nthe reason"));
  EXPECT_LE(failure.message.size(), kKeptStandardErrorBytes + 64);
}

// Every place the lookup tries is empty here, so the failure is exporter_not_found, and its
// message points to installing the exporter or setting the variable.
TEST_F(ExportTool, NoExporterAnywhere) {
  EnvironmentGuard unset{"QUILLO_DOCX_BIN", std::nullopt};
  const auto failure = failure_of(call({{"path", "a.md"}}), "no exporter");
  EXPECT_EQ(failure.code, "exporter_not_found");
  EXPECT_EQ(failure.message,
            "quillo-docx not found. Reinstall the Quillo Python toolkit with docx export support or set "
            "QUILLO_DOCX_BIN to the exporter executable.");
}

// A QUILLO_DOCX_BIN naming a missing file or a folder is skipped without comment. The exporter on
// PATH then runs, and its boom message shows which one it was.
TEST_F(ExportTool, UnqualifiedExplicitBinFallsBackToPathSilently) {
  testing::write_stand_in(dir.path() / "on-path" / "quillo-docx", dir.path(), "printf '  boom\\n' >&2; exit 1");
  EnvironmentGuard on_path{"PATH", (dir.path() / "on-path").string() + ":/usr/bin:/bin"};
  for (const auto& value : std::vector<std::string>{(dir.path() / "missing").string(), (dir.path() / "folder").string()}) {
    EnvironmentGuard missing{"QUILLO_DOCX_BIN", value};
    const auto failure = failure_of(call({{"path", "a.md"}}), value);
    EXPECT_EQ(failure.code, "export_failed");
    EXPECT_EQ(failure.message, "boom");  // the exporter on PATH ran; nothing names the variable
  }
}

// With no explicit bin and no exporter on PATH, the lookup uses HOME/venv/bin/quillo-docx.
TEST_F(ExportTool, VenvUnderHomeIsFound) {
  EnvironmentGuard unset{"QUILLO_DOCX_BIN", std::nullopt};
  testing::write_stand_in(dir.path() / "home" / "venv" / "bin" / "quillo-docx", dir.path(), kWritesTheDocument);
  auto answer = call({{"path", "a.md"}, {"output", "v.docx"}});
  ASSERT_TRUE(answer);
  EXPECT_FALSE(answer->failure);
  EXPECT_EQ(exporter_call(), (std::vector<std::string>{"a.md", "-o", "v.docx"}));
}

}  // namespace
}  // namespace quillo::tools
