// What the tool says and does when things go wrong: extraction goes on past
// what it can't write, leaves no partial file, and every message names the
// real reason; test reads an archive through; archives pass through pipes.
#include <sys/stat.h>

#include "tool_fixture.h"

namespace vesk_test {
namespace {

const char kDamaged[] = "Archiv ist besch\xC3\xA4" "digt.";

TEST_F(ToolTest, ExtractionGoesOnPastWhatItCantWrite) {
  ArchiveBuilder()
      .file("blocked", "b")      // a folder stands there
      .file("ghost\\f.txt", "g")  // its folder has no record
      .file("held", "h")         // another program holds it
      .file("ok.txt", "ok")
      .end()
      .writeTo(path("a.vsk"));
  makeDirectory(path("out/blocked"));
  writeFile(path("out/held"), "old");
  HeldFile holder(path("out/held"), "rb+");
  ASSERT_TRUE(holder.held());
  const ToolRun run = vesk("extract a.vsk out");
  EXPECT_EQ(run.status, 1);
  const std::string open = "Datei konnte nicht ge\xC3\xB6" "ffnet werden.";
  EXPECT_EQ(run.err, "vesk: out/blocked: " + open + " (Is a directory)\n"
                     "vesk: out/ghost/f.txt: " + open + " (No such file or directory)\n"
                     "vesk: out/held: " + open + " (in use by another program)\n");
  // A line only for what was written.
  EXPECT_EQ(run.out, "Datei: ok.txt Size: 2 Bytes\n");
  EXPECT_EQ(readFile(path("out/ok.txt")), "ok");
}

TEST_F(ToolTest, AFileNotWrittenWholeIsRemoved) {
  // Cut in its data.
  const std::string cut = ArchiveBuilder().file("first.txt", "1").file("big.bin", std::string(1000, 'b')).bytes();
  writeFile(path("cut.vsk"), cut.substr(0, cut.size() - 300));
  const ToolRun cutRun = vesk("-q extract cut.vsk cut");
  EXPECT_EQ(cutRun.status, 1);
  EXPECT_EQ(cutRun.err,
            "vesk: record 3 (big.bin): " + std::string(kDamaged) + " (the archive ends inside its data; removed)\n");
  EXPECT_EQ(treeListing(path("cut")), std::vector<std::string>{"f first.txt 1"});

  // A disk that fills up: the file that does not fit goes, the rest comes.
  ArchiveBuilder().file("huge.bin", std::string(200000, 'h')).file("small.txt", "s").end().writeTo(path("a.vsk"));
  const ToolRun full = vesk("-q extract a.vsk full", "", limitedTo(100));
  EXPECT_EQ(full.status, 1);
  EXPECT_EQ(full.err, "vesk: full/huge.bin: Datei konnte nicht geschrieben werden. (File too large; removed)\n");
  EXPECT_EQ(treeListing(path("full")), std::vector<std::string>{"f small.txt s"});
}

TEST_F(ToolTest, MessagesNameTheRealReason) {
  writeFile(path("empty.vsk"), "");
  writeFile(path("short.vsk"), "end");
  std::string noise;
  for (unsigned seed = 1; noise.size() < 4096; seed = seed * 1103515245u + 12345u) {
    noise += static_cast<char>((seed >> 16) | 1);  // no NUL, so no tag text ends early
  }
  writeFile(path("noise.bin"), noise);
  const std::pair<const char*, const char*> cases[] = {
      {"list src", "vesk: src: Datei konnte nicht ge\xC3\xB6" "ffnet werden. (Is a directory)\n"},
      {"list empty.vsk", "vesk: empty.vsk: not a vesk archive (it is empty)\n"},
      {"list /dev/null", "vesk: /dev/null: not a vesk archive (it is empty)\n"},
      {"list short.vsk", "vesk: short.vsk: not a vesk archive (shorter than one record)\n"},
      {"list noise.bin", "vesk: noise.bin: not a vesk archive (no record of this format)\n"},
      {"extract noise.bin out", "vesk: noise.bin: not a vesk archive (no record of this format)\n"},
  };
  for (const auto& [arguments, complaint] : cases) {
    const ToolRun run = vesk(arguments);
    EXPECT_EQ(run.status, 1) << arguments;
    EXPECT_EQ(run.err, complaint) << arguments;
  }

  // A header no test recognises is named, with the data records it leaves.
  ArchiveBuilder().header("fIle", "3", "x").data("abc").file("kept", "k").end().writeTo(path("flipped.vsk"));
  for (const char* command : {"list flipped.vsk", "-q extract flipped.vsk flipped"}) {
    const ToolRun run = vesk(command);
    EXPECT_EQ(run.status, 1) << command;
    EXPECT_EQ(run.err, "vesk: records 1 to 2: " + std::string(kDamaged) + " (no header of this format, skipped)\n")
        << command;
  }
  EXPECT_EQ(readFile(path("flipped/kept")), "k");

  // The destination is named once, not pinned on its first entry.
  ASSERT_EQ(vesk("-q pack src a.vsk").status, 0);
  writeFile(path("afile"), "x");
  const ToolRun blocked = vesk("extract a.vsk afile/sub");
  EXPECT_EQ(blocked.status, 1);
  EXPECT_EQ(blocked.err, "vesk: afile/sub: can't extract into this folder (Not a directory)\n");

  // "*" at a filter's start selects all, and says so once.
  const ToolRun star = vesk("-q extract a.vsk star '*.mp3'");
  EXPECT_EQ(star.status, 0);
  EXPECT_EQ(star.err, "vesk: *.mp3: a filter that begins with \"*\" selects every file\n");
  EXPECT_EQ(readFile(path("star/readme.txt")), "read me");

  // Lines only for what is written or made.
  EXPECT_EQ(vesk("extract a.vsk some .mp3").out, "Ordner: music\nDatei: music/a.mp3 Size: 1000 Bytes\n");
}

TEST_F(ToolTest, ProgressThatCantBeWrittenFails) {
  ASSERT_EQ(vesk("-q pack src a.vsk").status, 0);
  for (const char* command : {"pack src b.vsk", "extract a.vsk out"}) {
    const std::string line = "cd '" + root_ + "' && '" + VESK_TOOL + "' " + command + " >/dev/full 2>err.txt </dev/null";
    const int status = std::system(line.c_str());
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 1) << command;
    EXPECT_EQ(readFile(path("err.txt")),
              "vesk: standard output: Datei konnte nicht geschrieben werden. (No space left on device)\n")
        << command;
  }
  EXPECT_EQ(readFile(path("out/readme.txt")), "read me");  // the files come even so
}

TEST_F(ToolTest, TestReadsEverythingAndWritesNothing) {
  const std::string whole = ArchiveBuilder()
                                .directory("music")
                                .file("music\\a.mp3", std::string(1000, 'a'))
                                .file("readme.txt", "read me")
                                .end()
                                .bytes();
  writeFile(path("whole.vsk"), whole);
  writeFile(path("cut.vsk"), whole.substr(0, 4 * 128));
  ArchiveBuilder().file("ok", "ok").header("file", "-5", "bad").end().writeTo(path("damaged.vsk"));
  ArchiveBuilder().file("..\\evil", "e").file("fine", "f").end().writeTo(path("outside.vsk"));
  writeFile(path("noise.bin"), std::string(1000, '\x7f'));
  const std::vector<std::string> before = treeListing(root_);
  const struct {
    const char* archive;
    int status;
    std::string summary, complaint;
  } cases[] = {
      {"whole.vsk", 0, "whole.vsk: 2 files, 1 folder, 1007 bytes: whole\n", ""},
      {"cut.vsk", 1, "cut.vsk: 1 file, 1 folder, 1000 bytes: 1 problem\n",
       "vesk: record 2 (music/a.mp3): " + std::string(kDamaged) + " (the archive ends inside its data)\n"},
      {"damaged.vsk", 1, "damaged.vsk: 1 file, 0 folders, 2 bytes: 1 problem\n",
       "vesk: record 3 (bad): " + std::string(kDamaged) + " (a damaged size or name)\n"},
      {"outside.vsk", 1, "outside.vsk: 1 file, 0 folders, 1 byte: 1 problem\n",
       "vesk: record 1 (../evil): " + std::string(kDamaged) +
           " (a name that would lead outside, or that this system can't hold)\n"},
      {"noise.bin", 1, "noise.bin: 0 files, 0 folders, 0 bytes: 1 problem\n",
       "vesk: noise.bin: not a vesk archive (no record of this format)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.archive);
    const ToolRun run = vesk(std::string("test ") + c.archive);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, c.summary);
    EXPECT_EQ(run.err, c.complaint);
    EXPECT_EQ(vesk(std::string("-q test ") + c.archive).out, "");
  }
  EXPECT_EQ(treeListing(root_), before);
}

TEST_F(ToolTest, ArchivesPassThroughPipes) {
  auto shell = [&](const std::string& line) {
    const std::string command = "cd '" + root_ + "' && " + line + " 2>err.txt";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  const std::string tool = std::string("'") + VESK_TOOL + "'";
  EXPECT_EQ(shell(tool + " -q pack src - | " + tool + " -q extract - out"), 0);
  EXPECT_EQ(treeListing(path("out")), treeListing(path("src")));
  // Progress lines go to standard error while the archive takes standard
  // output.
  EXPECT_EQ(shell(tool + " pack src - 2>lines.txt | " + tool + " list - >listed.txt"), 0);
  EXPECT_NE(readFile(path("lines.txt")).find("Datei: music/a.mp3 Bytes: 1000\n"), std::string::npos);
  EXPECT_NE(readFile(path("listed.txt")).find("file         1000 music/a.mp3\n"), std::string::npos);
  // A file named "-" is ./-.
  EXPECT_EQ(shell(tool + " -q pack src ./- && " + tool + " test - <./- >tested.txt"), 0);
  EXPECT_EQ(readFile(path("tested.txt")), "standard input: 2 files, 1 folder, 1007 bytes: whole\n");
  EXPECT_EQ(readFile(path("-")).size(), 1664u);
}

TEST_F(ToolTest, ArchiveDataNeverPassesATerminal) {
  const std::string tool = std::string("'") + VESK_TOOL + "' ";
  const ToolRun written = onTerminal(tool + "pack src -", true);
  EXPECT_EQ(written.status, 2);
  EXPECT_EQ(written.err, "vesk: refusing to write archive data to a terminal\n");
  EXPECT_EQ(written.out, "");
  // Read from one, it would wait for typing.
  for (const char* arguments : {"extract - out", "list -", "test -"}) {
    SCOPED_TRACE(arguments);
    const ToolRun read = onTerminal(tool + arguments);
    EXPECT_EQ(read.status, 2);
    EXPECT_EQ(read.err, "vesk: refusing to read archive data from a terminal\n");
    EXPECT_EQ(read.out, "");
  }
  EXPECT_FALSE(exists(path("out")));
  // A file named "-" is no standard stream.
  ASSERT_EQ(vesk("-q pack src ./-").status, 0);
  EXPECT_EQ(onTerminal(tool + "test ./-").out, "./-: 2 files, 1 folder, 1007 bytes: whole\n");
}

// The size field holds decimal text that the format reads as a signed
// 32-bit number: past that range it is damage, as a negative size is, and
// no size clamped to the range's end.
TEST_F(ToolTest, SizesPastTheirRangeAreDamaged) {
  const std::pair<const char*, bool> cases[] = {
      {"-5", true}, {"2147483648", true}, {"99999999999", true}, {"-2147483649", true}, {"2147483647", false}};
  for (const auto& [size, damaged] : cases) {
    SCOPED_TRACE(size);
    ArchiveBuilder().file("ok", "ok").header("file", size, "big").data("b").end().writeTo(path("a.vsk"));
    const std::string complaint = "vesk: record 3 (big): " + std::string(kDamaged) +
                                  (damaged ? " (a damaged size or name)\n" : " (the archive ends inside its data)\n");
    const ToolRun listed = vesk("list a.vsk");
    EXPECT_EQ(listed.status, 1);
    EXPECT_EQ(listed.out, std::string("file            2 ok\n") + (damaged ? "" : "file   2147483647 big\n"));
    EXPECT_EQ(listed.err, complaint);
    const ToolRun tested = vesk("test a.vsk");
    EXPECT_EQ(tested.status, 1);
    EXPECT_EQ(tested.err, complaint);
  }
}

// A sound name may grow past what this system holds once converted: 99
// "€" are 99 bytes in CP1252 and 297 in UTF-8, and a name holds 255. test
// and extract name it alike, as this system's limit, and the rest comes.
TEST_F(ToolTest, NamesTooLongHereAreThisSystemsLimit) {
  const std::string folder(90, '\x80'), euros(99, '\x80'), fitting(85, '\x80');  // 85 take 255 bytes
  ArchiveBuilder()
      .directory(folder)
      .file(folder + "\\in", "i")
      .file(euros, "e")
      .file(fitting, "fits")
      .file("kept", "k")
      .end()
      .writeTo(path("long.vsk"));
  auto utf8 = [](size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i) text += "\xE2\x82\xAC";
    return text;
  };
  auto refused = [&](int record, const std::string& name, int bytes) {
    return "vesk: record " + std::to_string(record) + " (" + name + "): Datei konnte nicht ge\xC3\xB6" "ffnet werden. "
           "(a name longer than this system holds: " + std::to_string(bytes) + " bytes in one part, 255 at most)\n";
  };
  const std::string complaints =
      refused(1, utf8(90), 270) + refused(2, utf8(90) + "/in", 270) + refused(4, utf8(99), 297);
  const ToolRun tested = vesk("test long.vsk");
  EXPECT_EQ(tested.status, 1);
  EXPECT_EQ(tested.out, "long.vsk: 2 files, 0 folders, 5 bytes: 3 problems\n");
  EXPECT_EQ(tested.err, complaints);
  for (const char* jobs : {"1", "4"}) {
    SCOPED_TRACE(jobs);
    const std::string out = std::string("out") + jobs;
    const ToolRun extracted = vesk(std::string("-q -j ") + jobs + " extract long.vsk " + out);
    EXPECT_EQ(extracted.status, 1);
    EXPECT_EQ(extracted.err, complaints);
    EXPECT_EQ(treeListing(path(out)), (std::vector<std::string>{"f kept k", "f " + utf8(85) + " fits"}));
  }
}

// A name can't steer the terminal through a progress line: control
// characters are escaped as list escapes them, whatever the command and the
// number of threads; the lines of the members' host entry stay as stored.
TEST_F(ToolTest, ProgressLinesEscapeNames) {
  const std::string hostile = "e\x1b[31mRED\nfake line";
  const std::string shown = "e\\033[31mRED\\nfake line";
  writeFile(path("src/music/") + hostile, "x");
  const struct {
    const char* arguments;
    std::string line;
  } cases[] = {
      {"pack src a.vsk", "Datei: music/" + shown + " Bytes: 1\n"},
      {"-j 1 extract a.vsk one", "Datei: music/" + shown + " Size: 1 Bytes\n"},
      {"-j 4 extract a.vsk four", "Datei: music/" + shown + " Size: 1 Bytes\n"},
      {"list a.vsk", "file            1 music/" + shown + "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    const ToolRun run = vesk(c.arguments);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find(c.line), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find('\x1b'), std::string::npos);
  }
  EXPECT_EQ(readFile(path("four/music/") + hostile), "x");
  // The host entry's lines are the stored names, as a host has them.
  const ToolRun sound = vesk("sound a.vsk");
  EXPECT_NE(sound.out.find("Datei: music\\" + hostile + " Size: 1 Bytes\n"), std::string::npos) << sound.out;
}

}  // namespace
}  // namespace vesk_test
