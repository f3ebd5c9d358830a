// Several FILTERs, --exclude on extract and pack, and --sort=name.
#include <algorithm>
#include <filesystem>

#include "tool_fixture.h"

namespace vesk_test {
namespace {

class ToolSelectTest : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();  // src/readme.txt, src/music/a.mp3
    makeDirectory(path("src/music/live"));
    writeFile(path("src/music/live/b.mp3"), "b");
    writeFile(path("src/music/notes.txt"), "n");
    writeFile(path("src/c.mp3.bak"), "c");
  }

  // The names under a folder of the scratch folder, with "/" after folders.
  std::vector<std::string> names(const std::string& folder) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path(folder))) {
      const std::string name = entry.path().string().substr(path(folder).size() + 1);
      found.push_back(entry.is_directory() ? name + "/" : name);
    }
    std::sort(found.begin(), found.end());
    return found;
  }
};

TEST_F(ToolSelectTest, FiltersAndExclusionsOnExtract) {
  ASSERT_EQ(vesk("-q pack src a.vsk").status, 0);
  const struct {
    const char* arguments;
    std::vector<std::string> tree;
    int status;
    const char* err;
  } cases[] = {
      {"", {"c.mp3.bak", "music/", "music/a.mp3", "music/live/", "music/live/b.mp3", "music/notes.txt", "readme.txt"},
       0, ""},
      // Any FILTER takes a file; folders are made whatever they say.
      {".txt live/", {"music/", "music/live/", "music/live/b.mp3", "music/notes.txt", "readme.txt"}, 0, ""},
      {".mp3 .bak", {"c.mp3.bak", "music/", "music/a.mp3", "music/live/", "music/live/b.mp3"}, 0, ""},
      // Each FILTER that takes no file is named; the others still work.
      {"readme nothing none", {"music/", "music/live/", "readme.txt"}, 1,
       "vesk: nothing: no file of a.vsk matches this filter\n"
       "vesk: none: no file of a.vsk matches this filter\n"},
      // An excluded folder takes its tree, whatever the FILTERs.
      {"--exclude=live .mp3", {"c.mp3.bak", "music/", "music/a.mp3"}, 0, ""},
      {"--exclude .bak --exclude=notes", {"music/", "music/a.mp3", "music/live/", "music/live/b.mp3", "readme.txt"},
       0, ""},
      // A FILTER whose every file is excluded takes none.
      {"--exclude=.mp3 a.mp3 readme", {"music/", "music/live/", "readme.txt"}, 1,
       "vesk: a.mp3: no file of a.vsk matches this filter\n"},
      {"--exclude=music/ .mp3", {"c.mp3.bak", "music/"}, 0, ""},  // "/" the separator, as in FILTER
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    std::filesystem::remove_all(path("out"));
    const ToolRun run = vesk(std::string("-q extract a.vsk out ") + c.arguments);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(names("out"), c.tree);
  }
}

TEST_F(ToolSelectTest, ExclusionsOnPack) {
  const struct {
    const char* options;
    std::vector<std::string> tree;
  } cases[] = {
      // A folder left out takes its tree with it, files and folders.
      {"--exclude=music", {"c.mp3.bak", "readme.txt"}},
      {"--exclude=live", {"c.mp3.bak", "music/", "music/a.mp3", "music/notes.txt", "readme.txt"}},
      {"--exclude=.mp3 --exclude=read", {"music/", "music/live/", "music/notes.txt"}},
      {"--exclude=music/l", {"c.mp3.bak", "music/", "music/a.mp3", "music/notes.txt", "readme.txt"}},
      {"--exclude=nowhere",
       {"c.mp3.bak", "music/", "music/a.mp3", "music/live/", "music/live/b.mp3", "music/notes.txt", "readme.txt"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    std::filesystem::remove_all(path("out"));
    const ToolRun packed = vesk(std::string(c.options) + " pack src a.vsk");
    EXPECT_EQ(packed.status, 0);
    EXPECT_EQ(packed.err, "");  // left out as asked: nothing to say
    EXPECT_EQ(vesk("-q extract a.vsk out").status, 0);
    EXPECT_EQ(names("out"), c.tree);
  }
}

// Names made in opposite orders, in a folder whose listing follows the
// order of making (tmpfs) or a hash of its own (ext4): the same bytes.
TEST_F(ToolSelectTest, SortByNameGivesTheSameBytesWhateverTheOrderOfMaking) {
  // Byte order of the stored names: "B" < "a" < "b" < "\xE4" ("ä" in CP1252).
  auto make = [&](const std::string& root, bool reversed) {
    makeDirectory(path(root));
    std::vector<std::string> order = {"sub/", "a", "B", "b.txt", "\xC3\xA4", "a0", "sub/z", "sub/y", "sub/a b"};
    if (reversed) std::reverse(order.begin() + 1, order.end());
    makeDirectory(path(root + "/sub"));
    for (const std::string& name : order) {
      if (name.back() != '/') writeFile(path(root + "/" + name), name);
    }
  };
  make("one", false);
  make("two", true);
  ASSERT_EQ(vesk("--sort=name pack one one.vsk").status, 0);
  const ToolRun two = vesk("--sort name pack two two.vsk");
  ASSERT_EQ(two.status, 0);
  EXPECT_EQ(readFile(path("one.vsk")), readFile(path("two.vsk")));
  EXPECT_EQ(two.out,
            "Datei: B Bytes: 1\nDatei: a Bytes: 1\nDatei: a0 Bytes: 2\nDatei: b.txt Bytes: 5\nordner: sub\n"
            "Datei: sub/a b Bytes: 7\nDatei: sub/y Bytes: 5\nDatei: sub/z Bytes: 5\nDatei: \xC3\xA4 Bytes: 2\n");
  // The default stays the listing's order, which need not be sorted.
  EXPECT_EQ(vesk("-q pack two default.vsk").status, 0);
  EXPECT_EQ(readFile(path("default.vsk")).size(), readFile(path("two.vsk")).size());
}

}  // namespace
}  // namespace vesk_test
