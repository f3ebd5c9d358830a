/*
 * Checks that each ArchiveWriter call puts out exactly the bytes ArchiveBuilder makes for the same
 * records, and that written() matches them. A refused call must leave the bytes, written() and
 * dataLeft() as they were. moveFrom must stop at the file's declared size. takeBackEntry removes
 * only the last entry, and only when the writer was given an ArchiveOutput. Written gives each
 * case a fresh temporary stream, wrapped by writeToCallersStream and then by a writer.
 */
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "archive_writer.h"
#include "env.h"
#include "test_support.h"

namespace vesk_test {
namespace {

using vesk::ArchiveWriter;
using vesk::WriteRefusal;
using Steps = std::function<void(ArchiveWriter&)>;

// A writer over a temporary stream of its own.
struct Written {
  // Members are built in declaration order: the stream first, then the file over it, then the
  // writer over the file.
  Written() : stream(std::tmpfile()), file(vesk::writeToCallersStream(stream)), writer(*file) {
    EXPECT_NE(stream, nullptr);
  }
  ~Written() {
    if (stream != nullptr) std::fclose(stream);
  }
  // All the stream holds; the writer goes on at its end.
  std::string bytes() {
    // The flush moves the writer's stdio-buffered bytes into the file before they are read back.
    std::fflush(stream);
    std::rewind(stream);
    std::string all;
    char chunk[4096];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, stream)) > 0;) all.append(chunk, n);
    // On an update stream a read must be followed by a positioning call before any write, and the
    // writer's next bytes must follow what it already wrote.
    std::fseek(stream, 0, SEEK_END);
    return all;
  }
  FILE* stream;
  std::unique_ptr<vesk::WritableFile> file;
  ArchiveWriter writer;
};

// A name of 99 bytes is the longest accepted; the 100-byte one is refused with kNameTooLong.
const std::string kLongest(99, 'n');
const std::string kTooLong(100, 'n');

TEST(ArchiveWriting, RecordsComeOutAsTheFormatHasThem) {
  const struct {
    const char* what;
    Steps write;
    std::string expected;
  } cases[] = {
      {"a folder", [](ArchiveWriter& w) { w.directory("music"); }, ArchiveBuilder().directory("music").bytes()},
      {"an empty file takes one data record", [](ArchiveWriter& w) { w.beginFile("e", 0); },
       ArchiveBuilder().file("e", "").bytes()},
      {"the last record is padded once the last byte comes",
       [](ArchiveWriter& w) {
         // 129 bytes fill one 128-byte data record and one byte of the next; that record's padding
         // comes out with the "b", not before it.
         w.beginFile("f", 129);
         w.piece(std::string(128, 'a'));
         w.piece("b");
       },
       ArchiveBuilder().file("f", std::string(128, 'a') + "b").bytes()},
      {"a file that gave fewer bytes is padded to its size",
       [](ArchiveWriter& w) {
         // 300 bytes are declared and 5 given, so padFile writes the other 295 as zeros, three
         // data records in all.
         w.beginFile("s", 300);
         w.piece("short");
         w.padFile();
       },
       ArchiveBuilder().header("file", "300", "s").data("short" + std::string(295, '\0')).bytes()},
      {"data records alone",
       [](ArchiveWriter& w) {
         // beginData writes no header, only data records for the bytes that follow.
         w.beginData(2);
         w.piece("ab");
       },
       ArchiveBuilder().data("ab").bytes()},
      {"the end record", [](ArchiveWriter& w) { w.end(); }, ArchiveBuilder().end().bytes()},
      {"a name and a size at their bounds",
       [](ArchiveWriter& w) {
         w.directory(kLongest);
         // INT32_MAX is the largest size accepted; with no piece given, only the header is
         // written.
         w.beginFile("big", INT32_MAX);
       },
       ArchiveBuilder().directory(kLongest).header("file", "2147483647", "big").bytes()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Written out;
    c.write(out.writer);
    EXPECT_EQ(out.bytes(), c.expected);
    // written() counts every byte put out, headers and padding included.
    EXPECT_EQ(out.writer.written(), c.expected.size());
  }
}

TEST(ArchiveWriting, ARefusedCallWritesNothing) {
  const Steps nothing = [](ArchiveWriter&) {};
  // Three bytes are declared and two given, so one byte is still owed.
  const Steps fileAwaitingOne = [](ArchiveWriter& w) {
    w.beginFile("f", 3);
    w.piece("ab");
  };
  const Steps ended = [](ArchiveWriter& w) { w.end(); };
  const struct {
    const char* what;
    Steps before;
    std::function<WriteRefusal(ArchiveWriter&)> call;
    WriteRefusal refusal;
  } cases[] = {
      {"a folder name of 100 bytes", nothing, [](ArchiveWriter& w) { return w.directory(kTooLong); },
       WriteRefusal::kNameTooLong},
      {"a file name of 100 bytes", nothing, [](ArchiveWriter& w) { return w.beginFile(kTooLong, 1); },
       WriteRefusal::kNameTooLong},
      {"a NUL inside a name", nothing, [](ArchiveWriter& w) { return w.directory(std::string("a\0b", 3)); },
       WriteRefusal::kNulInName},
      {"a size below 0", nothing, [](ArchiveWriter& w) { return w.beginFile("f", -1); },
       WriteRefusal::kSizeOutOfRange},
      {"a size of 2 GiB", nothing, [](ArchiveWriter& w) { return w.beginFile("f", int64_t{INT32_MAX} + 1); },
       WriteRefusal::kSizeOutOfRange},
      {"data records of 2 GiB", nothing, [](ArchiveWriter& w) { return w.beginData(int64_t{INT32_MAX} + 1); },
       WriteRefusal::kSizeOutOfRange},
      {"bytes with no file begun", nothing, [](ArchiveWriter& w) { return w.piece("x"); },
       WriteRefusal::kPastFileSize},
      {"more bytes than the file said", fileAwaitingOne, [](ArchiveWriter& w) { return w.piece("cd"); },
       WriteRefusal::kPastFileSize},
      {"a folder while a file awaits bytes", fileAwaitingOne,
       [](ArchiveWriter& w) { return w.directory("d"); }, WriteRefusal::kDataOwed},
      {"a file while a file awaits bytes", fileAwaitingOne, [](ArchiveWriter& w) { return w.beginFile("g", 0); },
       WriteRefusal::kDataOwed},
      {"the end while a file awaits bytes", fileAwaitingOne, [](ArchiveWriter& w) { return w.end(); },
       WriteRefusal::kDataOwed},
      {"a file after the end", ended, [](ArchiveWriter& w) { return w.beginFile("f", 0); }, WriteRefusal::kEnded},
      {"a second end", ended, [](ArchiveWriter& w) { return w.end(); }, WriteRefusal::kEnded},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Written out;
    // The snapshot is taken after the setup steps, so only the refused call is measured: its
    // bytes, its count and what the file still owes must not move.
    c.before(out.writer);
    const std::string before = out.bytes();
    const uint64_t written = out.writer.written();
    const int64_t left = out.writer.dataLeft();
    EXPECT_EQ(c.call(out.writer), c.refusal);
    EXPECT_EQ(out.bytes(), before);
    EXPECT_EQ(out.writer.written(), written);
    EXPECT_EQ(out.writer.dataLeft(), left);
  }
}

class ArchiveWriterTest : public ScratchTest {};

// The kernel's copy never takes more of a source than its file awaits.
TEST_F(ArchiveWriterTest, MovingFromASourceStopsAtTheFileSize) {
  std::string content(400000, '\0');
  // The byte pattern repeats every 251 bytes, not in step with the records, so a byte out of place
  // would show.
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i % 251);
  writeFile(path("source"), content);
  std::unique_ptr<vesk::File> source = vesk::Env::Default()->openFile(path("source"), "rb");
  ASSERT_NE(source, nullptr);
  Written out;
  out.writer.beginFile("k", 300000);
  // Asks for all 400000 source bytes against a file of 300000. The copy may also stop short, so
  // the test takes whatever count comes back.
  const uint64_t moved = out.writer.moveFrom(*source, content.size());
  EXPECT_LE(moved, 300000u);
  EXPECT_EQ(out.writer.dataLeft(), static_cast<int64_t>(300000 - moved));
  // padFile zeros what the copy left, so the expected entry is the moved prefix followed by zeros
  // up to 300000.
  out.writer.padFile();
  const std::string stored = content.substr(0, moved) + std::string(300000 - moved, '\0');
  const std::string expected = ArchiveBuilder().header("file", "300000", "k").data(stored).bytes();
  // EXPECT_TRUE keeps a failure from printing two strings of about 300000 bytes.
  EXPECT_TRUE(out.bytes() == expected);
  EXPECT_EQ(out.writer.written(), expected.size());
}

