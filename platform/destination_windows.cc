// Where extracted names land on Windows: joined to the prefix as they
// stand, with no reparse point entered in the part of the path that comes
// from the name; every path reaches the wide services.
#include "windows_services.h"

namespace vesk {
namespace {

DWORD attributesOf(const std::string& path) {
  return GetFileAttributesW(widePath(withoutTrailingSeparators(path)).c_str());
}

bool isReparsePoint(const std::string& path) {
  const DWORD attributes = attributesOf(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// Removes the link (a symbolic link or junction) at path itself, never what
// it leads to.
bool removeLink(const std::string& path) {
  const std::wstring bare = widePath(withoutTrailingSeparators(path));
  if ((attributesOf(path) & FILE_ATTRIBUTE_DIRECTORY) != 0) return RemoveDirectoryW(bare.c_str()) != 0;
  return DeleteFileW(bare.c_str()) != 0;
}

// Whether a file at path shares its data with other hard links.
bool hasOtherHardLinks(const std::string& path) {
  HANDLE file = CreateFileW(widePath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION information;
  const bool shared = GetFileInformationByHandle(file, &information) && information.nNumberOfLinks > 1;
  CloseHandle(file);
  return shared;
}

class WindowsDestination : public Destination {
 public:
  WindowsDestination(Env* env, std::string prefix) : env_(env), prefix_(std::move(prefix)) {}

  Placed createDirectory(const std::string& name) override {
    if (!reachable(name)) return Placed::kRefused;
    const std::string path = prefix_ + name;
    // A link where a folder belongs is replaced, as tar replaces it.
    if (isReparsePoint(path)) removeLink(path);
    return createWindowsDirectory(path) && !isReparsePoint(path) ? Placed::kDone : Placed::kFailed;
  }

  std::unique_ptr<File> createFile(const std::string& name, Placed* placed) override {
    *placed = Placed::kFailed;
    if (!reachable(name)) {
      *placed = Placed::kRefused;
      return nullptr;
    }
    const std::string path = prefix_ + name;
    // A link or a hard link gives way to a new file; one held by another
    // can't be removed and then fails to open below.
    if (isReparsePoint(path)) {
      if (!removeLink(path)) return nullptr;
    } else if (hasOtherHardLinks(path)) {
      DeleteFileW(widePath(path).c_str());
    }
    std::unique_ptr<File> file = env_->openFile(path, "wb+");
    if (file != nullptr) *placed = Placed::kDone;
    return file;
  }

  bool removeFile(const std::string& name) override { return DeleteFileW(widePath(prefix_ + name).c_str()) != 0; }

 private:
  // False where a reparse point stands in one of the name's folders.
  bool reachable(const std::string& name) const {
    for (size_t at = name.find_first_of("\\/"); at != std::string::npos; at = name.find_first_of("\\/", at + 1)) {
      if (isReparsePoint(prefix_ + name.substr(0, at))) return false;
    }
    return true;
  }

  Env* env_;
  std::string prefix_;
};

}  // namespace

std::unique_ptr<Destination> openWindowsDestination(Env* env, const std::string& prefix) {
  return std::unique_ptr<Destination>(new WindowsDestination(env, prefix));
}

}  // namespace vesk
