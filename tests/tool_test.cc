/*
 * Runs the vesk tool as a separate process through the ToolTest fixture and checks its exit
 * status, standard output and standard error byte for byte. Each test gets its input either by
 * packing the fixture's src tree or by writing archive bytes with ArchiveBuilder. It then runs one
 * command and reads back what it left with treeListing and readFile. In these checks, status 0
 * means all was done, 1 means an entry or the archive failed while the rest went on, and 2 means a
 * usage error refused before any work. German message text and non-ASCII names are written as byte
 * escapes so the expected output stays exact.
 */
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "tool_fixture.h"

namespace vesk_test {
namespace {

// pack reports each file as "Bytes: N", and extract reports it as "Size: N Bytes"; the two formats
// are checked separately.
TEST_F(ToolTest, PackListExtractRoundTrip) {
  ToolRun packed = vesk("pack src a.vsk");  // the trailing "/" is added
  EXPECT_EQ(packed.status, 0);
  EXPECT_NE(packed.out.find("Datei: music/a.mp3 Bytes: 1000\n"), std::string::npos);

  ToolRun listed = vesk("list a.vsk");
  EXPECT_EQ(listed.status, 0);
  EXPECT_NE(listed.out.find("ordner          - music\n"), std::string::npos);
  // Names in local form, as the filter takes them.
  EXPECT_NE(listed.out.find("file         1000 music/a.mp3\n"), std::string::npos);
  EXPECT_NE(listed.out.find("file            7 readme.txt\n"), std::string::npos);
  EXPECT_EQ(treeListing(root_).size(), 5u);  // listing wrote nothing

  // Neither new nor new/deep exists beforehand, so extract must create every level of DIR before
  // writing into it.
  ToolRun extracted = vesk("extract a.vsk new/deep/out");
  EXPECT_EQ(extracted.status, 0);
  EXPECT_NE(extracted.out.find("Datei: music/a.mp3 Size: 1000 Bytes\n"), std::string::npos);
  EXPECT_EQ(treeListing(path("new/deep/out")), treeListing(path("src")));

  // An empty DIR is the current directory, not the root.
  makeDirectory(path("here"));
  // The second argument runs the tool from "here", so the archive lies one level up; the .txt
  // filter selects only readme.txt.
  EXPECT_EQ(vesk("extract ../a.vsk '' .txt", "here").status, 0);
  EXPECT_EQ(readFile(path("here/readme.txt")), "read me");

  // A filter selects files only, yet the selected file's parent folder is still created, as the
  // listing's "d music" entry shows.
  EXPECT_EQ(vesk("extract a.vsk only .mp3").status, 0);
  EXPECT_EQ(treeListing(path("only")),
            (std::vector<std::string>{"d music", "f music/a.mp3 " + std::string(1000, 'a')}));
}

// As getopt_long takes them, an option's value is joined to it or the
// next word.
TEST_F(ToolTest, OptionValuesJoinedOrApart) {
  // The name's first byte, 0x80, is kept unconverted under raw, so the file on disk carries that
  // same byte.
  ArchiveBuilder().file("\x80uro", "e").end().writeTo(path("a.vsk"));
  for (const char* options :
       {"-j 2 --charset raw", "-j2 --charset=raw", "--jobs 2 --charset raw", "--jobs=2 --charset=raw"}) {
    SCOPED_TRACE(options);
    const ToolRun run = vesk(std::string("-q ") + options + " extract a.vsk out");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(readFile(path("out/\x80uro")), "e");  // raw: the byte as it stands
    // Each spelling extracts into a fresh out, so a file left by an earlier spelling can't satisfy
    // the check.
    std::filesystem::remove_all(path("out"));
  }
}

// Order matters: the first two runs create a.vsk, which the two extract runs then read; -q works
// before or after the command word.
TEST_F(ToolTest, QuietSilencesProgressButNotResults) {
  for (const char* arguments : {"-q pack src a.vsk", "pack src a.vsk -q",
                                       "-q extract a.vsk out", "extract -q a.vsk out2"}) {
    ToolRun run = vesk(arguments);
    EXPECT_EQ(run.status, 0) << arguments;
    EXPECT_EQ(run.out, "") << arguments;
  }
  // Even under -q, sound prints the folder it made, because that path is its result and not
  // progress.
  ToolRun sound = vesk("-q sound a.vsk");
  EXPECT_EQ(sound.status, 0);
  EXPECT_EQ(sound.out, root_ + "138368438/\n");
  EXPECT_EQ(readFile(path("138368438/music/a.mp3")), std::string(1000, 'a'));
  // sound extracts the mp3 and leaves readme.txt out.
  EXPECT_FALSE(exists(path("138368438/readme.txt")));
}

TEST_F(ToolTest, FailuresAndUsage) {
  ToolRun missing = vesk("extract missing.vsk a/b/c");
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err,
            "vesk: missing.vsk: Datei konnte nicht ge\xC3\xB6" "ffnet werden. (No such file or directory)\n");
  EXPECT_FALSE(exists(path("a")));  // DIR is made only for an archive that opens

