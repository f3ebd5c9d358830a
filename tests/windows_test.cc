// What holds only on Windows: the listing service, the temporary path with
// its "\", the "pause" command, the names that Windows reserves, archives
// replaced whole, the standard streams and the threads the library starts.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>

#include "VeskSound.h"
#include "console.h"
#include "env.h"
#include "test_support.h"

namespace vesk_test {
namespace {

using vesk::Env;

// Every thread that starts in this process, as the loader tells this
// program's TLS callback.
std::atomic<int> threadsStarted{0};

void NTAPI countThreads(PVOID, DWORD reason, PVOID) {
  if (reason == DLL_THREAD_ATTACH) threadsStarted.fetch_add(1);
}

}  // namespace

extern "C" __attribute__((section(".CRT$XLV"), used)) const PIMAGE_TLS_CALLBACK vesk_test_countThreads = countThreads;

namespace {

class WindowsTest : public ScratchTest {};

TEST_F(WindowsTest, ListingDeliversDotEntriesAndMatchesWildcards) {
  writeFile(path("abc"), "");
  writeFile(path("abd.txt"), std::string(300, 'x'));
  makeDirectory(path("sub"));
  std::vector<std::string> names;
  auto listing = Env::Default()->listDirectory(root_ + "*");
  ASSERT_NE(listing, nullptr);
  vesk::DirEntry entry;
  while (listing->next(&entry)) {
    names.push_back(entry.name);
    if (entry.name == "abd.txt") {
      EXPECT_EQ(entry.size, 300u);
    }
    if (entry.name == "sub") {
      EXPECT_EQ(entry.kind, vesk::EntryKind::kDirectory);
    }
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".", "..", "abc", "abd.txt", "sub"}));
  listing = Env::Default()->listDirectory(root_ + "ab?");
  ASSERT_NE(listing, nullptr);
  ASSERT_TRUE(listing->next(&entry));
  EXPECT_EQ(entry.name, "abc");
  EXPECT_FALSE(listing->next(&entry));
  EXPECT_EQ(Env::Default()->listDirectory(root_ + "nowhere\\*"), nullptr);
}

TEST_F(WindowsTest, TemporaryPathEndsWithBackslash) {
  TemporaryDirectoryOverride override(path("tmp"));
  EXPECT_EQ(Env::Default()->temporaryDirectory(), path("tmp") + "\\");
}

TEST_F(WindowsTest, PauseReturnsOnEndedInput) {
  writeFile(path("held"), "");
  HeldFile holder(path("held"), "wb");
  ASSERT_TRUE(holder.held());
  // The archive can't be created: "pause" runs and returns, input being NUL.
  VeskError result = pack(path("src\\"), path("held"));
  EXPECT_EQ(result.failed, 1);
}

// Names Windows can't hold as the file they name: a device, a stream, a
// character it forbids, a trailing dot or space it would drop.
TEST_F(WindowsTest, NamesWindowsCantHoldAreRefusedAndTheRestExtracted) {
  const std::string names[] = {"a.txt:hidden", "x:y",       "D:\\evil",  "nul.mp3",      "NUL",
                               "aux.mp3",      "com1.mp3",  "sub\\nul.mp3", "CONIN$",     "con.mp3",
                               "Prn.mp3",      "lpt1.mp3",  "lpt9",       "COM1 .txt",    "What?.mp3",
                               "a<b",          "a>b",       "a\"b",       "a|b",          "a*b",
                               "tab\there",    "a.",        "a ",         "sub\\dot.\\x"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    std::filesystem::remove_all(path("out"));
    makeDirectory(path("out\\sub"));
    ArchiveBuilder archive;
    archive.directory(name).file(name, std::string(300, 'e')).file("kept", "k").end();
    archive.writeTo(path("a.vsk"));
    VeskError result = extract(path("a.vsk"), path("out\\"));
    EXPECT_EQ(errorText(result), "Archiv ist besch\xE4" "digt.");
    EXPECT_EQ(treeListing(path("out")), (std::vector<std::string>{"d sub", "f kept k"}));
  }
}

