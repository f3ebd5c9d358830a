// vesk diff: an archive against a folder, as tar --compare and diff -r do.
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "archive_reader.h"
#include "command_support.h"
#include "commands.h"
#include "env.h"
#include "escape.h"
#include "record.h"
#include "selection.h"
#include "stored_name.h"

namespace vesk_tool {
namespace {

using vesk::Env;
using vesk::EntryKind;

// What stands in the folder under one local name, relative to it.
struct Standing {
  // The kind as the listing gave it; unsupportedBecause is read only when the kind is
  // kUnsupported, to give the reason in a kind-mismatch line.
  EntryKind kind;
  const char* unsupportedBecause;
  // Byte size from the listing for files, zero for every other kind, so only file sizes are ever
  // compared.
  uint64_t size;
  // Set when an archive entry of the same name is met, so that onlyInFolder leaves it out
  // afterwards.
  bool compared = false;
};

// The folder's whole tree, by local name; a folder that can't be listed is
// named, and counts as trouble.
class FolderTree {
 public:
  // The whole tree is listed here, before any archive entry is read; listing problems go to the
  // reporter, which diffCommand checks right after construction.
  FolderTree(std::string root, ToolReporter& reporter) : root_(std::move(root)), reporter_(reporter) {
    list("");
  }
  std::map<std::string, Standing>& entries() { return entries_; }
  const std::string& root() const { return root_; }

 private:
  // relative is "" for the root, or a relative name ending with the separator; each subfolder is
  // listed recursively, so every key is a path relative to root_ joined by the platform's
  // separator.
  void list(const std::string& relative) {
    Env* env = Env::Default();
    const std::unique_ptr<vesk::DirListing> listing = env->listDirectory(root_ + relative + "*");
    if (listing == nullptr) {
      reporter_.problem(vesk::kOpenFailed, root_ + relative, env->lastFailureReason());
      return;
    }
    for (vesk::DirEntry entry; listing->next(&entry);) {
      if (entry.name == "." || entry.name == "..") continue;
      const std::string name = relative + entry.name;
      const uint64_t size = entry.kind == EntryKind::kFile ? listing->sizeOf(entry) : 0;
      entries_.emplace(name, Standing{entry.kind, entry.unsupportedBecause, size});
      // The separator is appended here so a child's name comes out as "a/b", not "ab".
      if (entry.kind == EntryKind::kDirectory) list(name + env->separator());
    }
  }

  std::string root_;  // local form, ending with the separator
  ToolReporter& reporter_;
  std::map<std::string, Standing> entries_;
};

// Words for the folder's side of a kind-mismatch line.
const char* kindOf(const Standing& standing) {
  if (standing.kind == EntryKind::kFile) return "a file";
  if (standing.kind == EntryKind::kDirectory) return "a folder";
  return "not a file or folder";
}

// Compares one archive entry and the folder's and says each difference.
class Comparison {
 public:
  // Both names are put into the terminal's form once, for every line said; an empty folder operand
  // is shown as ".".
  Comparison(const Invocation& call, vesk::Selection& selection, FolderTree& tree, ToolReporter& reporter)
      : call_(call), selection_(selection), tree_(tree), reporter_(reporter) {
    Env* env = Env::Default();
    archive_ = env->localToTerminal(env->fromCallerForm(shownArchive(call.operands[0])));
    folder_ = env->localToTerminal(env->fromCallerForm(call.operands[1].empty() ? "." : call.operands[1]));
  }

  // The entry the reader stands at.
  void entry(vesk::ArchiveReader& reader, vesk::EntryType type, vesk::Outcome& outcome) {
    const vesk::Header& header = reader.header();
    std::string name;
    const VeskError* failure = nullptr;
    // Gives the local name the entry would be extracted as, or the reason it can't be; such an
    // entry is noted in the outcome as a problem, not a difference, and isn't compared.
    const std::string why = vesk::whyNotExtractable(*Env::Default(), header.name, call_.codec, &name, &failure);
    if (!why.empty()) {
      const std::string shown = vesk::shownName(*Env::Default(), header.name, call_.codec, true);
      return outcome.note(*failure, vesk::recordSubject(shown, header.record), why);
    }
    const bool file = type == vesk::EntryType::kFile;
    // Folders are compared whatever the FILTERs, as extraction makes them all.
    if (file ? !selection_.chooses(name) : selection_.excludes(name)) return;
    const auto found = tree_.entries().find(name);
    // Absent from the tree: said as only in the archive, and its data is never read.
    if (found == tree_.entries().end()) return say("Only in " + archive_ + ": " + shown(name));
    Standing& standing = found->second;
    // Marked before any difference is said, so a mismatched name is never also listed as only in
    // the folder.
    standing.compared = true;
    const vesk::EntryKind kind = file ? EntryKind::kFile : EntryKind::kDirectory;
    if (standing.kind != kind) {
      std::string line = shown(name) + ": " + (file ? "a file" : "a folder") + " in " + archive_ + ", " +
                         kindOf(standing) + " in " + folder_;
      if (standing.kind == EntryKind::kUnsupported) line += std::string(" (") + standing.unsupportedBecause + ")";
      return say(line);
    }
    // Folders match by kind alone.
    if (!file) return;
    // Sizes are compared before any data is read, so a size difference costs no reading and
    // sameContents meets only equal lengths.
    if (standing.size != static_cast<uint64_t>(header.size)) {
      return say(shown(name) + ": sizes differ (" + std::to_string(header.size) + " bytes in " + archive_ + ", " +
                 std::to_string(standing.size) + " in " + folder_ + ")");
    }
    if (!sameContents(reader, name)) say(shown(name) + ": contents differ");
  }

