// What holds only on Windows: the listing service, the temporary path with
// its "\", the "pause" command and the names that Windows reserves.
#include <windows.h>

#include <algorithm>
#include <filesystem>

#include "env.h"
#include "test_support.h"

namespace vesk_test {
namespace {

using vesk::Env;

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

}  // namespace
}  // namespace vesk_test
