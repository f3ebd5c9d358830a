// The archive files' Windows side: the C runtime's 64-bit positions, and
// reads by offset through a handle of their own.
#include <windows.h>

#include <io.h>

#include <algorithm>

#include "stream_files.h"
#include "windows_services.h"

namespace vesk {
namespace {

HANDLE handleOf(FILE* stream) { return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream))); }

}  // namespace

// fseek takes a long, 32 bits here: the C runtime's 64-bit seek instead.
bool StreamReader::skip(int64_t count) { return _fseeki64(stream_, count, SEEK_CUR) == 0; }

int64_t StreamReader::position() {
  return GetFileType(handleOf(stream_)) == FILE_TYPE_DISK ? _ftelli64(stream_) : -1;
}

int64_t StreamReader::remaining() {
  const int64_t length = _filelengthi64(_fileno(stream_));
  const int64_t at = position();
  return length < 0 || at < 0 ? -1 : length - at;
}

// Windows has no copy between two open files: the caller copies.
uint64_t StreamReader::copyTo(File&, uint64_t) { return 0; }
uint64_t StreamReader::copyAt(int64_t, File&, uint64_t) const { return 0; }
uint64_t StreamWriter::appendFrom(File&, uint64_t) { return 0; }

// A read by offset moves its handle's position, which the stream relies
// on: the reads by offset go through a second handle on the same file.
bool StreamReader::openByOffset() {
  const HANDLE own = ReOpenFile(handleOf(stream_), GENERIC_READ, FILE_SHARE_READ, 0);
  if (own == INVALID_HANDLE_VALUE) return false;
  byOffsetHandle_ = own;
  return true;
}

void StreamReader::closeByOffset() {
  if (byOffsetHandle_ != nullptr) CloseHandle(byOffsetHandle_);
}

size_t StreamReader::readAt(int64_t offset, char* buffer, size_t count) const {
  size_t done = 0;
  while (done < count) {
    OVERLAPPED at = {};
    const uint64_t from = static_cast<uint64_t>(offset) + done;
    at.Offset = static_cast<DWORD>(from);
    at.OffsetHigh = static_cast<DWORD>(from >> 32);
    const DWORD wanted = static_cast<DWORD>(std::min<size_t>(count - done, 1u << 30));
    DWORD arrived = 0;
    if (!ReadFile(byOffsetHandle_, buffer + done, wanted, &arrived, &at) || arrived == 0) break;
    done += arrived;
  }
  return done;
}

bool StreamWriter::isAt(const std::string& path) {
  BY_HANDLE_FILE_INFORMATION open, named;
  return GetFileInformationByHandle(handleOf(stream_), &open) && informationOf(path, &named) &&
         isSameFile(open, named);
}

// The C runtime's stream writes large blocks through on its own.
size_t StreamWriter::writePastBuffer(const char*, size_t) { return 0; }

bool StreamWriter::close() {
  if (stream_ == nullptr) return false;  // closed already
  const bool written = flush();
  if (!owned_) return written;
  const DWORD error = GetLastError();
  const bool closed = std::fclose(stream_) == 0;
  stream_ = nullptr;
  if (!written) SetLastError(error);
  return written && closed;
}

bool StreamWriter::truncate(uint64_t length) {
  return std::fflush(stream_) == 0 && _chsize_s(_fileno(stream_), static_cast<__int64>(length)) == 0 &&
         _fseeki64(stream_, static_cast<__int64>(length), SEEK_SET) == 0;
}

}  // namespace vesk
