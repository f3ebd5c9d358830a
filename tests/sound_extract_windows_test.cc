// VeskSound_extract where Windows decides: a temporary path that has no
// exact ANSI form, or none at all.
#include <windows.h>

#include <cstdio>

#include "sound_fixture.h"

namespace vesk_test {
namespace {

using SoundExtractWindowsTest = SoundExtractTest;

TEST_F(SoundExtractWindowsTest, ATemporaryPathWithoutAnAnsiFormIsReachedByItsShortForm) {
  soundArchive().writeTo(path("sounds.vsk"));
  // "Łódź": Ł and ź have no form in Windows-1252; best fit would give "Lodz".
  const std::wstring unicode = widened(root_) + L"\x0141\x00F3\x0064\x017A";
  ASSERT_TRUE(CreateDirectoryW(unicode.c_str(), nullptr));
  CreateDirectoryW((widened(root_) + L"Lodz").c_str(), nullptr);
  TemporaryDirectoryOverride unicodeTemporary(root_);
  ASSERT_TRUE(SetEnvironmentVariableW(L"TMP", unicode.c_str()));
  std::string prefix;
  captureStdout([&] { onFreshThread([&] { prefix = VeskSound_extract(path("sounds.vsk").c_str()); }); });
  EXPECT_EQ(prefix.find("Lodz"), std::string::npos) << prefix;
  FILE* song = _wfopen((unicode + L"\\138368438\\song.mp3").c_str(), L"rb");
  EXPECT_NE(song, nullptr) << prefix;
  if (song != nullptr) std::fclose(song);
  EXPECT_TRUE(treeListing(path("Lodz")).empty());
}

TEST_F(SoundExtractWindowsTest, WithoutATemporaryPathNothingIsExtracted) {
  soundArchive().writeTo(path("sounds.vsk"));
  // Longer than the service allows: it fails rather than give part of it.
  TemporaryDirectoryOverride tooLong(root_ + std::string(300, 'x'));
  EXPECT_EQ(firstCall(path("sounds.vsk")), "");
  EXPECT_EQ(GetFileAttributesA("\\138368438"), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
}  // namespace vesk_test
