// Packing and extracting with a reporter: what VeskPack's members do, for a
// caller inside the project (the vesk tool) that names each problem and
// never waits for a key. The members pass no reporter.
#ifndef VESK_ARCHIVE_OPERATIONS_H_
#define VESK_ARCHIVE_OPERATIONS_H_

#include "VeskPack.h"
#include "outcome.h"

namespace vesk {

VeskError packTree(const char* sourceDirectory, const char* archivePath, Reporter* reporter);

VeskError extractArchive(const char* archivePath, const char* destinationPrefix, const char* filter,
                         bool verbose, Reporter* reporter);

}  // namespace vesk

#endif  // VESK_ARCHIVE_OPERATIONS_H_