  // Without end(), the archive stops after the file's data, so both list and extract must report
  // the missing end record.
  ArchiveBuilder().file("f", "cut short").writeTo(path("cut.vsk"));
  for (const char* command : {"list cut.vsk", "extract cut.vsk out"}) {
    ToolRun cut = vesk(command);
    EXPECT_EQ(cut.status, 1) << command;
    EXPECT_EQ(cut.err, "vesk: record 3: Archiv ist besch\xC3\xA4" "digt. (the archive ends before its end record)\n")
        << command;
  }

  // Every usage complaint is followed by the same hint line and exit status 2.
  const std::pair<const char*, const char*> wrong[] = {
      {"", "vesk: no command given\n"},
      {"pack src", "vesk: pack takes DIR and ARCHIVE\n"},
      {"list", "vesk: list takes one ARCHIVE\n"},
      {"extract a", "vesk: extract takes ARCHIVE, DIR and perhaps FILTERs\n"},
      {"pack src a.vsk --sort=size", "vesk: --sort takes name\n"},
      {"pack src a.vsk --exclude", "vesk: --exclude needs a TEXT\n"},
      {"frobnicate x", "vesk: unknown command frobnicate\n"},
      {"-x list a", "vesk: unknown option -x\n"},
      {"list a.vsk --charset", "vesk: --charset needs a NAME\n"},
  };
  for (const auto& [arguments, complaint] : wrong) {
    ToolRun run = vesk(arguments);
    EXPECT_EQ(run.status, 2) << arguments;
    EXPECT_EQ(run.err, std::string(complaint) + "Try 'vesk --help' for more information.\n") << arguments;
  }
  for (const char* asked : {"--help", "-h"}) {
    ToolRun help = vesk(asked);
    EXPECT_EQ(help.status, 0);
    // rfind with position 0 matches only at the start, so this checks that help begins with the
    // usage line.
    EXPECT_EQ(help.out.rfind("usage: vesk", 0), 0u);
    std::istringstream lines(help.out);
    // Every help line must fit in 80 columns.
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
  }
  EXPECT_EQ(vesk("--version").out, "1.0.0.1\n");
}

// Each command's line in --help, and its operand counts at both ends.
TEST_F(ToolTest, EachCommandIsShownAndCountsItsOperands) {
  const std::string help = vesk("--help").out;
  const std::vector<std::string> before = treeListing(root_);
  // fewer and more are argument strings just outside the allowed operand count; a null more means
  // the command has no upper bound.
  const struct {
    const char* line;
    const char* fewer;
    const char* more;
    const char* complaint;
  } commands[] = {
      {"vesk [OPTIONS] pack DIR ARCHIVE\n", "pack src", "pack src a b", "pack takes DIR and ARCHIVE"},
      {"vesk [OPTIONS] extract ARCHIVE DIR [FILTER...]\n", "extract a", nullptr,
       "extract takes ARCHIVE, DIR and perhaps FILTERs"},
      {"vesk [OPTIONS] cat ARCHIVE NAME...\n", "cat a", nullptr, "cat takes ARCHIVE and one NAME or more"},
      {"vesk [OPTIONS] diff ARCHIVE DIR [FILTER...]\n", "diff a", nullptr, "diff takes ARCHIVE, DIR and perhaps FILTERs"},
      {"vesk [OPTIONS] list ARCHIVE\n", "list", "list a b", "list takes one ARCHIVE"},
      {"vesk [OPTIONS] test ARCHIVE\n", "test", "test a b", "test takes one ARCHIVE"},
      {"vesk [-q] sound ARCHIVE\n", "sound", "sound a b", "sound takes one ARCHIVE"},
      {"vesk [-f] mount ARCHIVE MOUNTPOINT\n", "mount a", "mount a b c", "mount takes ARCHIVE and MOUNTPOINT"},
  };
  for (const auto& command : commands) {
    EXPECT_NE(help.find(command.line), std::string::npos) << command.line;
    for (const char* arguments : {command.fewer, command.more}) {
      if (arguments == nullptr) continue;  // takes any number more
      // -q keeps any output from a command that wrongly starts out of the comparison of err.
      const ToolRun run = vesk(std::string("-q ") + arguments);
      EXPECT_EQ(run.status, 2) << arguments;
      EXPECT_EQ(run.err, std::string("vesk: ") + command.complaint + "\nTry 'vesk --help' for more information.\n")
          << arguments;
    }
  }
  EXPECT_EQ(treeListing(root_), before);  // none of them started
}

// Every problem is named as it happens, with the path and the system's
// reason; what the format can't hold is named with why.
TEST_F(ToolTest, EachProblemIsNamed) {
  // Three entries the format can't hold: a FIFO, a symlink to a folder and a 100-byte name.
  ASSERT_EQ(mkfifo(path("src/fifo").c_str(), 0600), 0);
  ASSERT_EQ(symlink("music", path("src/linked").c_str()), 0);
  writeFile(path("src/" + std::string(100, 'n')), "long");
  ToolRun packed = vesk("-q pack src a.vsk");
  EXPECT_EQ(packed.status, 1);
  for (const std::string& line : std::vector<std::string>{
           "vesk: src/fifo: Eintrag konnte nicht gepackt werden. (not a file or folder)\n",
        "vesk: src/linked: Eintrag konnte nicht gepackt werden. (a link to a folder)\n",
        "vesk: src/" + std::string(100, 'n') + ": Eintrag konnte nicht gepackt werden. (a name longer than 99 bytes)\n"}) {
    EXPECT_NE(packed.err.find(line), std::string::npos) << packed.err;
  }
  // Exactly three lines, so the ordinary files in src cause no complaint.
  EXPECT_EQ(std::count(packed.err.begin(), packed.err.end(), '\n'), 3) << packed.err;

  // Records count headers and data alike: ok.txt takes records 1 and 2, so the "..\\evil" header
  // is record 3, where the backslash is the stored separator.
  ArchiveBuilder().file("ok.txt", "ok").file("..\\evil", "e").file("kept", "k").end().writeTo(path("evil.vsk"));
  ToolRun refused = vesk("-q extract evil.vsk out");
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "vesk: record 3 (../evil): Archiv ist besch\xC3\xA4" "digt. "
                         "(a name that would lead outside, or that this system can't hold)\n");
  // Extraction goes on past the refused name and still writes the file after it.
  EXPECT_EQ(readFile(path("out/kept")), "k");
}

