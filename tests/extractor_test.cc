/*
 * Tests extraction of archives built with ArchiveBuilder into a scratch folder by checking three
 * things: the progress lines printed to stdout, the error in the returned VeskError, and the
 * resulting tree as treeListing reports it. ExtractorTest::SetUp creates out_ before each test.
 * run writes the builder's bytes to archive_, extracts them with printing on, keeps the result in
 * result_ and returns the captured lines. Tests that loop over several archives remove and remake
 * out_ between rounds, so extracted() only shows the current round.
 */
#include <algorithm>
#include <filesystem>

#include "env.h"
#include "test_support.h"

namespace vesk_test {
namespace {

// Expected error text when a file can't be opened, whether it is the archive or an output file;
// errorText compares it byte for byte, so the escapes must stay exactly as written.
const char kOpenFailed[] = "Datei konnte nicht ge\xF6" "ffnet werden.";
// Reported for archives that are malformed, cut short, or hold names that lead outside the prefix,
// as the tests below show.
const char kDamaged[] = "Archiv ist besch\xE4" "digt.";

class ExtractorTest : public ScratchTest {
 protected:
  void SetUp() override {
    // The base SetUp must run first so that path() resolves inside the scratch root.
    ScratchTest::SetUp();
    archive_ = path("archive.vsk");
    // The trailing separator matters because prefixes are joined as they stand (see
    // PrefixWithoutSeparatorIsJoinedAsItStands).
    out_ = path("out/");
    makeDirectory(out_);
  }

  // Extracts archive_ into out_ and returns the progress lines.
  std::string run(const ArchiveBuilder& archive, const std::string& filter = "*",
                  const std::string& prefix = "") {
    // The archive is rewritten on every call, so one test can run several archives in turn over
    // the same archive_.
    archive.writeTo(archive_);
    // Printing is on, and an empty prefix falls back to out_, so callers pass a prefix only to
    // test how it is joined.
    return captureStdout(
        [&] { result_ = extract(archive_, prefix.empty() ? out_ : prefix, filter, true); });
  }

  // Entries read "d name" or "f name content", with '/' as the separator; the filter test sorts
  // its expected vector before comparing.
  std::vector<std::string> extracted() { return treeListing(out_); }

