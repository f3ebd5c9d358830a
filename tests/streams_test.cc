/*
 * Tests the file and archive opening of vesk::Env::Default(). Only two readers may share a file, a
 * file held open blocks archive opens, only regular files open at all, and opened files report
 * their size and read to the end. Each pair of modes is checked twice: once with both opens in
 * this process, and once with the first held by a HeldFile, which on POSIX holds it from a forked
 * child.
 */
#include <string>

#include "env.h"
#include "test_support.h"

namespace vesk_test {
namespace {

using vesk::Env;

class StreamsTest : public ScratchTest {};

// Whether a second open succeeds while a first one holds the file, in the
// same process and, where the system allows, in another one.
TEST_F(StreamsTest, FilesShareReadingOnly) {
  const char* modes[] = {"rb", "wb", "rb+", "wb+"};
  const std::string file = path("shared");
  for (const char* first : modes) {
    for (const char* second : modes) {
      SCOPED_TRACE(std::string(first) + " then " + second);
      // Only reading may share a file. Every pair that includes a writing or update mode must
      // refuse the second open.
      bool bothRead = std::string(first) == "rb" && std::string(second) == "rb";
      writeFile(file, "content");
      {
        auto held = Env::Default()->openFile(file, first);
        ASSERT_NE(held, nullptr);
        auto again = Env::Default()->openFile(file, second);
        EXPECT_EQ(again != nullptr, bothRead);
      }
      // A refused open never truncates what another holds.
      const std::string kept = std::string(first)[0] == 'w' ? "" : "content";
      EXPECT_EQ(readFile(file), kept);
      {
        HeldFile holder(file, first);
        ASSERT_TRUE(holder.held());
        auto again = Env::Default()->openFile(file, second);
        EXPECT_EQ(again != nullptr, bothRead);
      }
      EXPECT_EQ(readFile(file), kept);
    }
  }
}

// Files for entries' bytes hold their file against an archive's open too,
// and tell their size.
TEST_F(StreamsTest, FilesHoldAgainstArchivesAndTellTheirSize) {
  const std::string file = path("entry");
  writeFile(file, "old content");
  {
    auto reader = Env::Default()->openFile(file, "rb");
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->size(), 11u);
    auto second = Env::Default()->openFile(file, "rb");
    EXPECT_NE(second, nullptr);
    // Writing is refused while a reader holds the file, even though a second reader is allowed.
    EXPECT_EQ(Env::Default()->openFile(file, "wb+"), nullptr);
    char bytes[32];
    EXPECT_EQ(reader->read(bytes, sizeof bytes), 11u);
    // All eleven bytes come back in one call. The next call returns 0 at end of file.
    EXPECT_EQ(reader->read(bytes, sizeof bytes), 0u);
  }
  EXPECT_EQ(readFile(file), "old content");
  // Over an existing file and as a new one.
  for (const std::string& target : {file, path("new")}) {
    auto writer = Env::Default()->openFile(target, "wb+");
    ASSERT_NE(writer, nullptr);
    EXPECT_EQ(writer->size(), 0u);
    // While a writer holds the target, both archive sources and in-place archive creation are
    // refused.
    EXPECT_EQ(Env::Default()->openArchive(target, vesk::ArchiveSource::kRegularFile), nullptr);
    EXPECT_EQ(Env::Default()->openArchive(target, vesk::ArchiveSource::kAnyKind), nullptr);
    EXPECT_EQ(Env::Default()->createArchive(target, vesk::ArchiveWriting::kInPlace), nullptr);
    EXPECT_TRUE(writer->write("new", 3));
    EXPECT_TRUE(writer->close());
    EXPECT_EQ(readFile(target), "new");
  }
}

TEST_F(StreamsTest, OnlyRegularFilesOpen) {
  makeDirectory(path("dir"));
  for (const char* mode : {"rb", "wb", "rb+", "wb+"}) {
    EXPECT_EQ(Env::Default()->openFile(path("dir"), mode), nullptr) << mode;
  }
  EXPECT_EQ(Env::Default()->openArchive(path("dir"), vesk::ArchiveSource::kRegularFile), nullptr);
  EXPECT_EQ(Env::Default()->openArchive(path("dir"), vesk::ArchiveSource::kAnyKind), nullptr);
  EXPECT_EQ(Env::Default()->createArchive(path("dir"), vesk::ArchiveWriting::kInPlace), nullptr);
  EXPECT_EQ(Env::Default()->openFile(path("missing"), "rb"), nullptr);
  EXPECT_EQ(Env::Default()->openFile(path("missing"), "rb+"), nullptr);
  // A mode outside the four listed above is refused.
  EXPECT_EQ(Env::Default()->openFile(path("file"), "xb"), nullptr);
}

}  // namespace
}  // namespace vesk_test