// As the user nobody, for whom permissions count (the tests run as root):
// the unreadable file is named with the system's reason, the rest packed.
TEST_F(ToolTest, AnUnreadableFileIsNamedAndTheRestPacked) {
  writeFile(path("src/private.key"), "secret");
  // Mode 0 makes the file unreadable for nobody, and the 0777 root lets nobody enter the tree and
  // write a.vsk.
  ASSERT_EQ(chmod(path("src/private.key").c_str(), 0), 0);
  ASSERT_EQ(chmod(root_.c_str(), 0777), 0);
  // The third argument prefixes the command, so the tool runs under setpriv as user and group
  // 65534.
  ToolRun packed = vesk("pack src a.vsk", "", "setpriv --reuid=65534 --regid=65534 --clear-groups ");
  EXPECT_EQ(packed.status, 1);
  EXPECT_EQ(packed.err,
            "vesk: src/private.key: Datei konnte nicht ge\xC3\xB6" "ffnet werden. (Permission denied)\n");
  std::vector<std::string> lines;
  std::istringstream listed(vesk("list a.vsk").out);
  for (std::string line; std::getline(listed, line);) lines.push_back(line);
  // Sorted so the check does not depend on pack order; private.key is absent from the archive.
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (std::vector<std::string>{"file            7 readme.txt", "file         1000 music/a.mp3",
                                            "ordner          - music"}));
}

