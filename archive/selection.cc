/*
 * Matches names by plain substring search and counts, for each filter, the files it chose, so that
 * unused() can name the filters that matched nothing.
 */
#include "selection.h"

#include <utility>

namespace vesk {

Selection::Selection(std::vector<std::string> filters, std::vector<std::string> exclusions)
    : filters_(std::move(filters)), exclusions_(std::move(exclusions)), chosen_(filters_.size(), 0) {}

bool Selection::excludes(std::string_view name) const {
  for (const std::string& exclusion : exclusions_) {
    if (name.find(exclusion) != std::string_view::npos) return true;
  }
  return false;
}

bool Selection::chooses(std::string_view name) {
  // An excluded name counts for no filter.
  if (excludes(name)) return false;
  bool chosen = false;
  for (size_t i = 0; i < filters_.size(); ++i) {
    const std::string& filter = filters_[i];
    // A filter that starts with '*' matches without a search; an empty filter matches too, since
    // every name contains "".
    if ((!filter.empty() && filter[0] == '*') || name.find(filter) != std::string_view::npos) {
      ++chosen_[i];
      chosen = true;
    }
  }
  return chosen;
}

std::vector<size_t> Selection::unused() const {
  std::vector<size_t> unused;
  for (size_t i = 0; i < filters_.size(); ++i) {
    if (chosen_[i] == 0) unused.push_back(i);
  }
  return unused;
}

}  // namespace vesk
