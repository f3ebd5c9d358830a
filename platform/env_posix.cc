// Env on POSIX systems. Sharing rules are flock locks: shared for reading,
// exclusive otherwise, never waited for.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "env.h"
#include "posix_files.h"
#include "posix_interrupts.h"
#include "posix_names.h"
#include "posix_streams.h"
#include "posix_threads.h"
#include "stream_files.h"
#include "system_calls.h"

namespace vesk {
namespace {

// Wildcards of the last pattern component: "*" any run, "?" one character.
bool matchesWildcard(const char* pattern, const char* name) {
  const char* starPattern = nullptr;
  const char* starName = nullptr;
  while (*name != '\0') {
    if (*pattern == '*') {
      starPattern = ++pattern;
      starName = name;
    } else if (*pattern == '?' || *pattern == *name) {
      ++pattern;
      ++name;
    } else if (starPattern != nullptr) {
      pattern = starPattern;
      name = ++starName;
    } else {
      return false;
    }
  }
  while (*pattern == '*') ++pattern;
  return *pattern == '\0';
}

class PosixDirListing : public DirListing {
 public:
  PosixDirListing(DIR* dir, std::string directory, std::string wildcard)
      : dir_(dir), directory_(std::move(directory)), wildcard_(std::move(wildcard)) {}
  ~PosixDirListing() override { closedir(dir_); }

  bool next(DirEntry* entry) override {
    while (const dirent* found = readdir(dir_)) {
      if (!matchesWildcard(wildcard_.c_str(), found->d_name)) continue;
      entry->name = found->d_name;
      describe(found, entry);
      return true;
    }
    return false;
  }

  std::unique_ptr<File> openFile(const std::string& path, const DirEntry& entry) override {
    const bool inside = path.compare(0, directory_.size(), directory_) == 0;
    const char* name = path.c_str() + (inside ? directory_.size() : 0);
    // What the directory itself calls a regular file opens as that name, and
    // reading it tells its size; a link is followed to its file.
    const bool listed = inside && !entry.sizeKnown && entry.name == name;
    const Reach reach = listed ? Reach::kListedFile : Reach::kThroughLinks;
    uint64_t size;
    const int fd = openLockedAt(inside ? dirfd(dir_) : AT_FDCWD, name, "rb", reach, &size);
    if (fd < 0) return nullptr;
    if (listed) return std::unique_ptr<File>(new PosixFile(fd));
    return std::unique_ptr<File>(new PosixFile(fd, size));
  }

  uint64_t sizeOf(const DirEntry& entry) override {
    if (entry.sizeKnown) return entry.size;
    struct stat st;
    if (fstatat(dirfd(dir_), entry.name.c_str(), &st, 0) != 0 || !S_ISREG(st.st_mode)) return 0;
    return static_cast<uint64_t>(st.st_size);
  }

 private:
  // A link counts as what it points to when that is a regular file; a link
  // to a directory is unsupported, so no cycle of links is ever followed.
  // Where the directory tells the kind, a file's size is left to its open.
  void describe(const dirent* found, DirEntry* entry) {
    const char* name = found->d_name;
    struct stat st;
    entry->kind = EntryKind::kUnsupported;
    entry->size = 0;
    entry->sizeKnown = true;
    if (found->d_type == DT_DIR) {
      entry->kind = EntryKind::kDirectory;
      return;
    }
    if (found->d_type == DT_REG) {
      entry->kind = EntryKind::kFile;
      entry->sizeKnown = false;
      return;
    }
    entry->unsupportedBecause = "gone while listed";
    if (fstatat(dirfd(dir_), name, &st, AT_SYMLINK_NOFOLLOW) != 0) return;
    if (S_ISLNK(st.st_mode)) {
      entry->unsupportedBecause = "a link that leads nowhere";
      if (fstatat(dirfd(dir_), name, &st, 0) != 0) return;
      entry->unsupportedBecause = S_ISDIR(st.st_mode) ? "a link to a folder" : "not a file or folder";
      if (!S_ISREG(st.st_mode)) return;
    }
    entry->unsupportedBecause = "not a file or folder";
    if (S_ISDIR(st.st_mode)) {
      entry->kind = EntryKind::kDirectory;
    } else if (S_ISREG(st.st_mode)) {
      entry->kind = EntryKind::kFile;
      entry->size = static_cast<uint64_t>(st.st_size);
    }
  }

  DIR* dir_;
  std::string directory_;  // as the pattern names it, ending with "/"; "" for "."
  std::string wildcard_;
};

class PosixEnv : public Env {
 public:
  char separator() const override { return '/'; }

  std::unique_ptr<NameCodec> openNameCodec(const std::string& charset) override {
    return openPosixNameCodec(charset);
  }

  // Paths are bytes, as callers give them.
  std::string fromCallerForm(const std::string& path) override { return path; }
  std::string toCallerForm(const std::string& path) override { return path; }

  std::unique_ptr<DirListing> listDirectory(const std::string& pattern) override {
    size_t slash = pattern.rfind('/');
    std::string directory = slash == std::string::npos ? "" : pattern.substr(0, slash + 1);
    std::string wildcard = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
    int fd = moveAboveStandardStreams(
        open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY));
    if (fd < 0) return nullptr;
    DIR* dir = fdopendir(fd);
    if (dir == nullptr) {
      close(fd);
      return nullptr;
    }
    return std::unique_ptr<DirListing>(new PosixDirListing(dir, directory, wildcard));
  }

  std::unique_ptr<File> openFile(const std::string& path, const char* mode) override {
    uint64_t size;
    int fd = openLockedAt(AT_FDCWD, path.c_str(), mode, Reach::kThroughLinks, &size);
    if (fd < 0) return nullptr;
    return std::unique_ptr<File>(new PosixFile(fd, size));
  }

