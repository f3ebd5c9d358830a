#include "tool_fixture.h"

namespace vesk_test {
namespace {

class ToolCatTest : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    // Two records' worth and a duplicate name, the later one last.
    ArchiveBuilder()
        .file("one.txt", "first\n")
        .directory("d")
        .file("d\\big.bin", std::string(200, 'b') + std::string("\x00\x01", 2) + std::string(5, '\n'))
        .file("two.txt", "second\n")
        .file("one.txt", "again\n")
        .end()
        .writeTo(path("a.vsk"));
  }
};

TEST_F(ToolCatTest, NamedFilesInArchiveOrder) {
  const struct {
    const char* names;
    std::string out;
  } cases[] = {
      {"two.txt", "second\n"},
      {"d/big.bin", std::string(200, 'b') + std::string("\x00\x01", 2) + std::string(5, '\n')},
      // Archive order, not the order asked; a name met twice gives both.
      {"two.txt one.txt", "first\nsecond\nagain\n"},
      {"-- one.txt", "first\nagain\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.names);
    const ToolRun run = vesk(std::string("cat a.vsk ") + c.names);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, "");
  }
  // -q silences lines, never the data asked for.
  EXPECT_EQ(vesk("-q cat a.vsk two.txt").out, "second\n");
}

TEST_F(ToolCatTest, WhatIsNoFileIsNamed) {
  const ToolRun run = vesk("cat a.vsk missing.txt two.txt d big.bin");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "second\n");  // what is there still comes
  EXPECT_EQ(run.err,
            "vesk: missing.txt: no file of a.vsk has this name\n"
            "vesk: d: a folder of a.vsk, not a file\n"
            "vesk: big.bin: no file of a.vsk has this name\n");  // whole names only
}

TEST_F(ToolCatTest, ArchiveFromStandardInputOrNone) {
  const std::string command = "cd '" + root_ + "' && '" + VESK_TOOL + "' cat - two.txt < a.vsk";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char bytes[64];
  const size_t got = fread(bytes, 1, sizeof bytes, pipe);
  EXPECT_EQ(pclose(pipe), 0);
  EXPECT_EQ(std::string(bytes, got), "second\n");

  const ToolRun absent = vesk("cat none.vsk x");
  EXPECT_EQ(absent.status, 1);
  EXPECT_EQ(absent.err, "vesk: none.vsk: Datei konnte nicht ge\xC3\xB6" "ffnet werden. (No such file or directory)\n");

  // Cut inside the file asked for: what came is written, and the cut named.
  writeFile(path("cut.vsk"), ArchiveBuilder().file("d\\big.bin", std::string(300, 'c')).bytes().substr(0, 256));
  const ToolRun cut = vesk("cat cut.vsk d/big.bin");
  EXPECT_EQ(cut.status, 1);
  EXPECT_EQ(cut.out, std::string(128, 'c'));
  EXPECT_NE(cut.err.find("record 1 (d/big.bin): Archiv ist besch"), std::string::npos) << cut.err;
}

}  // namespace
}  // namespace vesk_test
