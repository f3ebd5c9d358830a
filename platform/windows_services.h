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

// A local path as the wide services take it, and back.
std::wstring widePath(const std::string& local);
std::string localPath(std::wstring_view wide);

std::string withoutTrailingSeparators(std::string path);

// The services, one per file.
std::unique_ptr<NameCodec> openWindowsNameCodec(const std::string& charset);
std::unique_ptr<DirListing> listWindowsDirectory(const std::string& pattern, Env* env);
FILE* openWindowsStream(const std::string& path, const char* mode);
std::unique_ptr<File> openWindowsFile(const std::string& path, const char* mode);
std::unique_ptr<Destination> openWindowsDestination(Env* env, const std::string& prefix);
bool createWindowsDirectory(const std::string& path);

}  // namespace vesk

#endif  // VESK_PLATFORM_WINDOWS_SERVICES_H_
