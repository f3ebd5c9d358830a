// What the POSIX services share: descriptors opened under the sharing
// rules, and the File over them.
#ifndef VESK_PLATFORM_POSIX_FILES_H_
#define VESK_PLATFORM_POSIX_FILES_H_

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "env.h"
#include "system_calls.h"

namespace vesk {

// Keeps our descriptors off 0, 1 and 2, so that output meant for a closed
// standard stream can never land in an archive or an extracted file.
int moveAboveStandardStreams(int fd);

enum class Reach {
  kThroughLinks,
  // The file itself: not through a link at the name (ELOOP), and not a file
  // that other hard links share (EMLINK).
  kOnlyItself,
  // A name its directory lists as a regular file: opened as that name, not
  // through a link put there since (ELOOP), and not asked anything more.
  kListedFile,
};

// Opens name relative to directory (AT_FDCWD for the working directory) in
// mode "rb", "wb", "rb+" or "wb+" under the sharing rules. The descriptor,
// and in *size the file's size (0 for kListedFile); -1 with errno
// on failure, leaving a file held by another untouched.
int openLockedAt(int directory, const char* name, const char* mode, Reach reach, uint64_t* size);

// Opens path to read an archive front to back: a regular file under the
// sharing rules, or a pipe or device as it is. A folder fails with EISDIR.
int openPosixInput(const std::string& path);

// Writes until all is written or a write fails; returns how much was.
size_t writeAll(int fd, const char* data, size_t count);

// A File over a raw descriptor, which it closes.
class PosixFile : public File {
 public:
  PosixFile(int fd, uint64_t size) : fd_(fd), size_(size), sizeKnown_(true) {}
  // A file whose size is asked only when wanted.
  explicit PosixFile(int fd) : fd_(fd), size_(0), sizeKnown_(false) {}
  ~PosixFile() override {
    if (fd_ >= 0) ::close(fd_);
  }
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;

  int descriptor() const { return fd_; }

  uint64_t size() const override {
    if (sizeKnown_) return size_;
    // Anything but a regular file, which only a race could bring, counts as
    // empty, so that what was read from it shows as a change.
    struct stat st;
    return fstat(fd_, &st) == 0 && S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
  }

  size_t read(char* buffer, size_t count) override {
    // A regular file returns less than asked only at its end.
    for (;;) {
      const ssize_t n = ::read(fd_, buffer, count);
      if (n >= 0) return static_cast<size_t>(n);
      if (errno != EINTR) {
        readFailed_ = true;
        return 0;
      }
    }
  }

  bool readFailed() const override { return readFailed_; }

  bool willNeed(uint64_t offset, uint64_t count) override {
    return askToRead(fd_, static_cast<off_t>(offset), static_cast<off_t>(count));
  }

  bool write(const char* data, size_t count) override {
    if (writeAll(fd_, data, count) == count) return true;
    if (!failed_) writeError_ = errno;
    failed_ = true;
    return false;
  }

  // A failed write's reason outlasts the close, for whoever names it.
  bool close() override {
    const bool closed = ::close(fd_) == 0;
    fd_ = -1;
    if (failed_) errno = writeError_;
    return closed && !failed_;
  }

 private:
  int fd_;
  uint64_t size_;
  bool sizeKnown_;
  bool readFailed_ = false;
  bool failed_ = false;
  int writeError_ = 0;
};

// Names beneath a destination prefix, resolved without following links in
// the part of each path that comes from the archive.
std::unique_ptr<Destination> openPosixDestination(const std::string& prefix);

// An archive written whole or not at all; nullptr with errno on failure.
std::unique_ptr<ArchiveOutput> createPosixArchive(const std::string& path, ArchiveWriting writing);

}  // namespace vesk

#endif  // VESK_PLATFORM_POSIX_FILES_H_
