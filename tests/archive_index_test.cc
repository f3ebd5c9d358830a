// The index a mount serves: one pass over the headers that reads no data,
// and the entries it shows and leaves out.
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "archive_index.h"
#include "test_support.h"

namespace vesk_test {
namespace {

// An archive in memory, read by offset, counting what is read.
class MemoryArchive : public vesk::RandomAccessFile {
 public:
  explicit MemoryArchive(std::string bytes) : bytes_(std::move(bytes)) {}
  // Gives at most what lies past offset. An offset at or past the end gives 0, and a read near the
  // end is cut short: 10 bytes asked at size minus 4 give 4.
  size_t readAt(int64_t offset, char* buffer, size_t count) const override {
    if (offset >= static_cast<int64_t>(bytes_.size())) return 0;
    const size_t taken = std::min(count, bytes_.size() - static_cast<size_t>(offset));
    std::memcpy(buffer, bytes_.data() + offset, taken);
    // Every byte handed out is counted; this total is what the headers-only test bounds.
    read_ += taken;
    return taken;
  }
  // Moves no bytes and reports 0, so only readAt adds to bytesRead.
  uint64_t copyAt(int64_t, vesk::File&, uint64_t) const override { return 0; }
  int64_t size() const { return static_cast<int64_t>(bytes_.size()); }
  size_t bytesRead() const { return read_; }

