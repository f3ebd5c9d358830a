// Faults injected through an Env that wraps the system's: a full disk, an
// open, a close that fails, a signal at a chosen file. They need no help of
// the kernel's, so they run on every platform, Windows under Wine included.
#include <signal.h>

#include <cstdio>
#include <filesystem>

#include "faulty_env.h"
#include "operations.h"
#include "test_support.h"

namespace vesk_test {
namespace {

// Names each problem as "subject: why".
class Heard : public vesk::Reporter {
 public:
  void problem(const VeskError&, const std::string& subject, const std::string& why) override {
    said += subject + ": " + why + "\n";
  }
  void fileMet(bool) override {}
  void notAnArchive(const std::string& why) override { said += "not an archive: " + why + "\n"; }
  bool waitsForKey() const override { return false; }
  std::string said;
};

class EnvFaultsTest : public ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    codec_ = vesk::Env::Default()->openNameCodec("");
    ArchiveBuilder builder;
    for (int i = 0; i < 6; ++i) builder.file("f" + std::to_string(i), content(i));
    builder.end().writeTo(path("a.vsk"));
  }

  static std::string content(int i) { return std::string(40000 + i, static_cast<char>('a' + i)); }

  // Extracts a.vsk into out/ as the tool does, through env.
  VeskError extractThrough(FaultyEnv& env, Heard& heard, unsigned jobs = 1) {
    const vesk::Handling handling = vesk::Handling::forTool(env, *codec_);
    const std::unique_ptr<vesk::SequentialFile> archive = vesk::Env::Default()->openArchive(path("a.vsk"), vesk::ArchiveSource::kRegularFile);
    EXPECT_NE(archive, nullptr);
    makeDirectory(path("out"));
    return vesk::extractOpenedArchive(*archive, path("out/").c_str(), "*", false, &heard, handling, jobs);
  }

  // Each of the six files is whole or absent, and each absent one is named.
  int expectWholeOrNamed(const Heard& heard) {
    int absent = 0;
    for (int i = 0; i < 6; ++i) {
      const std::string name = "f" + std::to_string(i);
      if (!exists(path("out/" + name))) {
        ++absent;
        EXPECT_NE(heard.said.find(path("out/") + name + ": "), std::string::npos) << name << "\n" << heard.said;
        continue;
      }
      EXPECT_TRUE(readFile(path("out/" + name)) == content(i)) << name << " is not whole";
    }
    return absent;
  }

  std::unique_ptr<vesk::NameCodec> codec_;
};

TEST_F(EnvFaultsTest, AFullDiskLeavesEachFileWholeOrNamed) {
#if defined(_WIN32)
  const unsigned jobs[] = {1};
#else
  const unsigned jobs[] = {1, 4};
#endif
  for (unsigned threads : jobs) {
    SCOPED_TRACE(threads);
    std::filesystem::remove_all(path("out"));
    FaultyEnv env;
    env.diskBytes = 100000;  // two files and a half
    Heard heard;
    EXPECT_EQ(extractThrough(env, heard, threads).failed, 1);
    EXPECT_GE(expectWholeOrNamed(heard), 3);
    EXPECT_NE(heard.said.find(": No space left on device; removed\n"), std::string::npos) << heard.said;
  }
}

TEST_F(EnvFaultsTest, AFailedCloseRemovesTheFileAndNamesIt) {
  FaultyEnv env;
  env.failCloseAt = 2;
  Heard heard;
  EXPECT_EQ(extractThrough(env, heard).failed, 1);
  EXPECT_EQ(expectWholeOrNamed(heard), 1);
  EXPECT_FALSE(exists(path("out/f1")));
  EXPECT_NE(heard.said.find(path("out/f1") + ": refused by the test; removed"), std::string::npos) << heard.said;
}

TEST_F(EnvFaultsTest, AFileThatWontOpenIsLeftOutOfThePackAndNamed) {
  makeDirectory(path("tree"));
  for (int i = 0; i < 3; ++i) writeFile(path("tree/f" + std::to_string(i)), content(i));
  FaultyEnv env;
  env.failOpenAt = 2;
  Heard heard;
  const vesk::Handling handling = vesk::Handling::forPrograms(env, *codec_);
  EXPECT_EQ(vesk::packTreeWhole(path("tree/").c_str(), path("t.vsk").c_str(), &heard, handling).failed, 1) << heard.said;
  EXPECT_NE(heard.said.find(": refused by the test\n"), std::string::npos) << heard.said;
  makeDirectory(path("back"));
  ASSERT_EQ(extract(path("t.vsk"), path("back/")).failed, 0);
  int packed = 0;
  for (int i = 0; i < 3; ++i) packed += exists(path("back/f" + std::to_string(i))) ? 1 : 0;
  EXPECT_EQ(packed, 2);
}