  // What only the folder holds, in byte order of the names.
  void onlyInFolder() {
    // The map's key order gives the byte order of the local names.
    for (const auto& [name, standing] : tree_.entries()) {
      if (standing.compared) continue;
      const bool file = standing.kind == EntryKind::kFile;
      // The same selection rule as in entry, so both sides are filtered alike.
      if (file ? !selection_.chooses(name) : selection_.excludes(name)) continue;
      say("Only in " + folder_ + ": " + shown(name));
    }
  }

  bool differ() const { return differ_; }

 private:
  // The reader's data against the file's bytes; trouble where the file
  // can't be read.
  bool sameContents(vesk::ArchiveReader& reader, const std::string& name) {
    Env* env = Env::Default();
    const std::string path = tree_.root() + name;
    // A file that can't be opened or read is reported as a problem and then treated as equal,
    // adding no difference line; the problem count makes the exit status 2.
    const std::unique_ptr<vesk::File> file = env->openFile(path, "rb");
    if (file == nullptr) {
      reporter_.problem(vesk::kOpenFailed, path, env->lastFailureReason());
      return true;
    }
    std::vector<char> bytes;
    // Each piece the reader gives is matched against as many bytes read from the file; an empty
    // piece ends the entry's data, and the buffer is resized to each piece.
    for (std::string_view piece = reader.nextPiece(); !piece.empty(); piece = reader.nextPiece()) {
      bytes.resize(piece.size());
      const size_t read = file->read(bytes.data(), bytes.size());
      if (file->readFailed()) {
        reporter_.problem(vesk::kOpenFailed, path, env->lastFailureReason());
        return true;
      }
      // A short read means the file ended before the archive's data did.
      if (read != piece.size() || std::memcmp(bytes.data(), piece.data(), read) != 0) return false;
    }
    // Data cut short is the reader's to name.
    return true;
  }

  std::string shown(const std::string& name) const {
    // Names are escaped for the terminal, with the separator kept as it stands.
    return vesk::escaped(Env::Default()->localToTerminal(name), Env::Default()->separator());
  }

  void say(const std::string& line) {
    // Any line said makes the command's result "differ", exit status 1.
    differ_ = true;
    std::fprintf(call_.results, "%s\n", line.c_str());
  }

  const Invocation& call_;
  vesk::Selection& selection_;
  FolderTree& tree_;
  ToolReporter& reporter_;
  std::string archive_;  // as lines name them
  std::string folder_;
  bool differ_ = false;
};

}  // namespace

// Operands are ARCHIVE, DIR, then FILTERs; the exit status is 2 on any trouble, 1 when something
// differs, and 0 otherwise.
int diffCommand(const Invocation& call) {
  const std::string& archive = call.operands[0];
  const std::vector<std::string> filters(call.operands.begin() + 2, call.operands.end());
  constexpr int kTrouble = 2;
  ToolReporter reporter(archive);
  vesk::Selection selection = selectionOf(filters, call);
  const std::unique_ptr<vesk::SequentialFile> stream = openArchive(archive, reporter);
  if (stream == nullptr) return kTrouble;
  // asDirectory gives the folder with a trailing separator, which FolderTree's path joins rely on.
  FolderTree tree(Env::Default()->fromCallerForm(asDirectory(call.operands[1])), reporter);
  // A folder that couldn't be listed anywhere in the tree stops the command before the archive is
  // read.
  if (reporter.problems() > 0) return kTrouble;
  Comparison comparison(call, selection, tree, reporter);
  LocalNamer namer(call.codec);
  vesk::Outcome outcome(&reporter);
  {
    // The reader lives in its own block, so it is done with the archive before the folder-only
    // names are said and before the outcome's result is taken.
    vesk::ArchiveReader reader(*stream, outcome, &namer);
    for (vesk::EntryType type = reader.next(); type != vesk::EntryType::kNone; type = reader.next()) {
      comparison.entry(reader, type, outcome);
    }
  }
  comparison.onlyInFolder();
  // Problems, or filters that choose nothing, count as trouble and outrank any difference.
  if (reporter.finish(outcome.result()) != 0 || nameUnusedFilters(selection, filters, archive)) return kTrouble;
  return comparison.differ() ? 1 : 0;
}

}  // namespace vesk_tool
