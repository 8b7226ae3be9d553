/*
 * Tests reading grammar files from disk. A single file is parsed into its names, scope, aliases
 * and file types. Malformed, oversized, over-nested and non-regular files are refused with a
 * reason. A folder is read in file-name order, with each failure reported through a callback. A
 * grammar placed in the folder named by QUILLO_GRAMMARS is found by highlight_code_block under
 * each of its names. Each test works in its own scratch folder under the temporary directory.
 */
#include "user_grammars.hpp"

#include "quillo/highlight/highlight.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace quillo::highlight::detail {
namespace {

namespace fs = std::filesystem;

constexpr const char* kGrammar = R"({
  "name": "Quillo Test",
  "scopeName": "source.quillotest",
  "fileTypes": [".qtest"],
  "aliases": ["qt-lang"],
  "patterns": [{"match": "\\bfrob\\b", "name": "keyword.control.quillotest"}]
})";

fs::path scratch_folder(const std::string& name) {
  // The folder name combines the test's name with the process id. Anything already there under
  // that name is removed first, so each test starts from an empty folder.
  const fs::path folder = fs::temp_directory_path() / ("quillo-user-grammars-" + name + "-" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

void write(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

// The process-wide resources load once, on first use; this folder is named before any
// test runs, so they find the grammar in it.
const fs::path kLoadedFolder = [] {
  const fs::path folder = scratch_folder("loaded");
  write(folder / "quillotest.tmLanguage.json", kGrammar);
  // A broken grammar sits beside the good one, and the highlighting test still expects the good
  // one to be found.
  write(folder / "broken.tmLanguage.json", "{\"scopeName\": ");
  ::setenv("QUILLO_GRAMMARS", folder.c_str(), 1);
  return folder;
}();

TEST(UserGrammars, ReadsNameScopeAliasesAndFileTypes) {
  const fs::path folder = scratch_folder("read");
  write(folder / "quillotest.tmLanguage.json", kGrammar);
  auto grammar = read_user_grammar(folder / "quillotest.tmLanguage.json");
  ASSERT_TRUE(grammar) << grammar.error();
  // name comes from the file name without its .tmLanguage.json suffix, while display_name is the
  // grammar's "name" field. extensions hold that file-derived name followed by the aliases. File
  // types lose their leading dot.
  EXPECT_EQ(grammar->name, "quillotest");
  EXPECT_EQ(grammar->display_name, "Quillo Test");
  EXPECT_EQ(grammar->scope, "source.quillotest");
  EXPECT_EQ(grammar->extensions, (std::vector<std::string>{"quillotest", "qt-lang"}));
  EXPECT_EQ(grammar->file_types, (std::vector<std::string>{"qtest"}));
  fs::remove_all(folder);
}

TEST(UserGrammars, RefusesWhatCannotBeAGrammar) {
  const fs::path folder = scratch_folder("bad");
  struct Case {
    std::string text;
    std::string reason;
  };
  // Each reason only has to appear somewhere in the error. The 200 nested brackets exceed the
  // depth limit. The padding alone is kMaxUserGrammarBytes long, so the whole file is larger than
  // the limit.
  const std::vector<Case> cases = {
      {"{\"scopeName\": ", "parse error at line 1"},
      {"[1, 2]", "not a JSON object"},
      {R"({"patterns": []})", "no `scopeName`"},
      {R"({"scopeName": "", "patterns": []})", "no `scopeName`"},
      {R"({"scopeName": "source.x"})", "no `patterns` list"},
      {R"({"scopeName": "source.x", "patterns": )" + std::string(200, '[') + std::string(200, ']') + "}",
       "recursion limit exceeded"},
      {"{\"scopeName\": \"source.x\", \"patterns\": [], \"pad\": \"" + std::string(kMaxUserGrammarBytes, 'x') + "\"}",
       "larger than 2 MiB"},
  };
  for (const Case& c : cases) {
    // Every case overwrites the same file name.
    write(folder / "x.tmLanguage.json", c.text);
    auto grammar = read_user_grammar(folder / "x.tmLanguage.json");
    ASSERT_FALSE(grammar) << c.reason;
    EXPECT_NE(grammar.error().find(c.reason), std::string::npos) << grammar.error();
  }
  // A FIFO or a folder under a grammar's name is never opened for reading.
  ASSERT_EQ(::mkfifo((folder / "fifo.tmLanguage.json").c_str(), 0600), 0);
  fs::create_directory(folder / "dir.tmLanguage.json");
  for (const char* name : {"fifo.tmLanguage.json", "dir.tmLanguage.json"}) {
    auto grammar = read_user_grammar(folder / name);
    ASSERT_FALSE(grammar);
    EXPECT_EQ(grammar.error(), "not a regular file");
  }
  fs::remove_all(folder);
}

TEST(UserGrammars, FolderReadsGrammarsInNameOrderAndReportsTheRest) {
  const fs::path folder = scratch_folder("folder");
  write(folder / "b.tmLanguage.json", R"({"scopeName": "source.b", "patterns": []})");
  write(folder / "a.tmLanguage.json", R"({"scopeName": "source.a", "patterns": []})");
  write(folder / "c.tmLanguage.json", "not json");
  // notes.json lacks the grammar suffix, so it is neither read nor reported as skipped.
  write(folder / "notes.json", "ignored: not a grammar file name");
  std::vector<std::string> skipped;
  auto grammars = read_user_grammars(folder, [&](const std::string& reason) { skipped.push_back(reason); });
  ASSERT_EQ(grammars.size(), 2u);
  EXPECT_EQ(grammars[0].scope, "source.a");
  EXPECT_EQ(grammars[1].scope, "source.b");
  ASSERT_EQ(skipped.size(), 1u);
  // Each skip reason begins with the file's path, followed by ": " and the error.
  EXPECT_TRUE(skipped[0].starts_with((folder / "c.tmLanguage.json").string() + ": parse error")) << skipped[0];
  // A missing folder gives an empty result without reporting anything; the callback fails the test
  // if it is ever called.
  EXPECT_TRUE(read_user_grammars(folder / "missing", [&](const std::string&) { FAIL(); }).empty());
  fs::remove_all(folder);
}

TEST(UserGrammars, ALoadedGrammarHighlightsByNameAliasAndFileType) {
  // The grammar is looked up by its file-derived name, its alias, its file type and its display
  // name.
  for (const char* info : {"quillotest", "qt-lang", "qtest", "Quillo Test"}) {
    const std::string html = highlight_code_block(info, "frob x\n");
    // frob must end a span, meaning the keyword pattern gave it a token of its own.
    EXPECT_NE(html.find("frob</span>"), std::string::npos) << info << ": " << html;
    EXPECT_TRUE(html.find("<span style=\"color:#323232;\">frob") == std::string::npos) << info << ": " << html;
  }
}

}  // namespace
}  // namespace quillo::highlight::detail