TEST_F(ToolTest, FiltersAsPeopleWriteThem) {
  ASSERT_EQ(vesk("-q pack src a.vsk").status, 0);
  // "/" stands for the stored separator.
  EXPECT_EQ(vesk("-q extract a.vsk slash music/a.mp3").status, 0);
  EXPECT_EQ(readFile(path("slash/music/a.mp3")), std::string(1000, 'a'));
  // After "--", a FILTER may begin with "-".
  ToolRun dashed = vesk("-q extract -- a.vsk dashed -live");
  EXPECT_EQ(dashed.status, 1);
  EXPECT_EQ(dashed.err, "vesk: -live: no file of a.vsk matches this filter\n");
  // An archive without files selects nothing, and that is no failure.
  ArchiveBuilder().directory("only").end().writeTo(path("folders.vsk"));
  // A filter that meets no files in an archive without files gives status 0, not the no-match
  // failure.
  EXPECT_EQ(vesk("-q extract folders.vsk folders .mp3").status, 0);
}

TEST_F(ToolTest, SoundOfAMissingArchiveFails) {
  ToolRun sound = vesk("-q sound missing.vsk");
  EXPECT_EQ(sound.status, 1);
  EXPECT_EQ(sound.out, root_ + "138368438/\n");  // the folder is still made and printed
  EXPECT_EQ(sound.err,
            "vesk: missing.vsk: Datei konnte nicht ge\xC3\xB6" "ffnet werden. (No such file or directory)\n");
}

TEST_F(ToolTest, ResultsThatCantBeWrittenFail) {
  ASSERT_EQ(vesk("-q pack src a.vsk").status, 0);
  for (const char* command : {"list a.vsk", "--help", "-q sound a.vsk"}) {
    // A shell is needed to point standard output at /dev/full, where every write fails; only the
    // exit status is checked.
    std::string line = "cd '" + root_ + "' && TMPDIR='" + root_ + "' '" + VESK_TOOL + "' " + command +
                       " >/dev/full 2>/dev/null </dev/null";
    const int status = std::system(line.c_str());
    // A run killed by a signal maps to -1 and so fails the check for 1.
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 1) << command;
  }
}

TEST_F(ToolTest, ListShowsEveryNameOnOneLineAndHarmless) {
  // One name holds a newline; the other holds terminal escape sequences with ESC and BEL.
  ArchiveBuilder().file("two\nlines", "x").file("\033]0;title\007\033[2J", "y").end().writeTo(path("odd.vsk"));
  ToolRun listed = vesk("list odd.vsk");
  EXPECT_EQ(listed.status, 0);
  // list shows the newline as "\\n", ESC as "\\033" and BEL as "\\a", so each entry stays on one
  // line.
  EXPECT_EQ(listed.out, "file            1 two\\nlines\nfile            1 \\033]0;title\\a\\033[2J\n");
}

