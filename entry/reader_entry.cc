// The C reading API. A handle is a serial number the library hands out and
// looks up, so that a NULL, closed or made-up handle is refused rather
// than followed. Nothing crosses into the host but results.
#include <atomic>
#include <cstdint>
#include <new>
#include <utility>

#include "VeskPack.h"
#include "VeskReader.h"
#include "open_reader.h"
#include "open_readers.h"

namespace vesk {
namespace {

constexpr char kNotOpen[] = "a reader handle that is not open";

// Held only to look a handle up, never while a reader works; constant-
// initialized, so that neither costs anything when the library loads.
class SpinLock {
 public:
  void lock() {
    while (flag_.test_and_set(std::memory_order_acquire)) {
    }
  }
  void unlock() { flag_.clear(std::memory_order_release); }

 private:
  std::atomic_flag flag_ = ATOMIC_FLAG_INIT;
};

struct Registered {
  uintptr_t handle;
  OpenReader* reader;
  Registered* next;
};

SpinLock registryLock;
Registered* registered = nullptr;
uintptr_t lastHandle = 0;

VeskReader* enroll(OpenReader* reader) {
  auto* entry = new (std::nothrow) Registered{0, reader, nullptr};
  if (entry == nullptr) return nullptr;
  registryLock.lock();
  // Skips 0 when the count wraps, and any number still open.
  bool taken;
  do {
    entry->handle = ++lastHandle;
    taken = entry->handle == 0;
    for (Registered* other = registered; other != nullptr && !taken; other = other->next) {
      taken = other->handle == entry->handle;
    }
  } while (taken);
  entry->next = registered;
  registered = entry;
  registryLock.unlock();
  // A number in the shape hosts hold; never turned back into an address.
  return reinterpret_cast<VeskReader*>(entry->handle);  // NOLINT(performance-no-int-to-ptr)
}

OpenReader* find(VeskReader* handle) {
  OpenReader* found = nullptr;
  registryLock.lock();
  for (Registered* entry = registered; entry != nullptr && found == nullptr; entry = entry->next) {
    if (entry->handle == reinterpret_cast<uintptr_t>(handle)) found = entry->reader;
  }
  registryLock.unlock();
  return found;
}

// Takes the handle out of the registry; its reader, or nullptr where it was
// not open.
OpenReader* withdraw(VeskReader* handle) {
  OpenReader* found = nullptr;
  registryLock.lock();
  for (Registered** link = &registered; *link != nullptr; link = &(*link)->next) {
    if ((*link)->handle != reinterpret_cast<uintptr_t>(handle)) continue;
    Registered* entry = *link;
    *link = entry->next;
    found = entry->reader;
    delete entry;
    break;
  }
  registryLock.unlock();
  return found;
}

// A new reader, enrolled; nullptr when no memory is left.
template <typename... Arguments>
VeskReader* openReader(Arguments&&... arguments) {
  try {
    auto* reader = new OpenReader(std::forward<Arguments>(arguments)...);
    VeskReader* handle = enroll(reader);
    if (handle == nullptr) delete reader;
    return handle;
  } catch (...) {
    return nullptr;
  }
}

}  // namespace

void closeOpenReaders() {
  registryLock.lock();
  Registered* entry = registered;
  registered = nullptr;
  registryLock.unlock();
  while (entry != nullptr) {
    Registered* next = entry->next;
    delete entry->reader;
    delete entry;
    entry = next;
  }
}

}  // namespace vesk

extern "C" VESK_API VeskReader* VESK_CDECL VeskReader_open(const char* archivePath, const char* charset) {
  return vesk::openReader(archivePath != nullptr ? archivePath : "", charset);
}

extern "C" VESK_API VeskReader* VESK_CDECL VeskReader_openCallbacks(VeskReadFunction read, VeskSeekFunction seek,
                                                                   void* context, const char* charset) {
  return vesk::openReader(vesk::CallbackSource(read, seek, context), charset);
}

extern "C" VESK_API int VESK_CDECL VeskReader_seek(VeskReader* reader, long long record) {
  vesk::OpenReader* open = vesk::find(reader);
  if (open == nullptr) return -1;
  try {
    return open->seek(record);
  } catch (...) {
    return -1;
  }
}

extern "C" VESK_API int VESK_CDECL VeskReader_next(VeskReader* reader, VeskEntry* entry) {
  vesk::OpenReader* open = vesk::find(reader);
  if (open == nullptr || entry == nullptr) return -1;
  try {
    return open->next(entry);
  } catch (...) {
    return -1;
  }
}

extern "C" VESK_API long long VESK_CDECL VeskReader_read(VeskReader* reader, void* buffer, size_t capacity) {
  vesk::OpenReader* open = vesk::find(reader);
  if (open == nullptr || buffer == nullptr) return -1;
  try {
    return open->read(static_cast<char*>(buffer), capacity);
  } catch (...) {
    return -1;
  }
}

extern "C" VESK_API const char* VESK_CDECL VeskReader_problem(VeskReader* reader, long long* record) {
  vesk::OpenReader* open = vesk::find(reader);
  if (record != nullptr) *record = open != nullptr ? open->problemRecord() : 0;
  return open != nullptr ? open->problemText().c_str() : vesk::kNotOpen;
}

extern "C" VESK_API int VESK_CDECL VeskReader_close(VeskReader* reader) {
  vesk::OpenReader* open = vesk::withdraw(reader);
  if (open == nullptr) return -1;
  delete open;
  return 0;
}
