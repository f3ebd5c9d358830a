// Packing and extracting with a reporter: what VeskPack's members do, for a
// caller inside the project (the vesk tool) that names each problem, never
// waits for a key, and chooses the archive's character set. The members pass
// no reporter, the exported members' own set, and names shown as stored.
#ifndef VESK_ARCHIVE_OPERATIONS_H_
#define VESK_ARCHIVE_OPERATIONS_H_

#include <cstdio>

#include "VeskPack.h"
#include "env.h"
#include "outcome.h"

namespace vesk {

struct NameHandling {
  NameCodec& codec;  // between the archive's character set and local names
  // Progress lines and problems show names in local form, as the terminal
  // shows them ("/" between folders on POSIX); else as they are stored.
  bool shownLocal;
};

// Paths are in the callers' form (Env::fromCallerForm).
VeskError packTree(const char* sourceDirectory, const char* archivePath, Reporter* reporter,
                   const NameHandling& names);

// VeskPack::extract's work on an archive its caller has just opened with
// Env::openStream in mode "rb" and read nothing from yet; closes it. The
// filter is in the archive's character set, matched against stored names.
VeskError extractOpenedArchive(FILE* archive, const char* destinationPrefix, const char* filter, bool verbose,
                               Reporter* reporter, const NameHandling& names);

}  // namespace vesk

#endif  // VESK_ARCHIVE_OPERATIONS_H_
