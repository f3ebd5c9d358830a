#include "stored_name.h"

#include <algorithm>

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
