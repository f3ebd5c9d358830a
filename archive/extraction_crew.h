// Extraction with threads that write files side by side: the tool's, never
// the exported members'.
#ifndef VESK_ARCHIVE_EXTRACTION_CREW_H_
#define VESK_ARCHIVE_EXTRACTION_CREW_H_


#include "extraction.h"
#include "outcome.h"

namespace vesk {

// Walks the archive with threads threads writing its files, with exactly
// the result, lines and messages of extraction alone, in archive order.
// False, with nothing read, where the archive can't be read by offset (a
// pipe) or the system offers no threads: extraction alone does the work.
bool extractWithCrew(SequentialFile& archive, Extraction& extraction, unsigned threads, Outcome& outcome);

}  // namespace vesk

#endif  // VESK_ARCHIVE_EXTRACTION_CREW_H_
