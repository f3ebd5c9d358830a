/*
 * Builds a lookup tree of an archive's folders and files from one pass over its headers, then
 * answers lookups by path. build drives an ArchiveReader that seeks past all data, makes each
 * stored name local, and hands it to place. place walks or creates folder nodes through childOf,
 * an open-addressed hash table keyed by parent and name. Nodes live in one vector and their names
 * packed in one string. finish must run once after the last place: it drops the table and sorts
 * every non-root node into children_ by parent then name, which gives each folder one contiguous
 * run that find binary-searches.
 */
#include "archive_index.h"

#include <algorithm>

#include "archive_reader.h"
#include "page_reader.h"
#include "record.h"
#include "stored_name.h"

namespace vesk {
namespace {

// Problems name entries as extraction does, in local form.
class LocalNamer : public SubjectNamer {
 public:
  LocalNamer(Env& env, NameCodec& codec) : env_(env), codec_(codec) {}
  std::string subjectName(std::string_view storedName) override {
    return shownName(env_, storedName, codec_, true);
  }

 private:
  Env& env_;
  NameCodec& codec_;
};

// A name's parts, less the empty and "." ones, which name nothing more,
// as the file system takes them.
std::vector<std::string_view> partsOf(std::string_view path, char separator) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  // The <= lets the part after the last separator be seen. For "a//./b/" with '/', the parts are
  // "a", "", ".", "b" and a trailing "", and only "a" and "b" are kept. ".." is kept as it stands.
  while (start <= path.size()) {
    size_t stop = path.find(separator, start);
    if (stop == std::string_view::npos) stop = path.size();
    const std::string_view part = path.substr(start, stop - start);
    if (!part.empty() && part != ".") parts.push_back(part);
    start = stop + 1;
  }
  return parts;
}

// FNV-1a over the name, begun from the folder.
size_t slotHash(uint32_t folder, std::string_view name) {
  // Folding the folder into the start spreads one name across different folders into different
  // slots.
  uint64_t hash = 14695981039346656037u ^ folder;
  for (const char c : name) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211u;
  }
  return static_cast<size_t>(hash);
}

}  // namespace

// The single default node is the root: a folder with no name. Because no slot ever holds index 0,
// a 0 in slots_ can mark a free slot.
ArchiveIndex::ArchiveIndex() : nodes_(1) {}

std::unique_ptr<ArchiveIndex> ArchiveIndex::build(Env& env, const RandomAccessFile& archive, int64_t size,
                                                  NameCodec& codec, Outcome& outcome) {
  std::unique_ptr<ArchiveIndex> index(new ArchiveIndex());
  PageReader pages(archive, size);
  LocalNamer namer(env, codec);
  ArchiveReader reader(pages, outcome, &namer);
  // Only headers are wanted, so all data is seeked past. moveRestOut below then only tells whether
  // the data is whole.
  reader.seekPastAllData();
  for (EntryType type = reader.next(); type != EntryType::kNone; type = reader.next()) {
    const Header& header = reader.header();
    const std::string subject = recordSubject(namer.subjectName(header.name), header.record);
    std::string local;
    const VeskError* failure = nullptr;
    const std::string why = whyNotExtractable(env, header.name, codec, &local, &failure);
    // A name extraction would refuse is noted, and the pass goes on with the next header.
    if (!why.empty()) {
      outcome.note(*failure, subject, why);
      continue;
    }
    const bool folder = type == EntryType::kDirectory;
    // Only a file whose data the archive holds whole is shown.
    if (!folder && !reader.moveRestOut(nullptr)) {
      reader.reportCut("left out");
      // Once the archive breaks inside data, no later header can be read, so the index keeps only
      // what was placed so far.
      break;
    }
    // Records count from 1 with the first header, so a header in record n has its data starting at
    // byte n*kRecordSize. For example, header record 3 covers bytes 2R to 3R, and its data starts
    // at 3R.
    const int64_t dataOffset = header.record * static_cast<int64_t>(kRecordSize);
    const std::string clash = index->place(local, env.separator(), folder, header.size, dataOffset);
    if (!clash.empty()) outcome.note(kArchiveDamaged, subject, clash + "; left out");
  }
  index->finish();
  return index;
}

