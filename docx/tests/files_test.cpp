// Reads that refuse what is not a regular file, and writes that are whole or nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "files.hpp"

namespace quillo::docx {
namespace {

namespace fs = std::filesystem;

// Each test gets an empty folder named by process id, so parallel test processes do not share it;
// TearDown removes it whole.
class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("quillo-docx-files-" + std::to_string(::getpid()));
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }
  // Counts the folder's direct children; tests use it to show that no temporary file was left
  // behind.
  std::size_t entries() const { return std::distance(fs::directory_iterator(folder_), fs::directory_iterator()); }
  fs::path folder_;
};

TEST_F(FilesTest, ReadsARegularFileWhole) {
  std::ofstream(folder_ / "a.md") << "hello";
  EXPECT_EQ(read_regular_file(folder_ / "a.md", 100).value(), "hello");
}

// A FIFO would block on open until a writer appears, and /dev/zero never ends. Both are refused as
// not regular, while a directory or a missing path reports the system's error text.
TEST_F(FilesTest, RefusesWhatCouldHangOrNeverEnd) {
  ASSERT_EQ(::mkfifo((folder_ / "pipe").c_str(), 0600), 0);
  struct Case {
    fs::path path;
    std::string reason;
  } const cases[] = {
      {folder_ / "pipe", "not a regular file"},
      {"/dev/zero", "not a regular file"},
      {folder_, "Is a directory"},
      {folder_ / "missing", "No such file or directory"},
  };
  for (const Case& c : cases) {
    auto read = read_regular_file(c.path, 1 << 20);
    ASSERT_FALSE(read.has_value()) << c.path;
    EXPECT_EQ(read.error(), c.reason) << c.path;
  }
}

TEST_F(FilesTest, RefusesAFileOverTheLimit) {
  std::ofstream(folder_ / "big") << std::string(2048, 'x');
  // A limit of 1024 refuses the 2048-byte file; the next line shows that a limit equal to the size
  // is accepted.
  EXPECT_EQ(read_regular_file(folder_ / "big", 1024).error(), "larger than 1024 bytes");
  EXPECT_EQ(read_regular_file(folder_ / "big", 2048).value().size(), 2048u);
}

TEST_F(FilesTest, WriteReplacesAnExistingFileWholeAndLeavesNoTemporary) {
  std::ofstream(folder_ / "out.docx") << "old";
  ASSERT_TRUE(write_file_atomically(folder_ / "out.docx", "new contents").has_value());
  std::ifstream in(folder_ / "out.docx");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "new contents");
  // Only out.docx remains, so the temporary was renamed over it.
  EXPECT_EQ(entries(), 1u);
}

TEST_F(FilesTest, WriteRefusesATargetThatIsNotARegularFile) {
  ASSERT_EQ(::mkfifo((folder_ / "pipe.docx").c_str(), 0600), 0);
  fs::create_directories(folder_ / "empty.docx");
  struct Case {
    const char* name;
    std::string reason;
  } const cases[] = {
      {"pipe.docx", "not a regular file"},
      {"empty.docx", "Is a directory"},
  };
  for (const Case& c : cases) {
    auto written = write_file_atomically(folder_ / c.name, "bytes");
    ASSERT_FALSE(written.has_value()) << c.name;
    EXPECT_EQ(written.error(), c.reason) << c.name;
  }
  // Both refused targets are left as they were. The count of two entries shows no temporary
  // survived.
  EXPECT_TRUE(fs::is_fifo(folder_ / "pipe.docx"));
  EXPECT_TRUE(fs::is_directory(folder_ / "empty.docx"));
  EXPECT_EQ(entries(), 2u);
}

TEST_F(FilesTest, WriteReplacesALinkAndLeavesItsTarget) {
  std::ofstream(folder_ / "target") << "kept";
  fs::create_symlink(folder_ / "target", folder_ / "link.docx");
  ASSERT_TRUE(write_file_atomically(folder_ / "link.docx", "new").has_value());
  // The link itself is replaced by a regular file, and the file it pointed to keeps its old
  // contents.
  EXPECT_FALSE(fs::is_symlink(folder_ / "link.docx"));
  std::ifstream in(folder_ / "target");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "kept");
}

TEST_F(FilesTest, FailedWriteLeavesTheTargetAndNoTemporary) {
  // A folder in the way makes the final rename fail after the whole temporary was written.
  fs::create_directories(folder_ / "taken" / "inside");
  // A rename cannot replace a directory that still holds an entry, so this write fails only at its
  // last step.
  auto written = write_file_atomically(folder_ / "taken", "bytes");
  ASSERT_FALSE(written.has_value());
  EXPECT_TRUE(fs::is_directory(folder_ / "taken" / "inside"));
  // Only "taken" remains: the temporary was removed after the failed rename.
  EXPECT_EQ(entries(), 1u);
  // A missing parent folder also fails rather than being created.
  EXPECT_FALSE(write_file_atomically(folder_ / "no-such-folder" / "x.docx", "bytes").has_value());
}

}  // namespace
}  // namespace quillo::docx
