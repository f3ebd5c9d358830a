// An archive written whole or not at all on Windows: a new file beside the
// one it replaces, moved over it once complete. A device or a pipe is
// written in place.
#include <fcntl.h>
#include <io.h>

#include "standard_output.h"
#include "stream_files.h"
#include "windows_services.h"

namespace vesk {
namespace {

// What a replaced archive hands on to the new one. A read-only archive is
// not replaced at all, as Windows protects it from being overwritten.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// Where the archive goes, and the file there that it replaces.
struct Target {
  std::wstring path;
  bool replacing = false;
  BY_HANDLE_FILE_INFORMATION replaced{};
};

std::wstring leafOf(const std::wstring& path) {
  const size_t separator = path.find_last_of(L"\\/");
  return separator == std::wstring::npos ? path : path.substr(separator + 1);
}

class InPlaceOutput : public ArchiveOutput {
 public:
  explicit InPlaceOutput(FILE* stream) : file_(stream, true) {}

  WritableFile& file() override { return file_; }
  bool replaces(const std::string&, uint64_t) override { return false; }
  bool dropFrom(uint64_t) override { return false; }
  bool commit() override { return file_.close(); }

 private:
  StreamWriter file_;
};

class ReplacingOutput : public ArchiveOutput {
 public:
  ReplacingOutput(FILE* stream, std::wstring made, Target target, bool pending)
      : stream_(stream), file_(stream, true), made_(std::move(made)), target_(std::move(target)), pending_(pending) {}
  ~ReplacingOutput() override {
    if (!made_.empty()) {
      file_.close();
      DeleteFileW(made_.c_str());
    }
  }
  ReplacingOutput(const ReplacingOutput&) = delete;
  ReplacingOutput& operator=(const ReplacingOutput&) = delete;

  WritableFile& file() override { return file_; }

  bool replaces(const std::string& path, uint64_t size) override {
    // The new file, pending deletion, opens for nobody: its name, random,
    // tells it.
    const std::wstring wide = widePath(path);
    if (!made_.empty() && leafOf(wide) == leafOf(made_)) return true;
    const BY_HANDLE_FILE_INFORMATION& replaced = target_.replaced;
    const uint64_t replacedSize = uint64_t{replaced.nFileSizeHigh} << 32 | replaced.nFileSizeLow;
    if (!target_.replacing || size != replacedSize) return false;
    BY_HANDLE_FILE_INFORMATION named;
    return informationOf(path, &named) && isSameFile(named, replaced);
  }

  bool dropFrom(uint64_t length) override {
    return file_.truncate(length);
  }

  bool commit() override {
    const DWORD kept = target_.replaced.dwFileAttributes & kKeptAttributes;
    const bool done =
        keepFile() && file_.close() &&
        (kept == 0 || SetFileAttributesW(made_.c_str(), kept | FILE_ATTRIBUTE_ARCHIVE)) &&
        MoveFileExW(made_.c_str(), target_.path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!done) {
      const DWORD error = GetLastError();
      DeleteFileW(made_.c_str());
      SetLastError(error);
    }
    made_.clear();
    return done;
  }

 private:
  // Cancels the deletion that awaited the new file's close.
  bool keepFile() {
    FILE_DISPOSITION_INFO disposition{FALSE};
    const HANDLE file = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream_)));
    return !pending_ || SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition);
  }

  FILE* stream_;  // file_'s, until it is closed
  StreamWriter file_;
  std::wstring made_;
  Target target_;
  bool pending_;
};

// \\.\ names a device or a pipe. A pipe is not opened to be asked what it
// is: a client that came and went would use up the instance its server
// waits with.
bool inDeviceNamespace(const std::wstring& path) {
  auto separator = [&path](size_t at) { return path[at] == L'\\' || path[at] == L'/'; };
  return path.size() > 4 && separator(0) && separator(1) && path[2] == L'.' && separator(3);
}

enum class Found { kFile, kNothing, kOther, kFailed };