  std::string archive_, out_;
  // Value-initialised here and overwritten by every run, so each check sees only the latest
  // extraction.
  VeskError result_{};
};

ArchiveBuilder workedExample() {
  // Stored names use a backslash as the separator; WorkedExample shows it turned into '/' on disk
  // while the progress lines keep it.
  return ArchiveBuilder().file("a.mp3", std::string(200, 'a')).directory("sub").file("sub\\b.txt", "").end();
}

TEST_F(ExtractorTest, WorkedExample) {
  // Files print with their size and directories without one, in archive order, with names as
  // stored.
  EXPECT_EQ(run(workedExample()),
            "Datei: a.mp3 Size: 200 Bytes\nOrdner: sub\nDatei: sub\\b.txt Size: 0 Bytes\n");
  EXPECT_EQ(result_.failed, 0);
  EXPECT_STREQ(result_.text, "");
  EXPECT_EQ(extracted(),
            (std::vector<std::string>{"d sub", "f a.mp3 " + std::string(200, 'a'), "f sub/b.txt "}));
}

TEST_F(ExtractorTest, PrefixWithoutSeparatorIsJoinedAsItStands) {
  // The prefix ends in "out" with no separator, so entries land beside out_ as "outa.mp3" and
  // "outsub/b.txt" rather than inside it.
  run(workedExample(), "*", path("out"));
  EXPECT_EQ(result_.failed, 0);
  EXPECT_EQ(readFile(path("outa.mp3")), std::string(200, 'a'));
  EXPECT_EQ(readFile(path("outsub/b.txt")), "");
}

// Stored names are joined to the prefix and resolved as the system resolves
// the joined path: a trailing separator and repeated ones change nothing, an
// empty folder name is the prefix itself, and a file can't end with one.
TEST_F(ExtractorTest, SeparatorsResolveAsTheJoinedPathDoes) {
  struct Case {
    ArchiveBuilder archive;
    const char* result;
    std::vector<std::string> tree;
  };
  // Each case holds an archive, the expected error text ("" for success) and the expected tree. In
  // the two open failures the tree stays empty, so "k" is never reached: the failure stops the
  // call. In the damaged case "k" is still written, so a refused name is skipped and extraction
  // goes on.
  const Case cases[] = {
      {ArchiveBuilder().directory("q\\").file("q\\x.mp3", "x").end(), "", {"d q", "f q/x.mp3 x"}},
      {ArchiveBuilder().directory("a").directory("a\\\\b\\").file("a\\\\b\\\\c", "c").end(), "",
       {"d a", "d a/b", "f a/b/c c"}},
      {ArchiveBuilder().directory("").file("k", "k").end(), "", {"f k k"}},
      // As open() has it: a folder's path names no file.
      {ArchiveBuilder().file("f\\", "f").file("k", "k").end(), kOpenFailed, {}},
      {ArchiveBuilder().file("", "e").end(), kOpenFailed, {}},
      // A name that begins with the separator still leads outside.
      {ArchiveBuilder().directory("\\").file("\\", "r").file("k", "k").end(), kDamaged, {"f k k"}},
  };
  for (const Case& c : cases) {
    // The cases have no names, so each round is labelled with 20 bytes taken from offset 28 of its
    // archive.
    SCOPED_TRACE(c.archive.bytes().substr(28, 20).c_str());
    // Starting every case from an empty out_ keeps earlier rounds out of extracted().
    std::filesystem::remove_all(out_);
    makeDirectory(out_);
    run(c.archive);
    EXPECT_EQ(errorText(result_), c.result);
    EXPECT_EQ(extracted(), c.tree);
  }
}

TEST_F(ExtractorTest, FilterSelectsBySubstringOfTheWholeStoredName) {
  const std::vector<std::string> names = {"a.mp3", "a.mp3.bak", "x.mp3\\readme.txt", "a.txt"};
  // "*", "*.mp3" and "" all select every file, a.txt included, so "*.mp3" does not act as a suffix
  // pattern. ".MP3" selects none, so matching is case-sensitive. ".mp3" also catches
  // "x.mp3\\readme.txt" through its folder part.
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"*", names},
      {"*.mp3", names},
      {"", names},
      {".mp3", {"a.mp3", "a.mp3.bak", "x.mp3\\readme.txt"}},
      {".MP3", {}},
      {"txt", {"x.mp3\\readme.txt", "a.txt"}},
  };
  for (const auto& [filter, selected] : cases) {
    SCOPED_TRACE(filter);
    std::filesystem::remove_all(out_);
    makeDirectory(out_);
    ArchiveBuilder archive;
    // The folder must exist for "x.mp3\\readme.txt", and folders are made whatever the filter, so
    // "d x.mp3" is in every expected tree.
    archive.directory("x.mp3");
    for (const std::string& name : names) archive.file(name, name + " data");
    std::string lines = run(archive.end(), filter);
    EXPECT_EQ(result_.failed, 0);
    // Every file record gets its line, selected or not.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 5);
    std::vector<std::string> expected = {"d x.mp3"};
    for (const std::string& name : selected) {
      std::string local = name;
      // Stored backslashes become '/' in the local tree that treeListing reports.
      std::replace(local.begin(), local.end(), '\\', '/');
      expected.push_back("f " + local + " " + name + " data");
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(extracted(), expected);
  }
}

TEST_F(ExtractorTest, SizesDecideHowManyRecordsAreData) {
  const std::pair<std::string, std::string> cases[] = {
      {"0", ""}, {"", ""}, {"abc", ""}, {"128", std::string(128, 'q')}, {"129", std::string(129, 'q')}};
  for (const auto& [sizeText, content] : cases) {
    SCOPED_TRACE(sizeText);
    ArchiveBuilder archive;
    archive.header("file", sizeText, "f").data(content.empty() ? std::string(128, 'q') : content);
    // What follows the data is read as a header again.
    archive.file("next", "n").end();
    run(archive);
    EXPECT_EQ(result_.failed, 0);
    EXPECT_EQ(readFile(out_ + "f"), content);
    EXPECT_EQ(readFile(out_ + "next"), "n");
  }
}

TEST_F(ExtractorTest, PositionNotContentTellsDataFromHeaders) {
  // An end record whose first four bytes are replaced with "file", so it looks like a file header.
  std::string lookalike = ArchiveBuilder().end().bytes();
  lookalike.replace(0, 4, "file");
  ArchiveBuilder archive;
  // The declared size 256 covers both 128-byte records that follow: the look-alike and a real end
  // record. Both are written out as data, and only the end record after them stops the walk.
  archive.header("file", "256", "f").raw(lookalike).raw(ArchiveBuilder().end().bytes());
  // Nothing after the first end record at header position is read: "after-end" is never made and
  // the junk causes no error.
  archive.end().file("after-end", "never").raw("trailing junk");
  run(archive);
  EXPECT_EQ(result_.failed, 0);
  EXPECT_EQ(readFile(out_ + "f"), lookalike + ArchiveBuilder().end().bytes());
  EXPECT_FALSE(exists(out_ + "after-end"));
}

TEST_F(ExtractorTest, UnrecognisedHeadersAreSkippedAndDirectoriesIgnoreTheFilter) {
  ArchiveBuilder archive;
  // The "nothing" header is skipped without a line. Both folders are made and printed although the
  // filter is ".mp3", while docs\\d.txt is printed but not written.
  archive.header("nothing", "", "junk").directory("music").directory("docs");
  archive.file("music\\s.mp3", "song").file("docs\\d.txt", "text").end();
  std::string lines = run(archive, ".mp3");
  EXPECT_EQ(result_.failed, 0);
  EXPECT_EQ(extracted(), (std::vector<std::string>{"d docs", "d music", "f music/s.mp3 song"}));
  EXPECT_EQ(lines,
            "Ordner: music\nOrdner: docs\nDatei: music\\s.mp3 Size: 4 Bytes\n"
            "Datei: docs\\d.txt Size: 4 Bytes\n");
}

TEST_F(ExtractorTest, ALaterEntryOfTheSameNameReplacesTheEarlier) {
  // The second entry truncates the file: the result is "2", not "2" followed by 299 leftover '1's.
  run(ArchiveBuilder().file("twice", std::string(300, '1')).file("twice", "2").end());
  EXPECT_EQ(readFile(out_ + "twice"), "2");
}

TEST_F(ExtractorTest, EmptyArchivesAndLoneEndRecord) {
  run(ArchiveBuilder().end());
  EXPECT_EQ(result_.failed, 0);
  // Without its end record an archive is cut short, also when it is empty.
  for (const std::string& bytes : {std::string(), std::string(100, '\0')}) {
    EXPECT_EQ(run(ArchiveBuilder().raw(bytes)), "");
    EXPECT_EQ(errorText(result_), kDamaged);
  }
  EXPECT_TRUE(extracted().empty());
}

TEST_F(ExtractorTest, ArchiveCutShortKeepsWholeRecordsAndFails) {
  const std::string content = std::string(128, 'a') + std::string(128, 'b') + "cc";
  const std::string whole = ArchiveBuilder().file("f", content).end().bytes();
  // The whole archive is a header (0-128), three data records for 258 bytes (128-512) and an end
  // record. A cut at 228 falls inside the 'a' record, so nothing is kept; a cut at 456 falls
  // inside the "cc" record, so 'a' and 'b' are kept. A partial record is never written.
  const std::pair<size_t, std::string> cuts[] = {
      {128, ""},                        // header alone
      {128 + 100, ""},                  // inside the first data record
      {256, std::string(128, 'a')},     // after the first data record
      {384 + 72, std::string(128, 'a') + std::string(128, 'b')},
      {512, content},                   // the end record is missing
  };
  for (const auto& [length, kept] : cuts) {
    SCOPED_TRACE(length);
    run(ArchiveBuilder().raw(whole.substr(0, length)));
    EXPECT_EQ(errorText(result_), kDamaged);
    EXPECT_EQ(readFile(out_ + "f"), kept);
  }
}

// Files of a few hundred KiB move in bulk; cut short, they keep whole records.
TEST_F(ExtractorTest, LargeFilesMoveInBulkAndStillStopWhereTheArchiveEnds) {
  // One MiB plus 5 bytes in a pattern with period 251, so a record placed at the wrong offset
  // would change the content.
  std::string big(1048576 + 5, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i % 251);
  // The filter passes over this 600000-byte file, so its data must be skipped without being
  // written, and after.mp3 must still be found behind it.
  const std::string skipped(600000, 's');
  ArchiveBuilder archive;
  archive.file("big.mp3", big).file("skipped.txt", skipped).file("after.mp3", "after").end();
  run(archive, ".mp3");
  EXPECT_EQ(result_.failed, 0);
  EXPECT_EQ(readFile(out_ + "big.mp3"), big);
  EXPECT_EQ(readFile(out_ + "after.mp3"), "after");
  EXPECT_FALSE(exists(out_ + "skipped.txt"));

  const size_t cut = 128 + 700000;  // inside big.mp3's data
  run(ArchiveBuilder().raw(archive.bytes().substr(0, cut)), ".mp3");
  EXPECT_EQ(errorText(result_), kDamaged);
  // 700000 data bytes arrived, of which 700000 / 128 = 5468 whole records, so 699904 bytes are
  // kept.
  EXPECT_EQ(readFile(out_ + "big.mp3"), big.substr(0, (cut - 128) / 128 * 128));
}

TEST_F(ExtractorTest, DamagedHeaderStopsTheCall) {
  std::string unterminatedName = ArchiveBuilder().header("file", "1", std::string(100, 'n')).bytes();
  std::string unterminatedSize = ArchiveBuilder().header("file", std::string(20, '1'), "f").bytes();
  std::string unterminatedDirectory = ArchiveBuilder().header("ordner", "", std::string(100, 'd')).bytes();
  const std::pair<std::string, std::string> cases[] = {
      {"negative size", ArchiveBuilder().header("file", "-1", "neg").bytes()},
      {"size past the 32-bit range", ArchiveBuilder().header("file", "99999999999", "big").bytes()},
      {"name without terminator", unterminatedName},
      {"size without terminator", unterminatedSize},
      {"directory name without terminator", unterminatedDirectory},
  };
  for (const auto& [what, header] : cases) {
    SCOPED_TRACE(what);
    std::filesystem::remove_all(out_);
    makeDirectory(out_);
    ArchiveBuilder archive;
    // Each damaged header is followed by a data record and a valid file. "after" is never written,
    // so damage stops the whole call instead of skipping the record.
    archive.file("before", "b").raw(header).data("x").file("after", "a").end();
    run(archive);
    EXPECT_EQ(errorText(result_), kDamaged);
    EXPECT_EQ(extracted(), std::vector<std::string>{"f before b"});
  }
}

TEST_F(ExtractorTest, NamesLeadingOutsideAreRefusedAndTheRestExtracted) {
  // All nine are refused as both folder and file, even "a\\..", which resolves to out_ itself.
  const std::string names[] = {"..",           "..\\evil", "a\\..\\..\\evil", "../evil",
                               "a/../../evil", "\\evil",   "/tmp/evil",       "a\\..",
                               "sub\\..\\..\\evil"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    std::filesystem::remove_all(path("out"));
    // remove_all clears out_, and out/sub is remade so that "sub\\..\\..\\evil" passes through a
    // real folder.
    makeDirectory(out_ + "sub");
    ArchiveBuilder archive;
    archive.directory(name).file(name, std::string(300, 'e')).file("kept", "kept").end();
    std::string lines = run(archive);
    EXPECT_EQ(errorText(result_), kDamaged);
    // Refused entries print nothing; only "kept" gets a line.
    EXPECT_EQ(lines, "Datei: kept Size: 4 Bytes\n");
    EXPECT_EQ(extracted(), (std::vector<std::string>{"d sub", "f kept kept"}));
    // Four entries under the scratch root show that nothing was written beside out_ either.
    EXPECT_EQ(treeListing(root_).size(), 4u);  // the archive, out, out/sub and out/kept alone
  }
  EXPECT_FALSE(exists("/tmp/evil"));
}

TEST_F(ExtractorTest, DirectoriesThatCantBeMadeAreReported) {
  writeFile(path("plain"), "a file where the prefix wants a folder");
  // The prefix names a plain file followed by a separator, so no folder can be made under it. Both
  // folders are still printed before the failure is reported.
  const std::string lines = run(ArchiveBuilder().directory("a").directory("b").end(), "*",
                                path("plain") + vesk::Env::Default()->separator());
  EXPECT_EQ(errorText(result_), "Datei konnte nicht geschrieben werden.");
  EXPECT_EQ(lines, "Ordner: a\nOrdner: b\n");
  EXPECT_EQ(readFile(path("plain")), "a file where the prefix wants a folder");
}

TEST_F(ExtractorTest, OutputThatWontOpenStopsTheCall) {
  ArchiveBuilder archive;
  // No folder record creates "missing", so opening "missing\\f" fails; neither it nor "later" is
  // printed or written.
  archive.file("first", "1").file("missing\\f", "x").file("later", "l").end();
  std::string lines = run(archive);
  EXPECT_EQ(errorText(result_), kOpenFailed);
  // 35 equals the byte count of kOpenFailed: 21, plus the one escaped byte, plus 13.
  EXPECT_EQ(result_.length, 35);
  EXPECT_EQ(lines, "Datei: first Size: 1 Bytes\n");
  EXPECT_EQ(extracted(), std::vector<std::string>{"f first 1"});
}

TEST_F(ExtractorTest, MissingArchiveCreatesNothing) {
  VeskError result = extract(path("nowhere.vsk"), out_);
  EXPECT_EQ(errorText(result), kOpenFailed);
  EXPECT_TRUE(extracted().empty());
}

TEST_F(ExtractorTest, ArchiveIsOnlyReadAndSharedWithReaders) {
  workedExample().writeTo(archive_);
  {
    // Another reader at the same time does not stop us.
    HeldFile reader(archive_, "rb");
    ASSERT_TRUE(reader.held());
    EXPECT_EQ(extract(archive_, out_).failed, 0);
  }
  {
    // Held open with "rb+", the archive can't be opened for extraction.
    HeldFile writer(archive_, "rb+");
    ASSERT_TRUE(writer.held());
    EXPECT_EQ(errorText(extract(archive_, out_)), kOpenFailed);
  }
  // Two calls in a row both succeed.
  EXPECT_EQ(extract(archive_, out_).failed, 0);
  // The second call succeeding shows that the first released the archive.
  EXPECT_EQ(extract(archive_, out_).failed, 0);
}

TEST_F(ExtractorTest, EntryWhoseDestinationIsTheArchiveItselfLeavesItIntact) {
  ArchiveBuilder archive;
  archive.file("archive.vsk", "overwrite").end();
  archive.writeTo(archive_);
  // Extracting into the folder that holds the archive makes the entry's destination the archive
  // itself. Opening it fails, and the archive's bytes are unchanged.
  EXPECT_EQ(errorText(extract(archive_, root_)), kOpenFailed);
  EXPECT_EQ(readFile(archive_), archive.bytes());
}

TEST_F(ExtractorTest, QuietExtractionPrintsNothing) {
  workedExample().writeTo(archive_);
  // With printing off nothing reaches stdout, yet all three entries are still extracted.
  EXPECT_EQ(captureStdout([&] { extract(archive_, out_, "*", false); }), "");
  EXPECT_EQ(extracted().size(), 3u);
}

}  // namespace
}  // namespace vesk_test
