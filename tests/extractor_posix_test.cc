// Extraction under a resource limit, which only POSIX systems set, and
// names only POSIX systems hold.
#include <sys/resource.h>

#include <csignal>
#include <memory>

#include "env.h"
#include "operations.h"
#include "test_support.h"

namespace vesk_test {
namespace {

class ExtractorPosixTest : public ScratchTest {};

// Counts the names it converts to local form.
class CountingCodec : public vesk::NameCodec {
 public:
  explicit CountingCodec(vesk::NameCodec& codec) : codec_(codec) {}
  bool toLocal(std::string_view stored, std::string* local) override {
    ++toLocal_;
    return codec_.toLocal(stored, local);
  }
  bool toStored(std::string_view local, std::string* stored) override { return codec_.toStored(local, stored); }
  const std::string& archiveCharset() const override { return codec_.archiveCharset(); }
  const std::string& localCharset() const override { return codec_.localCharset(); }
  int toLocalCalls() const { return toLocal_; }

 private:
  vesk::NameCodec& codec_;
  int toLocal_ = 0;
};

TEST_F(ExtractorPosixTest, FullDiskIsReported) {
  ArchiveBuilder archive;
  archive.file("big", std::string(200000, 'b')).file("small", "s").end();
  const std::string archivePath = path("archive.vsk"), out = path("out/");
  makeDirectory(out);
  archive.writeTo(archivePath);
  int status = runInChild([&] {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = {65536, 65536};
    setrlimit(RLIMIT_FSIZE, &limit);
    return errorText(extract(archivePath, out)) == "Datei konnte nicht geschrieben werden." ? 0 : 1;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(readFile(out + "small"), "s");
}

// A drive letter means nothing here: such names pack and come back.
TEST_F(ExtractorPosixTest, NamesWithAColonMakeTheRoundTrip) {
  makeDirectory(path("src/c:stuff"));
  writeFile(path("src/a:b.txt"), "colon");
  writeFile(path("src/c:stuff/x.txt"), "inside");
  ASSERT_EQ(pack(path("src/"), path("a.vsk")).failed, 0);
  makeDirectory(path("out"));
  EXPECT_EQ(extract(path("a.vsk"), path("out/")).failed, 0);
  EXPECT_EQ(treeListing(path("out")), treeListing(path("src")));
  EXPECT_EQ(treeListing(path("out")).size(), 3u);
}

// Also where threads write the files and leave some to the walk, as they
// leave every file that the filter passes over.
TEST_F(ExtractorPosixTest, EachNameIsConvertedOnce) {
  ArchiveBuilder().directory("d").file("d\\a", "a").file("d\\b", "b").file("c", "c").end().writeTo(path("a.vsk"));
  makeDirectory(path("out"));
  vesk::Env* env = vesk::Env::Default();
  const std::unique_ptr<vesk::NameCodec> raw = env->openNameCodec("raw");
  for (const unsigned jobs : {1u, 2u}) {
    CountingCodec codec(*raw);
    const std::unique_ptr<vesk::SequentialFile> stream = env->openArchive(path("a.vsk"), vesk::ArchiveSource::kAnyKind);
    ASSERT_NE(stream, nullptr);
    const VeskError result = vesk::extractOpenedArchive(*stream, path("out/").c_str(), "none", false, nullptr,
                                                        vesk::Handling::forTool(*vesk::Env::Default(), codec), jobs);
    EXPECT_EQ(result.failed, 0);
    EXPECT_EQ(codec.toLocalCalls(), 4) << jobs << " jobs";
  }
}

}  // namespace
}  // namespace vesk_test