// What stands at target->path: a file on disk or a folder (then told in
// *target, its path resolved through links), nothing, or something else (a
// device, a pipe, a console). kFailed with the reason as the last error.
Found lookAt(Target* target) {
  // Where nothing can be asked, creating the new file tells why, if it fails.
  HANDLE existing = openToAsk(target->path);
  if (existing == INVALID_HANDLE_VALUE) return Found::kNothing;
  Found found = Found::kOther;
  if (GetFileType(existing) == FILE_TYPE_DISK) {
    found = Found::kFailed;
    if (GetFileInformationByHandle(existing, &target->replaced)) {
      // The file a link leads to is the one replaced, and the link stays.
      // Some volumes can't name a file so; a path that is no link names it.
      std::wstring resolved = askForPath([existing](DWORD size, wchar_t* buffer) {
        return GetFinalPathNameByHandleW(existing, buffer, size, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
      });
      const DWORD attributes = GetFileAttributesW(target->path.c_str());
      const bool link = attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
      target->replacing = !resolved.empty() || !link;
      if (!resolved.empty()) target->path = std::move(resolved);
      if (target->replacing) found = Found::kFile;
    }
  }
  CloseHandle(existing);
  return found;
}

// Whether the new archive can take the replaced one's place: found now, not
// after the packing.
bool replaceable(const Target& target) {
  // A folder is no file to write, and a read-only file is not overwritten:
  // the system's own answer to both.
  if ((target.replaced.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  // The move needs the name free of holders that don't share its deletion.
  HANDLE probe = CreateFileW(target.path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, 0, nullptr);
  if (probe == INVALID_HANDLE_VALUE) return false;
  CloseHandle(probe);
  return true;
}

std::unique_ptr<ArchiveOutput> besideTarget(Target target) {
  std::wstring made;
  HANDLE file = createUniqueFile(target.path + L".unfinished-", FILE_ATTRIBUTE_NORMAL, &made);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  // Until committed, the new file goes when its last handle closes, however
  // the process ends: Ctrl+C, a crash. Where the system can't, the
  // destructor still removes it.
  FILE_DISPOSITION_INFO disposition{TRUE};
  const bool pending = SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition);
  FILE* stream = nullptr;
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_BINARY | _O_WRONLY);
  if (fd < 0) {
    CloseHandle(file);
  } else if ((stream = _fdopen(fd, "wb")) == nullptr) {
    _close(fd);
  }
  stream = aboveStandardStreams(stream, "wb");
  if (stream == nullptr) {
    // Only the C runtime's descriptors ran out.
    DeleteFileW(made.c_str());
    SetLastError(ERROR_TOO_MANY_OPEN_FILES);
    return nullptr;
  }
  return std::unique_ptr<ArchiveOutput>(new ReplacingOutput(stream, std::move(made), std::move(target), pending));
}

// Windows gives a console program none of these signals: Ctrl+C ends it
// through a console control handler, and an unfinished archive goes with
// its last handle anyway. Nothing is watched.
class NoInterruptCleanup : public InterruptCleanup {
 public:
  void watch(const std::string&) override {}
  void created(bool) override {}
  void forget() override {}
};

}  // namespace

std::unique_ptr<ArchiveOutput> createWindowsArchive(const std::string& path, ArchiveWriting writing) {
  if (writing == ArchiveWriting::kInPlace) {
    FILE* stream = openWindowsStream(path, "wb");
    return stream == nullptr ? nullptr : std::unique_ptr<ArchiveOutput>(new InPlaceOutput(stream));
  }
  Target target;
  target.path = widePath(path);
  const Found found = inDeviceNamespace(target.path) ? Found::kOther : lookAt(&target);
  if (found == Found::kFailed || (found == Found::kFile && !replaceable(target))) return nullptr;
  if (found != Found::kOther) return besideTarget(std::move(target));
  FILE* stream = openWindowsStream(path, "wb");
  if (stream == nullptr) return nullptr;
  return std::unique_ptr<ArchiveOutput>(new InPlaceOutput(stream));
}

std::unique_ptr<InterruptCleanup> windowsInterruptCleanup() {
  return std::unique_ptr<InterruptCleanup>(new NoInterruptCleanup);
}

std::unique_ptr<ArchiveOutput> standardOutputArchive() {
  (void)std::fflush(stdout);  // the host's own bytes come first
  // A descriptor of its own in binary mode: the host's stays in text mode.
  const int fd = _dup(_fileno(stdout));
  if (fd < 0) return nullptr;
  (void)_setmode(fd, _O_BINARY);
  FILE* stream = _fdopen(fd, "wb");
  if (stream == nullptr) {
    _close(fd);
    return nullptr;
  }
  return std::unique_ptr<ArchiveOutput>(new InPlaceOutput(stream));
}

}  // namespace vesk
