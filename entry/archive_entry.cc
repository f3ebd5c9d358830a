// VeskArchive_pack and VeskArchive_extract: VeskPack's work for hosts that
// can only call plain C functions.
#include <string>

#include "VeskPack.h"
#include "VeskSound.h"
#include "outcome.h"

// Nothing may cross into a host that may not be C++; a path that can't even
// be copied counts as one that does not open.
extern "C" VESK_API const char* VESK_CDECL VeskArchive_pack(const char* sourceDirectory, const char* archivePath) {
  try {
    if (sourceDirectory == nullptr || archivePath == nullptr) return vesk::kOpenFailed.text;
    std::string source = sourceDirectory, archive = archivePath;
    return VeskPack().pack(source.data(), archive.data()).text;
  } catch (...) {
    return vesk::kOpenFailed.text;
  }
}

extern "C" VESK_API const char* VESK_CDECL VeskArchive_extract(const char* archivePath, const char* destinationPrefix,
                                                              const char* filter, int verbose) {
  try {
    if (archivePath == nullptr || destinationPrefix == nullptr) return vesk::kOpenFailed.text;
    std::string archive = archivePath, selection = filter != nullptr ? filter : "*";
    return VeskPack().extract(archive.data(), destinationPrefix, selection.data(), verbose != 0).text;
  } catch (...) {
    return vesk::kOpenFailed.text;
  }
}
