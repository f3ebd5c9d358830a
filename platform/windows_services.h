// What the Windows services share. Local paths are UTF-8 and reach the
// system through its wide-character services, so that a name in any code
// page keeps its characters; callers' paths are in the ANSI code page.
#ifndef VESK_PLATFORM_WINDOWS_SERVICES_H_
#define VESK_PLATFORM_WINDOWS_SERVICES_H_

#include <windows.h>

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "env.h"

namespace vesk {

// Texts between a code page and UTF-16, exactly: false where a byte
// sequence is invalid (when strict) or a character has no form there
// (never a best-fit look-alike).
bool fromCodePage(UINT codePage, std::string_view text, bool strict, std::wstring* wide);
bool toCodePage(UINT codePage, std::wstring_view wide, std::string* text);

// A text as a terminal in codePage shows it: a character it lacks shows as
// its default character, which no name holds. Only ever shown, never opened.
std::string shownIn(UINT codePage, const std::wstring& wide);

// A local path as the wide services take it, and back.
std::wstring widePath(const std::string& local);
std::string localPath(std::wstring_view wide);

std::string withoutTrailingSeparators(std::string path);

// A path from a service asked twice, once for the length and once for the
// path, so any length fits; "" when it fails.
template <typename Service>
std::wstring askForPath(Service service) {
  const DWORD needed = service(0, nullptr);
  if (needed == 0) return L"";
  std::wstring path(needed, L'\0');
  const DWORD length = service(needed, &path[0]);
  path.resize(length < needed ? length : 0);
  return path;
}

// 16 random hex digits for a name nobody can predict; "" when the system
// gives none.
std::string randomHex();

// Creates stem + random hex digits anew, for writing and deleting, shared
// with no one; its path in *path. INVALID_HANDLE_VALUE on failure.
HANDLE createUniqueFile(const std::wstring& stem, DWORD flags, std::wstring* path);

// Keeps a stream off descriptors 0, 1 and 2, reopened in mode; nullptr when
// it can't, the stream closed.
FILE* aboveStandardStreams(FILE* stream, const char* mode);

// Opens path, through links, asking no access, so that no sharing mode
// stands in the way: for what the system tells of the file.
HANDLE openToAsk(const std::wstring& path);
bool informationOf(const std::string& path, BY_HANDLE_FILE_INFORMATION* information);
// Whether two files are one: the same index on the same volume.
bool isSameFile(const BY_HANDLE_FILE_INFORMATION& one, const BY_HANDLE_FILE_INFORMATION& other);

// The services, one per file.
std::unique_ptr<NameCodec> openWindowsNameCodec(const std::string& charset);
std::unique_ptr<DirListing> listWindowsDirectory(const std::string& pattern, Env* env);
FILE* openWindowsStream(const std::string& path, const char* mode);
std::unique_ptr<File> openWindowsFile(const std::string& path, const char* mode);
std::unique_ptr<Destination> openWindowsDestination(Env* env, const std::string& prefix);
bool createWindowsDirectory(const std::string& path);
FILE* openWindowsInput(const std::string& path);
bool isWritableWindowsFolder(const std::string& path);
std::unique_ptr<ArchiveOutput> createWindowsArchive(const std::string& path, ArchiveWriting writing);
std::unique_ptr<InterruptCleanup> windowsInterruptCleanup();

// Standard input and output.
OutputTraits windowsOutputTraits();
bool writeWindowsOutput(const char* text, size_t length);
FILE* silenceWindowsStreams();
FILE* windowsStandardInput();
FILE* takeWindowsStandardOutput();
bool isWindowsTerminal(FILE* stream);

}  // namespace vesk

#endif  // VESK_PLATFORM_WINDOWS_SERVICES_H_
