// Reading an archive's stream by offset, for threads that share it.
#include <windows.h>

#include <io.h>

#include <algorithm>

#include "windows_services.h"

namespace vesk {

// Through a handle of its own: a read by offset through the stream's
// handle would move the file position that the stream's own reads use.
// None where the stream is no file on a disk (a pipe, a console).
size_t readWindowsStreamAt(FILE* stream, int64_t offset, char* buffer, size_t count) {
  const HANDLE shared = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  if (shared == INVALID_HANDLE_VALUE || offset < 0 || GetFileType(shared) != FILE_TYPE_DISK) return 0;
  // Sharing everything asks nothing of the other holders: the stream's own
  // sharing still keeps writers out.
  const HANDLE own = ReOpenFile(shared, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0);
  if (own == INVALID_HANDLE_VALUE) return 0;
  size_t done = 0;
  while (done < count) {
    const uint64_t at = static_cast<uint64_t>(offset) + done;
    OVERLAPPED where = {};
    where.Offset = static_cast<DWORD>(at);
    where.OffsetHigh = static_cast<DWORD>(at >> 32);
    const DWORD wanted = static_cast<DWORD>(std::min<size_t>(count - done, 1u << 30));
    DWORD got = 0;
    if (!ReadFile(own, buffer + done, wanted, &got, &where) || got == 0) break;
    done += got;
  }
  CloseHandle(own);
  return done;
}

}  // namespace vesk
