// Packing and extracting with a reporter: what VeskPack's members do, for a
// caller inside the project (the vesk tool) that names each problem and
// never waits for a key. The members pass no reporter.
#ifndef VESK_ARCHIVE_OPERATIONS_H_
#define VESK_ARCHIVE_OPERATIONS_H_

#include <cstdio>

#include "VeskPack.h"
#include "outcome.h"

namespace vesk {

VeskError packTree(const char* sourceDirectory, const char* archivePath, Reporter* reporter);

// VeskPack::extract's work on an archive its caller has just opened with
// Env::openStream in mode "rb" and read nothing from yet; closes it.
VeskError extractOpenedArchive(FILE* archive, const char* destinationPrefix, const char* filter, bool verbose,
                               Reporter* reporter);

}  // namespace vesk

#endif  // VESK_ARCHIVE_OPERATIONS_H_
