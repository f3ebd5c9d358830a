// An archive's entries as a tree of folders and files, each file found by
// where its bytes lie: what a mount serves.
#ifndef VESK_ARCHIVE_ARCHIVE_INDEX_H_
#define VESK_ARCHIVE_ARCHIVE_INDEX_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "env.h"
#include "mount.h"
#include "outcome.h"

namespace vesk {

class ArchiveIndex : public MountIndex {
 public:
  // One pass over the headers of archive (size bytes long) from its start,
  // seeking past all data. Names are made local through codec as
  // extraction makes them; what extraction would refuse, a file the
  // archive cuts short and an entry whose name clashes with one before it
  // are left out, each named through outcome, as damage is.
  static std::unique_ptr<ArchiveIndex> build(Env& env, const RandomAccessFile& archive, int64_t size,
                                             NameCodec& codec, Outcome& outcome);

  bool find(std::string_view path, uint32_t* node) const override;
  bool isFolder(uint32_t node) const override { return nodes_[node].folder; }
  int64_t size(uint32_t node) const override { return nodes_[node].size; }
  int64_t dataOffset(uint32_t node) const override { return nodes_[node].dataOffset; }
  uint32_t childCount(uint32_t folder) const override { return nodes_[folder].childCount; }
  uint32_t child(uint32_t folder, uint32_t index) const override {
    return children_[nodes_[folder].childrenAt + index];
  }
  std::string_view name(uint32_t node) const override {
    return std::string_view(names_).substr(nodes_[node].nameAt, nodes_[node].nameLength);
  }

  uint32_t nodeCount() const { return static_cast<uint32_t>(nodes_.size()); }

 private:
  struct Node {
    int64_t dataOffset = 0;
    int32_t size = 0;
    uint32_t nameAt = 0;
    uint32_t nameLength = 0;
    uint32_t parent = 0;
    uint32_t childrenAt = 0;
    uint32_t childCount = 0;
    bool folder = true;
  };

  ArchiveIndex();
  // Places an entry at its local path; "" where it stands, else why it is
  // left out.
  std::string place(const std::string& local, char separator, bool folder, int32_t size, int64_t dataOffset);
  // The entry named name in folder, made of the kind asked where there is
  // none.
  uint32_t childOf(uint32_t folder, std::string_view name, bool isFolder);
  // Lays each folder's entries side by side in name order, and lets go
  // of what only the building needed.
  void finish();
  bool nameLess(uint32_t a, uint32_t b) const;
  // Doubles the slots, keeping them at most half full.
  void growSlots();

  std::vector<Node> nodes_;
  std::string names_;
  std::vector<uint32_t> children_;
  // While building: each node but the root by its folder and name, open
  // addressed, 0 marking a free slot; and the folder the last entry went
  // into, by its path: entries come folder by folder, so most skip the walk
  // to theirs.
  std::vector<uint32_t> slots_;
  std::string lastFolderPath_;
  uint32_t lastFolder_ = kRoot;
};

}  // namespace vesk

#endif  // VESK_ARCHIVE_ARCHIVE_INDEX_H_
