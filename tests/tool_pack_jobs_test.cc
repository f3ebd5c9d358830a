// Threads that read ahead change nothing but the time: packing with many
// writes the archive, the lines, the messages and the exit status of
// packing with one, into a file and into a pipe.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "tool_fixture.h"

namespace vesk_test {
namespace {

class PackJobsTest : public ToolTest {
 protected:
  // Packs tree with the given threads into a.vsk in the folder run/, or
  // into a pipe to it; what the tool said, and the archive.
  struct Result {
    ToolRun run;
    std::string archive;
  };
  Result pack(const std::string& tree, const std::string& run, const std::string& jobs, bool piped,
              const std::string& options = "") {
    makeDirectory(path(run + "/"));
    writeFile(path("pipe.sh"), "set -o pipefail; \"$@\" | cat >a.vsk\n");
    const std::string runner = piped ? "bash '" + path("pipe.sh") + "' " : "";
    Result result{vesk(options + "-j " + jobs + " pack ../" + tree + (piped ? " -" : " a.vsk"), run, runner), ""};
    result.archive = readFile(path(run + "/a.vsk"));
    return result;
  }
};

// Folders of many files, so that the threads run a window ahead across
// folders.
void manyFolders(const std::string& root, int folders, int files) {
  for (int folder = 0; folder < folders; ++folder) {
    const std::string name = root + "d" + std::to_string(folder) + "/";
    makeDirectory(name);
    for (int file = 0; file < files; ++file) {
      writeFile(name + "f" + std::to_string(file), std::string(static_cast<size_t>(file * 97 % 3000), 'a'));
    }
  }
}

TEST_F(PackJobsTest, ManyThreadsPackWhatOneDoes) {
  struct Case {
    const char* name;
    std::function<void(const std::string&)> make;
  };
  const std::vector<Case> cases = {
      {"folders",
       [](const std::string& root) {
         manyFolders(root, 12, 60);
         makeDirectory(root + "deep/er/still/empty");
         writeFile(root + "deep/er/still/f", "f");
         manyFolders(root + "deep/er/", 3, 10);
       }},
      {"large and empty",
       [](const std::string& root) {
         manyFolders(root, 2, 20);
         // Past the bytes the threads may ask for ahead, and moved in the kernel.
         writeFile(root + "d0/huge", std::string((17 << 20) + 5, 'H'));
         writeFile(root + "d1/big", std::string(300000, 'B'));
         for (int file = 0; file < 50; ++file) writeFile(root + "e" + std::to_string(file), "");
         makeDirectory(root + "hollow");
       }},
      {"links and others",
       [this](const std::string& root) {
         manyFolders(root, 3, 20);
         writeFile(path("outside"), "outside");
         ASSERT_EQ(symlink(path("outside").c_str(), (root + "d1/tofile").c_str()), 0);
         ASSERT_EQ(symlink("nowhere", (root + "d1/dangling").c_str()), 0);
         ASSERT_EQ(symlink(path("").c_str(), (root + "d2/tofolder").c_str()), 0);
         // Never opened, by the packing or the threads: an open would wait.
         ASSERT_EQ(mkfifo((root + "d0/fifo").c_str(), 0600), 0);
         ASSERT_EQ(symlink((root + "d0/fifo").c_str(), (root + "d2/tofifo").c_str()), 0);
       }},
      {"names left out",
       [](const std::string& root) {
         // A folder left out whole: its files still count where the threads
         // walk, and the rest is packed as ever.
         const std::string longName(120, 'n');
         manyFolders(root + longName + "/", 2, 30);
         writeFile(root + "back\\slash", "b");
         manyFolders(root, 4, 30);
       }},
  };
  // Folders sorted by name, and a folder left out as asked: the threads
  // walk in the pack's order, and past what it leaves out.
  const struct {
    const char* name;
    const char* options;
    bool piped;
  } ways[] = {{"listed", "", false},
              {"piped", "", true},
              {"sorted", "--sort=name ", false},
              {"excluding", "--exclude=d1/ ", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string tree = std::string(c.name) + "-tree/";
    std::replace(tree.begin(), tree.end(), ' ', '-');
    makeDirectory(path(tree));
    c.make(path(tree));
    for (const auto& way : ways) {
      SCOPED_TRACE(way.name);
      const bool piped = way.piped;
      const std::string run = tree.substr(0, tree.size() - 1) + "-" + way.name;
      const Result one = pack(tree, run + "-one", "1", piped, way.options);
      EXPECT_GT(one.archive.size(), 128u * 60);
      for (const char* jobs : {"2", "8"}) {
        SCOPED_TRACE(std::string("-j ") + jobs);
        const Result many = pack(tree, run + "-" + jobs, jobs, piped, way.options);
        EXPECT_EQ(many.run.status, one.run.status);
        EXPECT_EQ(many.run.out, one.run.out);
        EXPECT_EQ(many.run.err, one.run.err);
        EXPECT_TRUE(many.archive == one.archive);
      }
    }
  }
}

// What was said, less the line that names the new archive beside the old,
// whose name is new each time.
std::string withoutNewArchive(const std::string& said) {
  std::istringstream lines(said);
  std::string kept;
  for (std::string line; std::getline(lines, line);) {
    if (line.find(".unfinished-") == std::string::npos) kept += line + "\n";
  }
  return kept;
}

// A file another program holds and the archive in its own tree: named and
// left out alike, with the rest of their folders packed.
TEST_F(PackJobsTest, WhatWontOpenIsNamedAsWithOne) {
  manyFolders(path("src/"), 4, 40);
  writeFile(path("src/d1/held"), "held");
  const HeldFile holder(path("src/d1/held"), "rb+");
  ASSERT_TRUE(holder.held());
  ASSERT_EQ(vesk("-q pack src src/d2/self.vsk").status, 1);  // the archive stands in the tree from now on
  std::string said[2], archives[2];
  const char* jobs[] = {"1", "4"};
  for (int run = 0; run < 2; ++run) {
    const ToolRun packed = vesk(std::string("-j ") + jobs[run] + " pack src src/d2/self.vsk");
    EXPECT_EQ(packed.status, 1);
    said[run] = withoutNewArchive(packed.out + packed.err);
    archives[run] = readFile(path("src/d2/self.vsk"));
  }
  EXPECT_EQ(said[1], said[0]);
  EXPECT_TRUE(archives[1] == archives[0]);
  EXPECT_NE(said[0].find("src/d1/held: "), std::string::npos) << said[0];
  EXPECT_NE(said[0].find("self.vsk: left out: it is the archive being written"), std::string::npos) << said[0];
}

}  // namespace
}  // namespace vesk_test
