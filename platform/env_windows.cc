// Env on Windows: the file-listing and temporary-path services, and the C
// runtime's streams with its sharing modes.
#include <windows.h>

#include <aclapi.h>
#include <io.h>
#include <ntsecapi.h>
#include <share.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "env.h"

namespace vesk {
namespace {

// The ANSI form of a Unicode path, or "" where it has none: a best-fit look-alike
// ("Lodz" for "Łódź", "../" for fullwidth "．．／") would name another file.
std::string exactAnsi(const std::wstring& wide) {
  if (wide.empty()) return "";
  const int length = static_cast<int>(wide.size());
  BOOL lossy = FALSE;
  const int size = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), length, nullptr, 0,
                                       nullptr, &lossy);
  if (size <= 0 || lossy) return "";
  std::string ansi(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), length, &ansi[0], size, nullptr, &lossy);
  return lossy ? "" : ansi;
}

std::wstring widened(const std::string& ansi) {
  if (ansi.empty()) return L"";
  const int length = static_cast<int>(ansi.size());
  std::wstring wide(static_cast<size_t>(length), L'\0');
  wide.resize(static_cast<size_t>(MultiByteToWideChar(CP_ACP, 0, ansi.data(), length, &wide[0], length)));
  return wide;
}

// Listed with the Unicode service, so that a name is never handed on in a
// best-fit form that names another file.
class WindowsDirListing : public DirListing {
 public:
  WindowsDirListing(HANDLE handle, const WIN32_FIND_DATAW& first, Env* env)
      : handle_(handle), data_(first), env_(env) {}
  ~WindowsDirListing() override { FindClose(handle_); }

  bool next(DirEntry* entry) override {
    if (!pending_ && !FindNextFileW(handle_, &data_)) return false;
    pending_ = false;
    entry->name = exactAnsi(data_.cFileName);
    entry->size = (static_cast<uint64_t>(data_.nFileSizeHigh) << 32) | data_.nFileSizeLow;
    const DWORD attributes = data_.dwFileAttributes;
    if (entry->name.empty()) {
      // No exact ANSI form: left out and reported.
      entry->name = withQuestionMarks(data_.cFileName);
      entry->kind = EntryKind::kUnsupported;
      entry->unsupportedBecause = "a name with no form in the ANSI code page";
    } else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      entry->kind = EntryKind::kFile;
    } else if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      // A junction or linked folder: following it could loop forever.
      entry->kind = EntryKind::kUnsupported;
      entry->unsupportedBecause = "a link to a folder";
    } else {
      entry->kind = EntryKind::kDirectory;
    }
    return true;
  }

  uint64_t sizeOf(const DirEntry& entry) override { return entry.size; }

  // Windows opens by path only.
  std::unique_ptr<File> openFile(const std::string& path, const DirEntry&) override {
    return env_->openFile(path, "rb");
  }

 private:
  // A name for the report, never opened: what has no ANSI form shows as "?",
  // which no Windows name holds, so it can't be taken for "." or "..".
  static std::string withQuestionMarks(const wchar_t* name) {
    const int size = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, name, -1, nullptr, 0, "?", nullptr);
    std::string text(size > 0 ? static_cast<size_t>(size) : 1u, '\0');
    if (size > 0) WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, name, -1, &text[0], size, "?", nullptr);
    text.resize(std::strlen(text.c_str()));
    return text;
  }

  HANDLE handle_;
  WIN32_FIND_DATAW data_;
  Env* env_;
  bool pending_ = true;  // FindFirstFileW delivered the first entry already
};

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

std::string withoutTrailingSeparators(std::string path) {
  while (path.size() > 1 && (path.back() == '\\' || path.back() == '/')) path.pop_back();
  return path;
}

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

