#include "archive_index.h"

#include <algorithm>
#include <cstring>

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
  while (start <= path.size()) {
    size_t stop = path.find(separator, start);
    if (stop == std::string_view::npos) stop = path.size();
    const std::string_view part = path.substr(start, stop - start);
    if (!part.empty() && part != ".") parts.push_back(part);
    start = stop + 1;
  }
  return parts;
}

std::string keyOf(uint32_t folder, std::string_view name) {
  std::string key(sizeof folder, '\0');
  std::memcpy(&key[0], &folder, sizeof folder);
  key.append(name);
  return key;
}

}  // namespace

ArchiveIndex::ArchiveIndex() : nodes_(1) {}

std::unique_ptr<ArchiveIndex> ArchiveIndex::build(Env& env, const RandomAccessFile& archive, int64_t size,
                                                  NameCodec& codec, Outcome& outcome) {
  std::unique_ptr<ArchiveIndex> index(new ArchiveIndex());
  PageReader pages(archive, size);
  LocalNamer namer(env, codec);
  ArchiveReader reader(pages, outcome, &namer);
  reader.seekPastAllData();
  for (EntryType type = reader.next(); type != EntryType::kNone; type = reader.next()) {
    const Header& header = reader.header();
    const std::string subject = recordSubject(namer.subjectName(header.name), header.record);
    std::string local;
    const VeskError* failure = nullptr;
    const std::string why = whyNotExtractable(env, header.name, codec, &local, &failure);
    if (!why.empty()) {
      outcome.note(*failure, subject, why);
      continue;
    }
    const bool folder = type == EntryType::kDirectory;
    // Only a file whose data the archive holds whole is shown.
    if (!folder && !reader.moveRestOut(nullptr)) {
      reader.reportCut("left out");
      break;
    }
    const int64_t dataOffset = header.record * static_cast<int64_t>(kRecordSize);
    const std::string clash = index->place(local, env.separator(), folder, header.size, dataOffset);
    if (!clash.empty()) outcome.note(kArchiveDamaged, subject, clash + "; left out");
  }
  index->finish();
  return index;
}

uint32_t ArchiveIndex::lookUp(uint32_t folder, std::string_view name) const {
  const auto found = byName_.find(keyOf(folder, name));
  return found == byName_.end() ? kNone : found->second;
}

uint32_t ArchiveIndex::add(uint32_t folder, std::string_view name, bool isFolder) {
  const auto node = static_cast<uint32_t>(nodes_.size());
  Node made;
  made.nameAt = static_cast<uint32_t>(names_.size());
  made.nameLength = static_cast<uint32_t>(name.size());
  made.parent = folder;
  made.folder = isFolder;
  nodes_.push_back(made);
  names_.append(name);
  byName_.emplace(keyOf(folder, name), node);
  return node;
}

std::string ArchiveIndex::place(const std::string& local, char separator, bool folder, int32_t size,
                                int64_t dataOffset) {
  const std::vector<std::string_view> parts = partsOf(local, separator);
  // Folders on the way that have no record of their own are shown too.
  uint32_t at = kRoot;
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    uint32_t next = lookUp(at, parts[i]);
    if (next == kNone) next = add(at, parts[i], true);
    if (!nodes_[next].folder) return "a file of that name stands in its path";
    at = next;
  }
  uint32_t node = parts.empty() ? kRoot : lookUp(at, parts.back());
  if (node == kNone) node = add(at, parts.back(), folder);
  if (nodes_[node].folder != folder) {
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
  if (nodes_[a].parent != nodes_[b].parent) return nodes_[a].parent < nodes_[b].parent;
  return name(a) < name(b);
}

void ArchiveIndex::finish() {
  byName_ = decltype(byName_)();
  children_.resize(nodes_.size() - 1);
  for (uint32_t node = 1; node < nodes_.size(); ++node) children_[node - 1] = node;
  std::sort(children_.begin(), children_.end(), [this](uint32_t a, uint32_t b) { return nameLess(a, b); });
  for (uint32_t at = 0; at < children_.size(); ++at) {
    Node& folder = nodes_[nodes_[children_[at]].parent];
    if (folder.childCount++ == 0) folder.childrenAt = at;
  }
  nodes_.shrink_to_fit();
  names_.shrink_to_fit();
}

bool ArchiveIndex::find(std::string_view path, uint32_t* node) const {
  uint32_t at = kRoot;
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
