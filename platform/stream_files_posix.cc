// The archive files' POSIX side: 64-bit positions, reads by offset, and
// copies in the kernel between them and the files packed or extracted.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "posix_files.h"
#include "stream_files.h"
#include "system_calls.h"

namespace vesk {
namespace {

// A descriptor for a kernel copy: only our own files have one; a file
// of another kind (a test's stand-in) is copied by the caller.
int descriptorOf(File& file) {
  auto* own = dynamic_cast<PosixFile*>(&file);
  return own != nullptr ? own->descriptor() : -1;
}

}  // namespace

bool StreamReader::skip(int64_t count) { return fseeko(stream_, static_cast<off_t>(count), SEEK_CUR) == 0; }

int64_t StreamReader::position() { return ftello(stream_); }

int64_t StreamReader::remaining() {
  struct stat st;
  const off_t at = ftello(stream_);
  if (at < 0 || fstat(fileno(stream_), &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size) - at;
}

// The stream's side goes by explicit offset, as the stream keeps its own;
// it is moved on afterwards. Seeking a regular file to a known offset does
// not fail.
uint64_t StreamReader::copyTo(File& to, uint64_t count) {
  const int out = descriptorOf(to);
  off_t in = ftello(stream_);
  if (out < 0 || in < 0) return 0;
  const uint64_t copied = moveRange(fileno(stream_), &in, out, nullptr, count);
  if (copied > 0) (void)fseeko(stream_, in, SEEK_SET);
  return copied;
}

bool StreamReader::openByOffset() { return true; }
void StreamReader::closeByOffset() {}

size_t StreamReader::readAt(int64_t offset, char* buffer, size_t count) const {
  size_t done = 0;
  while (done < count) {
    const ssize_t n = pread(fileno(stream_), buffer + done, count - done, static_cast<off_t>(offset + static_cast<int64_t>(done)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

uint64_t StreamReader::copyAt(int64_t offset, File& to, uint64_t count) const {
  const int out = descriptorOf(to);
  off_t in = static_cast<off_t>(offset);
  return out < 0 ? 0 : moveRange(fileno(stream_), &in, out, nullptr, count);
}

uint64_t StreamWriter::appendFrom(File& from, uint64_t count) {
  const int in = descriptorOf(from);
  if (in < 0 || std::fflush(stream_) != 0) return 0;
  off_t out = ftello(stream_);
  if (out < 0) return 0;
  const uint64_t copied = moveRange(in, nullptr, fileno(stream_), &out, count);
  if (copied > 0) (void)fseeko(stream_, out, SEEK_SET);
  return copied;
}

bool StreamWriter::isAt(const std::string& path) {
  struct stat open, named;
  return fstat(fileno(stream_), &open) == 0 && stat(path.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
         open.st_ino == named.st_ino;
}

size_t StreamWriter::writePastBuffer(const char* data, size_t count) {
  if (std::fflush(stream_) != 0) return 0;
  const size_t written = writeAll(fileno(stream_), data, count);
  // The stream may keep its file's offset, which these writes moved: it
  // learns it anew.
  (void)fseeko(stream_, 0, SEEK_CUR);
  return written;
}

bool StreamWriter::close() {
  if (stream_ == nullptr) return false;  // closed already
  const bool written = flush();
  if (!owned_) return written;
  const int error = errno;
  const bool closed = std::fclose(stream_) == 0;
  stream_ = nullptr;
  if (!written) errno = error;
  return written && closed;
}

bool StreamWriter::truncate(uint64_t length) {
  return std::fflush(stream_) == 0 && ftruncate(fileno(stream_), static_cast<off_t>(length)) == 0 &&
         fseeko(stream_, static_cast<off_t>(length), SEEK_SET) == 0;
}

}  // namespace vesk
