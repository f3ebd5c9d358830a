// Copies between descriptors in Linux's kernel: copy_file_range where the
// copy writes from the start of a page, splice through a pipe elsewhere.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "posix_files.h"
#include "system_calls.h"

namespace vesk {
namespace {

// The bytes of a pipe that splice fills and drains at a time, where the
// system lets a pipe grow so large. Larger pipes were faster for a few
// hundred MiB and up to three times slower for a GiB.
constexpr int kPipeBytes = 256 * 1024;

// Into the middle of a page the kernel copies a fifth to a third slower than
// large reads and writes do, as into an archive, whose data lies 128 bytes
// off page boundaries.
bool beginsAPage(off_t offset) {
  static const long page = sysconf(_SC_PAGESIZE);
  return page > 0 && offset >= 0 && offset % page == 0;
}

// Through a pipe of this call's own with splice, which moves pages without
// copying them into this process and without caring where they begin in a
// page. Returns what it moved: 0 where splice is refused.
uint64_t spliceRange(int from, off_t* in, int to, off_t* out, uint64_t count) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return 0;
  ends[0] = moveAboveStandardStreams(ends[0]);
  ends[1] = moveAboveStandardStreams(ends[1]);
  uint64_t moved = 0;
  if (ends[0] >= 0 && ends[1] >= 0) {
    // A larger pipe moves more pages per pair of calls; where the system
    // allows less, the pipe keeps the size it has.
    (void)fcntl(ends[1], F_SETPIPE_SZ, kPipeBytes);
    const int capacity = fcntl(ends[1], F_GETPIPE_SZ);
    const size_t step = capacity > 0 ? static_cast<size_t>(capacity) : 65536;
    while (moved < count) {
      const ssize_t filled =
          splice(from, in, ends[1], nullptr, static_cast<size_t>(std::min<uint64_t>(count - moved, step)), SPLICE_F_MOVE);
      if (filled < 0 && errno == EINTR) continue;
      // 0 at the end of the source; -1 where splice is refused.
      if (filled <= 0) break;
      ssize_t drained = 0;
      while (drained < filled) {
        const ssize_t n = splice(ends[0], nullptr, to, out, static_cast<size_t>(filled - drained), SPLICE_F_MOVE);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        drained += n;
      }
      moved += static_cast<uint64_t>(drained);
      if (drained < filled) {
        // What the pipe still holds is read again by the caller's copy.
        giveBack(from, in, filled - drained);
        break;
      }
    }
  }
  for (int end : ends) {
    if (end >= 0) close(end);
  }
  return moved;
}

// copy_file_range. Returns what it copied: 0 where refused.
uint64_t copyRange(int from, off_t* in, int to, off_t* out, uint64_t count) {
  uint64_t copied = 0;
  while (copied < count) {
    const size_t step = static_cast<size_t>(std::min<uint64_t>(count - copied, 1u << 30));
    ssize_t n = copy_file_range(from, in, to, out, step, 0);
    // 0 at the end of the source; -1 where it is refused (another file
    // system, an old kernel): the caller reads and writes the rest.
    if (n <= 0) break;
    copied += static_cast<uint64_t>(n);
  }
  return copied;
}

}  // namespace

// Where the copy writes from the start of a page (into an extracted file)
// the kernel's copy is steady. Into the middle of a page (into an archive,
// whose data lies 128 bytes off page boundaries) splice through a large
// pipe is fastest here; for extraction it was faster on the whole too, but
// read freshly written archives several times slower now and then.
uint64_t moveRange(int from, off_t* in, int to, off_t* out, uint64_t count) {
  if (beginsAPage(out != nullptr ? *out : lseek(to, 0, SEEK_CUR))) {
    const uint64_t copied = copyRange(from, in, to, out, count);
    if (copied > 0) return copied;
  }
  return spliceRange(from, in, to, out, count);
}

}  // namespace vesk
