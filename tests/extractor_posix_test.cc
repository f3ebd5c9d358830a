// Extraction under a resource limit, which only POSIX systems set, and
// names only POSIX systems hold.
#include <sys/resource.h>

#include <csignal>

#include "test_support.h"

namespace vesk_test {
namespace {

class ExtractorPosixTest : public ScratchTest {};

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

}  // namespace
}  // namespace vesk_test
