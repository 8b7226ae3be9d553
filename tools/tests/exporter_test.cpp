#include "quillo/tools/exporter.hpp"

#include "stand_in.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>

namespace quillo::tools {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;
using testing::WorkingDirGuard;
using testing::write_file;
using testing::write_stand_in;

// The start-up error of a run, or the empty text when it started.
std::string start_error(const std::expected<ExporterExit, std::string>& run) { return run ? "" : run.error(); }

// ---- default output path and arguments -------------------------------------------------

TEST(DefaultOutputPath, ReplacesOrAddsTheExtension) {
  // Only the extension of the last path component is replaced, so a.tar.gz keeps .tar. A dot
  // inside a folder name (docs.d, v1.2) or a leading dot (.profile) is not treated as an
  // extension. Empty, trailing-slash and .. inputs come back unchanged.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"notes.md", "notes.docx"},
      {"report", "report.docx"},
      {"a.tar.gz", "a.tar.docx"},
      {"docs/v1.2/notes.markdown", "docs/v1.2/notes.docx"},
      {"docs.d/README", "docs.d/README.docx"},
      {".profile", ".profile.docx"},
      {"/abs/x.md", "/abs/x.docx"},
      {"name with spaces.md", "name with spaces.docx"},
      {"-lead.md", "-lead.docx"},
      {"", ""},
      {"dir/", "dir/"},
      {"..", ".."},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(default_output_path(input), expected) << input;
}

// The order is fixed: input, -o, output, then --no-diagrams last. Spaces, semicolons and quotes
// pass through untouched because no shell is involved.
TEST(ExporterArguments, FollowTheCallContract) {
  using Args = std::vector<std::string>;
  EXPECT_EQ(exporter_arguments("a.md", "a.docx", false), (Args{"a.md", "-o", "a.docx"}));
  EXPECT_EQ(exporter_arguments("a.md", "a.docx", true), (Args{"a.md", "-o", "a.docx", "--no-diagrams"}));
  EXPECT_EQ(exporter_arguments("/t/a b;c.md", "o 'x'.docx", false), (Args{"/t/a b;c.md", "-o", "o 'x'.docx"}));
}

// An argument starting with a dash gets ./ in front so the exporter cannot take it as an option.
// Absolute paths already start with / and stay as they are.
TEST(ExporterArguments, LeadingDashCannotPassForAnOption) {
  using Args = std::vector<std::string>;
  EXPECT_EQ(exporter_arguments("-o", "--no-diagrams", false), (Args{"./-o", "-o", "./--no-diagrams"}));
  EXPECT_EQ(exporter_arguments("-x.md", "/abs/-x.docx", true), (Args{"./-x.md", "-o", "/abs/-x.docx", "--no-diagrams"}));
}

// ---- lookup ---------------------------------------------------------------------------

class FindExporter : public ::testing::Test {
 protected:
  // Writes a tiny script under the exporter's file name in a subfolder; lookup tests only check
  // which path comes back, so the script never runs.
  std::string put_exporter(std::string_view folder, mode_t mode = 0755) {
    const auto path = dir.path() / folder / exporter_file_name();
    write_file(path, "#!/bin/sh\n", mode);
    return path.string();
  }
  // Creates the folder if needed and returns its absolute path as a string.
  std::string folder(std::string_view name) {
    fs::create_directories(dir.path() / name);
    return (dir.path() / name).string();
  }

