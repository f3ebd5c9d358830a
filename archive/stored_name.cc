#include "stored_name.h"

#include <algorithm>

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

std::string whyNotExtractable(std::string_view storedName, NameCodec& codec, std::string* local) {
  // The rule looks at the converted name, whose every byte means what it
  // shows.
  std::string converted;
  if (!codec.toLocal(storedName, &converted)) {
    return "a name that can't be converted from " + codec.archiveCharset() + " to " + codec.localCharset();
  }
  if (!mayExtractAs(converted)) return "a name that would lead outside, or that this system can't hold";
  *local = toLocalPath(converted, Env::Default()->separator());
  return "";
}

bool toStoredFilter(const std::string& localFilter, NameCodec& codec, std::string* stored) {
  if (!codec.toStored(localFilter, stored)) return false;
  // Stored names separate folders with "\"; a "/" written here means it,
  // on Windows too, where both separate folders.
  std::replace(stored->begin(), stored->end(), '/', kStoredSeparator);
  return true;
}

std::string shownName(std::string_view storedName, NameCodec& codec, bool shownLocal) {
  if (!shownLocal) return std::string(storedName);
  Env* env = Env::Default();
  std::string converted;
  if (!codec.toLocal(storedName, &converted)) converted.assign(storedName);
  return toLocalPath(converted, env->separator());
}

std::string lineName(std::string_view storedName, const std::string& localName, bool shownLocal) {
  return shownLocal ? Env::Default()->localToTerminal(localName) : std::string(storedName);
}

}  // namespace vesk
