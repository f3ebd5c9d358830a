// An archive shown as a read-only file system, where the system offers one
// to a program (FUSE 3): the tool's mount command.
#ifndef VESK_PLATFORM_MOUNT_H_
#define VESK_PLATFORM_MOUNT_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "archive_files.h"

namespace vesk {

// What a mount shows: folders and files, each file's bytes lying whole in
// the archive from an offset. Nodes are numbers, the root folder 0. Never
// changes once made, so that it can be read from any thread.
class MountIndex {
 public:
  static constexpr uint32_t kRoot = 0;

  virtual ~MountIndex() = default;
  // The node of a path as the system gives it ("/", "/a/b"); false where
  // it names none.
  virtual bool find(std::string_view path, uint32_t* node) const = 0;
  virtual bool isFolder(uint32_t node) const = 0;
  // A file's size, and where its bytes start in the archive.
  virtual int64_t size(uint32_t node) const = 0;
  virtual int64_t dataOffset(uint32_t node) const = 0;
  // A folder's entries, in byte order of their names.
  virtual uint32_t childCount(uint32_t folder) const = 0;
  virtual uint32_t child(uint32_t folder, uint32_t index) const = 0;
  virtual std::string_view name(uint32_t node) const = 0;
};

// "" where this system can mount; else why not, in one line.
std::string whyMountUnavailable();

struct MountRequest {
  std::string mountPoint;  // local form
  std::string source;      // the archive, as the mount table names it
  bool foreground = false;
  // The exit status the command's process takes, in the background once
  // the mount stands.
  int status = 0;
};

// Mounts index, whose files are read from archive by offset, read-only at
// the mount point, and serves it until it is unmounted: in this process
// with foreground, else in a process of its own, while this one returns
// request.status at once. Refuses every write with EROFS. Returns the exit
// status: 1 with *failure set where it could not mount.
int serveMount(const MountIndex& index, const RandomAccessFile& archive, const MountRequest& request,
               std::string* failure);

}  // namespace vesk

#endif  // VESK_PLATFORM_MOUNT_H_
