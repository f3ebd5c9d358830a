// Links that already stand in a destination: nothing is written through
// them, with openat2 and with the walk that stands in for it where the
// kernel refuses openat2 or the build leaves Linux's own calls out.
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>

#include "test_support.h"

namespace vesk_test {
namespace {

const char* const kDamaged = "Archiv ist besch\xE4" "digt.";

class DestinationPosixTest : public ScratchTest {
 protected:
  // Extracts the archive under prefix in a child process, with openat2
  // allowed or refused; the child's exit status tells the result's text.
  std::string extractIn(const ArchiveBuilder& archive, const std::string& prefix, bool openat2Refused) {
    archive.writeTo(path("a.vsk"));
    const std::string texts[] = {"", kDamaged, "Datei konnte nicht ge\xF6" "ffnet werden."};
    int status = runInChild([&] {
      if (openat2Refused && !refuseSystemCall(SYS_openat2)) return 9;
      const std::string text = errorText(extract(path("a.vsk"), prefix));
      for (int i = 0; i < 3; ++i) {
        if (text == texts[i]) return i;
      }
      return 8;
    });
    return status < 3 ? texts[status] : "status " + std::to_string(status);
  }

  static bool isLink(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
  }
};

TEST_F(DestinationPosixTest, LinksInTheDestinationAreNeverWrittenThrough) {
  for (bool refused : {false, true}) {
    if (refused && !kLinuxCalls) continue;
    SCOPED_TRACE(refused ? "openat2 refused" : "openat2");
    std::filesystem::remove_all(root_);
    makeDirectory(path("outside"));
    makeDirectory(path("dest"));
    writeFile(path("outside/victim.txt"), "victim");
    writeFile(path("outside/h"), "hard");
    ASSERT_EQ(symlink("../outside/victim.txt", path("dest/victim.txt").c_str()), 0);
    ASSERT_EQ(symlink("../outside/created.txt", path("dest/new.txt").c_str()), 0);
    ASSERT_EQ(symlink("../outside", path("dest/sub").c_str()), 0);
    ASSERT_EQ(symlink("../outside", path("dest/folder").c_str()), 0);
    ASSERT_EQ(link(path("outside/h").c_str(), path("dest/h").c_str()), 0);
    const auto outsideBefore = treeListing(path("outside"));

    ArchiveBuilder archive;
    archive.file("victim.txt", "new victim")
        .file("new.txt", "new")
        .file("sub\\planted.txt", "planted")  // a link in the middle: refused
        .directory("sub\\made")
        .file("h", "new h")
        .directory("folder")  // a link where a folder belongs: replaced
        .file("folder\\inside.txt", "inside")
        .file("kept", "kept")
        .end();
    EXPECT_EQ(extractIn(archive, path("dest/"), refused), kDamaged);

    EXPECT_EQ(treeListing(path("outside")), outsideBefore);
    EXPECT_TRUE(isLink(path("dest/sub")));
    EXPECT_FALSE(isLink(path("dest/victim.txt")));
    EXPECT_FALSE(isLink(path("dest/folder")));
    EXPECT_EQ(readFile(path("dest/victim.txt")), "new victim");
    EXPECT_EQ(readFile(path("dest/new.txt")), "new");
    EXPECT_EQ(readFile(path("dest/h")), "new h");
    EXPECT_EQ(readFile(path("dest/folder/inside.txt")), "inside");
    EXPECT_EQ(readFile(path("dest/kept")), "kept");
  }
}

TEST_F(DestinationPosixTest, TheCallersOwnPrefixMayHoldLinks) {
  for (bool refused : {false, true}) {
    if (refused && !kLinuxCalls) continue;
    SCOPED_TRACE(refused ? "openat2 refused" : "openat2");
    std::filesystem::remove_all(root_);
    makeDirectory(path("real"));
    ASSERT_EQ(symlink("real", path("linked").c_str()), 0);
    ArchiveBuilder archive;
    archive.directory("d").file("d\\a", "a").end();
    // Into the linked folder, and joined as it stands to a lead ("pre" + "d").
    EXPECT_EQ(extractIn(archive, path("linked/"), refused), "");
    EXPECT_EQ(extractIn(archive, path("linked/pre"), refused), "");
    EXPECT_EQ(treeListing(path("real")),
              (std::vector<std::string>{"d d", "d pred", "f d/a a", "f pred/a a"}));
  }
}

}  // namespace
}  // namespace vesk_test