uint32_t ArchiveIndex::childOf(uint32_t folder, std::string_view name, bool isFolder) {
  // Grows before each insert so the table stays at most half full, counting the node about to be
  // made. With 1024 slots, a table holding 511 nodes does not grow (1024 is not > 1024), but one
  // holding 512 does. The very first call grows from 0 to 1024. Sizes stay powers of two, so the
  // mask works, and the free slots let probing end.
  if (2 * (nodes_.size() + 1) > slots_.size()) growSlots();
  const size_t mask = slots_.size() - 1;
  for (size_t at = slotHash(folder, name) & mask;; at = (at + 1) & mask) {
    const uint32_t node = slots_[at];
    if (node != 0) {
      // An existing node is returned whatever its kind; callers compare its kind themselves.
      if (nodes_[node].parent == folder && this->name(node) == name) return node;
      continue;
    }
    const auto made = static_cast<uint32_t>(nodes_.size());
    slots_[at] = made;
    Node fresh;
    fresh.nameAt = static_cast<uint32_t>(names_.size());
    fresh.nameLength = static_cast<uint32_t>(name.size());
    fresh.parent = folder;
    fresh.folder = isFolder;
    nodes_.push_back(fresh);
    names_.append(name);
    return made;
  }
}

void ArchiveIndex::growSlots() {
  // Reinserts every non-root node into the larger, cleared table.
  slots_.assign(std::max<size_t>(1024, 2 * slots_.size()), 0);
  const size_t mask = slots_.size() - 1;
  for (uint32_t node = 1; node < nodes_.size(); ++node) {
    size_t at = slotHash(nodes_[node].parent, name(node)) & mask;
    while (slots_[at] != 0) at = (at + 1) & mask;
    slots_[at] = node;
  }
}

std::string ArchiveIndex::place(const std::string& local, char separator, bool folder, int32_t size,
                                int64_t dataOffset) {
  const std::vector<std::string_view> parts = partsOf(local, separator);
  uint32_t at = kRoot;
  if (!parts.empty()) {
    // The text before the last part, separator included: "a/b/c" gives "a/b/". It is a view into
    // local, because the parts point into it. Raw text that differs, as in "a//b", only misses the
    // cache.
    const std::string_view above(local.data(), static_cast<size_t>(parts.back().data() - local.data()));
    if (above == lastFolderPath_) {
      at = lastFolder_;
    } else {
      // Folders on the way that have no record of their own are shown too.
      for (size_t i = 0; i + 1 < parts.size(); ++i) {
        at = childOf(at, parts[i], true);
        // Folders made earlier in this loop stay, and the cache is left unchanged.
        if (!nodes_[at].folder) return "a file of that name stands in its path";
      }
      lastFolderPath_.assign(above);
      lastFolder_ = at;
    }
  }
  // A name with no parts, such as "." or "", is the root itself. A folder entry there is accepted,
  // and a file entry is refused, because the root is a folder.
  const uint32_t node = parts.empty() ? kRoot : childOf(at, parts.back(), folder);
  if (nodes_[node].folder != folder) {
    // The kind that came first in archive order keeps the name.
    return nodes_[node].folder ? "a folder of this name comes first" : "a file of this name comes first";
  }
  // A later file of the same name replaces the earlier one, as extraction
  // leaves it.
  if (!folder) {
    nodes_[node].size = size;
    nodes_[node].dataOffset = dataOffset;
  }
  return "";
}

bool ArchiveIndex::nameLess(uint32_t a, uint32_t b) const {
  // Ordering by parent first is what makes each folder's children contiguous in children_.
  if (nodes_[a].parent != nodes_[b].parent) return nodes_[a].parent < nodes_[b].parent;
  return name(a) < name(b);
}

void ArchiveIndex::finish() {
  // Swapping in an empty vector frees the table's memory, which clear would keep.
  slots_ = std::vector<uint32_t>();
  children_.resize(nodes_.size() - 1);
  for (uint32_t node = 1; node < nodes_.size(); ++node) children_[node - 1] = node;
  std::sort(children_.begin(), children_.end(), [this](uint32_t a, uint32_t b) { return nameLess(a, b); });
  // Since children_ is sorted by parent, the first child seen for a parent marks where its run
  // starts. Files and empty folders keep childCount 0.
  for (uint32_t at = 0; at < children_.size(); ++at) {
    Node& folder = nodes_[nodes_[children_[at]].parent];
    if (folder.childCount++ == 0) folder.childrenAt = at;
  }
  nodes_.shrink_to_fit();
  names_.shrink_to_fit();
}

bool ArchiveIndex::find(std::string_view path, uint32_t* node) const {
  uint32_t at = kRoot;
  // Splits on '/', whatever separator built the tree. An empty path or "/" finds the root.
  for (const std::string_view part : partsOf(path, '/')) {
    if (!nodes_[at].folder) return false;
    const auto first = children_.begin() + nodes_[at].childrenAt;
    const auto last = first + nodes_[at].childCount;
    const auto found =
        std::lower_bound(first, last, part, [this](uint32_t child, std::string_view wanted) { return name(child) < wanted; });
    if (found == last || name(*found) != part) return false;
    at = *found;
  }
  *node = at;
  return true;
}

}  // namespace vesk
