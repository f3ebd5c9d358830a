// A folder's listing in byte order of the names the archive stores, so that
// a tree packs the same on any file system, whatever order it lists in.
#ifndef VESK_ARCHIVE_SORTED_LISTING_H_
#define VESK_ARCHIVE_SORTED_LISTING_H_

#include <memory>

#include "env.h"

namespace vesk {

// Reads listing whole and delivers its entries sorted by their names in
// codec's character set; a name with no form there sorts by its local
// bytes, after the others. nullptr stays nullptr.
std::unique_ptr<DirListing> sortedByStoredName(std::unique_ptr<DirListing> listing, NameCodec& codec);

}  // namespace vesk

#endif  // VESK_ARCHIVE_SORTED_LISTING_H_
