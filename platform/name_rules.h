// Which stored names may be extracted: one rule per system, each built on
// what holds everywhere.
#ifndef VESK_PLATFORM_NAME_RULES_H_
#define VESK_PLATFORM_NAME_RULES_H_

#include <string>
#include <string_view>

namespace vesk {

// convertedName is a stored name converted to the local character set,
// whatever that is, its separators still as stored ('\\' and '/' both
// count). False for a name that would lead outside the destination, or
// that this system can't hold as the entry it names.
bool mayExtractAs(std::string_view convertedName);

// "" where every component of a name in local form is short enough for
// this system to hold; else how long the longest is, and the most.
std::string whyTooLongHere(std::string_view localName);

// Calls visit with each component of a stored name ('\\' and '/' both
// separate them); false as soon as visit is.
template <typename Visit>
bool everyComponent(std::string_view name, Visit visit) {
  size_t start = 0;
  while (start <= name.size()) {
    size_t stop = name.find_first_of("\\/", start);
    if (stop == std::string_view::npos) stop = name.size();
    if (!visit(name.substr(start, stop - start))) return false;
    start = stop + 1;
  }
  return true;
}

// Everywhere: no leading separator and no ".." component.
inline bool staysBeneath(std::string_view name) {
  if (!name.empty() && (name[0] == '\\' || name[0] == '/')) return false;
  return everyComponent(name, [](std::string_view component) { return component != ".."; });
}

}  // namespace vesk

#endif  // VESK_PLATFORM_NAME_RULES_H_
