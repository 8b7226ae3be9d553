/*
 * Checks the figure export for Markdown documents: which file names belong to a document's figure
 * set, and how the document stem is taken from its path. It also checks how each mermaid fence
 * becomes a planned PNG with a zero-padded index, and how the export_figures tool behaves on disk
 * through a registry filled from figure_tools(). The fixture gives each test its own temporary
 * folder, so tests never share files. The disk tests pin down that a failed render or write leaves
 * every figure name in place, and that stale figures are removed only in the cases shown. They
 * also check that an exported PNG gives its source back through the extract tool.
 */
#include "../src/figures.hpp"
#include "../src/tool_groups.hpp"

#include "quillo/mermaid/codec.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <sys/stat.h>

namespace quillo::tools {
namespace {

namespace fs = std::filesystem;

// A figure name is the exact stem, "_fig_", one or more digits and a lowercase ".png". No padding
// width is required, so "notes_fig_7.png" counts, while upper-case extensions, letters after the
// digits, temporary suffixes and other stems never count.
TEST(FigureNames, WhichFilesCountAsFiguresOfADocument) {
  struct Case {
    const char* name;
    bool figure;
  };
  const Case cases[] = {
      {"notes_fig_01.png", true},  {"notes_fig_7.png", true},    {"notes_fig_0001.png", true},
      {"notes_fig_.png", false},   {"notes_fig_01.PNG", false},  {"notes_fig_01a.png", false},
      {"notes_fig_01.png.tmp", false}, {"other_fig_01.png", false}, {"notesx_fig_01.png", false},
      {".notes_fig_01.png.0a1b.tmp", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_figure_name(c.name, "notes"), c.figure) << c.name;
}

// Worked: "a.tar.gz" keeps everything before the last dot, a leading-dot name like ".hidden" is
// kept whole, and a path with no usable stem ("dir/..", empty) or one that is not valid UTF-8
// falls back to "document".
TEST(FigureNames, DocumentStem) {
  const std::pair<const char*, const char*> cases[] = {
      {"docs/notes.md", "notes"}, {"notes", "notes"},     {"a.tar.gz", "a.tar"}, {".hidden", ".hidden"},
      {"dir/..", "document"},     {"", "document"},       {"notes.txt", "notes"}, {"d/caf\xc3\xa9.md", "caf\xc3\xa9"},
      {"d/bad\xff.md", "document"},
  };
  for (const auto& [path, stem] : cases) EXPECT_EQ(document_stem(path), stem) << path;
}

// Each flowchart names node A followed by its index, so a test can tell from the source text which
// diagram ended up in which figure.
std::string diagrams(int count) {
  std::string text = "# Doc\n\n";
  for (int i = 0; i < count; ++i) text += "```mermaid\nflowchart LR\n  A" + std::to_string(i) + " --> B\n```\n\n";
  return text;
}

// The index width grows with the count: 3 diagrams give two digits ("_01" to "_03") and 100 give
// three ("_001" to "_100"). The figure sits next to the document, and the planned source is the
// fence body without its fence lines or trailing newline.
TEST(PlanFigures, NamesAndWidths) {
  auto plans = plan_figures("docs/notes.md", diagrams(3));
  ASSERT_EQ(plans.size(), 3u);
  EXPECT_EQ(plans[0].path, "docs/notes_fig_01.png");
  EXPECT_EQ(plans[2].path, "docs/notes_fig_03.png");
  EXPECT_EQ(plans[1].source, "flowchart LR\n  A1 --> B");

  auto hundred = plan_figures("notes.md", diagrams(100));
  ASSERT_EQ(hundred.size(), 100u);
  EXPECT_EQ(hundred.front().path, "notes_fig_001.png");
  EXPECT_EQ(hundred.back().path, "notes_fig_100.png");

  EXPECT_TRUE(plan_figures("notes.md", "no diagrams\n").empty());
  // Nested diagrams count; first info word is what matters.
  auto nested = plan_figures("n.md", "> ```mermaid title\n> flowchart LR\n> A-->B\n> ```\n\n- item\n\n  ```mermaid\n  pie\n  ```\n");
  EXPECT_EQ(nested.size(), 2u);
}

// Registers every figure tool into a fresh registry for each test and works in a folder that is
// wiped before and after, so leftovers from an earlier run cannot change the listings.
class ExportFiguresTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Joining the process id and the test name keeps parallel test processes and different tests
    // out of each other's folders.
    dir = fs::temp_directory_path() / ("quillo-export-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (auto& spec : figure_tools()) ASSERT_TRUE(registry.register_tool(std::move(spec)));
  }
  void TearDown() override { fs::remove_all(dir); }

  void write(const std::string& name, const std::string& content) const {
    std::ofstream(dir / name, std::ios::binary) << content;
  }
  // Sorted, so listings compare against fixed vectors whatever the directory iteration order is.
  std::vector<std::string> listing() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // Passes an absolute path inside the test folder, so the figure paths in the answer are absolute
  // too.
  ToolAnswer export_doc(const std::string& name) {
    return registry.call("export_figures", bridge, {{"path", (dir / name).string()}});
  }

  fs::path dir;
  ToolRegistry registry;
  AppBridge bridge;
};

// Twelve diagrams first give notes_fig_01 to notes_fig_12; re-exporting three then leaves only 01
// to 03 of that set. The stale "notes_fig_7.png" is gone by the end because it matches the figure
// pattern, while "notes_fig_01.PNG" and "other_fig_01.png" stay because they do not.
TEST_F(ExportFiguresTest, ReExportReplacesTheWholeSetAndKeepsOthers) {
  write("notes.md", diagrams(12));
  write("notes_fig_01.PNG", "keep");
  write("notes_fig_7.png", "stale");
  write("other_fig_01.png", "keep");
  auto first = export_doc("notes.md");
  ASSERT_TRUE(first && !first->failure) << first->payload;
  EXPECT_EQ(first->payload["count"], 12);

  write("notes.md", diagrams(3));
  auto second = export_doc("notes.md");
  ASSERT_TRUE(second && !second->failure) << second->payload;
  EXPECT_EQ(listing(), (std::vector<std::string>{"notes.md", "notes_fig_01.PNG", "notes_fig_01.png", "notes_fig_02.png",
                                                 "notes_fig_03.png", "other_fig_01.png"}));
  const Json& figure = second->payload["figures"][1];
  EXPECT_EQ(figure["path"], (dir / "notes_fig_02.png").string());
  EXPECT_EQ(figure["bytes"], fs::file_size(dir / "notes_fig_02.png"));

  // Round trip: extract reads the embedded source back from figure 02 ("A1"), reports it verified
  // and returns the same uuid that the export reported.
  auto extracted = registry.call("extract", bridge, {{"png_path", figure["path"]}});
  ASSERT_TRUE(extracted && !extracted->failure);
  EXPECT_EQ(extracted->payload["source"], "flowchart LR\n  A1 --> B");
  EXPECT_EQ(extracted->payload["verification"], "verified");
  EXPECT_EQ(extracted->payload["uuid"], figure["uuid"]);
}

// The second fence has an unknown diagram type, so the answer is a failure naming figure 02 and
// the parser's position, and the folder still holds only the document and the old figure 01.
TEST_F(ExportFiguresTest, FailingSecondDiagramChangesNoFile) {
  write("notes.md", "```mermaid\nflowchart LR\nA-->B\n```\n\n```mermaid\nnot a diagram\n```\n");
  write("notes_fig_01.png", "old");
  auto answer = export_doc("notes.md");
  ASSERT_TRUE(answer && answer->failure);
  EXPECT_EQ(answer->failure->code, "export_failed");
  EXPECT_EQ(answer->failure->message, "could not export figures: render mermaid for " + (dir / "notes_fig_02.png").string() +
                                          ": line 1, column 1: unknown diagram type 'not'");
  // On failure the payload keeps only the version, the kind and the document path, with no count
  // or figure list.
  EXPECT_EQ(answer->payload, (Json{{"v", 1}, {"kind", "export_figures"}, {"path", (dir / "notes.md").string()}}));
  EXPECT_EQ(listing(), (std::vector<std::string>{"notes.md", "notes_fig_01.png"}));
}

// Figures are replaced one by one over their names and stale ones go last, so a write
// that fails part way leaves every name of the set in place, old or new.
TEST_F(ExportFiguresTest, FailedWriteNamesTheReasonAndLeavesNoFigureMissing) {
  write("notes.md", diagrams(3));
  write("notes_fig_01.png", "old 1");
  // A non-empty directory at figure 02's name makes that write fail with "Is a directory" after
  // figure 01 has already been written.
  fs::create_directories(dir / "notes_fig_02.png" / "inside");
  write("notes_fig_03.png", "old 3");
  write("notes_fig_7.png", "stale");
  auto answer = export_doc("notes.md");
  ASSERT_TRUE(answer && answer->failure);
  EXPECT_EQ(answer->failure->code, "export_failed");
  EXPECT_EQ(answer->failure->message,
            "could not export figures: write " + (dir / "notes_fig_02.png").string() + ": Is a directory");
  // Figure 01 now holds the new export, as its extracted source shows. Figure 03 keeps its old
  // bytes because writing stopped at 02, and stale figure 7 stays because stale removal comes
  // after all writes.
  auto first = registry.call("extract", bridge, {{"png_path", (dir / "notes_fig_01.png").string()}});
  ASSERT_TRUE(first && !first->failure);
  EXPECT_EQ(first->payload["source"], "flowchart LR\n  A0 --> B");
  std::ifstream third(dir / "notes_fig_03.png");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(third), {}), "old 3");
  EXPECT_EQ(listing(), (std::vector<std::string>{"notes.md", "notes_fig_01.png", "notes_fig_02.png", "notes_fig_03.png",
                                                 "notes_fig_7.png"}));
}