// Names go between the archive's character set (CP1252 by default, as the
// home platform writes them) and the locale's, exactly or not at all.
TEST_F(ToolTest, NamesInTheArchivesCharacterSet) {
  // "Übungen\Grüße aus Köln – Teil 1.mp3" and "€uro" in CP1252; 0x81 is
  // no CP1252 character.
  const std::string folder = "\xDC" "bungen", song = folder + "\\Gr\xFC\xDF" "e aus K\xF6" "ln \x96 Teil 1.mp3";
  ArchiveBuilder()
      .directory(folder)
      .file(song, "tune")
      .file("bad\x81name", "b")
      .file("\x80uro", "e")
      .end()
      .writeTo(path("home.vsk"));
  const std::string utf8Folder = "\xC3\x9C" "bungen";
  const std::string utf8Song = utf8Folder + "/Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6" "ln \xE2\x80\x93 Teil 1.mp3";
  const std::string euro = "\xE2\x82\xAC" "uro";

  ToolRun listed = vesk("list home.vsk");
  EXPECT_EQ(listed.status, 0);
  // 0x81 has no CP1252 form, so list shows it as the octal escape "\\201" instead of converting
  // it.
  EXPECT_EQ(listed.out, "ordner          - " + utf8Folder + "\nfile            4 " + utf8Song +
                            "\nfile            1 bad\\201name\nfile            1 " + euro + "\n");

  // The folder, the song and the €uro file are still written; only record 4 (folder 1, song header
  // 2, song data 3) is refused.
  ToolRun extracted = vesk("extract home.vsk out");
  EXPECT_EQ(extracted.status, 1);
  EXPECT_NE(extracted.out.find("Datei: " + utf8Song + " Size: 4 Bytes\n"), std::string::npos);
  EXPECT_EQ(extracted.err, "vesk: record 4 (bad\\201name): Archiv ist besch\xC3\xA4" "digt. "
                           "(a name that can't be converted from CP1252 to UTF-8)\n");
  EXPECT_EQ(treeListing(path("out")),
            (std::vector<std::string>{"d " + utf8Folder, "f " + utf8Song + " tune", "f " + euro + " e"}));

  // The filter is typed as the names are shown.
  EXPECT_EQ(vesk("-q extract home.vsk only 'Gr\xC3\xBC\xC3\x9F" "e'").status, 1);  // the refused name
  // The filter selects the song, and its folder comes with it.
  EXPECT_EQ(treeListing(path("only")), (std::vector<std::string>{"d " + utf8Folder, "f " + utf8Song + " tune"}));
  ToolRun unmatched = vesk("-q extract home.vsk none '\xE6\x97\xA5'");
  EXPECT_EQ(unmatched.status, 1);
  // Only the text after the first line of err is compared, since the no-match complaint ends the
  // output.
  EXPECT_EQ(unmatched.err.substr(unmatched.err.find("\n") + 1),
            "vesk: \xE6\x97\xA5: no file of home.vsk matches this filter\n");

  // A filter matches whole characters: the second bytes of "\xE3\x82\xBD" and
  // "\xE8\x83\xBD\xE5\x8A\x9B" in CP932 are "\\", which "/" must not match.
  ArchiveBuilder()
      .file("\x83\x5C.txt", "so")
      .file("\x94\x5C\x97\xCD.txt", "noryoku")
      .directory("d")
      .file("d\\a.txt", "a")
      .end()
      .writeTo(path("japan.vsk"));
  // Both filters must select only d/a.txt, since the 0x5C inside each CP932 name is part of a
  // character and not a separator.
  for (const char* filter : {"/", "\\"}) {
    SCOPED_TRACE(filter);
    // The folder is cleared so the second filter's result is not mixed with the first's.
    std::filesystem::remove_all(path("jp"));
    EXPECT_EQ(vesk(std::string("-q --charset=CP932 extract japan.vsk jp '") + filter + "'").status, 0);
    EXPECT_EQ(treeListing(path("jp")), (std::vector<std::string>{"d d", "f d/a.txt a"}));
  }

  // raw keeps the bytes as they stand; the C locale counts as UTF-8.
  EXPECT_EQ(vesk("-q --charset=raw extract home.vsk raw").status, 0);
  EXPECT_EQ(readFile(path("raw/") + "\x80uro"), "e");
  // Under the C locale, names convert as UTF-8, so the song is written; bad\201name still fails,
  // which gives status 1.
  EXPECT_EQ(vesk("-q extract home.vsk c", "", "LC_ALL=C ").status, 1);
  EXPECT_EQ(readFile(path("c/") + utf8Song), "tune");

  // An unknown character set is a usage error with status 2, and its message has no hint line.
  ToolRun unknown = vesk("--charset=KLINGON list home.vsk");
  EXPECT_EQ(unknown.status, 2);
  EXPECT_EQ(unknown.err, "vesk: KLINGON: unknown character set\n");
}

