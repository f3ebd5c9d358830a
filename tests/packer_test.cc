/*
 * Tests the packer from end to end over a scratch source folder, and tests the data copier on its
 * own. PackerTest cases pack source_ into archive_ through packSource, which captures the progress
 * lines. They then compare the archive's bytes with what ArchiveBuilder produces, or read its
 * stored names back with storedNames. DataCopy cases feed a SourceData, over a real file or a
 * failing one, through copyData into a tmpfile, sometimes behind a header of `at` bytes. They
 * compare the written bytes and whether the resulting StoredData reports the copy as whole. Every
 * fixed byte count below follows from 128-byte records.
 */
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "archive_writer.h"
#include "data_copy.h"
#include "env.h"
#include "record.h"
#include "stream_copy.h"
#include "packer_fixture.h"

namespace vesk_test {
namespace {

// An empty tree still succeeds and writes only the end record. The success result carries an empty
// text of length 0.
TEST_F(PackerTest, EmptyDirectoryGivesTheEndRecordAloneAndNoLine) {
  EXPECT_EQ(packSource(), "");
  EXPECT_EQ(result_.failed, 0);
  EXPECT_STREQ(result_.text, "");
  EXPECT_EQ(result_.length, 0);
  EXPECT_EQ(readFile(archive_), ArchiveBuilder().end().bytes());
}

TEST_F(PackerTest, EmptyFileTakesARecordAndOneDataRecord) {
  writeFile(source_ + "x", "");
  EXPECT_EQ(packSource(), "Datei: x Bytes: 0\n");
  EXPECT_EQ(result_.failed, 0);
  EXPECT_EQ(readFile(archive_), ArchiveBuilder().file("x", "").end().bytes());
  // 384 bytes is the 128-byte header, plus one zero-filled data record even though there is no
  // data, plus the 128-byte end record.
  EXPECT_EQ(readFile(archive_).size(), 384u);
}

TEST_F(PackerTest, NestedFileCarriesItsDirectoryInTheStoredName) {
  makeDirectory(source_ + "d");
  writeFile(source_ + "d/f.txt", "hello");
  // The directory gets its own record and an "ordner" line before its contents. The stored name
  // joins its parts with a backslash on every platform.
  EXPECT_EQ(packSource(), "ordner: d\nDatei: d\\f.txt Bytes: 5\n");
  EXPECT_EQ(readFile(archive_),
            ArchiveBuilder().directory("d").file("d\\f.txt", "hello").end().bytes());
}

TEST_F(PackerTest, WorkedExampleInListingOrder) {
  std::string song(200, '\0');
  for (size_t i = 0; i < song.size(); ++i) song[i] = static_cast<char>(i * 7);
  writeFile(source_ + "a.mp3", song);
  makeDirectory(source_ + "sub");
  writeFile(source_ + "sub/b.txt", "");
  ArchiveBuilder expected;
  std::string lines;
  // The packer follows the system's listing order, so the expected records and lines are built in
  // that same order rather than sorted.
  for (const std::string& name : listingOrder(source_)) {
    if (name == "a.mp3") {
      expected.file("a.mp3", song);
      lines += "Datei: a.mp3 Bytes: 200\n";
    } else {
      expected.directory("sub").file("sub\\b.txt", "");
      lines += "ordner: sub\nDatei: sub\\b.txt Bytes: 0\n";
    }
  }
  expected.end();
  EXPECT_EQ(packSource(), lines);
  EXPECT_EQ(readFile(archive_), expected.bytes());
  // 896 = the a.mp3 header (128) + two data records for its 200 bytes (256) + the sub record (128)
  // + the sub\b.txt header (128) + its one data record (128) + the end record (128).
  EXPECT_EQ(readFile(archive_).size(), 896u);
}

TEST_F(PackerTest, SameTreeTwiceGivesIdenticalArchives) {
  makeDirectory(source_ + "a/b");
  writeFile(source_ + "a/b/c", std::string(300, 'c'));
  writeFile(source_ + ".hidden", "dot");
  packSource();
  std::string first = readFile(archive_);
  packSource();
  EXPECT_EQ(readFile(archive_), first);
  auto names = storedNames(archive_);
  // A name beginning with a dot is packed like any other name.
  EXPECT_NE(std::find(names.begin(), names.end(), ".hidden"), names.end());
}

TEST_F(PackerTest, ANameOfNinetyNineBytesFits) {
  std::string name(99, 'n');
  writeFile(source_ + name, "z");
  packSource();
  EXPECT_EQ(result_.failed, 0);
  // 99 bytes is the longest name that goes in; the next case shows that 100 bytes is refused.
  EXPECT_EQ(readFile(archive_), ArchiveBuilder().file(name, "z").end().bytes());
}

TEST_F(PackerTest, NamesOverNinetyNineBytesAreLeftOutWithTheirSubtree) {
  writeFile(source_ + "kept", "kept");
  writeFile(source_ + std::string(100, 'n'), "x");
  // The child's stored name would be 60 + 1 + 50 = 111 bytes, which is over the limit, while its
  // parent's 60 bytes fit.
  makeDirectory(source_ + std::string(60, 'd') + "/" + std::string(50, 'e'));
  makeDirectory(source_ + std::string(100, 'o') + "/inside");
  std::string lines = packSource();
  // Leaving entries out counts as a failure, yet the packer carries on and writes an archive that
  // the reader walks without error.
  EXPECT_EQ(errorText(result_), "Eintrag konnte nicht gepackt werden.");
  EXPECT_NE(lines.find("Datei: kept Bytes: 4\n"), std::string::npos);
  VeskError parsed;
  auto names = storedNames(archive_, &parsed);
  EXPECT_EQ(parsed.failed, 0);
  std::sort(names.begin(), names.end());
  // The 60-byte directory fits; only its overlong child is left out.
  EXPECT_EQ(names, (std::vector<std::string>{std::string(60, 'd'), "kept"}));
}

TEST_F(PackerTest, ASourceFileThatWontOpenIsTheOnlyOneLeftOut) {
  std::vector<std::string> expected = {"z", "z\\inner"};
  for (int i = 0; i < 20; ++i) {
    const std::string name = "f" + std::to_string(i);
    writeFile(source_ + name, name);
    if (name != "f7") expected.push_back(name);
  }
  makeDirectory(source_ + "z");
  writeFile(source_ + "z/inner", "inner");
  // The case expects f7 alone to fail to open while holder keeps it open in rb+ mode. The entries
  // z and z\inner show that the walk goes on past f7.
  HeldFile holder(source_ + "f7", "rb+");
  ASSERT_TRUE(holder.held());
  std::string lines = packSource();

  EXPECT_EQ(errorText(result_), "Datei konnte nicht ge\xF6" "ffnet werden.");
  // f7's line is printed before its open fails, and the pause comes after that line.
  EXPECT_TRUE(pausedAfter(lines, "Datei: f7 Bytes: 2\n")) << lines;
  VeskError parsed;
  std::vector<std::string> names = storedNames(archive_, &parsed);
  std::sort(names.begin(), names.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names, expected);
  EXPECT_EQ(parsed.failed, 0);
}

// An archive can't hold itself: met inside the tree, it is passed over
// without a line, a pause or a failure.
TEST_F(PackerTest, TheArchiveInsideTheTreeIsLeftOutSilently) {
  std::vector<std::string> expected;
  for (int i = 0; i < 30; ++i) {
    expected.push_back("f" + std::to_string(i));
    writeFile(source_ + expected.back(), "x");
  }
  // archive_ now lies inside source_, so the listing meets the very archive being written.
  archive_ = source_ + "project.vsk";
  std::string lines = packSource();
  EXPECT_EQ(result_.failed, 0) << errorText(result_);
  EXPECT_EQ(lines.find("project"), std::string::npos) << lines;
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 30) << lines;  // no prompt either
  std::vector<std::string> names = storedNames(archive_);
  std::sort(names.begin(), names.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names, expected);
}

TEST_F(PackerTest, ArchiveThatCannotBeCreatedPausesAndFails) {
  archive_ = path("missing/out.vsk");
  writeFile(source_ + "x", "x");
  // No line comes before the pause, even though x exists, because the archive is created before
  // anything is listed.
  EXPECT_TRUE(pausedAfter(packSource(), ""));
  EXPECT_EQ(errorText(result_), "Datei konnte nicht ge\xF6" "ffnet werden.");
  // 35 bytes is "Datei konnte nicht ge\xF6ffnet werden." counted with the ö as the single byte
  // 0xF6.
  EXPECT_EQ(result_.length, 35);
}

TEST_F(PackerTest, ArchiveHeldElsewhereIsNeitherCreatedNorTruncated) {
  writeFile(archive_, "someone else's");
  HeldFile holder(archive_, "rb");
  ASSERT_TRUE(holder.held());
  packSource();
  // failed is 1 and the bytes already in the file are kept: a file held elsewhere is neither
  // truncated nor written through.
  EXPECT_EQ(result_.failed, 1);
  EXPECT_EQ(readFile(archive_), "someone else's");
}

TEST_F(PackerTest, MissingSourceGivesTheEndRecordAndAFailure) {
  source_ = path("nowhere/");
  EXPECT_EQ(packSource(), "");
  EXPECT_EQ(errorText(result_), "Datei konnte nicht ge\xF6" "ffnet werden.");
  // Even with no source, the archive exists and holds the end record alone.
  EXPECT_EQ(readFile(archive_), ArchiveBuilder().end().bytes());
}

TEST_F(PackerTest, SourceWithoutSeparatorIsJoinedAsItStands) {
  makeDirectory(path("data"));
  writeFile(path("database.txt"), "db");
  // The pattern "<root>data*" lists the parent's entries that begin with
  // "data", and each is then looked for at "<root>data" + name.
  source_ = path("data");
  std::string lines = packSource();
  EXPECT_NE(lines.find("Datei: database.txt Bytes: 2\n"), std::string::npos);
  // The joined paths name nothing on disk, so the open fails after database.txt's line has been
  // printed.
  EXPECT_EQ(errorText(result_), "Datei konnte nicht ge\xF6" "ffnet werden.");
  VeskError parsed;
  auto names = storedNames(archive_, &parsed);
  EXPECT_EQ(parsed.failed, 0);
  // The archive stays readable whichever way the listing goes. The directory "data" may or may not
  // be stored, and both outcomes are accepted.
  EXPECT_TRUE(names.empty() || names == std::vector<std::string>{"data"});
}

// A file that shrinks or grows between its listing and its reading.
class DataCopy : public ScratchTest {};

// A file's data records alone, as the packer writes them after its header.
template <typename Data>
vesk::StoredData copyData(Data&& data, FILE* archive) {
  // Uses the packer's own writer over the caller's FILE. beginData takes the announced size, and
  // copyTo writes what the source gives, padded to whole 128-byte records.
  const std::unique_ptr<vesk::WritableFile> file = vesk::writeToCallersStream(archive);
  vesk::ArchiveWriter writer(*file);
  writer.beginData(static_cast<int64_t>(data.size()));
  const vesk::StoredData stored = data.copyTo(writer);
  // Flushes so that the FILE's position covers every record before the caller's ftell.
  EXPECT_TRUE(file->flush());
  return stored;
}

TEST_F(DataCopy, SizeAndDataAlwaysAgree) {
  struct Case {
    std::string content;
    int64_t announced;
    std::string records;
    bool reported;
    // Where the data begins in the archive: behind a header it begins no
    // page, as in a real archive.
    size_t at = 0;
  };
  const std::string mebibyte(size_t{1} << 20, 'm');
  // Worked sizes: 129 bytes take two records, padded with 127 zeros. "shrunk", announced as 300,
  // is zero-filled to three records (384 bytes) and reported. "grown beyond", announced as 5,
  // keeps only "grown". 70000 bytes announced as 65600 keep 65600, padded by 64 to 513 records.
  // 300000 bytes take 2344 records, padded with 32 zeros.
  const Case cases[] = {
      {"", 0, std::string(128, '\0'), false},
      {std::string(128, 'a'), 128, std::string(128, 'a'), false},
      {std::string(129, 'a'), 129, std::string(129, 'a') + std::string(127, '\0'), false},
      {"shrunk", 300, "shrunk" + std::string(384 - 6, '\0'), true},
      {"grown beyond", 5, "grown" + std::string(123, '\0'), true},
      {std::string(70000, 'g'), 65600, std::string(65600, 'g') + std::string(64, '\0'), true},
      {std::string(65536, 'c'), 65536, std::string(65536, 'c'), false},
      {std::string(65537, 'c'), 65536, std::string(65536, 'c'), true},
      // Large enough for the kernel's copy, which begins a page here.
      {std::string(300000, 'k'), 300000, std::string(300000, 'k') + std::string(32, '\0'), false},
      {std::string(300000, 'k'), 400000, std::string(300000, 'k') + std::string(100000, '\0'), true},
      {std::string(400000, 'k'), 300000, std::string(300000, 'k') + std::string(32, '\0'), true},
      // Where it doesn't: chunks of memory, a whole number and one byte past.
      {mebibyte, 1 << 20, mebibyte, false, 128},
      {mebibyte + "x", 1 << 20, mebibyte, true, 128},
      {std::string(300000, 'k'), 400000, std::string(300000, 'k') + std::string(100000, '\0'), true, 128},
  };
  for (const auto& c : cases) {
    writeFile(path("source"), c.content);
    std::unique_ptr<vesk::File> source = vesk::Env::Default()->openFile(path("source"), "rb");
    ASSERT_NE(source, nullptr);
    FILE* archive = std::tmpfile();
    const std::string header(c.at, 'h');
    std::fwrite(header.data(), 1, header.size(), archive);
    const auto announced = static_cast<uint64_t>(c.announced);
    vesk::HeadBuffer head;
    // The announced size decides the record count. Bytes beyond it are dropped and missing bytes
    // become zeros, and either way the copy is reported as not whole.
    const vesk::StoredData result = copyData(vesk::SourceData(*source, &announced, head), archive);
    // ftell after the flush covers everything written, the header included.
    std::string written(static_cast<size_t>(std::ftell(archive)), '\0');
    std::rewind(archive);
    ASSERT_EQ(std::fread(written.data(), 1, written.size(), archive), written.size());
    EXPECT_EQ(written, header + c.records) << c.announced << " at " << c.at;
    EXPECT_EQ(!result.whole(), c.reported) << c.announced << " at " << c.at;
    std::fclose(archive);
  }
}

// Where the listing can't tell a file's size, the first read does for a
// small file and the file itself is asked for a larger one; the records
// hold the file either way, whichever path its bytes take.
TEST_F(DataCopy, ListedFilesOfEverySizeAreCopiedWhole) {
  const size_t head = vesk::HeadBuffer::size();
  // The sizes straddle the 128-byte record and the head buffer's capacity, and include one file
  // past a mebibyte.
  const size_t sizes[] = {0, 1, 128, 129, head - 1, head, head + 1, 300000, (size_t{1} << 20) + 5};
  vesk::HeadBuffer buffer;
  for (size_t size : sizes) {
    std::string content(size, '\0');
    for (size_t i = 0; i < size; ++i) content[i] = static_cast<char>(i % 253);
    writeFile(path("source"), content);
    std::unique_ptr<vesk::DirListing> listing = vesk::Env::Default()->listDirectory(path("*"));
    ASSERT_NE(listing, nullptr);
    vesk::DirEntry entry;
    do {
      ASSERT_TRUE(listing->next(&entry));
    } while (entry.name != "source");
    std::unique_ptr<vesk::File> source = listing->openFile(path("source"), entry);
    ASSERT_NE(source, nullptr);
    FILE* archive = std::tmpfile();
    std::fwrite("h", 1, 1, archive);  // the data begins no page
    // Passes the listed size only when the listing knew it; otherwise SourceData must find the
    // size itself. data.size() must match on both paths.
    vesk::SourceData data(*source, entry.sizeKnown ? &entry.size : nullptr, buffer);
    EXPECT_EQ(data.size(), size);
    EXPECT_TRUE(copyData(data, archive).whole()) << size;
    const std::string expected = "h" + content + std::string(vesk::dataRecordCount(size) * 128 - size, '\0');
    // Reads one byte more than expected, so any surplus that was written shows up as a length
    // mismatch.
    std::string written(expected.size() + 1, '\0');
    std::rewind(archive);
    written.resize(std::fread(&written[0], 1, written.size(), archive));
    EXPECT_TRUE(written == expected) << size;
    std::fclose(archive);
  }
}

// A read that fails is never taken for the file's end.
TEST_F(DataCopy, AFailedReadIsReportedWhetherTheSizeWasKnownOrNot) {
  struct FailingFile : vesk::File {
    uint64_t size() const override { return 100; }
    size_t read(char*, size_t) override {
      failed = true;
      return 0;
    }
    bool readFailed() const override { return failed; }
    bool write(const char*, size_t) override { return false; }
    bool close() override { return true; }
    bool failed = false;
  };
  const uint64_t known = 100;
  // Runs once with no size and once with 100 known, because the read failure must be noticed on
  // both paths.
  for (const uint64_t* size : {static_cast<const uint64_t*>(nullptr), &known}) {
    FailingFile source;
    vesk::HeadBuffer head;
    FILE* archive = std::tmpfile();
    vesk::SourceData data(source, size, head);
    EXPECT_EQ(data.size(), 100u);
    const vesk::StoredData stored = copyData(data, archive);
    EXPECT_TRUE(stored.readFailed && !stored.whole());
    // The 100 announced bytes take one record, written as zeros because nothing was read.
    EXPECT_EQ(std::ftell(archive), 128);  // its one record, zeros
    std::fclose(archive);
  }
}

// Large files one after another on the archive's own stream, each moving
// as its place in the pages decides: into a page, by the kernel, after
// bytes that went past the stream's buffer.
TEST_F(DataCopy, LargeFilesInARowLandWhereTheyBelong) {
  auto content = [](size_t size, int seed) {
    std::string bytes(size, '\0');
    // Each file uses a different seed modulo 251, so bytes from one file landing in another's
    // place would not compare equal.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i + seed) % 251);
    return bytes;
  };
  const std::string first = content(300000, 1), second = content((1 << 20) + 5, 2),
                    third = content(300000, 3);
  FILE* archive = std::tmpfile();
  // As large as the library gives its own archives.
  std::vector<char> buffer(64 * 1024);
  // A full-buffered 64 KiB buffer means bytes may still sit in the stream when the next copy
  // begins.
  std::setvbuf(archive, buffer.data(), _IOFBF, buffer.size());
  std::string expected;
  auto copy = [&](const std::string& bytes) {
    writeFile(path("source"), bytes);
    std::unique_ptr<vesk::File> source = vesk::Env::Default()->openFile(path("source"), "rb");
    ASSERT_NE(source, nullptr);
    const uint64_t size = bytes.size();
    vesk::HeadBuffer head;
    EXPECT_TRUE(copyData(vesk::SourceData(*source, &size, head), archive).whole());
    // Each file ends padded to a multiple of 128: 300000 bytes get 32 zeros, and (1 << 20) + 5
    // bytes get 123.
    expected += bytes + std::string((128 - bytes.size() % 128) % 128, '\0');
  };
  copy(first);   // begins a page
  copy(second);  // begins none
  // After 300032 + 1048704 = 1348736 bytes, 2944 bytes of 'p' bring the stream to 1351680, a
  // multiple of 4096, so the third copy starts on a page.
  const std::string pad(4096 - expected.size() % 4096, 'p');
  std::fwrite(pad.data(), 1, pad.size(), archive);
  expected += pad;
  copy(third);  // begins a page again
  // Flushes the stream's buffer before reading back, so bytes still held in it are counted.
  ASSERT_EQ(std::fflush(archive), 0);
  std::rewind(archive);
  std::string written(expected.size() + 1, '\0');
  written.resize(std::fread(&written[0], 1, written.size(), archive));
  EXPECT_TRUE(written == expected) << written.size() << " bytes, not " << expected.size();
  std::fclose(archive);
}

}  // namespace
}  // namespace vesk_test
