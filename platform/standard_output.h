// Standard output as an archive is written to it, for a library caller who
// names "-": a binary stream of its own on the process's standard output,
// which itself is left as it was.
#ifndef VESK_PLATFORM_STANDARD_OUTPUT_H_
#define VESK_PLATFORM_STANDARD_OUTPUT_H_

#include <memory>

#include "env.h"

namespace vesk {

// Written in place: nothing can be taken back, and commit flushes it.
// nullptr where there is no standard output, with the reason in
// lastFailureReason.
std::unique_ptr<ArchiveOutput> standardOutputArchive();

}  // namespace vesk

#endif  // VESK_PLATFORM_STANDARD_OUTPUT_H_