// After a successful one-figure export, the FIFO and the directory at stale names remain, while
// the regular stale file 02 and the symbolic link 05 are gone.
TEST_F(ExportFiguresTest, StaleNamesThatAreNotFilesStay) {
  write("notes.md", diagrams(1));
  write("notes_fig_02.png", "stale");
  ASSERT_EQ(::mkfifo((dir / "notes_fig_03.png").c_str(), 0600), 0);
  fs::create_directories(dir / "notes_fig_04.png");
  fs::create_symlink(dir / "elsewhere", dir / "notes_fig_05.png");
  auto answer = export_doc("notes.md");
  ASSERT_TRUE(answer && !answer->failure) << answer->payload;
  EXPECT_EQ(listing(), (std::vector<std::string>{"notes.md", "notes_fig_01.png", "notes_fig_03.png", "notes_fig_04.png"}));
  EXPECT_TRUE(fs::is_fifo(dir / "notes_fig_03.png"));
}

// With no diagram the export succeeds with a count of 0 and an empty list, and the earlier figure
// 01 stays, so the folder still holds two entries.
TEST_F(ExportFiguresTest, NoDiagramKeepsEarlierFigures) {
  write("notes.md", "# nothing\n");
  write("notes_fig_01.png", "old");
  auto answer = export_doc("notes.md");
  ASSERT_TRUE(answer && !answer->failure);
  EXPECT_EQ(answer->payload, (Json{{"v", 1}, {"kind", "export_figures"}, {"count", 0}, {"figures", Json::array()}}));
  EXPECT_EQ(listing().size(), 2u);
}

// Bytes that are not valid UTF-8 give "read_failed" with the decoder's reason, and a missing file
// gives the system's error text after the path.
TEST_F(ExportFiguresTest, UnreadableDocuments) {
  write("bad.md", "\xff\xfe");
  auto bad = export_doc("bad.md");
  ASSERT_TRUE(bad && bad->failure);
  EXPECT_EQ(bad->failure->code, "read_failed");
  EXPECT_EQ(bad->failure->message, "could not read " + (dir / "bad.md").string() + ": stream did not contain valid UTF-8");

  auto missing = export_doc("missing.md");
  EXPECT_EQ(missing->failure->message, "could not read " + (dir / "missing.md").string() + ": No such file or directory");
}

}  // namespace
}  // namespace quillo::tools
