// The C writing API. Nothing crosses into the host but results.
#include <cstdint>

#include "VeskPack.h"
#include "VeskWriter.h"
#include "handles.h"
#include "open_writer.h"

namespace vesk {
namespace {

// Static, so the pointer VeskWriter_problem returns for an unknown handle stays valid.
constexpr char kNotOpen[] = "a writer handle that is not open";

}  // namespace
}  // namespace vesk

extern "C" VESK_API VeskWriter* VESK_CDECL VeskWriter_create(const char* archivePath, const char* charset) {
  try {
    // A null path becomes "", which is not "-", so it is opened as an ordinary path.
    auto* writer = new vesk::OpenWriter(archivePath != nullptr ? archivePath : "", charset);
    const uintptr_t handle = vesk::enroll(writer);
    // When the handle cannot be registered, the writer is freed and 0 is converted as it stands.
    if (handle == 0) delete writer;
    return vesk::asHandle<VeskWriter>(handle);
  } catch (...) {
    return nullptr;
  }
}

extern "C" VESK_API int VESK_CDECL VeskWriter_addDirectory(VeskWriter* writer, const char* name) {
  vesk::OpenWriter* open = vesk::find<vesk::OpenWriter>(writer);
  if (open == nullptr) return -1;
  try {
    return open->addDirectory(name);
  } catch (...) {
    return -1;
  }
}

extern "C" VESK_API int VESK_CDECL VeskWriter_addFile(VeskWriter* writer, const char* name, long long size) {
  vesk::OpenWriter* open = vesk::find<vesk::OpenWriter>(writer);
  if (open == nullptr) return -1;
  try {
    return open->addFile(name, size);
  } catch (...) {
    return -1;
  }
}

extern "C" VESK_API int VESK_CDECL VeskWriter_write(VeskWriter* writer, const void* data, size_t length) {
  vesk::OpenWriter* open = vesk::find<vesk::OpenWriter>(writer);
  if (open == nullptr) return -1;
  try {
    // A null data pointer with a nonzero length is refused inside write.
    return open->write(static_cast<const char*>(data), length);
  } catch (...) {
    return -1;
  }
}

extern "C" VESK_API const char* VESK_CDECL VeskWriter_problem(VeskWriter* writer) {
  vesk::OpenWriter* open = vesk::find<vesk::OpenWriter>(writer);
  // The text belongs to the writer and stays valid until the writer is deleted.
  return open != nullptr ? open->problem().c_str() : vesk::kNotOpen;
}

extern "C" VESK_API int VESK_CDECL VeskWriter_close(VeskWriter* writer) {
  // find and not takeBack: the handle stays registered until close succeeds.
  vesk::OpenWriter* open = vesk::find<vesk::OpenWriter>(writer);
  if (open == nullptr) return -1;
  // Stays -1 when close throws, so an exception counts as a failure.
  int closed = -1;
  try {
    closed = open->close();
  } catch (...) {
  }
  // One that could not close stays, so that VeskWriter_problem can say why.
  if (closed == 0) delete vesk::takeBack<vesk::OpenWriter>(writer);
  // On -1 the writer still exists; VeskWriter_abandon frees it.
  return closed;
}

extern "C" VESK_API void VESK_CDECL VeskWriter_abandon(VeskWriter* writer) {
  // For an unknown handle takeBack gives nullptr, and deleting nullptr does nothing.
  delete vesk::takeBack<vesk::OpenWriter>(writer);
}