  ScratchDir dir;
};

TEST_F(FindExporter, ExporterFileNameHasNoSuffixHere) { EXPECT_EQ(exporter_file_name(), "quillo-docx"); }

// The ExporterSearch fields, in order, are the explicit bin, program folder, PATH list and home
// folder. Resetting them one at a time shows that each step is reached only when every earlier one
// is absent.
TEST_F(FindExporter, TriesTheFourPlacesInOrder) {
  const auto explicit_bin = put_exporter("explicit");
  const auto beside_program = put_exporter("program");
  const auto on_path = put_exporter("path");
  // The venv candidate lives at venv/bin under the home folder.
  const auto in_venv = put_exporter("home/venv/bin");
  ExporterSearch search{explicit_bin, folder("program"), folder("path"), folder("home")};
  EXPECT_EQ(find_exporter(search), explicit_bin);
  search.docx_bin.reset();
  EXPECT_EQ(find_exporter(search), beside_program);
  search.program_dir.reset();
  EXPECT_EQ(find_exporter(search), on_path);
  search.path_list.reset();
  EXPECT_EQ(find_exporter(search), in_venv);
  search.home.reset();
  EXPECT_EQ(find_exporter(search), std::nullopt);
}

// An explicit value that is a missing file, a folder, empty, or contains a NUL does not stop the
// search; lookup falls through to PATH.
TEST_F(FindExporter, UnqualifiedExplicitBinIsPassedOver) {
  const auto on_path = put_exporter("path");
  const std::vector<std::string> unqualified = {(dir.path() / "missing").string(), folder("a-folder"), "",
                                                std::string("quillo-docx\0x", 13)};
  for (const auto& value : unqualified) {
    EXPECT_EQ(find_exporter({value, std::nullopt, folder("path"), std::nullopt}), on_path) << value;
  }
}

// The explicit bin only has to be a regular file; a failure to execute it is reported later, when
// the run starts.
TEST_F(FindExporter, ExplicitBinNeedNotBeExecutable) {
  const auto plain = put_exporter("explicit", 0644);
  EXPECT_EQ(find_exporter({plain, std::nullopt, std::nullopt, std::nullopt}), plain);
}

// Only absolute PATH entries count, so empty entries, relative and . are skipped even though those
// folders hold an exporter. The non-executable candidate is passed over, and the first executable
// one wins over later.
TEST_F(FindExporter, PathSearchSkipsRelativeEmptyAndNonExecutableEntries) {
  put_exporter("not-executable", 0644);
  const auto good = put_exporter("good");
  put_exporter("later");
  WorkingDirGuard here(dir.path());
  put_exporter("relative");  // would be found through "relative" or "" if those counted
  // An executable copy in the working directory means . would find it if relative entries were
  // accepted.
  fs::copy_file(dir.path() / "good" / exporter_file_name(), dir.path() / exporter_file_name());
  const std::string path_list = "::relative:.:" + folder("empty") + ":" + folder("not-executable") + ":" +
                                folder("good") + ":" + folder("later");
  EXPECT_EQ(find_exporter({std::nullopt, std::nullopt, path_list, std::nullopt}), good);
  EXPECT_EQ(find_exporter({std::nullopt, std::nullopt, "::relative:.", std::nullopt}), std::nullopt);
}

// A folder named quillo-docx, whether in the program folder or the venv, is not a candidate.
TEST_F(FindExporter, ProgramFolderAndVenvNeedRegularFiles) {
  folder("program/" + std::string(exporter_file_name()));  // a folder of that name
  folder("home/venv/bin/" + std::string(exporter_file_name()));
  EXPECT_EQ(find_exporter({std::nullopt, folder("program"), std::nullopt, folder("home")}), std::nullopt);
}

// Home must be absolute. Empty, . and a relative name all give no venv candidate, even though
// ./venv/bin holds an exporter.
TEST_F(FindExporter, RelativeOrEmptyHomeGivesNoCandidate) {
  put_exporter("venv/bin");
  WorkingDirGuard here(dir.path());
  for (const std::string home : {"", ".", "home-relative"}) {
    EXPECT_EQ(find_exporter({std::nullopt, std::nullopt, std::nullopt, home}), std::nullopt) << home;
  }
}

// The search reads QUILLO_DOCX_BIN, PATH and HOME, and the program folder is the one that holds
// this test binary.
TEST_F(FindExporter, ProcessSearchReadsTheEnvironment) {
  using testing::EnvironmentGuard;
  {
    EnvironmentGuard bin("QUILLO_DOCX_BIN", "/x/quillo-docx");
    EnvironmentGuard path("PATH", "/p1:/p2");
    EnvironmentGuard home("HOME", "/home/h");
    EnvironmentGuard profile("USERPROFILE", "/profile");
    const auto search = current_exporter_search();
    EXPECT_EQ(search.docx_bin, "/x/quillo-docx");
    EXPECT_EQ(search.path_list, "/p1:/p2");
    EXPECT_EQ(search.home, "/home/h");
    ASSERT_TRUE(search.program_dir);
    EXPECT_TRUE(fs::exists(fs::path(*search.program_dir) / "quillo-tools-tests"));
  }
  {
    // A QUILLO_DOCX_BIN holding these raw bytes is dropped rather than passed on. With HOME unset,
    // USERPROFILE supplies the home folder.
    EnvironmentGuard bin("QUILLO_DOCX_BIN", "/x/\xff\xfe");
    EnvironmentGuard home("HOME", std::nullopt);
    EnvironmentGuard profile("USERPROFILE", "/profile");
    const auto search = current_exporter_search();
    EXPECT_EQ(search.docx_bin, std::nullopt);
    EXPECT_EQ(search.home, "/profile");
  }
  {
    // With all four variables unset, each of the three environment fields is empty.
    EnvironmentGuard bin("QUILLO_DOCX_BIN", std::nullopt);
    EnvironmentGuard path("PATH", std::nullopt);
    EnvironmentGuard home("HOME", std::nullopt);
    EnvironmentGuard profile("USERPROFILE", std::nullopt);
    const auto search = current_exporter_search();
    EXPECT_EQ(search.docx_bin, std::nullopt);
    EXPECT_EQ(search.path_list, std::nullopt);
    EXPECT_EQ(search.home, std::nullopt);
  }
}

// ---- running ----------------------------------------------------------------------------

class RunExporter : public ::testing::Test {
 protected:
  std::string stand_in(std::string_view body, mode_t mode = 0755) {
    return write_stand_in(dir.path() / "bin" / "quillo-docx", dir.path(), body, mode);
  }
  ScratchDir dir;
};

// Success means exit status 0, and a child killed by a signal counts as failure. Standard output
// is discarded, while standard error is kept byte for byte, leading spaces included.
TEST_F(RunExporter, ReportsExitStatusAndKeepsStandardError) {
  struct Case {
    std::string body;
    bool succeeded;
    std::string standard_error;
  };
  const std::vector<Case> cases = {
      {"exit 0", true, ""},
      {"echo ignored; exit 0", true, ""},
      {"printf '  boom\\n' >&2; exit 1", false, "  boom\n"},
      {"exit 1", false, ""},
      {"exit 3", false, ""},
      {"echo warn >&2; exit 0", true, "warn\n"},
      {"kill -TERM $$", false, ""},
  };
  for (const auto& c : cases) {
    auto run = run_exporter(stand_in(c.body), {});
    ASSERT_TRUE(run) << c.body << ": " << run.error();
    EXPECT_EQ(run->succeeded, c.succeeded) << c.body;
    EXPECT_EQ(run->standard_error, c.standard_error) << c.body;
  }
}

// Each argument, including an empty one, a newline and shell syntax, must arrive as one exact argv
// entry. The absence of pwned in both the scratch and current folders shows no shell ran them.
TEST_F(RunExporter, ArgumentsArriveWholeAndNeverThroughAShell) {
  const std::vector<std::string> hostile = {
      "a b.md", "it's \"quoted\".md", "x; touch pwned", "$(touch pwned)", "`touch pwned`", "-rf",
      "--no-diagrams", "*", "line\nbreak", "back\\slash", "", "caf\xc3\xa9.md",
  };
  auto run = run_exporter(stand_in("exit 0"), hostile);
  ASSERT_TRUE(run) << run.error();
  EXPECT_EQ(testing::recorded_arguments(dir.path()), hostile);
  EXPECT_FALSE(fs::exists(dir.path() / "pwned"));
  EXPECT_FALSE(fs::exists("pwned"));
}

TEST_F(RunExporter, StandardInputIsEmptyEvenWhenOursHoldsData) {
  int feed[2];
  ASSERT_EQ(::pipe(feed), 0);
  ASSERT_EQ(::write(feed[1], "leaked", 6), 6);
  ::close(feed[1]);
  // The real stdin is saved and restored around the call so later tests still have it.
  const int saved = ::dup(STDIN_FILENO);
  ::dup2(feed[0], STDIN_FILENO);
  ::close(feed[0]);
  auto run = run_exporter(stand_in("exit 0"), {});
  ::dup2(saved, STDIN_FILENO);
  ::close(saved);
  ASSERT_TRUE(run) << run.error();
  EXPECT_EQ(testing::read_file(dir.path() / "call.stdin"), "0\n");
}

TEST_F(RunExporter, ChildGetsDefaultSigpipeAndNoBlockedSignals) {
  const auto previous = std::signal(SIGPIPE, SIG_IGN);  // as the server does
  // The child prints its SigBlk and SigIgn lines from /proc/self/status in hex, SigBlk first,
  // which is the order the sscanf format relies on.
  auto run = run_exporter(stand_in("grep -E '^Sig(Ign|Blk)' /proc/self/status >&2"), {});
  std::signal(SIGPIPE, previous);
  ASSERT_TRUE(run) << run.error();
  unsigned long long ignored = ~0ull, blocked = ~0ull;
  ASSERT_EQ(std::sscanf(run->standard_error.c_str(), "SigBlk: %llx SigIgn: %llx", &blocked, &ignored), 2)
      << run->standard_error;
  // Bit SIGPIPE - 1 of the ignored mask belongs to SIGPIPE; it must be clear, and no signal may be
  // blocked.
  EXPECT_EQ(ignored & (1ull << (SIGPIPE - 1)), 0u) << run->standard_error;
  EXPECT_EQ(blocked, 0u);
}

TEST_F(RunExporter, FloodOnBothStreamsDoesNotDeadlock) {
  // Both streams at once, 100 MB each: a reader that waits on one stream while the
  // child is stuck writing the other would hang here. Only the tail of standard
  // error is kept, so the flood cannot fill the server's memory.
  constexpr const char* kFlood =
      "(yes out | head -c 104857600) & (yes err | head -c 104857600 >&2) & wait; exit 0";
  auto run = run_exporter(stand_in(kFlood), {});
  ASSERT_TRUE(run) << run.error();
  EXPECT_TRUE(run->succeeded);
  // Exactly kKeptStandardErrorBytes remain, and dropped_bytes counts the rest, so kept plus
  // dropped equals the 104857600 bytes written.
  EXPECT_EQ(run->standard_error.size(), kKeptStandardErrorBytes);
  EXPECT_EQ(run->dropped_bytes, 104857600u - kKeptStandardErrorBytes);
}

// The cases sit around the limit: 65536 bytes keep everything and drop nothing, and 65537 drop
// one. The third writes 4000000 err bytes plus the 11 bytes of the reason line, so 4000011 - 65536
// are dropped; its standard output flood is ignored.
TEST_F(RunExporter, LargeStandardErrorKeepsItsLastBytes) {
  struct Case {
    std::string body;
    std::size_t kept;
    std::uint64_t dropped;
  };
  const std::vector<Case> cases = {
      {"yes err | head -c 65536 >&2; exit 1", 65536, 0},
      {"yes err | head -c 65537 >&2; exit 1", 65536, 1},
      {"yes out | head -c 8000000; yes err | head -c 4000000 >&2; echo 'the reason' >&2; exit 1", 65536,
       4000011 - 65536},
  };
  std::string message;
  for (const auto& c : cases) {
    auto run = run_exporter(stand_in(c.body), {});
    ASSERT_TRUE(run) << run.error();
    EXPECT_FALSE(run->succeeded);
    EXPECT_EQ(run->standard_error.size(), c.kept) << c.body;
    EXPECT_EQ(run->dropped_bytes, c.dropped) << c.body;
    // Only the last case's message is checked below. Its kept tail begins mid-line: the 65525 err
    // bytes kept start at the newline ending a cut err. Trimming removes that newline, so the text
    // after the notice starts with whole err lines.
    message = exporter_failure_message(run->standard_error, run->dropped_bytes);
  }
  EXPECT_TRUE(message.starts_with("[standard error cut to its last 64 KiB]\nerr\nerr\n")) << message.substr(0, 80);
  EXPECT_TRUE(message.ends_with("err\nthe reason"));
}

// A child the exporter leaves in the background keeps the pipes open; the call must
// not wait for it, only for the exporter.
TEST_F(RunExporter, BackgroundChildHoldingThePipesDoesNotHoldTheCall) {
  const std::string pid_file = (dir.path() / "background.pid").string();
  auto run = run_exporter(stand_in("sleep 300 & echo $! > '" + pid_file + "'; echo 'the reason' >&2; exit 1"), {});
  const pid_t background = static_cast<pid_t>(std::stol(testing::read_file(pid_file)));
  // This is checked before the kill: the sleeper was alive when the call returned, so the call did
  // not wait for the pipes to close.
  const bool still_running = ::kill(background, 0) == 0;
  ::kill(background, SIGKILL);
  ASSERT_TRUE(run) << run.error();
  EXPECT_TRUE(still_running);
  EXPECT_FALSE(run->succeeded);
  EXPECT_EQ(run->standard_error, "the reason\n");
}

// A start failure is returned as the system error text instead of an ExporterExit. The three cases
// are a non-executable file, a script with no interpreter line, and a missing path.
TEST_F(RunExporter, ProgramThatCannotStartGivesTheSystemError) {
  EXPECT_EQ(start_error(run_exporter(stand_in("exit 0", 0644), {})), "Permission denied");
  write_file(dir.path() / "no-interpreter", "echo hi\n", 0755);
  EXPECT_EQ(start_error(run_exporter((dir.path() / "no-interpreter").string(), {})), "Exec format error");
  EXPECT_EQ(start_error(run_exporter((dir.path() / "missing").string(), {})), "No such file or directory");
}

TEST_F(RunExporter, NulByteInAnArgumentIsRefusedBeforeStarting) {
  auto run = run_exporter(stand_in("exit 0"), {std::string("a\0b.md", 6)});
  EXPECT_EQ(start_error(run), "Invalid argument");
  EXPECT_EQ(testing::recorded_arguments(dir.path()), std::nullopt);
}

// Surrounding whitespace is trimmed, including the multi-byte kind at both ends of the wide case.
// Each invalid byte, and a truncated sequence at the end, is replaced.
TEST(ExporterFailureMessage, DecodesAndTrims) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"  boom\n", "boom"},
      {"", ""},
      {" \t\r\n ", ""},
      {"line one\nline two\n", "line one\nline two"},
      {"\xc2\xa0\xe3\x80\x80" "wide\xe2\x80\xa8", "wide"},
      {"bad \xff byte\n", "bad \xef\xbf\xbd byte"},
      {"\xe2\x82", "\xef\xbf\xbd"},
  };
  for (const auto& [bytes, message] : cases) EXPECT_EQ(exporter_failure_message(bytes), message) << bytes;
}

// Any nonzero dropped count, here 10, adds the notice, and the notice appears even when the kept
// text is empty. Leading whitespace left after skipped bytes is trimmed too.
TEST(ExporterFailureMessage, SaysWhenTheStandardErrorWasCut) {
  const std::string cut = "[standard error cut to its last 64 KiB]\n";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"tail reason\n", cut + "tail reason"},
      {"\x82\xac and the rest", cut + "and the rest"},  // the end of a euro sign cut in two
      {"\xbf\xbf\xbf\xbf x", cut + "\xef\xbf\xbd x"},  // at most one character's tail is skipped
      {"", cut},
  };
  for (const auto& [bytes, message] : cases) EXPECT_EQ(exporter_failure_message(bytes, 10), message) << bytes;
}

}  // namespace
}  // namespace quillo::tools
