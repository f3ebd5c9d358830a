// Threads change nothing but the time: extraction with many leaves the
// tree, the lines, the messages and the exit status of extraction with one.
// On every system: Windows' threads are its own.
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "test_support.h"

namespace vesk_test {
namespace {

class JobsTest : public ScratchTest {
 protected:
  // Extracts archive (or standard input, read from input) into out in the
  // folder run/ with the given options; what the tool said, and the tree
  // it left.
  struct Result {
    ToolRun run;
    std::vector<std::string> tree;
  };
  Result extract(const std::string& archive, const std::string& run, const std::string& options,
                 const std::string& input = "") {
    makeDirectory(path(run));
    prepare_(path(run + "/"));
    Result result{vesk(options + " extract " + (input.empty() ? "../" + archive : "-") + " out", run, input), {}};
    result.tree = treeListing(path(run + "/out"));
    return result;
  }

  ToolRun vesk(const std::string& arguments, const std::string& folder = "", const std::string& input = "") {
    return runTool(root_, arguments, folder, input);
  }

  // What each run finds in its folder before it starts.
  std::function<void(const std::string&)> prepare_ = [](const std::string&) {};
};

// A tree wide enough that every thread has folders of its own.
ArchiveBuilder& wideTree(ArchiveBuilder& builder) {
  for (int folder = 0; folder < 12; ++folder) {
    const std::string name = "d" + std::to_string(folder);
    builder.directory(name);
    for (int file = 0; file < 30; ++file) {
      builder.file(name + "\\f" + std::to_string(file), std::string(static_cast<size_t>(file * 97 % 700), 'a' + file % 26));
    }
  }
  return builder;
}

TEST_F(JobsTest, ManyThreadsDoWhatOneDoes) {
  const std::string big(300000, 'B');  // copied in the kernel
  struct Case {
    const char* name;
    ArchiveBuilder archive;
  };
  std::vector<Case> cases;
  {
    ArchiveBuilder b;
    cases.push_back({"wide", wideTree(b).file("big.bin", big).end()});
  }
  {
    ArchiveBuilder b;
    wideTree(b).file("dup", "first").file("d3\\f1", "again").file("dup", "second").end();
    cases.push_back({"duplicates", b});
  }
  {
    // Files before their folder's record, a file below a file, a folder
    // where a file was.
    ArchiveBuilder b;
    b.file("late\\f.txt", "f").directory("late").file("late\\g.txt", "g").file("a", "a").file("a\\b", "b");
    b.file("x", "x").directory("x");
    cases.push_back({"order", wideTree(b).end()});
  }
  {
    // A folder in the way, a file another program holds, names refused
    // (one only where Windows can't hold it).
    ArchiveBuilder b;
    wideTree(b).file("d2\\blocked", "b").file("held", "h").file("..\\evil", "e").file("d1\\\\f0", "twice");
    b.file("d4\\what?", "w");
    cases.push_back({"failures", b.file("ok", "ok").end()});
  }
  {
    // Links planted where the archive's names land.
    ArchiveBuilder b;
    wideTree(b).file("linkdir\\escape", "e").file("linkfile", "replaced").directory("linkdir").end();
    cases.push_back({"links", b});
  }
  {
    // Cut inside the last file's data.
    ArchiveBuilder b;
    const std::string whole = wideTree(b).file("cut.bin", big).bytes();
    ArchiveBuilder cut;
    cut.raw(whole.substr(0, whole.size() - 1000));
    cases.push_back({"cut", cut});
  }
  {
    // The walk's own problems while files wait to be said: records of no
    // header, then a damaged size that stops it.
    ArchiveBuilder b;
    wideTree(b).raw(std::string(128, 'x')).file("after", "a").raw(std::string(256, 'y')).file("d5\\late", "l");
    cases.push_back({"damaged", b.header("file", "-5", "bad").file("never", "n").end()});
  }
  {
    // No end record behind files that wait.
    ArchiveBuilder b;
    cases.push_back({"unended", wideTree(b).file("last", "l")});
  }
  makeDirectory(path("outside"));
  std::unique_ptr<HeldFile> holder;  // one at a time: a child holding one would inherit the next's pipe
  prepare_ = [&](const std::string& run) {
    makeDirectory(run + "out/d2/blocked");
    writeFile(run + "out/held", "old");
    holder.reset();
    holder = std::make_unique<HeldFile>(run + "out/held", "rb+");
#if !defined(_WIN32)  // planted from the Linux side for Windows (planted_links_wine.sh)
    std::error_code ignored;
    std::filesystem::create_directory_symlink(path("outside"), run + "out/linkdir", ignored);
    std::filesystem::create_symlink(path("outside/target"), run + "out/linkfile", ignored);
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.archive.writeTo(path(std::string(c.name) + ".vsk"));
    const Result one = extract(std::string(c.name) + ".vsk", std::string(c.name) + "-one", "-j 1");
    const Result many = extract(std::string(c.name) + ".vsk", std::string(c.name) + "-many", "-j 4");
    EXPECT_EQ(many.run.status, one.run.status);
    EXPECT_EQ(many.run.out, one.run.out);
    EXPECT_EQ(many.run.err, one.run.err);
    EXPECT_EQ(many.tree, one.tree);
    EXPECT_GT(one.tree.size(), 300u);
  }
  EXPECT_TRUE(std::filesystem::is_empty(path("outside")));
}

// An archive on standard input, a file here: read by offset where the
// system lets it be, else by extraction alone; with as many threads as
// there are processors when -j is not given.
TEST_F(JobsTest, StandardInputDoesWhatOneDoes) {
  ArchiveBuilder b;
  wideTree(b).file("big.bin", std::string(300000, 'B')).file("empty", "").end().writeTo(path("wide.vsk"));
  const Result one = extract("", "one", "-j 1", path("wide.vsk"));
  const Result many = extract("", "many", "", path("wide.vsk"));
  EXPECT_EQ(many.run.status, 0);
  EXPECT_EQ(many.run.status, one.run.status);
  EXPECT_EQ(many.run.out, one.run.out);
  EXPECT_EQ(many.run.err, one.run.err);
  EXPECT_EQ(many.tree, one.tree);
  EXPECT_EQ(many.tree.size(), 374u);
}

#if !defined(_WIN32)
// A disk that fills up: at any number of threads, each file is whole or
// absent, each absent one is named, and the status says so. Which files fail
// depends on the order the threads write them in.
TEST_F(JobsTest, AFullDiskLeavesEachFileWholeOrNamed) {
  ArchiveBuilder builder;
  for (int folder = 0; folder < 4; ++folder) {
    builder.directory("d" + std::to_string(folder));
    for (int file = 0; file < 6; ++file) {
      builder.file("d" + std::to_string(folder) + "\\f" + std::to_string(file),
                   std::string(100000 + file * 40000, static_cast<char>('a' + folder)));
    }
  }
  builder.end().writeTo(path("big.vsk"));
  makeDirectory(path("disk"));
  if (std::system(("mount -t tmpfs -o size=1m vesk-full '" + path("disk") + "' 2>/dev/null").c_str()) != 0) {
    GTEST_SKIP() << "no small tmpfs can be mounted here";
  }
  for (const char* jobs : {"1", "2", "8"}) {
    SCOPED_TRACE(std::string("-j ") + jobs);
    std::filesystem::remove_all(path("disk/out"));
    const ToolRun run = vesk(std::string("-q -j ") + jobs + " extract ../big.vsk out", "disk");
    EXPECT_EQ(run.status, 1);
    int absent = 0;
    for (int folder = 0; folder < 4; ++folder) {
      for (int file = 0; file < 6; ++file) {
        const std::string name = "d" + std::to_string(folder) + "/f" + std::to_string(file);
        if (!exists(path("disk/out/" + name))) {
          ++absent;
          EXPECT_NE(run.err.find("vesk: out/" + name + ": Datei konnte nicht ge"), std::string::npos)
              << name << " is absent but not named:\n" << run.err;
          continue;
        }
        EXPECT_TRUE(readFile(path("disk/out/" + name)) ==
                    std::string(100000 + file * 40000, static_cast<char>('a' + folder)))
            << name << " is not whole";
      }
    }
    EXPECT_GT(absent, 0);
  }
  EXPECT_EQ(std::system(("umount '" + path("disk") + "'").c_str()), 0);
}

#endif

TEST_F(JobsTest, TheNumberOfThreadsIsChecked) {
  for (const char* wrong : {"-j 0", "-j", "--jobs=x", "--jobs 65", "-j1x", "--jobs"}) {
    const ToolRun run = vesk(std::string(wrong) + " extract a.vsk out");
    EXPECT_EQ(run.status, 2) << wrong;
    EXPECT_EQ(run.err, "vesk: -j takes a number of threads from 1 to 64\nTry 'vesk --help' for more information.\n")
        << wrong;
  }
}

}  // namespace
}  // namespace vesk_test