// Whether the process's user owns the object: its owner SID is the token's
// user, or the token's default owner (the Administrators group, for an
// elevated administrator's new files).
bool ownedByUs(PSID owner) {
  HANDLE token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  bool ours = false;
  for (TOKEN_INFORMATION_CLASS kind : {TokenUser, TokenOwner}) {
    DWORD size = 0;
    GetTokenInformation(token, kind, nullptr, 0, &size);
    std::vector<char> buffer(size);
    if (size == 0 || !GetTokenInformation(token, kind, buffer.data(), size, &size)) continue;
    PSID sid = kind == TokenUser ? reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid
                                 : reinterpret_cast<TOKEN_OWNER*>(buffer.data())->Owner;
    ours = ours || EqualSid(owner, sid);
  }
  CloseHandle(token);
  return ours;
}

bool ownedByUs(const std::string& path) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoA(path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                            nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  const bool ours = owner != nullptr && ownedByUs(owner);
  LocalFree(descriptor);
  return ours;
}

// The per-thread words live in one TLS slot, taken on first use and given
// back at unload.
std::atomic<DWORD> threadSlot{TLS_OUT_OF_INDEXES};

DWORD takeThreadSlot() {
  DWORD slot = threadSlot.load(std::memory_order_acquire);
  if (slot != TLS_OUT_OF_INDEXES) return slot;
  const DWORD fresh = TlsAlloc();
  if (fresh == TLS_OUT_OF_INDEXES) return fresh;
  if (threadSlot.compare_exchange_strong(slot, fresh, std::memory_order_acq_rel)) return fresh;
  TlsFree(fresh);  // another thread took one first
  return slot;
}

