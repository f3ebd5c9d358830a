/*
 * Tests the POSIX side of vesk::Env::Default(): wildcard directory listings, the kind and size of
 * each listed entry, refusing FIFOs, where new descriptors land, directory creation, the pause
 * prompt, output traits and writes to a vanished reader. Each test writes its files under the
 * scratch root that ScratchTest provides. Checks that close standard descriptors or change stdout
 * run in a child through runInChild, and the child's exit code names the failed step. The Ctrl-C
 * test forks by hand, because the child must own a pseudo-terminal as its controlling terminal.
 */
#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <vector>

#include "env.h"
#include "test_support.h"

namespace vesk_test {
namespace {

using vesk::EntryKind;
using vesk::Env;

class PlatformTest : public ScratchTest {
 protected:
  Env* env_ = Env::Default();

  std::vector<std::string> list(const std::string& pattern) {
    std::vector<std::string> names;
    auto listing = env_->listDirectory(pattern);
    if (listing == nullptr) return {"<none>"};
    vesk::DirEntry entry;
    while (listing->next(&entry)) names.push_back(entry.name);
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(PlatformTest, ListingMatchesTheWildcardOfTheLastComponent) {
  for (const char* name : {"abc", "abd", "b.txt", "a.txt.bak", "xyz", ".dot"}) {
    writeFile(path(name), "");
  }
  using Names = std::vector<std::string>;
  // The wildcard must match the whole name, so "*.txt" leaves out "a.txt.bak". "*" also takes
  // ".dot", "." and "..", and "?" takes only ".", the one single-character name.
  const std::pair<std::string, Names> cases[] = {
      {"*", {".", "..", ".dot", "a.txt.bak", "abc", "abd", "b.txt", "xyz"}},
      {"ab?", {"abc", "abd"}},
      {"a*", {"a.txt.bak", "abc", "abd"}},
      {"*.txt", {"b.txt"}},
      {"*.txt*", {"a.txt.bak", "b.txt"}},
      {"x?z", {"xyz"}},
      {"?", {"."}},
      {"abc", {"abc"}},
      {"q*", {}},
  };
  for (const auto& [wildcard, names] : cases) EXPECT_EQ(list(root_ + wildcard), names) << wildcard;
  // A directory that does not exist gives a null listing, not an empty one.
  EXPECT_EQ(list(root_ + "nowhere/*"), Names{"<none>"});
}

TEST_F(PlatformTest, ListingTellsKindAndSize) {
  writeFile(path("file"), std::string(1000, 'x'));
  makeDirectory(path("dir"));
  mkfifo(path("fifo").c_str(), 0600);
  symlink("file", path("link-to-file").c_str());
  symlink("dir", path("link-to-dir").c_str());
  symlink("missing", path("dangling").c_str());
  // A link to a file reports the target's kind and size. Links to directories and dangling links
  // are unsupported, and a directory's size counts as 0.
  const std::pair<std::string, std::pair<EntryKind, uint64_t>> expected[] = {
      {"file", {EntryKind::kFile, 1000}},
      {"dir", {EntryKind::kDirectory, 0}},
      {"fifo", {EntryKind::kUnsupported, 0}},
      {"link-to-file", {EntryKind::kFile, 1000}},
      {"link-to-dir", {EntryKind::kUnsupported, 0}},
      {"dangling", {EntryKind::kUnsupported, 0}},
  };
  for (const auto& [name, kindAndSize] : expected) {
    auto listing = env_->listDirectory(root_ + name);
    vesk::DirEntry entry;
    ASSERT_TRUE(listing->next(&entry)) << name;
    EXPECT_EQ(entry.kind, kindAndSize.first) << name;
    // When the listing left the size unknown, it is asked for through sizeOf.
    EXPECT_EQ(entry.sizeKnown ? entry.size : listing->sizeOf(entry), kindAndSize.second) << name;
  }
}

// Only the tool's open of an archive (anyKind) takes a FIFO.
TEST_F(PlatformTest, FilesNeverOpenAFifo) {
  mkfifo(path("fifo").c_str(), 0600);
  // Write modes that would create or truncate the file are refused for the FIFO as well.
  for (const char* mode : {"rb", "wb", "rb+", "wb+"}) {
    EXPECT_EQ(env_->openFile(path("fifo"), mode), nullptr) << mode;
  }
  EXPECT_EQ(env_->openArchive(path("fifo"), vesk::ArchiveSource::kRegularFile), nullptr);
  EXPECT_EQ(env_->createArchive(path("fifo"), vesk::ArchiveWriting::kInPlace), nullptr);
}

TEST_F(PlatformTest, DescriptorsAvoidTheStandardNumbersAndCloseOnExec) {
  writeFile(path("f"), "x");
  int status = runInChild([&] {
    close(STDIN_FILENO);
    close(STDOUT_FILENO);
    close(STDERR_FILENO);
    auto isOpen = [](int fd) { return fcntl(fd, F_GETFD) != -1; };
    std::vector<int> before;
    // Descriptors already open are recorded so that only those the Env calls opened are judged;
    // 256 bounds the scan.
    for (int fd = 0; fd < 256; ++fd) {
      if (isOpen(fd)) before.push_back(fd);
    }
    auto read = Env::Default()->openArchive(path("f"), vesk::ArchiveSource::kRegularFile);
    auto written = Env::Default()->createArchive(path("g"), vesk::ArchiveWriting::kInPlace);
    auto file = Env::Default()->openFile(path("h"), "wb");
    if (read == nullptr || written == nullptr || file == nullptr) return 1;
    for (int fd = 0; fd < 256; ++fd) {
      const bool opened = isOpen(fd) && std::find(before.begin(), before.end(), fd) == before.end();
      // Exit code 2 means a new descriptor took 0, 1 or 2, or lacks FD_CLOEXEC.
      if (opened && (fd <= STDERR_FILENO || (fcntl(fd, F_GETFD) & FD_CLOEXEC) == 0)) return 2;
    }
    auto listing = Env::Default()->listDirectory(root_ + "*");
    if (listing == nullptr) return 1;
    // The listing's descriptor is the next one free: not 0, 1 or 2 either.
    int probe = open("/dev/null", O_RDONLY);
    return probe == 0 ? 0 : 3;
  });
  EXPECT_EQ(status, 0);
}

TEST_F(PlatformTest, CreatedDirectoriesFollowTheUmask) {
  env_->createDirectory(path("made"));
  env_->createDirectory(path("made"));  // exists already: ignored
  // Parents are not made, so "no" must not exist afterwards.
  env_->createDirectory(path("no/such/parent"));
  struct stat st;
  ASSERT_EQ(stat(path("made").c_str(), &st), 0);
  // umask can only be read by setting it, so the second call puts the old mask back. With a mask
  // of 022 the directory is expected at 0755.
  mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0777 & ~mask);
  EXPECT_FALSE(exists(path("no")));
}

TEST_F(PlatformTest, PauseReturnsOnEndedInput) {
  // The prompt is followed by a newline once input has ended.
  EXPECT_EQ(captureStdout([&] { env_->pause(); }), "Weiter mit einer beliebigen Taste . . . \n");
  // Also when standard input is closed altogether.
  int status = runInChild([] {
    close(STDIN_FILENO);
    Env::Default()->pause();
    return 0;
  });
  EXPECT_EQ(status, 0);
}

// Written by the child's SIGINT handler and read after pause returns, to choose exit code 42.
volatile sig_atomic_t hostSawInterrupt = 0;

// Ctrl-C while the prompt waits: the terminal's modes afterwards equal those
// before, and the signal reaches the host as the host had it, its own
// handler or the default that ends it.
TEST_F(PlatformTest, InterruptAtThePromptGivesTheTerminalBack) {
  for (bool hostHandles : {false, true}) {
    SCOPED_TRACE(hostHandles ? "the host's handler" : "the default");
    int terminal = -1, user = -1;
    // terminal is the master side, where the test types; user is the side the child uses as its
    // terminal.
    ASSERT_EQ(openpty(&terminal, &user, nullptr, nullptr, nullptr), 0);
    termios before;
    ASSERT_EQ(tcgetattr(user, &before), 0);
    const pid_t child = fork();
    if (child == 0) {
      // setsid and TIOCSCTTY make the pseudo-terminal the child's controlling terminal, so a
      // Ctrl-C byte written on the master becomes SIGINT for the child.
      setsid();
      ioctl(user, TIOCSCTTY, 0);
      for (int fd = 0; fd < 3; ++fd) dup2(user, fd);
      if (hostHandles) std::signal(SIGINT, [](int) { hostSawInterrupt = 1; });
      Env::Default()->pause();
      _exit(hostSawInterrupt ? 42 : 0);
    }
    // The key is awaited once echo is off; the catcher is in place by then.
    termios now;
    // Polls for up to 2000 × 5 ms = 10 s until echo goes off.
    for (int tries = 0; tries < 2000 && tcgetattr(user, &now) == 0 && (now.c_lflag & ECHO) != 0; ++tries) {
      usleep(5000);
    }
    ASSERT_EQ(now.c_lflag & ECHO, 0u);
    ASSERT_EQ(write(terminal, "\x03", 1), 1);  // Ctrl-C
    int status = 0;
    // Waits up to 10 s without blocking, so a child that hangs cannot stall the test.
    for (int tries = 0; tries < 2000 && waitpid(child, &status, WNOHANG) == 0; ++tries) usleep(5000);
    if (hostHandles) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 42) << status;
    } else {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
    }
    termios after;
    ASSERT_EQ(tcgetattr(user, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_cc[VMIN], before.c_cc[VMIN]);
    EXPECT_EQ(after.c_cc[VTIME], before.c_cc[VTIME]);
    // Ends and reaps a child that outlived the wait.
    kill(child, SIGKILL);
    waitpid(child, nullptr, WNOHANG);
    close(terminal);
    close(user);
  }
}

// Progress is held back in blocks unless a terminal shows it.
TEST_F(PlatformTest, OutputTraitsTellTerminalsPipesAndFiles) {
  int terminal = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  // grantpt and unlockpt must come before the terminal side is opened by the name ptsname gives.
  ASSERT_EQ(grantpt(terminal), 0);
  ASSERT_EQ(unlockpt(terminal), 0);
  const std::string terminalPath = ptsname(terminal);
  const std::string filePath = path("out");
  int status = runInChild([&] {
    // Moves fd onto stdout and closes the original, so the traits describe only what stdout now
    // refers to.
    auto traitsOf = [](int fd) {
      dup2(fd, STDOUT_FILENO);
      close(fd);
      return Env::Default()->outputTraits();
    };
    vesk::OutputTraits traits = traitsOf(open(terminalPath.c_str(), O_WRONLY | O_NOCTTY));
    // Expected: a terminal is interactive and cannot break, a pipe can break, and a file is
    // neither.
    if (!traits.interactive || traits.canBreak) return 1;
    int fds[2];
    if (pipe(fds) != 0) return 2;
    traits = traitsOf(fds[1]);
    if (traits.interactive || !traits.canBreak) return 3;
    traits = traitsOf(open(filePath.c_str(), O_WRONLY | O_CREAT, 0600));
    if (traits.interactive || traits.canBreak) return 4;
    return 0;
  });
  close(terminal);
  EXPECT_EQ(status, 0);
}

TEST_F(PlatformTest, OutputToAVanishedReaderIsDroppedQuietly) {
  int status = runInChild([] {
    int fds[2];
    if (pipe(fds) != 0) return 1;
    // With the read end closed, writes to the pipe meet a reader that is gone. Status 0 needs the
    // child to live past both writes.
    close(fds[0]);
    dup2(fds[1], STDOUT_FILENO);
    if (!Env::Default()->outputTraits().canBreak) return 2;
    Env::Default()->writeOutput("lost\n", 5, true);
    close(STDOUT_FILENO);
    // The second write goes to a closed stdout, with canBreak as the traits then report it.
    Env::Default()->writeOutput("lost\n", 5, Env::Default()->outputTraits().canBreak);
    return 0;
  });
  EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace vesk_test
