// Env on Windows: the temporary path, private folders, the thread word and
// the prompt; listing, files, archives, the destination, names and the
// standard streams have files of their own.
#include <windows.h>

#include <aclapi.h>
#include <io.h>

#include <atomic>
#include <cstdlib>
#include <vector>

#include "env.h"
#include "stream_files.h"
#include "windows_services.h"
#include "windows_threads.h"

namespace vesk {

// A text as a terminal in codePage shows it: a character it lacks shows as
// its default character, which no name holds. Only ever shown, never opened.
std::string shownIn(UINT codePage, const std::wstring& wide) {
  const int length = static_cast<int>(wide.size());
  const int size = WideCharToMultiByte(codePage, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
  std::string shown(size > 0 ? static_cast<size_t>(size) : 0u, '\0');
  if (size > 0) WideCharToMultiByte(codePage, 0, wide.data(), length, &shown[0], size, nullptr, nullptr);
  return shown;
}

namespace {

// The ANSI form of a Unicode path, or "" where it has none: a best-fit look-alike
// ("Lodz" for "Łódź", "../" for fullwidth "．．／") would name another file.
std::string exactAnsi(const std::wstring& wide) {
  std::string ansi;
  return toCodePage(CP_ACP, wide, &ansi) ? ansi : "";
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
  if (GetNamedSecurityInfoW(widePath(path).c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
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

class WindowsEnv : public Env {
 public:
  char separator() const override { return '\\'; }

  std::unique_ptr<NameCodec> openNameCodec(const std::string& charset) override {
    return openWindowsNameCodec(charset);
  }

  std::string fromCallerForm(const std::string& path) override {
    std::wstring wide;
    (void)fromCodePage(CP_ACP, path, false, &wide);
    return localPath(wide);
  }

  std::string toCallerForm(const std::string& path) override { return exactAnsi(widePath(path)); }

  std::unique_ptr<DirListing> listDirectory(const std::string& pattern) override {
    return listWindowsDirectory(pattern, this);
  }

  std::unique_ptr<Destination> openDestination(const std::string& prefix) override {
    return openWindowsDestination(this, prefix);
  }

  bool createDirectory(const std::string& path) override { return createWindowsDirectory(path); }

  std::unique_ptr<SequentialFile> openArchive(const std::string& path, ArchiveSource source) override {
    FILE* stream = source == ArchiveSource::kAnyKind ? openWindowsInput(path) : openWindowsStream(path, "rb");
    return stream == nullptr ? nullptr : std::unique_ptr<SequentialFile>(new StreamReader(stream));
  }

  std::unique_ptr<ArchiveOutput> createArchive(const std::string& path, ArchiveWriting writing) override {
    return createWindowsArchive(path, writing);
  }

  std::unique_ptr<InterruptCleanup> cleanUpOnInterrupt(bool) override { return windowsInterruptCleanup(); }

  bool isWritableFolder(const std::string& path) override { return isWritableWindowsFolder(path); }

  PrivateDirectory createPrivateDirectory(const std::string& path) override {
    if (CreateDirectoryW(widePath(path).c_str(), nullptr)) return PrivateDirectory::kCreated;
    if (GetLastError() != ERROR_ALREADY_EXISTS) return PrivateDirectory::kFailed;
    const std::string bare = withoutTrailingSeparators(path);
    const DWORD attributes = GetFileAttributesW(widePath(bare).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 || !ownedByUs(bare)) {
      return PrivateDirectory::kTaken;
    }
    return PrivateDirectory::kReused;
  }

  std::string createUnpredictableDirectory(const std::string& parent) override {
    for (int attempt = 0; attempt < 100; ++attempt) {
      const std::string hex = randomHex();
      if (hex.empty()) return "";
      const std::string path = parent + "vesk-" + hex;
      // Made anew, or not at all: whatever stands there already is not ours.
      if (CreateDirectoryW(widePath(path).c_str(), nullptr)) return path + '\\';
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

  uint32_t exchangeThreadWord(uint32_t value) override {
    const DWORD slot = takeThreadSlot();
    if (slot == TLS_OUT_OF_INDEXES) return 0;
    const auto previous = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(TlsGetValue(slot)));
    TlsSetValue(slot, reinterpret_cast<void*>(static_cast<uintptr_t>(value)));
    return previous;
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
    return openWindowsFile(path, mode);
  }

  std::unique_ptr<Monitor> newMonitor() override { return newWindowsMonitor(); }
  std::unique_ptr<Crew> startCrew(unsigned threads, const std::function<void()>& body) override {
    return startWindowsCrew(threads, body);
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

  OutputTraits outputTraits() override { return windowsOutputTraits(); }

  bool writeOutput(const char* text, size_t length, bool) override { return writeWindowsOutput(text, length); }



  // The console's code page where one shows the text, else the ANSI one.
  std::string localToTerminal(const std::string& local) override {
    const UINT console = GetConsoleOutputCP();
    return shownIn(_isatty(_fileno(stdout)) != 0 && console != 0 ? console : CP_ACP, widePath(local));
  }
};

// Constant-initialized: loading the library runs no code for it.
WindowsEnv defaultEnv;

}  // namespace

Env* Env::Default() { return &defaultEnv; }

}  // namespace vesk