TEST_F(ToolTest, PackedNamesTakeTheArchivesCharacterSet) {
  makeDirectory(path("tree/\xC3\x9C" "bungen"));
  writeFile(path("tree/\xC3\x9C" "bungen/Gr\xC3\xBC\xC3\x9F" "e.mp3"), "g");
  // A name with no CP1252 form is refused alone, and the rest is still packed.
  writeFile(path("tree/\xE6\x97\xA5\xE6\x9C\xAC.txt"), "n");  // no CP1252 form
  ToolRun packed = vesk("pack tree home.vsk");
  EXPECT_EQ(packed.status, 1);
  EXPECT_EQ(packed.err, "vesk: tree/\xE6\x97\xA5\xE6\x9C\xAC.txt: Eintrag konnte nicht gepackt werden. "
                        "(a name with no form in CP1252)\n");
  EXPECT_NE(packed.out.find("Datei: \xC3\x9C" "bungen/Gr\xC3\xBC\xC3\x9F" "e.mp3 Bytes: 1\n"), std::string::npos);
  // The packed bytes must equal an archive written by the builder, with the UTF-8 names converted
  // to CP1252 and the separator stored as a backslash.
  EXPECT_EQ(readFile(path("home.vsk")),
            ArchiveBuilder().directory("\xDC" "bungen").file("\xDC" "bungen\\Gr\xFC\xDF" "e.mp3", "g").end().bytes());

  // CP932 round trip; the second byte of "表" is 0x5C, the separator's.
  std::filesystem::remove_all(path("tree"));
  makeDirectory(path("tree/\xE6\x97\xA5\xE6\x9C\xAC"));
  writeFile(path("tree/\xE6\x97\xA5\xE6\x9C\xAC/\xE8\xA1\xA8.mp3"), "hyo");
  EXPECT_EQ(vesk("-q --charset=CP932 pack tree japan.vsk").status, 0);
  // The 0x5C byte inside the converted name stays as it is, next to the real separator.
  EXPECT_EQ(readFile(path("japan.vsk")), ArchiveBuilder()
                                             .directory("\x93\xFA\x96\x7B")
                                             .file("\x93\xFA\x96\x7B\\\x95\x5C.mp3", "hyo")
                                             .end()
                                             .bytes());
  EXPECT_EQ(vesk("-q --charset=CP932 extract japan.vsk back").status, 0);
  // Extracting with the same charset gives back the original UTF-8 tree.
  EXPECT_EQ(treeListing(path("back")), treeListing(path("tree")));
  EXPECT_EQ(vesk("--charset=CP932 list japan.vsk").out,
            "ordner          - \xE6\x97\xA5\xE6\x9C\xAC\nfile            3 \xE6\x97\xA5\xE6\x9C\xAC/\xE8\xA1\xA8.mp3\n");
}

// The tool never waits for a key, even with a terminal on standard input:
// it names the problem and ends.
TEST_F(ToolTest, NeverWaitsForAKey) {
  // The held file makes the tool meet a file it can't open, a point where it could otherwise
  // prompt.
  HeldFile holder(path("src/readme.txt"), "rb+");
  ASSERT_TRUE(holder.held());
  // The second run also fails because the folder missing does not exist for the archive.
  for (const char* arguments : {"pack src a.vsk", "pack src missing/a.vsk"}) {
    SCOPED_TRACE(arguments);
    const std::string command = std::string(VESK_TOOL) + " " + arguments;
    // onTerminal gives the command a terminal on standard input, so a prompt would wait there
    // instead of ending.
    ToolRun run = onTerminal(command);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out.find("Weiter"), std::string::npos) << run.out;
  }
  // The held file is named with the reason "in use by another program" instead of a prompt.
  EXPECT_NE(onTerminal(std::string(VESK_TOOL) + " pack src a.vsk").err.find(
                "vesk: src/readme.txt: Datei konnte nicht ge\xC3\xB6" "ffnet werden. (in use by another program)"),
            std::string::npos);
}

}  // namespace
}  // namespace vesk_test
