// VeskSound_extract: a host's way to get an archive's sound files.
#include <cinttypes>
#include <cstdio>
#include <string>

#include "VeskPack.h"
#include "VeskSound.h"
#include "env.h"
#include "folder_number.h"
#include "handed_out.h"

namespace vesk {
namespace {

// The folder names are predictable; a name someone else took first is
// passed over, but only so often.
constexpr int kFolderAttempts = 16;

// The folder for this call's files, with its separator, in the callers'
// form; "" when there is none to be had.
std::string soundFolder(Env* env) {
  const std::string temporary = env->temporaryDirectory();
  if (temporary.empty()) return "";
  for (int attempt = 0; attempt < kFolderAttempts; ++attempt) {
    char number[16];
    (void)std::snprintf(number, sizeof number, "%" PRId32, nextFolderNumber());
    std::string prefix = temporary + number + env->separator();
    // A folder that can't be made at all is still this call's: the
    // extraction then fails inside it, and the numbers keep their order.
    if (env->createPrivateDirectory(env->fromCallerForm(prefix)) != PrivateDirectory::kTaken) return prefix;
  }
  // Others hold every predictable name: never hand over one of theirs.
  return env->toCallerForm(env->createUnpredictableDirectory(env->fromCallerForm(temporary)));
}

}  // namespace
}  // namespace vesk

extern "C" VESK_API const char* VESK_CDECL VeskSound_extract(const char* archivePath) {
  using namespace vesk;
  // Nothing may cross into a host that may not be C++.
  try {
    const std::string prefix = soundFolder(Env::Default());
    if (!prefix.empty() && archivePath != nullptr) {
      std::string archive = archivePath;
      char filter[] = ".mp3";
      // Failures are the host's to find in the folder; none is reported.
      VeskPack().extract(archive.data(), prefix.c_str(), filter, true);
    }
    return handOut(prefix);
  } catch (...) {
    return "";
  }
}
