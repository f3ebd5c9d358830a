// Where extracted names land on POSIX: beneath a descriptor of the prefix's
// directory, never through a link that stands in the archive's part of a
// path (openat2 on Linux, or a walk of the components with O_NOFOLLOW).
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "posix_files.h"
#include "system_calls.h"

namespace vesk {

int walkDirectoriesBeneath(int base, const std::string& relative) {
  int current = moveAboveStandardStreams(fcntl(base, F_DUPFD_CLOEXEC, STDERR_FILENO + 1));
  size_t start = 0;
  while (current >= 0 && start < relative.size()) {
    size_t stop = relative.find('/', start);
    if (stop == std::string::npos) stop = relative.size();
    const std::string component = relative.substr(start, stop - start);
    start = stop + 1;
    if (component.empty() || component == ".") continue;
    const int next = openDirectoryToSearch(current, component.c_str(), false);
    const int error = errno;
    close(current);
    errno = error;
    current = next;
  }
  return current;
}

namespace {

Placed whyNot() { return errno == ELOOP ? Placed::kRefused : Placed::kFailed; }

class PosixDestination : public Destination {
 public:
  // The prefix's directory is its text up to the last separator, opened as
  // the caller names it; what follows (the lead) begins every name's path.
  explicit PosixDestination(const std::string& prefix) {
    const size_t slash = prefix.rfind('/');
    const std::string directory = slash == std::string::npos ? "." : prefix.substr(0, slash + 1);
    lead_ = slash == std::string::npos ? prefix : prefix.substr(slash + 1);
    base_ = openDirectoryToSearch(AT_FDCWD, directory.c_str(), true);
  }
  ~PosixDestination() override {
    if (parent_ >= 0 && parent_ != base_) close(parent_);
    if (base_ >= 0) close(base_);
  }
  PosixDestination(const PosixDestination&) = delete;
  PosixDestination& operator=(const PosixDestination&) = delete;

  Placed createDirectory(const std::string& name) override {
    std::string leaf;
    const int parent = parentOf(lead_ + name, &leaf, nullptr);
    if (parent < 0) return whyNot();
    // No leaf: the name stands for the prefix's own directory.
    if (leaf.empty() || mkdirat(parent, leaf.c_str(), 0777) == 0) return Placed::kDone;
    struct stat st;
    if (errno != EEXIST || fstatat(parent, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return Placed::kFailed;
    if (S_ISDIR(st.st_mode)) return Placed::kDone;
    // A link where a folder belongs is replaced, as tar replaces it.
    if (S_ISLNK(st.st_mode) && unlinkat(parent, leaf.c_str(), 0) == 0 && mkdirat(parent, leaf.c_str(), 0777) == 0) {
      return Placed::kDone;
    }
    return Placed::kFailed;
  }

  std::unique_ptr<File> createFile(const std::string& name, Placed* placed) override {
    std::string leaf;
    bool folderOnly = false;
    const int parent = parentOf(lead_ + name, &leaf, &folderOnly);
    *placed = Placed::kFailed;
    if (parent < 0) {
      *placed = whyNot();
      return nullptr;
    }
    // A path that ends with a separator names a folder, as open() finds.
    if (leaf.empty() || folderOnly) {
      errno = EISDIR;
      return nullptr;
    }
    uint64_t size = 0;
    int fd = openLockedAt(parent, leaf.c_str(), "wb+", Reach::kOnlyItself, &size);
    if (fd < 0 && (errno == ELOOP || errno == EMLINK) && removed(parent, leaf)) {
      fd = openLockedAt(parent, leaf.c_str(), "wb+", Reach::kOnlyItself, &size);
    }
    if (fd < 0) return nullptr;
    *placed = Placed::kDone;
    return std::unique_ptr<File>(new PosixFile(fd, size));
  }

  bool removeFile(const std::string& name) override {
    std::string leaf;
    const int parent = parentOf(lead_ + name, &leaf, nullptr);
    return parent >= 0 && !leaf.empty() && unlinkat(parent, leaf.c_str(), 0) == 0;
  }

 private:
  // The directory that holds relative's last component (stored in *leaf),
  // kept for the next name, which mostly lies in the same one. Resolved as
  // the system resolves the joined path: repeated separators count as one,
  // and a trailing one (told in *folderOnly) names the component before it.
  int parentOf(const std::string& relative, std::string* leaf, bool* folderOnly) {
    std::string parentPath;
    leaf->clear();
    size_t start = 0;
    while (start < relative.size()) {
      size_t stop = relative.find('/', start);
      if (stop == std::string::npos) stop = relative.size();
      if (stop > start) {
        if (!leaf->empty()) parentPath.append(parentPath.empty() ? "" : "/").append(*leaf);
        leaf->assign(relative, start, stop - start);
      }
      start = stop + 1;
    }
    if (folderOnly != nullptr) *folderOnly = !relative.empty() && relative.back() == '/';
    if (base_ < 0) return -1;
    if (parent_ >= 0 && parentPath == parentPath_) return parent_;
    if (parent_ >= 0 && parent_ != base_) close(parent_);
    parent_ = parentPath.empty() ? base_ : openDirectoryBeneath(base_, parentPath);
    parentPath_ = parentPath;
    return parent_;
  }

  // Removes a link, or a file with other hard links, standing at leaf, so
  // that a new file can take its place. A file held by another stays.
  static bool removed(int parent, const std::string& leaf) {
    struct stat st;
    if (fstatat(parent, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (S_ISLNK(st.st_mode)) return unlinkat(parent, leaf.c_str(), 0) == 0;
    if (!S_ISREG(st.st_mode) || st.st_nlink < 2) return false;
    const int held = openat(parent, leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (held < 0) return false;
    const bool ours = flock(held, LOCK_EX | LOCK_NB) == 0 && unlinkat(parent, leaf.c_str(), 0) == 0;
    close(held);
    return ours;
  }

  int base_ = -1;
  std::string lead_;
  int parent_ = -1;
  std::string parentPath_;
};

}  // namespace

std::unique_ptr<Destination> openPosixDestination(const std::string& prefix) {
  return std::unique_ptr<Destination>(new PosixDestination(prefix));
}

}  // namespace vesk
