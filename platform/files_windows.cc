// Files on Windows: the C runtime's streams with its sharing modes, opened
// by their wide names.
#include <windows.h>

#include <io.h>
#include <ntsecapi.h>
#include <share.h>

#include <cstring>
#include <vector>

#include "windows_services.h"

namespace vesk {
namespace {

// A C runtime stream without a buffer of its own.
class WindowsFile : public File {
 public:
  explicit WindowsFile(FILE* stream) : stream_(stream), size_(_filelengthi64(_fileno(stream))) {
    (void)std::setvbuf(stream_, nullptr, _IONBF, 0);
  }
  ~WindowsFile() override {
    if (stream_ != nullptr) std::fclose(stream_);
  }
  WindowsFile(const WindowsFile&) = delete;
  WindowsFile& operator=(const WindowsFile&) = delete;

  uint64_t size() const override { return size_ < 0 ? 0 : static_cast<uint64_t>(size_); }

  size_t read(char* buffer, size_t count) override { return std::fread(buffer, 1, count, stream_); }
  bool readFailed() const override { return std::ferror(stream_) != 0; }
  // willNeed stays the base's: the runtime's streams have no such hint, so
  // reading ahead here only opens the files.

  bool write(const char* data, size_t count) override {
    return std::fwrite(data, 1, count, stream_) == count;
  }

  bool close() override {
    bool failed = std::ferror(stream_) != 0;
    failed |= std::fclose(stream_) != 0;
    stream_ = nullptr;
    return !failed;
  }

 private:
  FILE* stream_;
  int64_t size_;
};

}  // namespace

// Keeps our streams off descriptors 0, 1 and 2, so that output meant for a
// closed standard stream can never land in an archive or an extracted file.
FILE* aboveStandardStreams(FILE* stream, const char* mode) {
  if (stream == nullptr || _fileno(stream) > 2) return stream;
  std::vector<int> parked;
  int moved = _dup(_fileno(stream));
  while (moved >= 0 && moved <= 2) {
    parked.push_back(moved);
    moved = _dup(_fileno(stream));
  }
  for (int fd : parked) _close(fd);
  std::fclose(stream);
  if (moved < 0) return nullptr;
  FILE* reopened = _fdopen(moved, mode);
  if (reopened == nullptr) _close(moved);
  return reopened;
}

std::string randomHex() {
  unsigned char random[8];
  if (!RtlGenRandom(random, sizeof random)) return "";
  std::string hex;
  for (unsigned char byte : random) {
    hex += "0123456789abcdef"[byte >> 4];
    hex += "0123456789abcdef"[byte & 15];
  }
  return hex;
}

HANDLE createUniqueFile(const std::wstring& stem, DWORD flags, std::wstring* path) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string hex = randomHex();
    if (hex.empty()) break;
    *path = stem + widePath(hex);
    // Made anew, or not at all: whatever stands there already is not ours.
    HANDLE file = CreateFileW(path->c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW, flags, nullptr);
    if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return file;
  }
  return INVALID_HANDLE_VALUE;
}

HANDLE openToAsk(const std::wstring& path) {
  return CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

bool informationOf(const std::string& path, BY_HANDLE_FILE_INFORMATION* information) {
  HANDLE file = openToAsk(widePath(path));
  if (file == INVALID_HANDLE_VALUE) return false;
  const bool known = GetFileInformationByHandle(file, information) != 0;
  CloseHandle(file);
  return known;
}

bool isSameFile(const BY_HANDLE_FILE_INFORMATION& one, const BY_HANDLE_FILE_INFORMATION& other) {
  return one.dwVolumeSerialNumber == other.dwVolumeSerialNumber && one.nFileIndexHigh == other.nFileIndexHigh &&
         one.nFileIndexLow == other.nFileIndexLow;
}

FILE* openWindowsStream(const std::string& path, const char* mode) {
  static const struct {
    const char* name;
    const wchar_t* wide;
  } kModes[] = {{"rb", L"rb"}, {"wb", L"wb"}, {"rb+", L"rb+"}, {"wb+", L"wb+"}};
  const wchar_t* wideMode = nullptr;
  for (const auto& known : kModes) {
    if (std::strcmp(mode, known.name) == 0) wideMode = known.wide;
  }
  if (wideMode == nullptr) return nullptr;
  // A sharing violation is found before "wb" truncates anything.
  const int sharing = std::strcmp(mode, "rb") == 0 ? _SH_DENYWR : _SH_DENYRW;
  return aboveStandardStreams(_wfsopen(widePath(path).c_str(), wideMode, sharing), mode);
}

std::unique_ptr<File> openWindowsFile(const std::string& path, const char* mode) {
  FILE* stream = openWindowsStream(path, mode);
  if (stream == nullptr) return nullptr;
  return std::unique_ptr<File>(new WindowsFile(stream));
}

FILE* openWindowsInput(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(widePath(path).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    // What the system says to opening a folder as a file.
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  // "rb" reads a pipe or a device as it comes too.
  return openWindowsStream(path, "rb");
}

// A file that this process creates and that goes again when closed tells
// what the folder's security allows: the read-only attribute of a folder
// stops nothing.
bool isWritableWindowsFolder(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(widePath(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return false;
  const char last = path.back();
  const std::string folder = last == '\\' || last == '/' || last == ':' ? path : path + '\\';
  std::wstring probe;
  HANDLE file = createUniqueFile(widePath(folder + ".vesk-probe-"), FILE_FLAG_DELETE_ON_CLOSE, &probe);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}

bool createWindowsDirectory(const std::string& path) {
  if (CreateDirectoryW(widePath(path).c_str(), nullptr)) return true;
  const DWORD attributes = GetFileAttributesW(widePath(withoutTrailingSeparators(path)).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace vesk
