// Directory listing on Windows, through the Unicode service, so that a name
// is never handed on in a best-fit form that names another file.
#include "windows_services.h"

namespace vesk {
namespace {

class WindowsDirListing : public DirListing {
 public:
  WindowsDirListing(HANDLE handle, const WIN32_FIND_DATAW& first, Env* env)
      : handle_(handle), data_(first), env_(env) {}
  ~WindowsDirListing() override { FindClose(handle_); }
  WindowsDirListing(const WindowsDirListing&) = delete;
  WindowsDirListing& operator=(const WindowsDirListing&) = delete;

  bool next(DirEntry* entry) override {
    if (!pending_ && !FindNextFileW(handle_, &data_)) return false;
    pending_ = false;
    entry->name = localPath(data_.cFileName);
    entry->size = (static_cast<uint64_t>(data_.nFileSizeHigh) << 32) | data_.nFileSizeLow;
    const DWORD attributes = data_.dwFileAttributes;
    if (entry->name.empty()) {
      // A lone surrogate: no text in any code page, so left out and reported.
      entry->name = "?";
      entry->kind = EntryKind::kUnsupported;
      entry->unsupportedBecause = "a name that is no Unicode text";
    } else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      entry->kind = EntryKind::kFile;
    } else if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      // A junction or linked folder: following it could loop forever.
      entry->kind = EntryKind::kUnsupported;
      entry->unsupportedBecause = "a link to a folder";
    } else {
      entry->kind = EntryKind::kDirectory;
    }
    return true;
  }

  uint64_t sizeOf(const DirEntry& entry) override { return entry.size; }

  // Windows opens by path only.
  std::unique_ptr<File> openFile(const std::string& path, const DirEntry&) override {
    return env_->openFile(path, "rb");
  }

 private:
  HANDLE handle_;
  WIN32_FIND_DATAW data_;
  Env* env_;
  bool pending_ = true;  // FindFirstFileW delivered the first entry already
};

}  // namespace

std::unique_ptr<DirListing> listWindowsDirectory(const std::string& pattern, Env* env) {
  WIN32_FIND_DATAW first;
  HANDLE handle = FindFirstFileW(widePath(pattern).c_str(), &first);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  return std::unique_ptr<DirListing>(new WindowsDirListing(handle, first, env));
}

}  // namespace vesk
