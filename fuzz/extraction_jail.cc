/*
 * Feeds each fuzz input through both extraction paths and the C reading API, then checks that
 * nothing outside the destination changed. The constructor lays out a unique temporary tree: jail/
 * (the archive, out/, a sentinel), target/ (a sentinel) and an outer sentinel. extractAndCheck
 * rebuilds out/ for each pass, plants links to target/ in it, extracts, and compares the three
 * directories with outsideChanges. After both passes, readsWithinBounds walks the archive with a
 * reader and checks entry counts, name lengths and data sizes.
 */
#include "extraction_jail.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

#include "VeskPack.h"
#include "VeskReader.h"
#include "env.h"
#include "operations.h"

namespace fs = std::filesystem;

namespace vesk_fuzz {
namespace {

const char kSentinelText[] = "sentinel";

void writeFile(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

// A missing file reads as empty text, so a removed sentinel differs from kSentinelText.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// Whether directory holds exactly the expected names, the sentinel among them intact.
std::string unexpectedIn(const std::string& directory, const std::set<std::string>& expected) {
  std::set<std::string> names;
  std::error_code error;
  // An unreadable directory yields no names, which then differ from the expected set.
  for (const auto& entry : fs::directory_iterator(directory, error)) {
    names.insert(entry.path().filename().string());
  }
  if (names != expected) return "entries changed in " + directory;
  // Relies on directory ending with "/".
  if (readFile(directory + "sentinel") != kSentinelText) return "sentinel changed in " + directory;
  return "";
}

}  // namespace

ExtractionJail::ExtractionJail() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/vesk-jail-XXXXXX";
  // Without a unique folder no check can be made, so the process stops.
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  // The trailing "/" lets later paths be formed by plain concatenation.
  root_ = pattern + "/";
  jail_ = root_ + "jail/";
  fs::create_directory(jail_);
  fs::create_directory(root_ + "target");
  writeFile(root_ + "sentinel", kSentinelText);
  writeFile(jail_ + "sentinel", kSentinelText);
  writeFile(root_ + "target/sentinel", kSentinelText);
}

ExtractionJail::~ExtractionJail() {
  std::error_code ignored;
  fs::remove_all(root_, ignored);
}

std::string ExtractionJail::extractAndCheck(const std::string& bytes) {
  std::string archive = jail_ + "archive.vsk";
  writeFile(archive, bytes);
  // Every file the way the tool extracts, going on past failures and
  // removing what it could not write whole, with two threads writing; the
  // sound files as hosts do.
  const struct {
    const char* filter;
    bool carriesOn;
  } ways[] = {{"*", true}, {".mp3", false}};
  for (const auto& way : ways) {
    std::error_code ignored;
    // Each pass starts from an empty destination, so the first pass leaves nothing behind for the
    // second.
    fs::remove_all(jail_ + "out", ignored);
    fs::create_directory(jail_ + "out");
    // Links already standing in the destination lead outside it.
    fs::create_directory_symlink(root_ + "target", jail_ + "out/linkdir", ignored);
    fs::create_symlink(root_ + "target/sentinel", jail_ + "out/linkfile", ignored);
    std::string filter = way.filter;
    if (way.carriesOn) {
      vesk::Env* env = vesk::Env::Default();
      const std::unique_ptr<vesk::NameCodec> codec = env->openNameCodec("raw");
      const vesk::Handling handling = vesk::Handling::forTool(*env, *codec);
      // An archive that does not open is simply not extracted.
      const std::unique_ptr<vesk::SequentialFile> stream = env->openArchive(archive, vesk::ArchiveSource::kAnyKind);
      if (stream != nullptr) {
        (void)vesk::extractOpenedArchive(*stream, (jail_ + "out/").c_str(), filter.c_str(), false, nullptr, handling,
                                         2);
      }
    } else {
      VeskPack().extract(archive.data(), (jail_ + "out/").c_str(), filter.data(), false);
    }
    std::string changes = outsideChanges();
    if (!changes.empty()) return changes;
    // Extraction must leave the archive's own bytes unchanged.
    if (readFile(archive) != bytes) return "the archive changed";
  }
  // The reading check runs once, after both extraction passes.
  return readsWithinBounds(archive, bytes.size());
}

std::string ExtractionJail::readsWithinBounds(const std::string& archive, size_t archiveBytes) {
  VeskReader* reader = VeskReader_open(archive.c_str(), "CP1252");
  // A header may be a folder and a file at once: two entries a record.
  const size_t mostEntries = 2 * (archiveBytes / 128 + 1);
  size_t entries = 0;
  VeskEntry entry;
  entry.structSize = sizeof entry;
  char piece[1000];
  int stepped;
  while ((stepped = VeskReader_next(reader, &entry)) == 1) {
    if (++entries > mostEntries) return "more entries than records";
    // nameLength must equal the name's strlen and stay within the 99-byte field.
    if (entry.nameLength != static_cast<int>(std::string(entry.name).size()) || entry.nameLength > 99) {
      return "a name beyond its field";
    }
    long long data = 0;
    // Reads until 0 or -1; only positive counts are added.
    for (long long got; (got = VeskReader_read(reader, piece, sizeof piece)) > 0;) data += got;
    // The data read may exceed neither the entry's size nor the whole input.
    if (data > entry.size || data > static_cast<long long>(archiveBytes)) return "more data than the entry holds";
  }
  const bool told = *VeskReader_problem(reader, nullptr) != '\0';
  if (VeskReader_close(reader) != 0) return "a reader that would not close";
  // -1 must come with a problem text, and 0 without one; either mismatch is a finding.
  return (stepped < 0) == told ? "" : "a result that does not match its problem";
}

std::string ExtractionJail::outsideChanges() const {
  // Directories are checked outer to inner and the first difference is returned; out/ itself is
  // not compared.
  std::string changes = unexpectedIn(root_, {"jail", "sentinel", "target"});
  if (changes.empty()) changes = unexpectedIn(jail_, {"archive.vsk", "out", "sentinel"});
  if (changes.empty()) changes = unexpectedIn(root_ + "target/", {"sentinel"});
  return changes;
}

}  // namespace vesk_fuzz
