// Archives written whole or not at all on POSIX: a new file beside the
// target, renamed over it once every byte is written and it closed cleanly.
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>

#include "posix_files.h"
#include "posix_interrupts.h"
#include "standard_output.h"
#include "stream_files.h"

namespace vesk {
namespace {

// Where the links at path end up, even where nothing stands there yet;
// "" with errno where they go round in circles or can't be read.
std::string followLinks(std::string path, struct stat* st, bool* exists) {
  for (int hops = 0; hops < 40; ++hops) {
    *exists = lstat(path.c_str(), st) == 0;
    if (!*exists) return errno == ENOENT ? path : "";
    if (!S_ISLNK(st->st_mode)) return path;
    std::string target(PATH_MAX, '\0');
    const ssize_t length = readlink(path.c_str(), target.data(), target.size());
    if (length < 0) return "";
    target.resize(static_cast<size_t>(length));
    const size_t slash = path.rfind('/');
    if (target[0] == '/' || slash == std::string::npos) {
      path = target;
    } else {
      path.resize(slash + 1);
      path += target;
    }
  }
  errno = ELOOP;
  return "";
}

// Whether another holds the file at path, as the sharing rules count it.
bool heldByAnother(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
  if (fd < 0) return false;
  const bool held = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  close(fd);
  return held;
}

// A new file in target's folder, named after it and what it is, created
// only if nothing stands there, and watched from before it stands: its
// descriptor and in *path its name.
int createBeside(const std::string& target, InterruptCleanup& cleanup, std::string* path) {
  const size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  // Room left in a name of 255 bytes for what is added.
  const std::string leaf = target.substr(folder.size()).substr(0, 200);
  std::random_device entropy;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[24];
    (void)std::snprintf(suffix, sizeof suffix, ".unfinished-%06x", static_cast<unsigned>(entropy() & 0xFFFFFF));
    *path = folder + leaf + suffix;
    cleanup.watch(*path);
    const int fd = moveAboveStandardStreams(
        open(path->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666));
    const int error = errno;
    cleanup.created(fd >= 0);
    errno = error;
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

class PosixArchiveOutput : public ArchiveOutput {
 public:
  // newPath is "" where the target is written in place; else cleanup
  // watches it.
  PosixArchiveOutput(FILE* stream, std::string newPath, std::string target, const struct stat* previous,
                     std::unique_ptr<InterruptCleanup> cleanup)
      : file_(stream, true), newPath_(std::move(newPath)), target_(std::move(target)), cleanup_(std::move(cleanup)) {
    if (previous != nullptr) previous_ = *previous;
    hasPrevious_ = previous != nullptr;
  }
  ~PosixArchiveOutput() override {
    if (!newPath_.empty()) (void)unlink(newPath_.c_str());
  }
  PosixArchiveOutput(const PosixArchiveOutput&) = delete;
  PosixArchiveOutput& operator=(const PosixArchiveOutput&) = delete;

  WritableFile& file() override { return file_; }

  bool replaces(const std::string& path, uint64_t size) override {
    struct stat st;
    return hasPrevious_ && size == static_cast<uint64_t>(previous_.st_size) && stat(path.c_str(), &st) == 0 &&
           st.st_dev == previous_.st_dev && st.st_ino == previous_.st_ino;
  }

  bool dropFrom(uint64_t length) override {
    return !newPath_.empty() && file_.truncate(length);
  }

  bool commit() override {
    bool whole = file_.close();
    if (newPath_.empty()) return whole;
    // Replaced under a holder, it would vanish from beneath them.
    if (whole && heldByAnother(target_)) {
      errno = EWOULDBLOCK;
      whole = false;
    }
    {
      // Once the new archive stands in place, the pack has succeeded: a
      // signal must not say otherwise.
      InterruptsHeld held;
      if (whole && rename(newPath_.c_str(), target_.c_str()) == 0) {
        cleanup_->forget();
        newPath_.clear();
        held.dropPending();
        if (heldOnceArchived()) held.keep();
        return true;
      }
    }
    const int error = errno;
    (void)unlink(newPath_.c_str());
    newPath_.clear();
    errno = error;
    return false;
  }

 private:
  StreamWriter file_;
  std::string newPath_;
  std::string target_;
  std::unique_ptr<InterruptCleanup> cleanup_;
  struct stat previous_ = {};
  bool hasPrevious_ = false;
};

}  // namespace

std::unique_ptr<ArchiveOutput> createPosixArchive(const std::string& path, ArchiveWriting writing) {
  if (writing == ArchiveWriting::kInPlace) {
    uint64_t size;
    const int fd = openLockedAt(AT_FDCWD, path.c_str(), "wb", Reach::kThroughLinks, &size);
    FILE* stream = fd < 0 ? nullptr : fdopen(fd, "wb");
    if (stream == nullptr) {
      if (fd >= 0) close(fd);
      return nullptr;
    }
    return std::unique_ptr<ArchiveOutput>(new PosixArchiveOutput(stream, "", path, nullptr, nullptr));
  }
  struct stat st;
  bool exists = false;
  const std::string target = followLinks(path, &st, &exists);
  if (target.empty()) return nullptr;
  if (exists && S_ISDIR(st.st_mode)) {
    errno = EISDIR;
    return nullptr;
  }
  if (exists && !S_ISREG(st.st_mode)) {
    // A FIFO or a device takes the bytes as they come.
    const int fd = moveAboveStandardStreams(open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY));
    FILE* stream = fd < 0 ? nullptr : fdopen(fd, "wb");
    if (stream == nullptr) {
      if (fd >= 0) close(fd);
      return nullptr;
    }
    return std::unique_ptr<ArchiveOutput>(new PosixArchiveOutput(stream, "", target, nullptr, nullptr));
  }
  if (exists && heldByAnother(target)) {
    errno = EWOULDBLOCK;
    return nullptr;
  }
  std::unique_ptr<InterruptCleanup> cleanup = openPosixInterruptCleanup(false);
  std::string newPath;
  const int fd = createBeside(target, *cleanup, &newPath);
  if (fd < 0) return nullptr;
  if (exists) {
    // The owner and the permission bits of the archive it replaces; an
    // owner only root may give is kept only by root.
    (void)!fchown(fd, st.st_uid, st.st_gid);
    (void)fchmod(fd, st.st_mode & 07777);
  }
  // Held as "wb" holds a file, so that a pack never reads it as a source.
  FILE* stream = flock(fd, LOCK_EX | LOCK_NB) == 0 ? fdopen(fd, "wb") : nullptr;
  if (stream == nullptr) {
    const int error = errno;
    close(fd);
    (void)unlink(newPath.c_str());
    errno = error;
    return nullptr;
  }
  return std::unique_ptr<ArchiveOutput>(
      new PosixArchiveOutput(stream, newPath, target, exists ? &st : nullptr, std::move(cleanup)));
}

std::unique_ptr<ArchiveOutput> standardOutputArchive() {
  (void)std::fflush(stdout);  // the host's own bytes come first
  const int fd = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  FILE* stream = fd < 0 ? nullptr : fdopen(fd, "wb");
  if (stream == nullptr) {
    if (fd >= 0) close(fd);
    return nullptr;
  }
  return std::unique_ptr<ArchiveOutput>(new PosixArchiveOutput(stream, "", "", nullptr, nullptr));
}

}  // namespace vesk