  std::unique_ptr<SequentialFile> openArchive(const std::string& path, ArchiveSource source) override {
    uint64_t size;
    const int fd = source == ArchiveSource::kAnyKind
                       ? openPosixInput(path)
                       : openLockedAt(AT_FDCWD, path.c_str(), "rb", Reach::kThroughLinks, &size);
    FILE* stream = fd < 0 ? nullptr : fdopen(fd, "rb");
    if (stream == nullptr) {
      if (fd >= 0) close(fd);
      return nullptr;
    }
    return std::unique_ptr<SequentialFile>(new StreamReader(stream));
  }

  std::unique_ptr<ArchiveOutput> createArchive(const std::string& path, ArchiveWriting writing) override {
    return createPosixArchive(path, writing);
  }

  std::unique_ptr<InterruptCleanup> cleanUpOnInterrupt(bool ownThread) override {
    return openPosixInterruptCleanup(ownThread);
  }

  bool isWritableFolder(const std::string& path) override {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return false;
    if (!S_ISDIR(st.st_mode)) {
      errno = ENOTDIR;
      return false;
    }
    return faccessat(AT_FDCWD, path.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
  }

  std::unique_ptr<Destination> openDestination(const std::string& prefix) override {
    return openPosixDestination(prefix);
  }

  bool createDirectory(const std::string& path) override {
    if (mkdir(path.c_str(), 0777) == 0) return true;
    struct stat st;
    return errno == EEXIST && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  }

  PrivateDirectory createPrivateDirectory(const std::string& path) override {
    if (mkdir(path.c_str(), 0700) == 0) return PrivateDirectory::kCreated;
    if (errno != EEXIST) return PrivateDirectory::kFailed;
    // A trailing slash would make lstat follow a planted link.
    std::string bare = path;
    while (bare.size() > 1 && bare.back() == '/') bare.pop_back();
    struct stat st;
    if (lstat(bare.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() ||
        (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
      return PrivateDirectory::kTaken;
    }
    return PrivateDirectory::kReused;
  }

  std::string createUnpredictableDirectory(const std::string& parent) override {
    std::string path = parent + "vesk-XXXXXX";
    if (mkdtemp(path.data()) == nullptr) return "";
    return path + '/';
  }

  std::string temporaryDirectory() override {
    const char* fromEnvironment = std::getenv("TMPDIR");
    std::string path = fromEnvironment != nullptr && *fromEnvironment != '\0' ? fromEnvironment : "/tmp";
    if (path.back() != '/') path += '/';
    return path;
  }

  uint32_t exchangeThreadWord(uint32_t value) override {
    const uint32_t previous = threadWord_;
    threadWord_ = value;
    return previous;
  }

  // A thread's word lives in the thread's own storage for the library, which
  // the system gives back at unload.
  void releaseAtUnload() override { releaseInterruptSlots(); }

  void pause() override {
    static const char kPrompt[] = "Weiter mit einer beliebigen Taste . . . ";
    writeOutput(kPrompt, sizeof kPrompt - 1, true);
    readOneKey();
    writeOutput("\n", 1, true);
  }

  std::string lastFailureReason() override {
    // A lock another holds is the sharing rule at work.
    if (errno == EWOULDBLOCK) return "in use by another program";
    return std::strerror(errno);
  }

  OutputTraits outputTraits() override { return posixOutputTraits(); }

  bool writeOutput(const char* text, size_t length, bool canBreak) override {
    return writePosixOutput(text, length, canBreak);
  }

  std::unique_ptr<Monitor> newMonitor() override { return newPosixMonitor(); }
  std::unique_ptr<Crew> startCrew(unsigned threads, const std::function<void()>& body) override {
    return startPosixCrew(threads, body);
  }

  // Local names are in the locale's set, which the terminal shows.
  std::string localToTerminal(const std::string& local) override { return local; }

 private:
  static thread_local uint32_t threadWord_;

  // Waits for one key. In raw mode on a terminal, the terminal is given back
  // on every way out, a signal that ends or stops the process included, as
  // BSD's readpassphrase does: the signal is caught while the key is awaited,
  // then raised again as the host had it.
  static void readOneKey() {
    termios saved;
    const bool terminal = isatty(STDIN_FILENO) == 1 && tcgetattr(STDIN_FILENO, &saved) == 0;
    static const int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP};
    struct sigaction hosts[sizeof kSignals / sizeof kSignals[0]];
    if (terminal) {
      struct sigaction catcher = {};
      catcher.sa_handler = [](int signal) { caughtSignal = signal; };
      sigemptyset(&catcher.sa_mask);
      caughtSignal = 0;
      for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) sigaction(kSignals[i], &catcher, &hosts[i]);
      termios raw = saved;
      raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
      raw.c_cc[VMIN] = 1;
      raw.c_cc[VTIME] = 0;
      tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    }
    char key;
    // Without SA_RESTART, a caught signal ends the read with EINTR.
    while (read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR && caughtSignal == 0) {
    }
    if (!terminal) return;
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) sigaction(kSignals[i], &hosts[i], nullptr);
    if (caughtSignal != 0) (void)raise(caughtSignal);
  }

  static volatile sig_atomic_t caughtSignal;
};

volatile sig_atomic_t PosixEnv::caughtSignal = 0;

// Trivially destructible, so no destructor runs when a thread ends.
thread_local uint32_t PosixEnv::threadWord_ = 0;

// Constant-initialized: loading the library runs no code for it.
PosixEnv defaultEnv;

}  // namespace

Env* Env::Default() { return &defaultEnv; }

}  // namespace vesk