 private:
  std::string bytes_;
  // Mutable because readAt is const yet must count what it gives.
  mutable size_t read_ = 0;
};

class Problems : public vesk::Reporter {
 public:
  // Each report becomes one line, in the order given, so tests compare them as a list.
  void problem(const VeskError&, const std::string& subject, const std::string& why) override {
    said.push_back(subject + ": " + why);
  }
  void fileMet(bool) override {}
  void notAnArchive(const std::string& why) override { said.push_back("not an archive: " + why); }
  bool waitsForKey() const override { return false; }
  std::vector<std::string> said;
};

struct Built {
  std::unique_ptr<vesk::ArchiveIndex> index;
  std::vector<std::string> problems;
  size_t bytesRead;
};

// Braced initialisation runs left to right, so the index is built before the problems are copied
// and the read count is taken. CP1252 is the default charset, and the name test relies on its
// conversion.
Built build(const ArchiveBuilder& archive, const char* charset = "CP1252") {
  vesk::Env* env = vesk::Env::Default();
  const std::unique_ptr<vesk::NameCodec> codec = env->openNameCodec(charset);
  MemoryArchive memory(archive.bytes());
  Problems problems;
  vesk::Outcome outcome(&problems);
  Built built{vesk::ArchiveIndex::build(*env, memory, memory.size(), *codec, outcome), problems.said,
              memory.bytesRead()};
  return built;
}

// Every node below the root as "d path" or "f path size@offset", in the
// index's own order.
std::vector<std::string> shown(const vesk::MountIndex& index, uint32_t folder = vesk::MountIndex::kRoot,
                               const std::string& above = "") {
  std::vector<std::string> lines;
  // Depth first: a folder's line comes before its contents. Each child path is the parent's path
  // plus "/" and the name, so the root's children start with a single "/".
  for (uint32_t i = 0; i < index.childCount(folder); ++i) {
    const uint32_t node = index.child(folder, i);
    const std::string path = above + "/" + std::string(index.name(node));
    if (index.isFolder(node)) {
      lines.push_back("d " + path);
      for (const std::string& line : shown(index, node, path)) lines.push_back(line);
    } else {
      lines.push_back("f " + path + " " + std::to_string(index.size(node)) + "@" +
                      std::to_string(index.dataOffset(node)));
    }
  }
  return lines;
}

TEST(ArchiveIndexTest, ShowsTheTreeInNameOrderWithEachFilesBytes) {
  // Records are 128 bytes. z.txt's header is at 0 and its 129 bytes fill two data records from
  // 128, and music is at 384. b.mp3's header is at 512 with its empty data record at 640; a.mp3's
  // header is at 768 with its data at 896.
  ArchiveBuilder archive;
  archive.file("z.txt", std::string(129, 'z'))  // records 1-3
      .directory("music")                        // 4
      .file("music\\b.mp3", "")                  // 5-6
      .file("music\\a.mp3", "aa")                // 7-8
      .end();
  const Built built = build(archive);
  EXPECT_EQ(built.problems, std::vector<std::string>{});
  // The tree is in name order, not archive order: a.mp3 precedes b.mp3 though written after it,
  // and backslashes in stored names come out as "/".
  EXPECT_EQ(shown(*built.index), (std::vector<std::string>{"d /music", "f /music/a.mp3 2@896",
                                                            "f /music/b.mp3 0@640", "f /z.txt 129@128"}));
  uint32_t node = 0;
  // A leading "/" is optional, and a doubled separator counts as one.
  for (const char* path : {"/music/a.mp3", "music/a.mp3", "/music//a.mp3"}) {
    ASSERT_TRUE(built.index->find(path, &node)) << path;
    EXPECT_EQ(built.index->name(node), "a.mp3");
  }
  ASSERT_TRUE(built.index->find("/", &node));
  EXPECT_EQ(node, vesk::MountIndex::kRoot);
  // The lookup fails for a missing name, a path through a file, a name in another case and a
  // prefix of a name.
  for (const char* path : {"/music/c.mp3", "/z.txt/x", "/Music", "/music/a.mp"}) {
    EXPECT_FALSE(built.index->find(path, &node)) << path;
  }
}

// Headers only: data, small or large, is passed by offset unread.
TEST(ArchiveIndexTest, ReadsTheHeadersPagesOnly) {
  ArchiveBuilder archive;
  for (int i = 0; i < 20; ++i) archive.file("f" + std::to_string(i), std::string(40000 + i, 'x'));
  archive.end();
  const Built built = build(archive);
  EXPECT_EQ(built.index->childCount(vesk::MountIndex::kRoot), 20u);
  EXPECT_GT(archive.bytes().size(), 800000u);
  // Twenty headers and the end record, at most one 4096-byte page each, bound the reads far below
  // the 800000 data bytes.
  EXPECT_LE(built.bytesRead, 21u * 4096u);
}

// What extraction would refuse, or could not place, is left out and
// named; the rest is shown.
TEST(ArchiveIndexTest, LeavesOutAndNamesWhatItCantShow) {
  struct Case {
    const char* what;
    ArchiveBuilder archive;
    std::vector<std::string> shown;
    std::vector<std::string> problems;
  };
  std::vector<Case> cases;
  // Records are numbered from 1, so the header of "ok" is record 3 at 256 and its data is at 384.
  // A problem names the record number and the name with "/" separators.
  cases.push_back({"a name that leads outside",
                   ArchiveBuilder().file("..\\x", "1").file("ok", "2").end(),
                   {"f /ok 1@384"},
                   {"record 1 (../x): a name that would lead outside, or that this system can't hold"}});
  cases.push_back({"a later file of the same name replaces the earlier",
                   ArchiveBuilder().file("a", "old").file("a", "newer").end(),
                   {"f /a 5@384"},
                   {}});
  // The file "a" keeps its place; the folder record of the same name and everything under it are
  // dropped.
  cases.push_back({"a folder where a file came first",
                   ArchiveBuilder().file("a", "1").directory("a").file("a\\b", "2").end(),
                   {"f /a 1@128"},
                   {"record 3 (a): a file of this name comes first; left out",
                    "record 4 (a/b): a file of that name stands in its path; left out"}});
  cases.push_back({"a file where a folder came first",
                   ArchiveBuilder().file("d\\f", "1").file("d", "2").end(),
                   {"d /d", "f /d/f 1@128"},
                   {"record 3 (d): a folder of this name comes first; left out"}});
  // Empty and "." parts vanish from paths. Folders x and y exist only because a path needs them,
  // and directory("") and directory(".") add nothing and report nothing.
  cases.push_back({"folders with no record, empty and \".\" parts",
                   ArchiveBuilder().file("x\\.\\y\\\\f", "1").directory("").directory(".").end(),
                   {"d /x", "d /x/y", "f /x/y/f 1@128"},
                   {}});
  cases.push_back({"a file the archive cuts short",
                   ArchiveBuilder().file("whole", "1").header("file", "300", "cut").data("only one record"),
                   {"f /whole 1@128"},
                   {"record 3 (cut): the archive ends inside its data; left out"}});
  // The raw block is record 1, so the header of "f" is record 2 at 128 and its data is at 256.
  // Record 4 is where the end record was expected.
  cases.push_back({"records of no header, and no end record",
                   ArchiveBuilder().raw(std::string(128, 'q')).file("f", "1"),
                   {"f /f 1@256"},
                   {"record 1: no header of this format, skipped",
                    "record 4: the archive ends before its end record"}});
  // A size of -5 stops the pass at record 3, so "c", though well formed, is never shown.
  cases.push_back({"a damaged size ends the pass",
                   ArchiveBuilder().file("a", "1").header("file", "-5", "b").file("c", "3").end(),
                   {"f /a 1@128"},
                   {"record 3 (b): a damaged size or name"}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Built built = build(c.archive);
    EXPECT_EQ(shown(*built.index), c.shown);
    EXPECT_EQ(built.problems, c.problems);
  }
}

TEST(ArchiveIndexTest, NamesTakeTheCharsetsLocalForm) {
  // The CP1252 bytes in these names come out in their UTF-8 forms in the shown paths.
  const Built converted = build(ArchiveBuilder().file("\x80uro\\\xF6", "e").end());
  EXPECT_EQ(shown(*converted.index), (std::vector<std::string>{"d /\xE2\x82\xACuro", "f /\xE2\x82\xACuro/\xC3\xB6 1@128"}));
  // A name with no form here is left out; a byte UTF-8 lacks.
  const Built refused = build(ArchiveBuilder().file("\xFF", "e").file("ok", "k").end(), "UTF-8");
  EXPECT_EQ(shown(*refused.index), (std::vector<std::string>{"f /ok 1@384"}));
  ASSERT_EQ(refused.problems.size(), 1u);
  EXPECT_NE(refused.problems[0].find("can't be converted from UTF-8"), std::string::npos);
}

TEST(ArchiveIndexTest, NotAnArchiveShowsNothing) {
  // Fewer than 128 bytes are reported through notAnArchive. build still returns an index, empty,
  // since shown dereferences it.
  const Built built = build(ArchiveBuilder().raw("short"));
  EXPECT_EQ(shown(*built.index), std::vector<std::string>{});
  EXPECT_EQ(built.problems, std::vector<std::string>{"not an archive: shorter than one record"});
}

}  // namespace
}  // namespace vesk_test
