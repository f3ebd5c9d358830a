// VeskArchive_pack and VeskArchive_extract: VeskPack's work for hosts that
// can only call plain C functions.
#include <memory>
#include <string>

#include "VeskPack.h"
#include "VeskSound.h"
#include "env.h"
#include "operations.h"
#include "outcome.h"

// Nothing may cross into a host that may not be C++; a path that can't even
// be copied counts as one that does not open.
extern "C" VESK_API const char* VESK_CDECL VeskArchive_pack(const char* sourceDirectory, const char* archivePath) {
  try {
    if (sourceDirectory == nullptr || archivePath == nullptr) return vesk::kOpenFailed.text;
    // As VeskPack::pack, except that the archive there is replaced only by
    // a whole one: a failure leaves it as it was.
    const std::unique_ptr<vesk::NameCodec> codec = vesk::Env::Default()->openNameCodec("");
    return vesk::packTreeWhole(sourceDirectory, archivePath, nullptr, {*codec, false}).text;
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
