// The objects hosts hold handles to. A handle is a serial number the
// library hands out and looks up, so that a NULL, closed or made-up handle,
// or one of another kind, is refused rather than followed.
#ifndef VESK_ENTRY_HANDLES_H_
#define VESK_ENTRY_HANDLES_H_

#include <cstdint>
#include <typeinfo>

namespace vesk {

class Handled {
 public:
  virtual ~Handled() = default;
};

// A new number for object, which the registry then owns; 0 when no memory
// is left, and object stays the caller's.
uintptr_t enroll(Handled* object);
// The object of that number where it is of kind; nullptr otherwise.
Handled* lookUp(uintptr_t handle, const std::type_info& kind);
// The same, taken out of the registry and the caller's again.
Handled* withdraw(uintptr_t handle, const std::type_info& kind);

template <typename T, typename Handle>
T* find(Handle* handle) {
  return static_cast<T*>(lookUp(reinterpret_cast<uintptr_t>(handle), typeid(T)));
}
template <typename T, typename Handle>
T* takeBack(Handle* handle) {
  return static_cast<T*>(withdraw(reinterpret_cast<uintptr_t>(handle), typeid(T)));
}
// A number in the shape hosts hold; never turned back into an address.
template <typename Handle>
Handle* asHandle(uintptr_t number) {
  return reinterpret_cast<Handle*>(number);  // NOLINT(performance-no-int-to-ptr)
}

// Closes, or abandons, every object hosts left open; only when the library
// is unloaded.
void closeOpenHandles();

}  // namespace vesk

#endif  // VESK_ENTRY_HANDLES_H_
