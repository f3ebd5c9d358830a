#include <climits>
#include <string>

#include "name_rules.h"

#if !defined(NAME_MAX)
#define NAME_MAX 255
#endif

namespace vesk {

// Any byte but the separator may stand in a POSIX name; a drive letter
// means nothing here, so "a:b.txt" is a plain name.
bool mayExtractAs(std::string_view convertedName) { return staysBeneath(convertedName); }

// A name converted from a single-byte set may grow past what a directory
// entry holds: "€" takes one byte in CP1252, three in UTF-8.
std::string whyTooLongHere(std::string_view localName) {
  size_t longest = 0;
  (void)everyComponent(localName, [&longest](std::string_view component) {
    if (component.size() > longest) longest = component.size();
    return true;
  });
  if (longest <= NAME_MAX) return "";
  return "a name longer than this system holds: " + std::to_string(longest) + " bytes in one part, " +
         std::to_string(NAME_MAX) + " at most";
}

}  // namespace vesk
