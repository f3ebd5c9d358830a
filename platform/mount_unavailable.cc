// Where the build found no FUSE 3 (Windows among them): no mount.
#include "mount.h"

namespace vesk {

std::string whyMountUnavailable() { return "not available here: this vesk was built without FUSE 3"; }

int serveMount(const MountIndex&, const RandomAccessFile&, const MountRequest&, std::string* failure) {
  *failure = whyMountUnavailable();
  return 1;
}

}  // namespace vesk
