/*
 * Keeps one process-wide linked registry that maps serial numbers to Handled objects, guarded by a
 * spin lock held only while the list is walked or changed. enroll pushes a new entry with the next
 * free number; lookUp and withdraw match both the number and the object's dynamic type, so one
 * kind's number never yields another kind. closeOpenHandles detaches the whole list and deletes
 * each object.
 */
#include "handles.h"

#include <atomic>
#include <new>

namespace vesk {
namespace {

// Held only to look a handle up, never while its object works; constant-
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
  Handled* object;
  Registered* next;
};

SpinLock registryLock;
Registered* registered = nullptr;
uintptr_t lastHandle = 0;

// typeid of the dereferenced object is its most-derived type, so only that exact type matches.
bool isKind(Handled* object, const std::type_info& kind) { return typeid(*object) == kind; }

}  // namespace

uintptr_t enroll(Handled* object) {
  // nothrow, so running out of memory gives 0 instead of throwing.
  auto* entry = new (std::nothrow) Registered{0, object, nullptr};
  if (entry == nullptr) return 0;
  registryLock.lock();
  // Skips 0 when the count wraps, and any number still open.
  bool taken;
  // If lastHandle is at its maximum and 1 is still open, the count wraps to 0 (taken), then 1
  // (taken), and 2 is used.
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
  return entry->handle;
}

Handled* lookUp(uintptr_t handle, const std::type_info& kind) {
  Handled* found = nullptr;
  registryLock.lock();
  for (Registered* entry = registered; entry != nullptr; entry = entry->next) {
    // Numbers are unique, so a match of the wrong kind ends the search with nullptr.
    if (entry->handle != handle) continue;
    if (isKind(entry->object, kind)) found = entry->object;
    break;
  }
  registryLock.unlock();
  return found;
}

Handled* withdraw(uintptr_t handle, const std::type_info& kind) {
  Handled* found = nullptr;
  registryLock.lock();
  // link holds the pointer to the current entry, so the head is unlinked the same way as any other
  // entry.
  for (Registered** link = &registered; *link != nullptr; link = &(*link)->next) {
    if ((*link)->handle != handle) continue;
    Registered* entry = *link;
    if (!isKind(entry->object, kind)) break;
    *link = entry->next;
    found = entry->object;
    delete entry;
    break;
  }
  registryLock.unlock();
  return found;
}

void closeOpenHandles() {
  registryLock.lock();
  Registered* entry = registered;
  // Objects are deleted after the lock is released, so no destructor runs while it is held.
  registered = nullptr;
  registryLock.unlock();
  while (entry != nullptr) {
    Registered* next = entry->next;
    delete entry->object;
    delete entry;
    entry = next;
  }
}

}  // namespace vesk
