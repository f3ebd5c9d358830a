/*
 * Converts names between stored form, with '\\' separators in the archive's character set, and
 * local paths. It also decides whether a stored name may be extracted. Separator swaps are plain
 * byte replacements; character sets are converted by the codec.
 */
#include "stored_name.h"

#include <algorithm>

#include "escape.h"
#include "name_rules.h"

namespace vesk {
namespace {

std::string replaced(std::string_view text, char from, char to) {
  std::string result(text);
  std::replace(result.begin(), result.end(), from, to);
  return result;
}

}  // namespace

std::string toStoredName(std::string_view localPath, char localSeparator) {
  return replaced(localPath, localSeparator, kStoredSeparator);
}

std::string toLocalPath(std::string_view storedName, char localSeparator) {
  return replaced(storedName, kStoredSeparator, localSeparator);
}

std::string whyNotExtractable(Env& env, std::string_view storedName, NameCodec& codec, std::string* local,
                              const VeskError** failure) {
  // The failure stays as damage unless the name is too long here; a name that passes returns ""
  // with it left as set.
  if (failure != nullptr) *failure = &kArchiveDamaged;
  // The rule looks at the converted name, whose every byte means what it
  // shows.
  std::string converted;
  if (!codec.toLocal(storedName, &converted)) {
    return "a name that can't be converted from " + codec.archiveCharset() + " to " + codec.localCharset();
  }
  if (!mayExtractAs(converted)) return "a name that would lead outside, or that this system can't hold";
  std::string tooLong = whyTooLongHere(converted);
  if (!tooLong.empty()) {
    if (failure != nullptr) *failure = &kOpenFailed;
    return tooLong;
  }
  *local = toLocalPath(converted, env.separator());
  return "";
}

std::string localFilter(std::string filter, char localSeparator) {
  for (char& c : filter) {
    // "a/b" and "a\\b" both become the same local filter.
    if (c == '/' || c == kStoredSeparator) c = localSeparator;
  }
  return filter;
}

std::string shownName(Env& env, std::string_view storedName, NameCodec& codec, bool shownLocal) {
  if (!shownLocal) return std::string(storedName);
  std::string converted;
  // A name with no local form is shown in its stored bytes, with only its separators swapped.
  if (!codec.toLocal(storedName, &converted)) converted.assign(storedName);
  return toLocalPath(converted, env.separator());
}

std::string lineName(Env& env, std::string_view storedName, const std::string& localName, bool shownLocal) {
  return shownLocal ? escaped(env.localToTerminal(localName), env.separator()) : std::string(storedName);
}

}  // namespace vesk