// A large file whose size says 1000 bytes more than it holds, as if it had
// shrunk since it was listed: it is taken back out of a whole archive and
// named, or, written where nothing can be taken back, stored with zeros for
// the rest and said; the members keep their bytes. The rest is packed.
TEST_F(EnvFaultsTest, AFileThatShrankIsStoredAsItIsLeftOutOrSaid) {
  makeDirectory(path("tree"));
  const std::string large(300000, 'L');
  writeFile(path("tree/large"), large);
  writeFile(path("tree/small"), "small");
  const struct {
    const char* way;
    bool members;
    bool whole;  // a whole archive, which can take an entry back
    const char* said;
    std::string stored;  // what the large file's entry holds; "-" for none
  } cases[] = {
      {"programs, whole", false, true, "changed while read: it held 300000 of 301000 bytes; left out", "-"},
      {"programs, a stream", false, false, "changed while read: stored 300000 of 301000 bytes, the rest as zeros",
       large + std::string(1000, '\0')},
      {"members", true, false, "changed while read", large + std::string(1000, '\0')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.way);
    FaultyEnv env;
    env.liar = "large";
    env.sizeLiesBy = 1000;
    Heard heard;
    const vesk::Handling handling =
        c.members ? vesk::Handling::forMembers(env, *codec_) : vesk::Handling::forPrograms(env, *codec_);
    std::remove(path("t.vsk").c_str());
    VeskError result;
    if (c.whole) {
      result = vesk::packTreeWhole(path("tree/").c_str(), path("t.vsk").c_str(), &heard, handling);
    } else {
      const std::unique_ptr<vesk::ArchiveOutput> output = vesk::Env::Default()->createArchive(path("t.vsk"), vesk::ArchiveWriting::kInPlace);
      ASSERT_NE(output, nullptr);
      captureStdout(
          [&] { result = vesk::packTreeInto(output->file(), "t.vsk", path("tree/").c_str(), &heard, handling); });
      EXPECT_TRUE(output->commit());
    }
    EXPECT_EQ(result.failed, 1);
    EXPECT_NE(heard.said.find(path("tree/large") + ": " + c.said + "\n"), std::string::npos) << heard.said;
    std::filesystem::remove_all(path("back"));
    makeDirectory(path("back"));
    ASSERT_EQ(extract(path("t.vsk"), path("back/")).failed, 0);
    EXPECT_EQ(readFile(path("back/small")), "small");
    if (std::string(c.stored) == "-") {
      EXPECT_FALSE(exists(path("back/large")));
    } else {
      EXPECT_TRUE(readFile(path("back/large")) == c.stored);
    }
  }
}

// Threads reading ahead change nothing that the packing writes or says, in
// a tree of many folders: a file that won't open, one whose size lies, and
// files removed and grown as the packing comes to an earlier one.
TEST_F(EnvFaultsTest, PackingWithThreadsReadingAheadIsPackingWithOne) {
  const unsigned jobs[] = {1, 4};
  std::string archives[2], said[2];
  for (int run = 0; run < 2; ++run) {
    std::filesystem::remove_all(path("tree"));
    for (int folder = 0; folder < 8; ++folder) {
      const std::string name = path("tree/d" + std::to_string(folder) + "/");
      makeDirectory(name);
      for (int file = 0; file < 40; ++file) {
        writeFile(name + "f" + std::to_string(file), std::string(static_cast<size_t>(file * 131), 'a'));
      }
    }
    makeDirectory(path("tree/d3/empty"));
    writeFile(path("tree/d5/large"), std::string(300000, 'L'));
    FaultyEnv env;
    env.failOpenAt = 7;
    env.liar = "large";
    env.sizeLiesBy = 1000;
    // Twenty files are in at most one folder: the others' still lie ahead.
    env.openingAt = 20;
    env.onOpening = [this] {
      for (int folder = 0; folder < 8; ++folder) {
        const std::string name = path("tree/d" + std::to_string(folder) + "/");
        std::remove((name + "f39").c_str());
        writeFile(name + "f38", std::string(9000, 'G'));
      }
    };
    Heard heard;
    std::remove(path("t.vsk").c_str());
    const vesk::Handling handling = vesk::Handling::forPrograms(env, *codec_);
    EXPECT_EQ(vesk::packTreeWhole(path("tree/").c_str(), path("t.vsk").c_str(), &heard, handling, jobs[run]).failed,
              1);
    archives[run] = readFile(path("t.vsk"));
    said[run] = heard.said;
  }
  EXPECT_EQ(said[1], said[0]);
  EXPECT_TRUE(archives[1] == archives[0]);
  EXPECT_NE(said[0].find("f39: "), std::string::npos) << said[0];
  EXPECT_NE(said[0].find("large: changed while read"), std::string::npos) << said[0];
  EXPECT_NE(said[0].find(": refused by the test\n"), std::string::npos) << said[0];
}

#if !defined(_WIN32)
// SIGINT the moment the third file stands, empty: the process ends by it,
// and leaves the two files before it whole and nothing of the third.
TEST_F(EnvFaultsTest, ASignalAsAFileIsCreatedLeavesNothingHalfWritten) {
  const int status = runInChild([this] {
    FaultyEnv env;
    env.createdAt = 3;
    env.onCreated = [] { (void)raise(SIGINT); };
    Heard heard;
    (void)extractThrough(env, heard);
    return 0;
  });
  EXPECT_EQ(status, 128 + SIGINT);
  EXPECT_TRUE(readFile(path("out/f0")) == content(0));
  EXPECT_TRUE(readFile(path("out/f1")) == content(1));
  EXPECT_FALSE(exists(path("out/f2")));
}
#endif

}  // namespace
}  // namespace vesk_test
