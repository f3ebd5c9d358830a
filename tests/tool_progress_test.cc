// --progress: a line redrawn on a terminal, nothing elsewhere.
#include "tool_fixture.h"

#include "terminal_meter.h"

namespace vesk_test {
namespace {

using vesk_tool::TerminalMeter;

TEST(TerminalMeterLine, SaysDoneOfTotalRateAndTimeLeft) {
  const struct {
    int64_t total, done, files;
    double elapsed;
    const char* line;
  } cases[] = {
      {1717986918, 536870912, 0, 4, "512.0 MiB of 1.6 GiB (31%), 128.0 MiB/s, 0:09 left"},
      {2048, 2048, 2, 0.5, "2.0 KiB of 2.0 KiB (100%), 4.0 KiB/s"},
      {0, 0, 0, 0, "0 B of 0 B (100%), 0 B/s"},
      {int64_t{100} << 30, int64_t{1} << 30, 0, 1, "1.0 GiB of 100.0 GiB (1%), 1.0 GiB/s, 1:39 left"},
      {int64_t{100} << 30, int64_t{1} << 20, 0, 1, "1.0 MiB of 100.0 GiB (0%), 1.0 MiB/s, 28:26:39 left"},
      // pack: no total, so bytes and files so far.
      {-1, 1010, 3, 1, "1010 B, 3 files, 1010 B/s"},
      {-1, 5 << 20, 1, 2, "5.0 MiB, 1 file, 2.5 MiB/s"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TerminalMeter::line(c.total, c.done, c.files, c.elapsed), c.line);
    EXPECT_LE(std::string(c.line).size(), 79u);
  }
}

class ToolProgressTest : public ToolTest {
 protected:
  // Runs vesk with standard error on a terminal and standard output (and
  // standard input) where the arguments send them.
  ToolRun withTerminalErrors(const std::string& arguments) {
    return onTerminal("sh -c \"exec 2>&1 1>'" + path("results.txt") + "' </dev/null; exec '" + VESK_TOOL + "' " +
                          arguments + "\"",
                      true);
  }
};

TEST_F(ToolProgressTest, OneLineOnATerminalInPlaceOfTheLines) {
  ASSERT_EQ(vesk("-q pack src a.vsk").status, 0);
  const struct {
    const char* arguments;
    const char* shown;  // the last drawing, after the last "\r"
    const char* results;
  } cases[] = {
      {"--progress pack src b.vsk", "1007 B, 2 files, ", ""},
      {"--progress extract a.vsk out", "1.6 KiB of 1.6 KiB (100%), ", ""},
      {"--progress -j 1 -q extract a.vsk out2 .txt", "1.6 KiB of 1.6 KiB (100%), ", ""},
      {"--progress test a.vsk", "1.6 KiB of 1.6 KiB (100%), ", "a.vsk: 2 files, 1 folder, 1007 bytes: whole\n"},
      {"--progress cat a.vsk readme.txt", "1.6 KiB of 1.6 KiB (100%), ", "read me"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    const ToolRun run = withTerminalErrors(c.arguments);
    EXPECT_EQ(run.status, 0);
    // One line, redrawn: it starts with "\r" and ends once.
    ASSERT_GE(run.out.size(), 2u) << run.out;
    EXPECT_EQ(run.out.front(), '\r');
    EXPECT_EQ(run.out.substr(run.out.size() - 2), "\r\n");  // the terminal's own "\r"
    const std::string last = run.out.substr(run.out.rfind('\r', run.out.size() - 3) + 1);
    EXPECT_EQ(last.rfind(c.shown, 0), 0u) << last;
    EXPECT_NE(last.find("/s\033[K"), std::string::npos) << last;
    // The lines it stands for are not printed; results are.
    EXPECT_EQ(readFile(path("results.txt")), c.results);
  }
  EXPECT_EQ(readFile(path("b.vsk")), readFile(path("a.vsk")));
  EXPECT_EQ(readFile(path("out/readme.txt")), "read me");
}

TEST_F(ToolProgressTest, NothingWhereStandardErrorIsNoTerminal) {
  const ToolRun packed = vesk("--progress pack src a.vsk");
  EXPECT_EQ(packed.status, 0);
  EXPECT_EQ(packed.err, "");
  EXPECT_NE(packed.out.find("Datei: readme.txt Bytes: 7\n"), std::string::npos);  // the lines as without it
  for (const char* arguments : {"--progress extract a.vsk out", "--progress test a.vsk", "--progress cat a.vsk x"}) {
    const ToolRun run = vesk(arguments);
    EXPECT_EQ(run.err.find('\r'), std::string::npos) << arguments;
  }
  // Standard output on a terminal changes nothing.
  const ToolRun onScreen = onTerminal(std::string("'") + VESK_TOOL + "' --progress test a.vsk", true);
  EXPECT_EQ(onScreen.status, 0);
  EXPECT_EQ(onScreen.err, "");
}

// A problem said while the line stands starts a line of its own.
TEST_F(ToolProgressTest, MessagesWipeTheLine) {
  ArchiveBuilder().file("a.txt", "a").file("../evil", "e").file("b.txt", "b").end().writeTo(path("bad.vsk"));
  const ToolRun run = withTerminalErrors("--progress test bad.vsk");
  EXPECT_EQ(run.status, 1);
  const size_t message = run.out.find("vesk: record 3 (../evil)");
  ASSERT_NE(message, std::string::npos) << run.out;
  // The first entry drew the line; it was wiped first.
  ASSERT_GE(message, 4u);
  EXPECT_EQ(run.out.substr(message - 4, 4), "\r\033[K");
}

}  // namespace
}  // namespace vesk_test