// Names a Windows user would expect to work still do.
TEST_F(WindowsTest, OrdinaryNamesLikeTheDevicesAreExtracted) {
  ArchiveBuilder archive;
  for (const std::string name : {"console.mp3", "nully", "com10.txt", "lpt.txt", ".hidden", "a..b"}) {
    archive.file(name, name);
  }
  archive.end().writeTo(path("a.vsk"));
  makeDirectory(path("out"));
  EXPECT_EQ(extract(path("a.vsk"), path("out\\")).failed, 0);
  EXPECT_EQ(treeListing(path("out")).size(), 6u);
}

TEST_F(WindowsTest, StoredNamesKeepTheirBackslashes) {
  makeDirectory(path("src\\music\\intro"));
  writeFile(path("src\\music\\intro\\a.mp3"), "tune");
  ASSERT_EQ(pack(path("src\\"), path("a.vsk")).failed, 0);
  EXPECT_EQ(readFile(path("a.vsk")), ArchiveBuilder()
                                         .directory("music")
                                         .directory("music\\intro")
                                         .file("music\\intro\\a.mp3", "tune")
                                         .end()
                                         .bytes());
}

// Names with no exact ANSI form are left out, never replaced by the
// look-alike that the ANSI services would give ("../../secret.txt").
TEST_F(WindowsTest, NamesWithoutAnAnsiFormAreLeftOutAndReported) {
  makeDirectory(path("outside\\src"));
  writeFile(path("secret.txt"), "secret");
  writeFile(path("outside\\src\\a.mp3"), "plain a");
  const std::wstring source = widened(path("outside\\src\\"));
  // Fullwidth "../../secret.txt" and fullwidth "a.mp3".
  for (const wchar_t* name : {L"\xFF0E\xFF0E\xFF0F\xFF0E\xFF0E\xFF0Fsecret.txt", L"\xFF41.mp3"}) {
    HANDLE file = CreateFileW((source + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(file, "unicode", 7, &written, nullptr);
    CloseHandle(file);
  }
  std::string output;
  VeskError result;
  output = captureStdout([&] { result = pack(path("outside\\src\\"), path("a.vsk")); });
  EXPECT_EQ(errorText(result), "Eintrag konnte nicht gepackt werden.");
  EXPECT_EQ(readFile(path("a.vsk")), ArchiveBuilder().file("a.mp3", "plain a").end().bytes());
  EXPECT_EQ(output.find("secret"), std::string::npos) << output;
}

// A new archive is written beside the one it replaces and takes its place
// only when committed; until then, and without a commit, the old one stays
// byte for byte and nothing else is left: also where the process ends
// before any destructor runs (Ctrl+C), and only the handle is closed.
TEST_F(WindowsTest, ArchivesAreReplacedWholeOrNotAtAll) {
  const std::string old("old\r\n\0", 6), fresh("new\n\x1a\0", 6);
  enum End { kCommitted, kDestroyed, kAbandoned };
  const struct {
    const char* name;
    End end;
    std::vector<std::string> after;
  } cases[] = {
      {"a.vsk", kCommitted, {"f a.vsk " + fresh}},
      {"a.vsk", kDestroyed, {"f a.vsk " + old}},
      {"a.vsk", kAbandoned, {"f a.vsk " + old}},
      {"new.vsk", kCommitted, {"f a.vsk " + old, "f new.vsk " + fresh}},
      {"new.vsk", kDestroyed, {"f a.vsk " + old}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " ended " + std::to_string(c.end));
    std::filesystem::remove(path("new.vsk"));
    writeFile(path("a.vsk"), old);
    {
      auto output = Env::Default()->createArchive(path(c.name), vesk::ArchiveWriting::kWhole);
      ASSERT_NE(output, nullptr);
      output->file().append(fresh.data(), fresh.size());
      EXPECT_TRUE(output->file().flush());
      EXPECT_EQ(readFile(path("a.vsk")), old);
      if (c.end == kCommitted) {
        EXPECT_TRUE(output->commit());
      } else if (c.end == kAbandoned) {
        // As a process that ends without a word: only its handles close.
        EXPECT_TRUE(output.release()->file().close());
      }
    }
    EXPECT_EQ(treeListing(root_), c.after);
  }
}

// Where no archive can be written, none is begun and the system says why;
// what stands there is left as it was.
TEST_F(WindowsTest, ArchivesThatCantBeWrittenFailAtOnce) {
  makeDirectory(path("folder"));
  writeFile(path("held.vsk"), "kept");
  writeFile(path("read-only.vsk"), "kept");
  const std::wstring readOnly = widened(path("read-only.vsk"));
  ASSERT_TRUE(SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_READONLY));
  HeldFile holder(path("held.vsk"), "rb");
  ASSERT_TRUE(holder.held());
  const struct {
    const char* name;
    DWORD error;
  } cases[] = {
      {"missing\\a.vsk", ERROR_PATH_NOT_FOUND},
      {"folder", ERROR_ACCESS_DENIED},
      {"read-only.vsk", ERROR_ACCESS_DENIED},
      {"held.vsk", ERROR_SHARING_VIOLATION},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const bool created = Env::Default()->createArchive(path(c.name), vesk::ArchiveWriting::kWhole) != nullptr;
    const DWORD error = GetLastError();
    EXPECT_FALSE(created);
    EXPECT_EQ(error, c.error);
    EXPECT_NE(Env::Default()->lastFailureReason(), "");
  }
  SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(treeListing(root_), (std::vector<std::string>{"d folder", "f held.vsk kept", "f read-only.vsk kept"}));
}

// Packing must leave out the archive it replaces, under any of its names,
// and nothing else.
TEST_F(WindowsTest, ArchiveKnowsTheFileItReplaces) {
  writeFile(path("a.vsk"), "12345");
  writeFile(path("twin.vsk"), "12345");
  ASSERT_TRUE(CreateHardLinkW(widened(path("hard.vsk")).c_str(), widened(path("a.vsk")).c_str(), nullptr));
  auto output = Env::Default()->createArchive(path("a.vsk"), vesk::ArchiveWriting::kWhole);
  ASSERT_NE(output, nullptr);
  EXPECT_TRUE(output->replaces(path("a.vsk"), 5));
  EXPECT_TRUE(output->replaces(path("hard.vsk"), 5));
  EXPECT_FALSE(output->replaces(path("a.vsk"), 4));
  EXPECT_FALSE(output->replaces(path("twin.vsk"), 5));
}

// NUL, in any folder, is the device: written in place, with no file beside
// it.
TEST_F(WindowsTest, DevicesAreWrittenInPlace) {
  auto output = Env::Default()->createArchive(path("NUL"), vesk::ArchiveWriting::kWhole);
  ASSERT_NE(output, nullptr);
  output->file().append("data", 4);
  EXPECT_TRUE(output->commit());
  EXPECT_TRUE(treeListing(root_).empty());
}

TEST_F(WindowsTest, InputIsReadAsBinaryAndAFolderRefused) {
  const std::string bytes("a\r\n\x1a" "b", 5);
  writeFile(path("a.vsk"), bytes);
  makeDirectory(path("folder"));
  auto input = Env::Default()->openArchive(path("a.vsk"), vesk::ArchiveSource::kAnyKind);
  ASSERT_NE(input, nullptr);
  char buffer[16];
  EXPECT_EQ(std::string(buffer, input->read(buffer, sizeof buffer)), bytes);
  EXPECT_EQ(Env::Default()->openArchive(path("folder"), vesk::ArchiveSource::kAnyKind), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

TEST_F(WindowsTest, WritableFoldersAreFoldersThatTakeNewFiles) {
  makeDirectory(path("folder"));
  writeFile(path("file"), "f");
  const struct {
    std::string path;
    bool writable;
  } cases[] = {{root_, true}, {path("folder"), true}, {path("file"), false}, {path("missing"), false}};
  for (const auto& c : cases) {
    EXPECT_EQ(Env::Default()->isWritableFolder(c.path), c.writable) << c.path;
  }
  EXPECT_EQ(treeListing(root_), (std::vector<std::string>{"d folder", "f file f"}));
}

// Archive data from standard input and to standard output takes streams of
// its own, binary, that stay whatever descriptors 0 and 1 become; lines
// printed meanwhile go to standard error.
TEST_F(WindowsTest, StandardStreamsCarryArchiveDataOfTheirOwn) {
  const std::string bytes("in\r\n\x1a" "put", 8);
  writeFile(path("in"), bytes);
  std::fflush(stdout);
  const int saved[] = {_dup(0), _dup(1), _dup(2)};
  const int opened[] = {_open(path("in").c_str(), _O_RDONLY | _O_BINARY),
                        _open(path("out").c_str(), _O_WRONLY | _O_CREAT | _O_BINARY, _S_IREAD | _S_IWRITE),
                        _open(path("err").c_str(), _O_WRONLY | _O_CREAT | _O_BINARY, _S_IREAD | _S_IWRITE)};
  for (int fd = 0; fd < 3; ++fd) _dup2(opened[fd], fd);
  auto input = vesk::console::standardInput();
  auto output = vesk::console::takeStandardOutput();
  std::printf("progress\n");
  std::fflush(stdout);
  for (int fd = 0; fd < 3; ++fd) {
    _dup2(saved[fd], fd);
    _close(saved[fd]);
    _close(opened[fd]);
  }
  ASSERT_NE(input, nullptr);
  ASSERT_NE(output, nullptr);
  char buffer[16];
  EXPECT_EQ(std::string(buffer, input->read(buffer, sizeof buffer)), bytes);
  output->append(bytes.data(), bytes.size());
  EXPECT_TRUE(output->close());
  EXPECT_EQ(readFile(path("out")), bytes);
  EXPECT_EQ(readFile(path("err")), "progress\n");
}

// A reader gone away costs the line and says so; the host's stream keeps
// no error of ours.
TEST_F(WindowsTest, OutputThatCantBeWrittenIsReported) {
  int ends[2];
  ASSERT_EQ(_pipe(ends, 4096, _O_BINARY), 0);
  _close(ends[0]);
  std::fflush(stdout);
  const int saved = _dup(1);
  _dup2(ends[1], 1);
  const bool lost = !Env::Default()->writeOutput("lost\n", 5, false);
  _dup2(saved, 1);
  _close(saved);
  _close(ends[1]);
  EXPECT_TRUE(lost);
  EXPECT_EQ(std::ferror(stdout), 0);
  bool written = false;
  EXPECT_EQ(captureStdout([&] { written = Env::Default()->writeOutput("line\n", 5, false); }), "line\n");
  EXPECT_TRUE(written);
}

TEST_F(WindowsTest, DestinationRemovesAFileItMade) {
  auto destination = Env::Default()->openDestination(root_);
  vesk::Placed placed;
  auto file = destination->createFile("part.mp3", &placed);
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(file->close());
  EXPECT_TRUE(destination->removeFile("part.mp3"));
  EXPECT_FALSE(exists(path("part.mp3")));
  EXPECT_FALSE(destination->removeFile("part.mp3"));
}

// The exported calls run on their caller's thread alone, also on an
// archive where the tool's extraction would start its crew.
TEST_F(WindowsTest, TheExportedCallsStartNoThread) {
  ArchiveBuilder archive;
  for (int folder = 0; folder < 8; ++folder) {
    archive.directory("d" + std::to_string(folder));
    for (int file = 0; file < 8; ++file) {
      archive.file("d" + std::to_string(folder) + "\\f" + std::to_string(file) + ".mp3", std::string(300, 'x'));
    }
  }
  archive.end().writeTo(path("a.vsk"));
  const int before = threadsStarted.load();
  { (void)Env::Default()->startCrew(3, [] {}); }
  ASSERT_EQ(threadsStarted.load() - before, 3) << "the count misses threads";

  const int counted = threadsStarted.load();
  EXPECT_EQ(std::string(VeskArchive_extractCharset(path("a.vsk").c_str(), path("c\\").c_str(), nullptr, "CP1252",
                                                   nullptr, nullptr)),
            "");
  // The members make no prefix folder.
  makeDirectory(path("e"));
  makeDirectory(path("m"));
  std::string archiveEntry, sound;
  bool memberFailed = true;
  (void)captureStdout([&] {
    archiveEntry = VeskArchive_extract(path("a.vsk").c_str(), path("e\\").c_str(), nullptr, 1);
    memberFailed = extract(path("a.vsk"), path("m\\"), "*", true).failed != 0;
    TemporaryDirectoryOverride temporary(root_);
    sound = VeskSound_extract(path("a.vsk").c_str());
  });
  EXPECT_EQ(archiveEntry, "");
  EXPECT_FALSE(memberFailed);
  EXPECT_NE(sound, "");
  EXPECT_EQ(treeListing(path("c")).size(), 72u);
  EXPECT_EQ(treeListing(path("c")), treeListing(path("e")));
  EXPECT_EQ(treeListing(path("c")), treeListing(path("m")));
  EXPECT_EQ(threadsStarted.load(), counted);
}

}  // namespace
}  // namespace vesk_test
