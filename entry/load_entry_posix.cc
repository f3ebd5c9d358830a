// The shared library's load entry: loading runs nothing; unloading gives
// back the texts handed to hosts.
#include "env.h"
#include "handed_out.h"

namespace {

__attribute__((destructor)) void unloaded() {
  vesk::releaseHandedOut();
  vesk::Env::Default()->releaseAtUnload();
}

}  // namespace
