// vesk mount through FUSE: files read back byte for byte and by offset,
// writes refused, damage named, unmounting. Skipped where the system has no
// FUSE. Every read of the mount runs under a time limit, and every test
// unmounts what it mounted.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

#include "tool_fixture.h"

namespace vesk_test {
namespace {

// Where the mount's own reads hang, the test fails instead.
constexpr char kLimit[] = "timeout 20 ";

bool isMounted(const std::string& path) {
  std::ifstream table("/proc/self/mounts");
  const std::string folder = path.back() == '/' ? path.substr(0, path.size() - 1) : path;
  std::string device, point;
  std::string rest;
  while (table >> device >> point && std::getline(table, rest)) {
    if (point == folder) return true;
  }
  return false;
}

// A pseudo-random pattern that tells every offset apart.
std::string pattern(size_t size) {
  std::string bytes(size, '\0');
  uint32_t state = 12345;
  for (char& byte : bytes) {
    state = state * 1103515245u + 12345u;
    byte = static_cast<char>(state >> 24);
  }
  return bytes;
}

class MountTest : public ToolTest {
 protected:
  void SetUp() override {
    if (access("/dev/fuse", F_OK) != 0) GTEST_SKIP() << "/dev/fuse is missing: this system offers no FUSE";
    if (std::system("command -v fusermount3 >/dev/null 2>&1") != 0) {
      GTEST_SKIP() << "fusermount3 is missing (Debian's fuse3)";
    }
    ToolTest::SetUp();
    makeDirectory(path("mnt"));
  }
  void TearDown() override {
    if (root_.empty()) return;  // skipped
    (void)shell("fusermount3 -uz mnt");
    ToolTest::TearDown();
  }

