// An archive is replaced only by a whole one: whatever stops a pack, the
// archive that was there stays byte for byte and nothing is left beside it.
#include <sys/ioctl.h>
#include <sys/stat.h>

#include "tool_fixture.h"

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define UNDER_THREAD_SANITIZER
#endif
#endif

namespace vesk_test {
namespace {

class WholeArchiveTest : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    ASSERT_EQ(vesk("-q pack src keep.vsk").status, 0);
    ASSERT_EQ(chmod(path("keep.vsk").c_str(), 0640), 0);
    previous_ = readFile(path("keep.vsk"));
    writeFile(path("src/new.txt"), "new");  // any new pack differs
  }

  void expectKept() {
    EXPECT_EQ(readFile(path("keep.vsk")), previous_);
    EXPECT_EQ(unfinished(), std::vector<std::string>{});
  }

  std::string previous_;
};

TEST_F(WholeArchiveTest, AFailedPackLeavesThePreviousArchive) {
  writeFile(path("src/big.bin"), std::string(300000, 'b'));
  const struct {
    const char* arguments;
    std::string runner;
    std::string complaint;
  } cases[] = {
      {"pack does-not-exist keep.vsk", "",
       "vesk: does-not-exist/: Datei konnte nicht ge\xC3\xB6" "ffnet werden. (No such file or directory)\n"},
      // The disk fills up: no more than 100 blocks may be written.
      {"-q pack src keep.vsk", limitedTo(100),
       "vesk: keep.vsk: Datei konnte nicht geschrieben werden. (File too large)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    const ToolRun run = vesk(c.arguments, "", c.runner);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(c.complaint), std::string::npos) << run.err;
    expectKept();
  }
  // Held by another, it is neither written nor replaced.
  HeldFile holder(path("keep.vsk"), "rb");
  ASSERT_TRUE(holder.held());
  const ToolRun held = vesk("-q pack src keep.vsk");
  EXPECT_EQ(held.status, 1);
  EXPECT_EQ(held.err, "vesk: keep.vsk: Datei konnte nicht ge\xC3\xB6" "ffnet werden. (in use by another program)\n");
  expectKept();
}

TEST_F(WholeArchiveTest, AReplacedArchiveKeepsItsPermissionsAndItsLink) {
  ASSERT_EQ(symlink("keep.vsk", path("link.vsk").c_str()), 0);
  ASSERT_EQ(vesk("-q pack src link.vsk").status, 0);
  struct stat st;
  ASSERT_EQ(lstat(path("link.vsk").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(stat(path("keep.vsk").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_NE(readFile(path("keep.vsk")), previous_);
  EXPECT_NE(vesk("list keep.vsk").out.find("new.txt"), std::string::npos);
  EXPECT_EQ(unfinished(), std::vector<std::string>{});

  // What is no regular file takes the bytes in place: a FIFO stays one, and
  // a device that can't take them fails.
  ASSERT_EQ(mkfifo(path("pipe").c_str(), 0600), 0);
  const std::string command = "cd '" + root_ + "' && { cat pipe >got.vsk & '" + VESK_TOOL +
                              "' -q pack src pipe; status=$?; wait; exit $status; } </dev/null";
  const int status = std::system(command.c_str());
  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
  EXPECT_EQ(readFile(path("got.vsk")), readFile(path("keep.vsk")));
  ASSERT_EQ(lstat(path("pipe").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  const ToolRun full = vesk("-q pack src /dev/full");
  EXPECT_EQ(full.status, 1);
  EXPECT_EQ(full.err, "vesk: /dev/full: Datei konnte nicht geschrieben werden. (No space left on device)\n");
}

// Packed into a folder of its own tree, the archive holds neither itself
// nor the archive it replaces.
TEST_F(WholeArchiveTest, TheArchiveStaysOutOfItsOwnTree) {
  for (int round = 0; round < 2; ++round) ASSERT_EQ(vesk("-q pack src src/music/self.vsk").status, 0);
  const std::string listed = vesk("list src/music/self.vsk").out;
  EXPECT_EQ(listed.find("self.vsk"), std::string::npos) << listed;
  EXPECT_EQ(listed.find("unfinished"), std::string::npos) << listed;
  EXPECT_NE(listed.find("new.txt"), std::string::npos) << listed;
  EXPECT_EQ(unfinished("src/music"), std::vector<std::string>{});
}

// A pack that SIGINT, SIGTERM or SIGHUP ends: once standard output, a pipe
// nobody reads, holds it fast in the middle of the tree.
TEST_F(WholeArchiveTest, ASignalLeavesThePreviousArchive) {
  makeDirectory(path("src/many"));
  for (int i = 0; i < 1200; ++i) {
    writeFile(path("src/many/a-file-with-a-name-long-enough-to-fill-a-pipe-soon-" + std::to_string(i)), "x");
  }
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    int lines[2];
    ASSERT_EQ(pipe(lines), 0);
    const int input = open("/dev/null", O_RDONLY);
    const pid_t child = start({"pack", "src", "keep.vsk"}, input, lines[1]);
    close(input);
    close(lines[1]);
    int held = 0;
    for (int waited = 0; waited < 2000 && held < 32768; ++waited) {
      usleep(10000);
      ASSERT_EQ(ioctl(lines[0], FIONREAD, &held), 0);
    }
    ASSERT_GE(held, 32768) << "the pack never filled its output";
    kill(child, signal);
    // Drained, so that a runtime that takes signals only between system
    // calls (ThreadSanitizer's) takes it too.
    const int status = waitFor(child, lines[0]);
    close(lines[0]);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
    expectKept();
  }
}

// An extraction that a signal ends, while the file it writes waits for the
// rest of its data from a pipe: that file is removed.
TEST_F(WholeArchiveTest, ASignalRemovesTheFileBeingExtracted) {
#if defined(UNDER_THREAD_SANITIZER)
  GTEST_SKIP() << "ThreadSanitizer holds a signal back while a read waits, and this one waits for good";
#endif
  int archive[2];
  ASSERT_EQ(pipe(archive), 0);
  const int output = open("/dev/null", O_WRONLY);
  const pid_t child = start({"extract", "-", "out"}, archive[0], output);
  close(output);
  close(archive[0]);
  const std::string head =
      ArchiveBuilder().file("done.txt", "done").header("file", "1000000", "big.bin").data(std::string(1280, 'b')).bytes();
  ASSERT_EQ(write(archive[1], head.data(), head.size()), static_cast<ssize_t>(head.size()));
  for (int waited = 0; waited < 2000 && !exists(path("out/big.bin")); ++waited) usleep(10000);
  ASSERT_TRUE(exists(path("out/big.bin")));
  kill(child, SIGINT);
  close(archive[1]);
  const int status = waitFor(child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
  EXPECT_EQ(treeListing(path("out")), std::vector<std::string>{"f done.txt done"});
}

}  // namespace
}  // namespace vesk_test