bool isReparsePoint(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(withoutTrailingSeparators(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// Removes the link (a symbolic link or junction) at path itself, never what
// it leads to.
bool removeLink(const std::string& path) {
  const std::string bare = withoutTrailingSeparators(path);
  const DWORD attributes = GetFileAttributesA(bare.c_str());
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return RemoveDirectoryA(bare.c_str()) != 0;
  return DeleteFileA(bare.c_str()) != 0;
}

// Whether a file at path shares its data with other hard links.
bool hasOtherHardLinks(const std::string& path) {
  HANDLE file = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION information;
  const bool shared = GetFileInformationByHandle(file, &information) && information.nNumberOfLinks > 1;
  CloseHandle(file);
  return shared;
}

// Names joined to the prefix as they stand; no reparse point is entered in
// the part of the path that comes from the name.
class WindowsDestination : public Destination {
 public:
  WindowsDestination(Env* env, std::string prefix) : env_(env), prefix_(std::move(prefix)) {}

  Placed createDirectory(const std::string& name) override {
    if (!reachable(name)) return Placed::kRefused;
    const std::string path = prefix_ + name;
    // A link where a folder belongs is replaced, as tar replaces it.
    if (isReparsePoint(path)) removeLink(path);
    return env_->createDirectory(path) && !isReparsePoint(path) ? Placed::kDone : Placed::kFailed;
  }

  std::unique_ptr<File> createFile(const std::string& name, Placed* placed) override {
    *placed = Placed::kFailed;
    if (!reachable(name)) {
      *placed = Placed::kRefused;
      return nullptr;
    }
    const std::string path = prefix_ + name;
    // A link or a hard link gives way to a new file; one held by another
    // can't be removed and then fails to open below.
    if (isReparsePoint(path)) {
      if (!removeLink(path)) return nullptr;
    } else if (hasOtherHardLinks(path)) {
      DeleteFileA(path.c_str());
    }
    std::unique_ptr<File> file = env_->openFile(path, "wb+");
    if (file != nullptr) *placed = Placed::kDone;
    return file;
  }

 private:
  // False where a reparse point stands in one of the name's folders.
  bool reachable(const std::string& name) const {
    for (size_t at = name.find_first_of("\\/"); at != std::string::npos; at = name.find_first_of("\\/", at + 1)) {
      if (isReparsePoint(prefix_ + name.substr(0, at))) return false;
    }
    return true;
  }

  Env* env_;
  std::string prefix_;
};

class WindowsEnv : public Env {
 public:
  char separator() const override { return '\\'; }

  std::unique_ptr<DirListing> listDirectory(const std::string& pattern) override {
    WIN32_FIND_DATAW first;
    HANDLE handle = FindFirstFileW(widened(pattern).c_str(), &first);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    return std::unique_ptr<DirListing>(new WindowsDirListing(handle, first, this));
  }

  FILE* openStream(const std::string& path, const char* mode) override {
    if (std::strcmp(mode, "rb") != 0 && std::strcmp(mode, "wb") != 0 &&
        std::strcmp(mode, "rb+") != 0 && std::strcmp(mode, "wb+") != 0) {
      return nullptr;
    }
    // A sharing violation is found before "wb" truncates anything.
    const int sharing = std::strcmp(mode, "rb") == 0 ? _SH_DENYWR : _SH_DENYRW;
    return aboveStandardStreams(_fsopen(path.c_str(), mode, sharing), mode);
  }

  bool isSameFile(FILE* stream, const std::string& path) override {
    BY_HANDLE_FILE_INFORMATION open, named;
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &open)) return false;
    // No access asked for, so that no sharing mode stands in the way.
    HANDLE file = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const bool known = GetFileInformationByHandle(file, &named) != 0;
    CloseHandle(file);
    return known && open.dwVolumeSerialNumber == named.dwVolumeSerialNumber &&
           open.nFileIndexHigh == named.nFileIndexHigh && open.nFileIndexLow == named.nFileIndexLow;
  }

  std::unique_ptr<Destination> openDestination(const std::string& prefix) override {
    return std::unique_ptr<Destination>(new WindowsDestination(this, prefix));
  }

  bool createDirectory(const std::string& path) override {
    if (CreateDirectoryA(path.c_str(), nullptr)) return true;
    const DWORD attributes = GetFileAttributesA(withoutTrailingSeparators(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  }

  PrivateDirectory createPrivateDirectory(const std::string& path) override {
    if (CreateDirectoryA(path.c_str(), nullptr)) return PrivateDirectory::kCreated;
    if (GetLastError() != ERROR_ALREADY_EXISTS) return PrivateDirectory::kFailed;
    const std::string bare = withoutTrailingSeparators(path);
    const DWORD attributes = GetFileAttributesA(bare.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 || !ownedByUs(bare)) {
      return PrivateDirectory::kTaken;
    }
    return PrivateDirectory::kReused;
  }

  std::string createUnpredictableDirectory(const std::string& parent) override {
    for (int attempt = 0; attempt < 100; ++attempt) {
      unsigned char random[8];
      if (!RtlGenRandom(random, sizeof random)) return "";
      std::string path = parent + "vesk-";
      for (unsigned char byte : random) {
        path += "0123456789abcdef"[byte >> 4];
        path += "0123456789abcdef"[byte & 15];
      }
      // Made anew, or not at all: whatever stands there already is not ours.
      if (CreateDirectoryA(path.c_str(), nullptr)) return path + '\\';
      if (GetLastError() != ERROR_ALREADY_EXISTS) return "";
    }
    return "";
  }

  std::string temporaryDirectory() override {
    const std::wstring wide = askForPath([](DWORD size, wchar_t* buffer) { return GetTempPathW(size, buffer); });
    std::string path = exactAnsi(wide);
    if (path.empty() && !wide.empty()) {
      path = exactAnsi(askForPath([&wide](DWORD size, wchar_t* buffer) {
        return GetShortPathNameW(wide.c_str(), buffer, size);
      }));
    }
    if (!path.empty() && path.back() != '\\') path += '\\';
    return path;
  }

  uint32_t threadWord() override {
    const DWORD slot = takeThreadSlot();
    if (slot == TLS_OUT_OF_INDEXES) return 0;
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(TlsGetValue(slot)));
  }

  void setThreadWord(uint32_t value) override {
    const DWORD slot = takeThreadSlot();
    if (slot != TLS_OUT_OF_INDEXES) TlsSetValue(slot, reinterpret_cast<void*>(static_cast<uintptr_t>(value)));
  }

  void releaseAtUnload() override {
    const DWORD slot = threadSlot.exchange(TLS_OUT_OF_INDEXES);
    if (slot != TLS_OUT_OF_INDEXES) TlsFree(slot);
  }

  void pause() override {
    std::fflush(stdout);
    std::system("pause");
  }

  std::unique_ptr<File> openFile(const std::string& path, const char* mode) override {
    FILE* stream = openStream(path, mode);
    if (stream == nullptr) return nullptr;
    return std::unique_ptr<File>(new WindowsFile(stream));
  }

  // Windows has no copy between two open files: the caller copies.
  uint64_t copyToStream(File&, FILE*, uint64_t) override { return 0; }
  uint64_t copyFromStream(FILE*, File&, uint64_t) override { return 0; }

  // The C runtime's stream writes large blocks through on its own.
  size_t writePastBuffer(FILE*, const char*, size_t) override { return 0; }

  // fseek takes a long, 32 bits here: the C runtime's 64-bit seek instead.
  bool skipInStream(FILE* stream, int64_t count) override { return _fseeki64(stream, count, SEEK_CUR) == 0; }

  int64_t remainingBytes(FILE* stream) override {
    const int64_t length = _filelengthi64(_fileno(stream));
    const int64_t position = _ftelli64(stream);
    return length < 0 || position < 0 ? -1 : length - position;
  }

  std::string lastFailureReason() override {
    char* text = nullptr;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        GetLastError(), 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string reason(text != nullptr ? text : "", length);
    LocalFree(text);
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.')) reason.pop_back();
    return reason;
  }

  // Windows raises no signal for a broken pipe: a failed write just fails.
  OutputTraits outputTraits() override {
    OutputTraits traits;
    traits.interactive = _isatty(_fileno(stdout)) != 0;
    return traits;
  }

  void writeOutput(const char* text, size_t length, bool) override {
    _lock_file(stdout);
    // A line that can't be written is dropped; the host's own error flag on
    // the stream stays as it was.
    const bool hostSawError = std::ferror(stdout) != 0;
    // Flushing first leaves the whole line in the buffer for one write.
    std::fflush(stdout);
    std::fwrite(text, 1, length, stdout);
    std::fflush(stdout);
    if (!hostSawError) std::clearerr(stdout);
    _unlock_file(stdout);
  }

  FILE* silence() override {
    std::fflush(stdout);
    int kept = _dup(_fileno(stdout));
    (void)!std::freopen("NUL", "w", stdout);
    (void)!std::freopen("NUL", "r", stdin);
    return kept < 0 ? nullptr : _fdopen(kept, "w");
  }

  std::string toTerminalEncoding(const std::string& windows1252) override {
    const UINT codePage = GetConsoleOutputCP();
    if (codePage == 0 || codePage == 1252 || windows1252.empty()) return windows1252;
    const int size = static_cast<int>(windows1252.size());
    std::wstring wide(static_cast<size_t>(size), L'\0');
    wide.resize(static_cast<size_t>(MultiByteToWideChar(1252, 0, windows1252.data(), size, &wide[0], size)));
    const int wideSize = static_cast<int>(wide.size());
    int needed = WideCharToMultiByte(codePage, 0, wide.data(), wideSize, nullptr, 0, nullptr, nullptr);
    std::string converted(static_cast<size_t>(needed), '\0');
    WideCharToMultiByte(codePage, 0, wide.data(), wideSize, &converted[0], needed, nullptr, nullptr);
    return converted;
  }
};

// Constant-initialized: loading the library runs no code for it.
WindowsEnv defaultEnv;

}  // namespace

Env* Env::Default() { return &defaultEnv; }

}  // namespace vesk
