// The C reading API. Nothing crosses into the host but results.
#include <cstdint>
#include <utility>

#include "VeskPack.h"
#include "VeskReader.h"
#include "handles.h"
#include "open_reader.h"

namespace vesk {
namespace {

// A static text, so the pointer VeskReader_problem returns for an unknown handle stays valid.
constexpr char kNotOpen[] = "a reader handle that is not open";

// A new reader, enrolled; nullptr when no memory is left.
template <typename... Arguments>
VeskReader* openReader(Arguments&&... arguments) {
  // No exception may cross into a host that may not be C++, so a failing new or constructor yields
  // nullptr.
  try {
    auto* reader = new OpenReader(std::forward<Arguments>(arguments)...);
    const uintptr_t handle = enroll(reader);
    // enroll returns 0 when it cannot register; the reader is then freed, and 0 is converted as it
    // stands.
    if (handle == 0) delete reader;
    return asHandle<VeskReader>(handle);
  } catch (...) {
    return nullptr;
  }
}

}  // namespace
}  // namespace vesk

extern "C" VESK_API VeskReader* VESK_CDECL VeskReader_open(const char* archivePath, const char* charset) {
  // A null path becomes "", so the open fails inside the reader and the handle reports why.
  return vesk::openReader(archivePath != nullptr ? archivePath : "", charset);
}

extern "C" VESK_API VeskReader* VESK_CDECL VeskReader_openCallbacks(VeskReadFunction read, VeskSeekFunction seek,
                                                                   void* context, const char* charset) {
  return vesk::openReader(vesk::CallbackSource(read, seek, context), charset);
}

extern "C" VESK_API int VESK_CDECL VeskReader_seek(VeskReader* reader, long long record) {
  // An unknown or closed handle gives nullptr and -1 without anything being touched.
  vesk::OpenReader* open = vesk::find<vesk::OpenReader>(reader);
  if (open == nullptr) return -1;
  try {
    return open->seek(record);
  } catch (...) {
    return -1;
  }
}

extern "C" VESK_API int VESK_CDECL VeskReader_next(VeskReader* reader, VeskEntry* entry) {
  vesk::OpenReader* open = vesk::find<vesk::OpenReader>(reader);
  if (open == nullptr || entry == nullptr) return -1;
  try {
    return open->next(entry);
  } catch (...) {
    return -1;
  }
}

extern "C" VESK_API long long VESK_CDECL VeskReader_read(VeskReader* reader, void* buffer, size_t capacity) {
  vesk::OpenReader* open = vesk::find<vesk::OpenReader>(reader);
  if (open == nullptr || buffer == nullptr) return -1;
  try {
    return open->read(static_cast<char*>(buffer), capacity);
  } catch (...) {
    return -1;
  }
}

extern "C" VESK_API const char* VESK_CDECL VeskReader_problem(VeskReader* reader, long long* record) {
  vesk::OpenReader* open = vesk::find<vesk::OpenReader>(reader);
  // record is 0 for a handle that is not open.
  if (record != nullptr) *record = open != nullptr ? open->problemRecord() : 0;
  // The text points into the reader and stays valid until VeskReader_close.
  return open != nullptr ? open->problemText().c_str() : vesk::kNotOpen;
}

extern "C" VESK_API int VESK_CDECL VeskReader_close(VeskReader* reader) {
  // The handle leaves the registry before the delete, so a second close finds nothing and returns
  // -1.
  vesk::OpenReader* open = vesk::takeBack<vesk::OpenReader>(reader);
  if (open == nullptr) return -1;
  delete open;
  return 0;
}
