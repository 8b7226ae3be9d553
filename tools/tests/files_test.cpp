/*
 * Tests write_file_atomically, which returns an expected that is empty on success and carries a
 * reason text on failure. The tests pin down the name lengths it accepts, and which existing paths
 * it replaces: a regular file, a link to one, and a dangling link's target. Other paths are
 * refused with their entries left as they were, and no ".tmp" file is left behind. When run as
 * root, a test also checks that a symbolic link owned by a user other than the process's user or
 * the folder owner is not followed.
 */
#include "../src/files.hpp"

#include "stand_in.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace quillo::tools {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::ScratchDir;
using testing::write_file;

// The reason a write failed, or the empty text when it succeeded.
std::string error_of(const std::expected<void, std::string>& written) { return written ? "" : written.error(); }

// Sorted, so the comparisons do not depend on directory iteration order.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Names of 1, 213, 214 and 255 bytes each write and read back; 256 bytes fails with the system's
// "File name too long" and leaves nothing behind in the folder.
TEST(WriteFileAtomically, EveryValidFileNameWorks) {
  ScratchDir dir;
  for (const std::size_t length : {1u, 213u, 214u, 255u}) {
    const std::string path = dir / std::string(length, 'n');
    auto written = write_file_atomically(path, "png");
    ASSERT_TRUE(written) << length << ": " << written.error();
    EXPECT_EQ(read_file(path), "png");
    fs::remove(path);
  }
  EXPECT_EQ(error_of(write_file_atomically(dir / std::string(256, 'n'), "png")), "File name too long");
  EXPECT_TRUE(names_in(dir.path()).empty());
}

TEST(WriteFileAtomically, ReplacesOnlyARegularFileOrNothing) {
  ScratchDir dir;
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  fs::create_directories(dir.path() / "folder");
  fs::create_symlink(dir.path() / "fifo", dir.path() / "link-to-fifo");
  write_file(dir.path() / "old", "old");
  fs::create_symlink(dir.path() / "old", dir.path() / "link-to-old");
  fs::create_symlink(dir.path() / "absent", dir.path() / "dangling");
  fs::create_symlink("loop", dir.path() / "loop");
  // Creating a character device needs privilege, so the device case is added only when creation
  // worked.
  const bool can_make_devices = ::mknod((dir / "null").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;

  struct Case {
    std::string name;
    std::string error;  // empty: written
  };
  // Worked: "link-to-old" writes through to "old", and "dangling" creates its target "absent". A
  // FIFO, a device or a directory, whether named directly or behind a link, is refused; the
  // trailing-slash, missing-folder, file-as-folder and link-loop cases get the system's error
  // texts.
  std::vector<Case> cases = {
      {"new", ""},
      {"old", ""},
      {"link-to-old", ""},
      {"dangling", ""},
      {"fifo", "not a regular file"},
      {"link-to-fifo", "not a regular file"},
      {"folder", "Is a directory"},
      {"folder/", "Is a directory"},
      {"missing-folder/x", "No such file or directory"},
      {"old/x", "Not a directory"},
      {"loop", "Too many levels of symbolic links"},
  };
  if (can_make_devices) cases.push_back({"null", "not a regular file"});
  for (const auto& c : cases) {
    auto written = write_file_atomically(dir / c.name, "new bytes");
    EXPECT_EQ(error_of(written), c.error) << c.name;
  }
  // Refused targets keep their type and links stay links, since the write goes to the link's
  // target rather than replacing the link.
  EXPECT_TRUE(fs::is_fifo(dir.path() / "fifo"));
  EXPECT_TRUE(fs::is_symlink(dir.path() / "link-to-fifo"));
  if (can_make_devices) {
    EXPECT_TRUE(fs::is_character_file(dir.path() / "null"));
  }
  EXPECT_TRUE(fs::is_symlink(dir.path() / "link-to-old"));
  EXPECT_EQ(read_file(dir.path() / "old"), "new bytes");
  EXPECT_EQ(read_file(dir.path() / "absent"), "new bytes");
  EXPECT_EQ(read_file(dir.path() / "new"), "new bytes");
  // No case, written or refused, leaves a temporary file behind.
  for (const auto& name : names_in(dir.path())) EXPECT_FALSE(name.ends_with(".tmp")) << name;
}

// Another user's link in a shared folder must not redirect the write; a link of this
// process's user, or of the folder's owner, is followed. Needs root to own files as others.
TEST(WriteFileAtomically, FollowsOnlyLinksOfThisUserOrTheFolderOwner) {
  // Changing owners with chown and lchown needs root, so the test skips otherwise.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to create links owned by other users";
  constexpr uid_t kOther = 65534;
  constexpr uid_t kThird = 65533;
  struct Case {
    const char* label;
    uid_t folder_owner;
    uid_t link_owner;
    bool followed;
  };
  // Each case makes a world-writable sticky folder owned by folder_owner. In it goes a link owned
  // by link_owner that points at a separate victim file, and the test checks whether the write
  // reached the victim.
  const Case cases[] = {
      {"own link in own sticky folder", 0, 0, true},
      {"planted link in a sticky folder like /tmp", 0, kOther, false},
      {"folder owner's link", kOther, kOther, true},
      {"a third user's link in another user's folder", kOther, kThird, false},
  };
  ScratchDir dir;
  for (const auto& c : cases) {
    const fs::path shared = dir.path() / c.label;
    fs::create_directories(shared);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    ASSERT_EQ(::chown(shared.c_str(), c.folder_owner, 0), 0);
    const fs::path victim = dir.path() / (std::string(c.label) + " victim");
    write_file(victim, "keep");
    const fs::path link = shared / "out.png";
    fs::create_symlink(victim, link);
    ASSERT_EQ(::lchown(link.c_str(), c.link_owner, 0), 0);

    auto written = write_file_atomically(link.string(), "new");
    if (c.followed) {
      EXPECT_TRUE(written) << c.label << ": " << written.error();
      EXPECT_EQ(read_file(victim), "new") << c.label;
    } else {
      EXPECT_EQ(error_of(written), "refusing to follow a symbolic link owned by another user") << c.label;
      EXPECT_EQ(read_file(victim), "keep") << c.label;
    }
    // In every case the link itself is still a link afterwards, followed or not.
    EXPECT_TRUE(fs::is_symlink(link)) << c.label;
  }

  // Every link on the way counts: an own link pointing at a planted one is refused too.
  fs::create_symlink(dir.path() / "planted link in a sticky folder like /tmp" / "out.png", dir.path() / "chain.png");
  EXPECT_EQ(error_of(write_file_atomically(dir / "chain.png", "new")),
            "refusing to follow a symbolic link owned by another user");
  EXPECT_EQ(read_file(dir.path() / "planted link in a sticky folder like /tmp victim"), "keep");
}

}  // namespace
}  // namespace quillo::tools
