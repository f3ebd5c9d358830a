// The library's load entry: loading builds nothing and reads nothing;
// unloading gives back what calls took.
#include <windows.h>

#include "env.h"
#include "handed_out.h"
#include "handles.h"

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
  // At process exit (reserved set) other threads may still read their texts,
  // and the system takes everything back anyway.
  if (reason == DLL_PROCESS_DETACH && reserved == nullptr) {
    vesk::releaseHandedOut();
    vesk::closeOpenHandles();
    vesk::Env::Default()->releaseAtUnload();
  }
  return TRUE;
}