// The last entry begun goes, whole or in part, where the output allows; the
// archive goes on from there.
TEST_F(ArchiveWriterTest, TakesBackTheLastEntryWhereTheOutputAllows) {
  std::unique_ptr<vesk::ArchiveOutput> output = vesk::Env::Default()->createArchive(path("out.vsk"), vesk::ArchiveWriting::kWhole);
  ASSERT_NE(output, nullptr);
  // Given the output, the writer can cut entries back; a writer over a plain stream, as in
  // Written, cannot.
  ArchiveWriter writer(output->file(), output.get());
  EXPECT_FALSE(writer.takeBackEntry());  // none begun
  writer.directory("kept");
  writer.beginFile("whole", 3);
  writer.piece("abc");
  // The header and data record of "whole" (256 bytes) go, leaving only the 128 of "kept".
  EXPECT_TRUE(writer.takeBackEntry());
  EXPECT_EQ(writer.written(), 128u);
  EXPECT_FALSE(writer.takeBackEntry());  // only the last
  writer.beginFile("begun", 200);
  writer.piece("xy");
  // Taking back a file that was begun but not finished also clears the 198 bytes it still owed, so
  // "next" is accepted rather than refused with kDataOwed.
  EXPECT_TRUE(writer.takeBackEntry());
  EXPECT_EQ(writer.dataLeft(), 0);
  EXPECT_EQ(writer.directory("next"), WriteRefusal::kNone);
  writer.end();
  EXPECT_FALSE(writer.takeBackEntry());  // the end is no entry
  ASSERT_TRUE(output->commit());
  // Neither taken-back file remains: the archive is "kept", "next", then the end record.
  EXPECT_EQ(readFile(path("out.vsk")), ArchiveBuilder().directory("kept").directory("next").end().bytes());

  // A stream alone can't go back: all stays.
  Written inPlace;
  inPlace.writer.beginFile("f", 1);
  // The take-back is refused on a stream; the file still owes its one byte, which piece("z") then
  // supplies.
  EXPECT_FALSE(inPlace.writer.takeBackEntry());
  inPlace.writer.piece("z");
  EXPECT_EQ(inPlace.bytes(), ArchiveBuilder().file("f", "z").bytes());
}

}  // namespace
}  // namespace vesk_test
