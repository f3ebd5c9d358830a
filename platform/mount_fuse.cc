// The mount through FUSE 3's high-level interface: paths in, the index's
// nodes and reads by offset out. One thread serves every request, so that
// the tool starts none of its own here either.
#define FUSE_USE_VERSION 31
#include <fcntl.h>
#include <fuse.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "mount.h"

namespace vesk {
namespace {

constexpr char kFuseDevice[] = "/dev/fuse";

struct Served {
  const MountIndex& index;
  const RandomAccessFile& archive;
  uid_t owner;
  gid_t group;
};

const Served& served() { return *static_cast<const Served*>(fuse_get_context()->private_data); }

void describe(const Served& at, uint32_t node, struct stat* status) {
  std::memset(status, 0, sizeof *status);
  status->st_ino = node + 1;
  status->st_uid = at.owner;
  status->st_gid = at.group;
  if (at.index.isFolder(node)) {
    status->st_mode = S_IFDIR | 0555;
    // 1: the count of subfolders is not kept, and find takes 1 as unknown.
    status->st_nlink = 1;
    return;
  }
  status->st_mode = S_IFREG | 0444;
  status->st_nlink = 1;
  status->st_size = at.index.size(node);
  status->st_blocks = (status->st_size + 511) / 512;
}

void* start(struct fuse_conn_info*, struct fuse_config* config) {
  // Nothing changes while it is mounted: the kernel may keep all it learns.
  config->kernel_cache = 1;
  config->use_ino = 1;
  config->entry_timeout = config->attr_timeout = config->negative_timeout = 3600;
  return fuse_get_context()->private_data;
}

int getAttributes(const char* path, struct stat* status, struct fuse_file_info*) {
  const Served& at = served();
  uint32_t node;
  if (!at.index.find(path, &node)) return -ENOENT;
  describe(at, node, status);
  return 0;
}

int readFolder(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, struct fuse_file_info*,
               enum fuse_readdir_flags) {
  const Served& at = served();
  uint32_t folder;
  if (!at.index.find(path, &folder)) return -ENOENT;
  if (!at.index.isFolder(folder)) return -ENOTDIR;
  (void)fill(buffer, ".", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
  (void)fill(buffer, "..", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
  struct stat status;
  for (uint32_t i = 0; i < at.index.childCount(folder); ++i) {
    const uint32_t node = at.index.child(folder, i);
    describe(at, node, &status);
    if (fill(buffer, std::string(at.index.name(node)).c_str(), &status, 0, static_cast<fuse_fill_dir_flags>(0))) {
      return -ENOMEM;
    }
  }
  return 0;
}

int openFile(const char* path, struct fuse_file_info* file) {
  const Served& at = served();
  uint32_t node;
  if (!at.index.find(path, &node)) return -ENOENT;
  if ((file->flags & O_ACCMODE) != O_RDONLY) return -EROFS;
  file->fh = node;
  file->keep_cache = 1;
  return 0;
}

// Straight from the archive into the kernel's buffer.
int readFile(const char*, char* buffer, size_t count, off_t offset, struct fuse_file_info* file) {
  const Served& at = served();
  const auto node = static_cast<uint32_t>(file->fh);
  const int64_t size = at.index.size(node);
  if (offset < 0) return -EINVAL;
  if (offset >= size) return 0;
  const auto wanted = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(count), size - offset));
  const size_t arrived = at.archive.readAt(at.index.dataOffset(node) + offset, buffer, wanted);
  // The index holds only files whose data the archive held whole.
  return arrived < wanted ? -EIO : static_cast<int>(arrived);
}

int fileSystemStatus(const char*, struct statvfs* status) {
  std::memset(status, 0, sizeof *status);
  status->f_bsize = status->f_frsize = 512;
  status->f_namemax = 255;
  return 0;
}

// The mount table's fields are separated by commas, which the option
// parser takes a backslash to escape.
std::string optionValue(const std::string& text) {
  std::string escaped;
  for (const char c : text) {
    if (c == ',' || c == '\\') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

// Standard input, output and error lead nowhere once the command has
// returned; the process leaves its session and the folder it was started
// in, which it would otherwise keep busy.
void detachFromCaller() {
  (void)setsid();
  (void)chdir("/");
  const int nowhere = open("/dev/null", O_RDWR);
  if (nowhere < 0) return;
  for (int standard = 0; standard < 3; ++standard) (void)dup2(nowhere, standard);
  if (nowhere > 2) (void)close(nowhere);
}

}  // namespace

std::string whyMountUnavailable() {
  if (access(kFuseDevice, F_OK) == 0) return "";
  return std::string(kFuseDevice) + " is missing: this system offers no FUSE to mount with";
}

int serveMount(const MountIndex& index, const RandomAccessFile& archive, const MountRequest& request,
               std::string* failure) {
  struct stat point;
  if (stat(request.mountPoint.c_str(), &point) != 0) {
    *failure = std::strerror(errno);
    return 1;
  }
  if (!S_ISDIR(point.st_mode)) {
    *failure = std::strerror(ENOTDIR);
    return 1;
  }
  // The server leaves the folder it was started in, and unmounts by this
  // path when a signal ends it: a relative one would name another folder.
  char mountPoint[PATH_MAX];
  if (realpath(request.mountPoint.c_str(), mountPoint) == nullptr) {
    *failure = std::strerror(errno);
    return 1;
  }
  struct fuse_operations operations;
  std::memset(&operations, 0, sizeof operations);
  operations.init = start;
  operations.getattr = getAttributes;
  operations.readdir = readFolder;
  operations.open = openFile;
  operations.read = readFile;
  operations.statfs = fileSystemStatus;
  Served served{index, archive, getuid(), getgid()};
  const std::string options = "ro,subtype=vesk,fsname=" + optionValue(request.source);
  std::vector<std::string> words{"vesk", "-o", options};
  std::vector<char*> argv(words.size());
  for (size_t i = 0; i < words.size(); ++i) argv[i] = &words[i][0];
  struct fuse_args arguments = FUSE_ARGS_INIT(static_cast<int>(argv.size()), argv.data());
  struct fuse* fuse = fuse_new(&arguments, &operations, sizeof operations, &served);
  fuse_opt_free_args(&arguments);
  if (fuse == nullptr) {
    *failure = "FUSE would not start";
    return 1;
  }
  if (fuse_mount(fuse, mountPoint) != 0) {
    fuse_destroy(fuse);
    *failure = "FUSE would not mount it";
    return 1;
  }
  struct fuse_session* session = fuse_get_session(fuse);
  // SIGINT, SIGTERM and SIGHUP unmount it, as fusermount3 -u does.
  (void)fuse_set_signal_handlers(session);
  if (!request.foreground) {
    (void)std::fflush(nullptr);  // nothing buffered is written twice
    const pid_t server = fork();
    if (server < 0) {
      *failure = std::strerror(errno);
      fuse_remove_signal_handlers(session);
      fuse_unmount(fuse);
      fuse_destroy(fuse);
      return 1;
    }
    // The mount stands already and is the server's to serve and end; this
    // process leaves it as it is.
    if (server > 0) return request.status;
    detachFromCaller();
  }
  // What only the index's making needed goes back to the system for the
  // mount's long life.
  (void)malloc_trim(0);
  const int ended = fuse_loop(fuse);
  fuse_remove_signal_handlers(session);
  fuse_unmount(fuse);
  fuse_destroy(fuse);
  if (ended < 0) {
    *failure = std::strerror(-ended);
    return 1;
  }
  return request.status;
}

}  // namespace vesk
