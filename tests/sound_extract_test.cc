/*
 * Tests VeskSound_extract and the per-thread folder numbers it takes from nextFolderNumber. The
 * number sequence starts afresh on each fresh thread, so the first call on a thread extracts into
 * folder 138368438 under the temporary directory, and later calls on that thread take the next
 * numbers in turn. The fixture points the temporary-directory variable at a scratch folder, writes
 * the sound archive, and captures what the extraction prints. Each test then checks the returned
 * prefix and the tree left behind.
 */
#include <fcntl.h>
#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

#include <filesystem>

#include "folder_number.h"
#include "sound_fixture.h"

namespace vesk_test {
namespace {

// The sequence is fixed per thread. The other tests here expect these five values for the first to
// fifth calls.
TEST(FolderNumber, FirstFiveOnAFreshThread) {
  std::vector<int32_t> numbers;
  onFreshThread([&] {
    for (int i = 0; i < 5; ++i) numbers.push_back(vesk::nextFolderNumber());
  });
  EXPECT_EQ(numbers, (std::vector<int32_t>{138368438, 141278443, 1450280096, -1321071923, -1941115385}));
}

TEST_F(SoundExtractTest, ExtractsTheSoundEntriesIntoAFreshFolder) {
  soundArchive().writeTo(path("sounds.vsk"));
  std::string lines;
  // The returned prefix is the folder with a trailing separator. notes.txt is printed among the
  // entries but never written, while the .mp3 files and the intro directory are.
  EXPECT_EQ(firstCall(path("sounds.vsk"), &lines), folder("138368438"));
  EXPECT_EQ(lines,
            "Datei: song.mp3 Size: 300 Bytes\nOrdner: intro\nDatei: intro\\theme.mp3 Size: 5 Bytes\n"
            "Datei: notes.txt Size: 5 Bytes\n");
  EXPECT_EQ(treeListing(temporary_), (std::vector<std::string>{
                                         "d 138368438",
                                         "d 138368438/intro",
                                         "f 138368438/intro/theme.mp3 theme",
                                         "f 138368438/song.mp3 " + std::string(300, 's'),
                                     }));
}

TEST_F(SoundExtractTest, EachCallOnAThreadTakesTheNextFolder) {
  soundArchive().writeTo(path("sounds.vsk"));
  std::vector<std::string> prefixes;
  captureStdout([&] {
    onFreshThread([&] {
      // Each returned pointer is copied into a std::string at once. Five calls on one thread take
      // five folders, and each folder receives the full extraction.
      for (int i = 0; i < 5; ++i) prefixes.push_back(VeskSound_extract(path("sounds.vsk").c_str()));
    });
  });
  std::vector<std::string> expected;
  for (const char* number : {"138368438", "141278443", "1450280096", "-1321071923", "-1941115385"}) {
    expected.push_back(folder(number));
    EXPECT_EQ(readFile(temporary_ + number + "/intro/theme.mp3"), "theme");
  }
  EXPECT_EQ(prefixes, expected);
}

TEST_F(SoundExtractTest, TwoThreadsFirstCallsShareTheFirstFolder) {
  soundArchive().writeTo(path("sounds.vsk"));
  std::string first, second;
  captureStdout([&] {
    // The first number is the same on every fresh thread, so both threads extract into one folder
    // and return equal prefixes.
    runOnThreads({[&] { first = VeskSound_extract(path("sounds.vsk").c_str()); },
                  [&] { second = VeskSound_extract(path("sounds.vsk").c_str()); }});
  });
  EXPECT_EQ(first, folder("138368438"));
  EXPECT_EQ(second, first);
}

TEST_F(SoundExtractTest, AFolderLeftByAnEarlierRunIsReused) {
  soundArchive().writeTo(path("sounds.vsk"));
  // The folder already holds a longer song.mp3. The check below shows it is truncated and
  // overwritten, not kept, skipped or appended to.
  makeDirectory(temporary_ + "138368438");
  writeFile(temporary_ + "138368438/song.mp3", "old and longer than the new one");
  EXPECT_EQ(firstCall(path("sounds.vsk")), folder("138368438"));
  EXPECT_EQ(readFile(temporary_ + "138368438/song.mp3"), std::string(300, 's'));
}

TEST_F(SoundExtractTest, AMissingTemporaryDirectoryCostsOneNumberAndGetsNothing) {
  soundArchive().writeTo(path("sounds.vsk"));
  // With the temporary directory missing, each call still uses up a number and returns a prefix
  // under it, but creates neither the folder nor the directory.
  TemporaryDirectoryOverride missing(path("no-such-dir"));
  std::vector<std::string> prefixes;
  captureStdout([&] {
    onFreshThread([&] {
      for (int i = 0; i < 2; ++i) prefixes.push_back(VeskSound_extract(path("sounds.vsk").c_str()));
    });
  });
  const std::string missingFolder = path("no-such-dir") + separator_;
  EXPECT_EQ(prefixes, (std::vector<std::string>{missingFolder + "138368438" + separator_,
                                                missingFolder + "141278443" + separator_}));
  EXPECT_FALSE(exists(path("no-such-dir")));
}

TEST_F(SoundExtractTest, EveryTextStaysAsItWasWhileTheLibraryIsLoaded) {
  const char* first = nullptr;
  const char* second = nullptr;
  // NULL counts as an archive that does not open: a folder, nothing in it.
  onFreshThread([&] {
    // Both pointers are read after the thread has ended and after the second call. The first text
    // must therefore outlive the thread and survive the next call unchanged.
    first = VeskSound_extract(nullptr);
    second = VeskSound_extract(nullptr);
  });
  EXPECT_EQ(std::string(first), folder("138368438"));
  EXPECT_EQ(std::string(second), folder("141278443"));
  EXPECT_EQ(treeListing(temporary_), (std::vector<std::string>{"d 138368438", "d 141278443"}));
}

TEST_F(SoundExtractTest, TheHostsErrorFlagOnStandardOutputStaysAsItWas) {
  soundArchive().writeTo(path("sounds.vsk"));
  writeFile(path("read-only"), "");
  std::vector<bool> flagAfter;
  // Flushed before the swap, so output buffered earlier reaches the real standard output rather
  // than the read-only descriptor.
  std::fflush(stdout);
  // Standard output that fails every write: a file opened for reading only.
  const int saved = dup(1);
  const int readOnly = open(path("read-only").c_str(), O_RDONLY);
  ASSERT_GE(readOnly, 0);
  dup2(readOnly, 1);
  // On the first pass the error flag starts clear and must stay clear, although every write by the
  // extraction fails. On the second pass the host's own failed write sets the flag, and it must
  // still be set afterwards.
  for (bool hostSawError : {false, true}) {
    std::clearerr(stdout);
    if (hostSawError) {
      std::fputs("the host's own line\n", stdout);
      std::fflush(stdout);
    }
    onFreshThread([&] { VeskSound_extract(path("sounds.vsk").c_str()); });
    flagAfter.push_back(std::ferror(stdout) != 0);
  }
  dup2(saved, 1);
  close(saved);
  close(readOnly);
  std::clearerr(stdout);
  EXPECT_EQ(flagAfter, (std::vector<bool>{false, true}));
}

TEST_F(SoundExtractTest, LongArchivePathIsUsedAsItStands) {
  // A 120-character and a 60-character directory push the archive path past 200 characters. The
  // extraction must still open it at that length.
  std::string deep = path(std::string(120, 'l') + separator_ + std::string(60, 'm'));
  makeDirectory(deep);
  std::string archive = deep + separator_ + "sounds.vsk";
  ASSERT_GE(archive.size(), 200u);
  soundArchive().writeTo(archive);
  EXPECT_EQ(firstCall(archive), folder("138368438"));
  EXPECT_EQ(readFile(temporary_ + "138368438/song.mp3"), std::string(300, 's'));
}

TEST_F(SoundExtractTest, MissingArchiveLeavesTheEmptyFolder) {
  // An archive that does not open still yields the fresh folder, left empty.
  EXPECT_EQ(firstCall(path("missing.vsk")), folder("138368438"));
  EXPECT_EQ(treeListing(temporary_), std::vector<std::string>{"d 138368438"});
}

}  // namespace
}  // namespace vesk_test
