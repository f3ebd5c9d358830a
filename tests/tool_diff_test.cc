/*
 * Checks `vesk diff`, which compares an archive with a folder on disk. Each test starts with a.vsk
 * packed from src and dir copied from src, so the two match. It then changes dir or the archive
 * and checks three things: the lines on standard output, the messages on standard error and the
 * exit status. The status is 0 when they match, 1 when differences were found, and 2 on trouble,
 * even when differences are still printed.
 */
#include <sys/stat.h>

#include <filesystem>

#include "tool_fixture.h"

namespace vesk_test {
namespace {

class ToolDiffTest : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();  // src/readme.txt ("read me"), src/music/a.mp3
    writeFile(path("src/music/b.mp3"), "bbb");
    EXPECT_EQ(vesk("-q pack src a.vsk").status, 0);
    // The copy is made after packing, so dir holds exactly what a.vsk stores: a readme.txt of 7
    // bytes, music/a.mp3 and music/b.mp3.
    std::filesystem::copy(path("src"), path("dir"), std::filesystem::copy_options::recursive);
  }
};

TEST_F(ToolDiffTest, AlikeSaysNothing) {
  // The last reads the archive from standard input.
  writeFile(path("from-a.sh"), "exec \"$@\" < a.vsk\n");
  // Each pair is the arguments and a runner. Neither the trailing slash on dir nor the .mp3 filter
  // may make the output differ from the plain run.
  const std::pair<const char*, std::string> runs[] = {
      {"diff a.vsk dir", ""}, {"diff a.vsk dir/ .mp3", ""}, {"diff - dir", "sh '" + path("from-a.sh") + "' "}};
  for (const auto& [arguments, runner] : runs) {
    SCOPED_TRACE(arguments);
    const ToolRun run = vesk(arguments, "", runner);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
  }
}

TEST_F(ToolDiffTest, EachKindOfDifference) {
  const struct {
    const char* change;  // a shell command run in dir
    const char* line;
  } cases[] = {
      {"rm readme.txt", "Only in a.vsk: readme.txt\n"},
      {"rm -r music", "Only in a.vsk: music\nOnly in a.vsk: music/a.mp3\nOnly in a.vsk: music/b.mp3\n"},
      {"echo new > new.txt", "Only in dir: new.txt\n"},
      {"mkdir -p x/y", "Only in dir: x\nOnly in dir: x/y\n"},
      {"printf 'read me!' > readme.txt", "readme.txt: sizes differ (7 bytes in a.vsk, 8 in dir)\n"},
      {"printf 'reaD me' > readme.txt", "readme.txt: contents differ\n"},
      {"printf bbc > music/b.mp3", "music/b.mp3: contents differ\n"},
      {"rm readme.txt && mkdir readme.txt", "readme.txt: a file in a.vsk, a folder in dir\n"},
      {"rm -r music && echo m > music",
       "music: a folder in a.vsk, a file in dir\nOnly in a.vsk: music/a.mp3\nOnly in a.vsk: music/b.mp3\n"},
      {"rm readme.txt && mkfifo readme.txt",
       "readme.txt: a file in a.vsk, not a file or folder in dir (not a file or folder)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    // Each case starts from a fresh copy of src, so no change carries into the next case's output.
    std::filesystem::remove_all(path("dir"));
    std::filesystem::copy(path("src"), path("dir"), std::filesystem::copy_options::recursive);
    ASSERT_EQ(std::system(("cd '" + path("dir") + "' && " + c.change).c_str()), 0);
    const ToolRun run = vesk("diff a.vsk dir");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, c.line);
    EXPECT_EQ(run.err, "");
  }
}

TEST_F(ToolDiffTest, FiltersExclusionsAndTrouble) {
  writeFile(path("dir/readme.txt"), "changed");
  writeFile(path("dir/music/c.mp3"), "c");
  // Files not chosen are not compared; folders always are.
  EXPECT_EQ(vesk("diff a.vsk dir a.mp3").status, 0);
  // Only c.mp3 is named: readme.txt's changed contents fall outside the .mp3 filter, while the
  // filter still lets the new file in dir be reported.
  EXPECT_EQ(vesk("diff a.vsk dir .mp3").out, "Only in dir: music/c.mp3\n");
  EXPECT_EQ(vesk("diff --exclude=c.mp3 --exclude=readme a.vsk dir").status, 0);
  const ToolRun both = vesk("diff a.vsk dir .txt");
  EXPECT_EQ(both.status, 1);
  EXPECT_EQ(both.out, "readme.txt: contents differ\n");

  const struct {
    const char* arguments;
    const char* err;
  } trouble[] = {
      {"diff none.vsk dir", "vesk: none.vsk: Datei konnte nicht ge\xC3\xB6" "ffnet werden. (No such file or directory)\n"},
      {"diff a.vsk none", "vesk: none/: Datei konnte nicht ge\xC3\xB6" "ffnet werden. (No such file or directory)\n"},
      {"diff cut.vsk dir", "vesk: record 15: Archiv ist besch\xC3\xA4" "digt. (the archive ends before its end record)\n"},
      {"diff a.vsk dir .ogg", "vesk: .ogg: no file of a.vsk matches this filter\n"},
  };
  const std::string whole = readFile(path("a.vsk"));
  // Dropping the last 128 bytes leaves an archive with no end record, which diff reports as damage
  // with status 2 rather than as a difference.
  writeFile(path("cut.vsk"), whole.substr(0, whole.size() - 128));
  for (const auto& t : trouble) {
    SCOPED_TRACE(t.arguments);
    const ToolRun run = vesk(t.arguments);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, t.err);
  }
  // As nobody, for whom permissions count: a file that can't be read is
  // trouble, and the differences are still said.
  ASSERT_EQ(chmod(path("dir/music/a.mp3").c_str(), 0), 0);
  // The scratch folder is opened to everyone so that user 65534 can reach dir. Only a.mp3 is left
  // unreadable.
  ASSERT_EQ(chmod(root_.c_str(), 0777), 0);
  const ToolRun unread = vesk("diff a.vsk dir", "", "setpriv --reuid=65534 --regid=65534 --clear-groups ");
  EXPECT_EQ(unread.status, 2);
  // a.mp3 could not be read, so it is said neither to differ nor to match, while the other
  // differences still reach standard output.
  EXPECT_EQ(unread.out, "readme.txt: contents differ\nOnly in dir: music/c.mp3\n");
  EXPECT_EQ(unread.err, "vesk: dir/music/a.mp3: Datei konnte nicht ge\xC3\xB6" "ffnet werden. (Permission denied)\n");
}

}  // namespace
}  // namespace vesk_test
