// The few POSIX services that Linux does its own way: its calls in the
// *_linux.cc files, what any POSIX system has in the *_portable.cc ones.
// The build takes one set (VESK_PORTABLE_POSIX).
#ifndef VESK_PLATFORM_SYSTEM_CALLS_H_
#define VESK_PLATFORM_SYSTEM_CALLS_H_

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace vesk {

// Opens the directory at name relative to directory (AT_FDCWD for the
// working directory) only to reach names beneath it. followLink: a link
// at name leads on; else -1 with ELOOP where a link stands there, and
// ENOTDIR for anything else but a directory. -1 with errno on failure.
int openDirectoryToSearch(int directory, const char* name, bool followLink);

// The directory at relative beneath base, reached without following any
// link: its descriptor, or -1 with errno (ELOOP where a link stands).
int openDirectoryBeneath(int base, const std::string& relative);

// The same, one component after another with openDirectoryToSearch; in
// destination_posix.cc, for every system.
int walkDirectoriesBeneath(int base, const std::string& relative);

// Copies up to count bytes from one descriptor to another, by the kernel
// where the system can; an offset of nullptr uses and moves that
// descriptor's own. Returns what it copied: less than count only at the
// end of the source, or where the system or a write refused the rest,
// which the caller then copies itself.
uint64_t moveRange(int from, off_t* in, int to, off_t* out, uint64_t count);

// Asks the system to read count bytes at offset into memory in the
// background; false where their first page is there already, or the
// system can't be asked.
bool askToRead(int fd, off_t offset, off_t count);

// Gives back count bytes a copy took from its source but could not
// deliver, so that the caller's own copy reads them again: from *in where
// the copy goes by offset, else from the descriptor's position.
void giveBack(int from, off_t* in, off_t count);

}  // namespace vesk

#endif  // VESK_PLATFORM_SYSTEM_CALLS_H_
