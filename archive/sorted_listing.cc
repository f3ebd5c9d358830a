/*
 * Wraps a listing. It reads every entry at construction, computes each one's stored-form key and
 * sorts them, then hands them out one at a time. Sizes and opens pass through to the wrapped
 * listing, which is kept alive for them.
 */
#include "sorted_listing.h"

#include <algorithm>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace vesk {
namespace {

class SortedListing : public DirListing {
 public:
  SortedListing(std::unique_ptr<DirListing> listing, NameCodec& codec) : listing_(std::move(listing)) {
    for (DirEntry entry; listing_->next(&entry);) {
      Sorted sorted{false, "", std::move(entry)};
      // A name the codec can't convert takes its local bytes as its key. Its noForm of true puts
      // it after every converted name, since false sorts before true.
      sorted.noForm = !codec.toStored(sorted.entry.name, &sorted.key);
      if (sorted.noForm) sorted.key = sorted.entry.name;
      entries_.push_back(std::move(sorted));
    }
    // std::string compares as unsigned bytes, as memcmp does.
    std::sort(entries_.begin(), entries_.end(), [](const Sorted& a, const Sorted& b) {
      return std::tie(a.noForm, a.key) < std::tie(b.noForm, b.key);
    });
  }

  bool next(DirEntry* entry) override {
    if (next_ == entries_.size()) return false;
    *entry = std::move(entries_[next_++].entry);
    return true;
  }
  uint64_t sizeOf(const DirEntry& entry) override { return listing_->sizeOf(entry); }
  std::unique_ptr<File> openFile(const std::string& path, const DirEntry& entry) override {
    return listing_->openFile(path, entry);
  }

 private:
  struct Sorted {
    bool noForm;
    std::string key;
    DirEntry entry;
  };
  std::unique_ptr<DirListing> listing_;  // kept open: it opens the files
  std::vector<Sorted> entries_;
  size_t next_ = 0;
};

}  // namespace

std::unique_ptr<DirListing> sortedByStoredName(std::unique_ptr<DirListing> listing, NameCodec& codec) {
  if (listing == nullptr) return nullptr;
  return std::make_unique<SortedListing>(std::move(listing), codec);
}

}  // namespace vesk
