// The shared library's load entry: loading runs nothing; unloading gives
// back the texts handed to hosts and ends the readers and writers they left
// open.
#include "env.h"
#include "handed_out.h"
#include "handles.h"

namespace {

__attribute__((destructor)) void unloaded() {
  vesk::releaseHandedOut();
  vesk::closeOpenHandles();
  vesk::Env::Default()->releaseAtUnload();
}

}  // namespace
