// Files that change while they are packed are stored as they are, or left
// out and named; never with bytes they did not hold, unless that is said.
#include <sys/stat.h>

#include <thread>

#include "tool_fixture.h"

namespace vesk_test {
namespace {

class ChangingFileTest : public ToolTest {
 protected:
  // The entries of an archive as `vesk list` shows them.
  std::string listed(const std::string& archive) { return vesk("list " + archive).out; }

  // A runner (see vesk) whose standard output, a pipe, goes to a.vsk.
  std::string intoPipe() {
    writeFile(path("pipe.sh"), "set -o pipefail; \"$@\" | cat >a.vsk\n");
    return "bash '" + path("pipe.sh") + "' ";
  }

  // How the tests pack into a file, and into a pipe.
  struct Output {
    std::string runner;
    const char* archive;
    bool piped;
  };
  std::vector<Output> outputs() { return {{"", "a.vsk", false}, {intoPipe(), "-", true}}; }
};

// A size that lies (a sysfs file says 4096 and holds a few bytes) is no
// change: the file is stored as it is, whatever the output.
TEST_F(ChangingFileTest, AFileWhoseSizeLiesIsStoredAsItIs) {
  const char* lying = "/sys/kernel/mm/transparent_hugepage/enabled";
  struct stat st;
  if (stat(lying, &st) != 0 || st.st_size != 4096) GTEST_SKIP() << lying << " is not here, or tells its size";
  const std::string content = readFile(lying);
  ASSERT_LT(content.size(), 4096u);
  ASSERT_EQ(symlink(lying, path("src/thp").c_str()), 0);
  const std::string entry = " " + std::to_string(content.size()) + " thp\n";
  for (const Output& output : outputs()) {
    SCOPED_TRACE(output.archive);
    const ToolRun run = vesk(std::string("-q pack src ") + output.archive, "", output.runner);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(listed("a.vsk").find(entry), std::string::npos) << listed("a.vsk");
    ASSERT_EQ(vesk("-q extract a.vsk out").status, 0);
    EXPECT_EQ(readFile(path("out/thp")), content);
  }
}

// Another process appends to a large file while it is packed: into a file
// the entry is taken back out and named; into a pipe what was stored is
// said. Either way the archive is whole, and an entry that is there holds
// the file's own bytes.
TEST_F(ChangingFileTest, AFileThatGrowsWhileReadIsLeftOutOrSaid) {
  const std::string start(4 << 20, 'g');
  for (const Output& output : outputs()) {
    SCOPED_TRACE(output.archive);
    const std::string said = output.piped ? "(changed while read: stored its first " : "(changed while read: it holds more than ";
    bool seen = false;
    for (int attempt = 0; attempt < 20 && !seen; ++attempt) {
      writeFile(path("src/grows.bin"), start);
      std::atomic<bool> done{false};
      std::thread appender([&] {
        FILE* file = std::fopen(path("src/grows.bin").c_str(), "ab");
        while (!done) {
          std::fputs("more", file);
          std::fflush(file);
        }
        std::fclose(file);
      });
      const ToolRun run = vesk(std::string("-q pack src ") + output.archive, "", output.runner);
      done = true;
      appender.join();
      EXPECT_EQ(vesk("-q test a.vsk").status, 0);
      const std::string grown = readFile(path("src/grows.bin"));
      if (run.status == 0) {
        // Read before it grew: its bytes as they were then.
        ASSERT_EQ(vesk("-q extract a.vsk out").status, 0);
        const std::string stored = readFile(path("out/grows.bin"));
        EXPECT_TRUE(grown.compare(0, stored.size(), stored) == 0);
        continue;
      }
      seen = true;
      EXPECT_EQ(run.status, 1);
      EXPECT_NE(run.err.find("vesk: src/grows.bin: Eintrag konnte nicht gepackt werden. " + said), std::string::npos)
          << run.err;
      const bool present = listed("a.vsk").find(" grows.bin\n") != std::string::npos;
      EXPECT_EQ(present, output.piped) << listed("a.vsk");
      if (present) {
        ASSERT_EQ(vesk("-q extract a.vsk out").status, 0);
        const std::string stored = readFile(path("out/grows.bin"));
        EXPECT_TRUE(grown.compare(0, stored.size(), stored) == 0) << "stored bytes it never held";
      }
    }
    EXPECT_TRUE(seen) << "the file never grew while it was read";
  }
}

// The archive and a link to it, found in the tree being packed, are left
// out and said, but are no failure.
TEST_F(ChangingFileTest, TheArchiveFoundInItsOwnTreeIsLeftOutAndSaid) {
  ASSERT_EQ(vesk("-q pack src src/self.vsk").status, 0);
  ASSERT_EQ(symlink("self.vsk", path("src/link").c_str()), 0);
  const ToolRun run = vesk("-q pack src src/self.vsk");
  EXPECT_EQ(run.status, 0);
  for (const char* name : {"link", "self.vsk"}) {
    EXPECT_NE(run.err.find("vesk: src/" + std::string(name) + ": left out: it is the archive being written\n"),
              std::string::npos)
        << run.err;
  }
  EXPECT_EQ(listed("src/self.vsk").find("self.vsk"), std::string::npos);
  EXPECT_EQ(listed("src/self.vsk").find("link"), std::string::npos);
}

}  // namespace
}  // namespace vesk_test