  // Runs a command in the scratch folder, within the time limit; its exit
  // status, and its standard output in *out where given.
  int shell(const std::string& command, std::string* out = nullptr) {
    const std::string line = "cd '" + root_ + "' && " + kLimit + command + " >'" + root_ + "shell.txt' 2>&1 </dev/null";
    const int status = std::system(line.c_str());
    if (out != nullptr) *out = readFile(path("shell.txt"));
    std::remove(path("shell.txt").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Runs body in a child that is ended after 20 s; its exit status.
  static int inChild(const std::function<int()>& body) {
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
      alarm(20);
      _exit(body());
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  // Mounts an archive at mnt in the background; the tool's run.
  ToolRun mount(const std::string& archive) { return vesk("mount " + archive + " mnt"); }
};

TEST_F(MountTest, ShowsEveryFileByteForByteAndUnmounts) {
  makeDirectory(path("src/music/empty folder"));
  writeFile(path("src/music/nothing"), "");
  writeFile(path("src/record"), std::string(128, 'r'));
  writeFile(path("src/record and one"), std::string(129, 'o'));
  writeFile(path("src/large.bin"), pattern(3 * 1024 * 1024 + 5));
  ASSERT_EQ(vesk("-q pack src a.vsk").status, 0);

  const ToolRun mounted = mount("a.vsk");
  EXPECT_EQ(mounted.status, 0);
  EXPECT_EQ(mounted.out + mounted.err, "");
  ASSERT_TRUE(isMounted(path("mnt")));
  // Contents, names and kinds alike, each file read whole.
  EXPECT_EQ(shell("diff -r src mnt"), 0);
  std::string listing;
  EXPECT_EQ(shell("ls -A mnt/music", &listing), 0);
  EXPECT_EQ(listing, "a.mp3\nempty folder\nnothing\n");
  EXPECT_EQ(shell("stat -c '%s %A' mnt/large.bin mnt/music", &listing), 0);
  EXPECT_EQ(listing, "3145733 -r--r--r--\n0 dr-xr-xr-x\n");
  EXPECT_NE(shell("ls mnt/missing"), 0);

  EXPECT_EQ(shell("fusermount3 -u mnt"), 0);
  EXPECT_FALSE(isMounted(path("mnt")));
  EXPECT_EQ(treeListing(path("mnt")), std::vector<std::string>{});
}

// Reads at any offset come from the archive by offset: the bytes of the
// file there, short only at its end.
TEST_F(MountTest, ReadsAtAnyOffsetOfALargeFile) {
  const std::string bytes = pattern(6 * 1024 * 1024 + 77);
  writeFile(path("src/large.bin"), bytes);
  ASSERT_EQ(vesk("-q pack src a.vsk").status, 0);
  ASSERT_EQ(mount("a.vsk").status, 0);
  const size_t size = bytes.size();
  const std::vector<std::pair<size_t, size_t>> reads{
      {0, 1},       {127, 2},          {128, 128},     {4095, 8193},        {3000001, 300000},
      {size - 1, 1}, {size - 10, 100}, {size, 10},     {size + 4096, 10}};
  const int status = inChild([&] {
    const int file = open(path("mnt/large.bin").c_str(), O_RDONLY);
    if (file < 0) return 2;
    int wrong = 0;
    for (const auto& [offset, count] : reads) {
      std::string got(count, '\0');
      const ssize_t arrived = pread(file, &got[0], count, static_cast<off_t>(offset));
      const std::string expected = offset < size ? bytes.substr(offset, count) : "";
      if (arrived != static_cast<ssize_t>(expected.size()) || got.substr(0, expected.size()) != expected) {
        std::fprintf(stderr, "read of %zu at %zu: %zd bytes\n", count, offset, arrived);
        ++wrong;
      }
    }
    close(file);
    return wrong;
  });
  EXPECT_EQ(status, 0);
}

TEST_F(MountTest, RefusesEveryWriteWithEROFS) {
  ASSERT_EQ(vesk("-q pack src a.vsk").status, 0);
  ASSERT_EQ(mount("a.vsk").status, 0);
  const std::string mnt = path("mnt/");
  const std::vector<std::pair<const char*, std::function<int()>>> writes{
      {"open for writing", [&] { return open((mnt + "readme.txt").c_str(), O_WRONLY); }},
      {"open for reading and writing", [&] { return open((mnt + "readme.txt").c_str(), O_RDWR); }},
      {"create", [&] { return open((mnt + "new").c_str(), O_WRONLY | O_CREAT, 0644); }},
      {"truncate", [&] { return truncate((mnt + "readme.txt").c_str(), 0); }},
      {"unlink", [&] { return unlink((mnt + "readme.txt").c_str()); }},
      {"rename", [&] { return rename((mnt + "readme.txt").c_str(), (mnt + "moved").c_str()); }},
      {"mkdir", [&] { return mkdir((mnt + "folder").c_str(), 0755); }},
      {"rmdir", [&] { return rmdir((mnt + "music").c_str()); }},
      {"chmod", [&] { return chmod((mnt + "readme.txt").c_str(), 0777); }},
      {"symlink", [&] { return symlink("readme.txt", (mnt + "link").c_str()); }},
  };
  for (const auto& write : writes) {
    SCOPED_TRACE(write.first);
    EXPECT_EQ(inChild([&] { return write.second() < 0 && errno == EROFS ? 0 : 1; }), 0);
  }
  EXPECT_EQ(shell("diff -r src mnt"), 0);
}

// What can be read is mounted; each entry left out is named, and the
// status says so.
TEST_F(MountTest, MountsWhatADamagedArchiveHolds) {
  ArchiveBuilder()
      .file("good.txt", "good")
      .file("..\\escape", "bad")
      .directory("d")
      .file("d\\inner", "in")
      .file("d", "a file where a folder stands")
      .header("file", "1000", "cut short")
      .data("one record only")
      .writeTo(path("damaged.vsk"));
  const ToolRun mounted = mount("damaged.vsk");
  EXPECT_EQ(mounted.status, 1);
  EXPECT_EQ(mounted.err,
            "vesk: record 3 (../escape): Archiv ist besch\xC3\xA4" "digt. (a name that would lead outside, or that "
            "this system can't hold)\n"
            "vesk: record 8 (d): Archiv ist besch\xC3\xA4" "digt. (a folder of this name comes first; left out)\n"
            "vesk: record 10 (cut short): Archiv ist besch\xC3\xA4" "digt. (the archive ends inside its data; left "
            "out)\n");
  ASSERT_TRUE(isMounted(path("mnt")));
  std::string listing;
  EXPECT_EQ(shell("find mnt -exec stat -c '%n %s' {} +", &listing), 0);
  EXPECT_EQ(listing, "mnt 0\nmnt/d 0\nmnt/d/inner 2\nmnt/good.txt 4\n");
  EXPECT_EQ(shell("cat mnt/good.txt mnt/d/inner", &listing), 0);
  EXPECT_EQ(listing, "goodin");
}

// With -f the command serves until it is unmounted, then ends.
TEST_F(MountTest, ForegroundServesUntilUnmounted) {
  ASSERT_EQ(vesk("-q pack src a.vsk").status, 0);
  const int nothing = open("/dev/null", O_RDWR);
  const pid_t tool = start({"-f", "mount", "a.vsk", "mnt"}, nothing, nothing);
  close(nothing);
  for (int waited = 0; waited < 2000 && !isMounted(path("mnt")); ++waited) usleep(10000);
  ASSERT_TRUE(isMounted(path("mnt")));
  std::string text;
  EXPECT_EQ(shell("cat mnt/readme.txt", &text), 0);
  EXPECT_EQ(text, "read me");
  EXPECT_EQ(waitpid(tool, nullptr, WNOHANG), 0);  // still serving
  EXPECT_EQ(shell("fusermount3 -u mnt"), 0);
  const int status = waitFor(tool);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_FALSE(isMounted(path("mnt")));
}

// SIGTERM ends the server, which unmounts on its way out: a relative
// MOUNTPOINT still names the folder it was given, though the server has
// left the folder it was started in.
TEST_F(MountTest, ServerEndsOnSigtermAndUnmounts) {
  // A name no other test's server has, to find this one by.
  const std::string archive = "term-" + std::to_string(getpid()) + ".vsk";
  ASSERT_EQ(vesk("-q pack src " + archive).status, 0);
  ASSERT_EQ(mount(archive).status, 0);
  ASSERT_TRUE(isMounted(path("mnt")));
  std::string found;
  ASSERT_EQ(shell("pgrep -f -x '.*vesk mount " + archive + " mnt'", &found), 0);
  const pid_t server = static_cast<pid_t>(std::stol(found));
  ASSERT_EQ(kill(server, SIGTERM), 0);
  for (int waited = 0; waited < 2000 && kill(server, 0) == 0; ++waited) usleep(10000);
  EXPECT_NE(kill(server, 0), 0);
  EXPECT_FALSE(isMounted(path("mnt")));
}

TEST_F(MountTest, RefusalsMountNothing) {
  ASSERT_EQ(vesk("-q pack src a.vsk").status, 0);
  writeFile(path("not.vsk"), "short");
  struct Case {
    const char* arguments;
    int status;
    const char* err;
  };
  const Case cases[] = {
      {"mount - mnt", 2, "vesk: standard input can't be mounted; a file named \"-\" is ./-\n"},
      {"mount missing.vsk mnt", 1,
       "vesk: missing.vsk: Datei konnte nicht ge\xC3\xB6" "ffnet werden. (No such file or directory)\n"},
      {"mount not.vsk mnt", 1, "vesk: not.vsk: not a vesk archive (shorter than one record)\n"},
      {"mount a.vsk nowhere", 1, "vesk: nowhere: can't be mounted (No such file or directory)\n"},
      {"mount a.vsk a.vsk", 1, "vesk: a.vsk: can't be mounted (Not a directory)\n"},
      {"-f list a.vsk", 2, "vesk: -f is for mount only\nTry 'vesk --help' for more information.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const ToolRun run = vesk(c.arguments);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, c.err);
    EXPECT_FALSE(isMounted(path("mnt")));
  }
}

// Where /dev/fuse is missing (here: hidden in a mount namespace of its
// own) the command says so in one line.
TEST_F(MountTest, SaysSoWhereTheSystemHasNoFuse) {
  ASSERT_EQ(vesk("-q pack src a.vsk").status, 0);
  if (shell("unshare -m true") != 0) GTEST_SKIP() << "no mount namespace of our own here";
  const ToolRun run = vesk("mount a.vsk mnt", "", "unshare -m sh -c 'mount -t tmpfs none /dev && exec \"$0\" \"$@\"' ");
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "vesk: mount: /dev/fuse is missing: this system offers no FUSE to mount with\n");
  EXPECT_FALSE(isMounted(path("mnt")));
}

}  // namespace
}  // namespace vesk_test
