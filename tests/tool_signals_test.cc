// Signals at random moments: whatever the moment and the number of
// threads, a file under its final name is whole, nothing unfinished stays
// behind, and the status tells what became of the archive.
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <random>

#include "tool_fixture.h"

namespace vesk_test {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

class SignalTest : public ToolTest {
 protected:
  // Large enough that a signal mostly finds files half written.
  void SetUp() override {
    ToolTest::SetUp();
    std::mt19937 bytes(7);
    for (const char* folder : {"src/music", "src/more"}) {
      makeDirectory(path(folder));
      for (int i = 0; i < 12; ++i) {
        std::string content(2 * 1024 * 1024 + i, '\0');
        for (char& c : content) c = static_cast<char>(bytes());
        writeFile(path(std::string(folder) + "/f" + std::to_string(i)), content);
      }
    }
    std::random_device seed;
    const unsigned chosen = seed();
    random_.seed(chosen);
    trace_ = "seed " + std::to_string(chosen);
  }

  // Starts vesk with no input and no output, lets it run for a moment up
  // to most, then sends signal; its wait status.
  int interrupted(const std::vector<std::string>& arguments, std::chrono::microseconds most, int signal) {
    const int none = open("/dev/null", O_RDWR);
    const pid_t child = start(arguments, none, none);
    close(none);
    usleep(static_cast<useconds_t>(std::uniform_int_distribution<int64_t>(0, most.count())(random_)));
    kill(child, signal);
    return waitFor(child);
  }

  // Every file below folder is the source's, byte for byte.
  void expectEveryFileWhole(const std::string& folder) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path(folder))) {
      if (!entry.is_regular_file()) continue;
      const std::string name = entry.path().lexically_relative(path(folder)).string();
      EXPECT_TRUE(readFile(entry.path().string()) == readFile(path("src/" + name))) << name << " is cut short";
    }
  }

  std::chrono::microseconds timed(const std::string& arguments) {
    const auto begun = std::chrono::steady_clock::now();
    EXPECT_EQ(vesk(arguments).status, 0);
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - begun);
  }

  std::mt19937 random_;
  std::string trace_;
};

TEST_F(SignalTest, AnExtractionLeavesOnlyWholeFilesAtAnyNumberOfThreads) {
  SCOPED_TRACE(trace_);
  ASSERT_EQ(vesk("-q pack src a.vsk").status, 0);
  const auto whole = timed("-q extract a.vsk out");
  for (int round = 0; round < 3; ++round) {
    for (const char* jobs : {"1", "2", "8", "64"}) {
      for (int signal : kSignals) {
        SCOPED_TRACE(std::string("-j ") + jobs + ", signal " + std::to_string(signal));
        std::filesystem::remove_all(path("out"));
        const int status = interrupted({"-q", "-j", jobs, "extract", "a.vsk", "out"}, whole, signal);
        EXPECT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == signal) || (WIFEXITED(status) && WEXITSTATUS(status) == 0))
            << status;
        if (exists(path("out"))) expectEveryFileWhole("out");
      }
    }
  }
}

// A signal ends a pack with its status only while the previous archive is
// still in place; once the new one stands there, the pack has succeeded.
TEST_F(SignalTest, APackEndsByTheSignalOnlyWhileThePreviousArchiveStands) {
  SCOPED_TRACE(trace_);
  ASSERT_EQ(vesk("-q pack src/music old.vsk").status, 0);
  const std::string old = readFile(path("old.vsk"));
  const auto whole = timed("-q pack src new.vsk");
  const std::string fresh = readFile(path("new.vsk"));
  for (int round = 0; round < 8; ++round) {
    for (int signal : kSignals) {
      SCOPED_TRACE("round " + std::to_string(round) + ", signal " + std::to_string(signal));
      writeFile(path("a.vsk"), old);
      // Past the whole pack's time too, so that some signals come as it ends.
      const int status = interrupted({"-q", "pack", "src", "a.vsk"}, whole * 5 / 4, signal);
      const std::string now = readFile(path("a.vsk"));
      if (WIFSIGNALED(status)) {
        EXPECT_EQ(WTERMSIG(status), signal);
        EXPECT_TRUE(now == old) << "ended by the signal, but the archive was replaced";
      } else {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_TRUE(now == fresh) << "succeeded, but the new archive is not in place";
      }
      EXPECT_EQ(unfinished(), std::vector<std::string>{});
    }
  }
}

}  // namespace
}  // namespace vesk_test
