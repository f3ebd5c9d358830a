// The shared library's load entry: loading runs nothing; unloading gives
// back the texts handed to hosts and closes the readers they left open.
#include "env.h"
#include "handed_out.h"
#include "open_readers.h"

namespace {

__attribute__((destructor)) void unloaded() {
  vesk::releaseHandedOut();
  vesk::closeOpenReaders();
  vesk::Env::Default()->releaseAtUnload();
}

}  // namespace
