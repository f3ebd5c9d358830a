// Hard conditions: a process killed mid-way, files that change while read.
#include <signal.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <atomic>
#include <filesystem>
#include <thread>

#include "archive_walker.h"
#include "env.h"
#include "test_support.h"

namespace vesk_test {
namespace {

class FaultsTest : public ScratchTest {};

// Large data moves exactly from and to any offset within a page, whatever
// the kernel refuses: the copy falls back and stays exact.
TEST_F(FaultsTest, LargeDataMovesExactlyFromAnyOffsetWhateverIsRefused) {
  std::string big(3 * 1048576 + 77, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 7) % 253);
  writeFile(path("source"), big);
  std::vector<std::pair<const char*, std::vector<std::pair<long, int>>>> refusals = {
      {"nothing", {}},
      {"splice", {{SYS_splice, -1}}},
      {"a larger pipe", {{SYS_fcntl, F_SETPIPE_SZ}}},
      {"splice and the kernel's copy", {{SYS_splice, -1}, {SYS_copy_file_range, -1}}},
  };
  if (!kLinuxCalls) refusals.resize(1);  // only "nothing" to refuse
  for (size_t offset : {0u, 128u, 4000u}) {
    for (const auto& refusal : refusals) {
      SCOPED_TRACE(std::to_string(offset) + ", " + refusal.first);
      const auto& calls = refusal.second;
      std::remove(path("stream").c_str());
      std::remove(path("copy").c_str());
      const int status = runInChild([&] {
        for (const auto& [call, command] : calls) {
          if (!refuseSystemCall(call, command < 0 ? -1 : 1, static_cast<uint32_t>(command))) return 2;
        }
        vesk::Env* env = vesk::Env::Default();
        // Into an archive whose position lies offset bytes into a page.
        std::unique_ptr<vesk::ArchiveOutput> output = env->createArchive(path("stream"), vesk::ArchiveWriting::kInPlace);
        std::unique_ptr<vesk::File> source = env->openFile(path("source"), "rb");
        if (output == nullptr || source == nullptr) return 3;
        output->file().append(std::string(offset, 'h').data(), offset);
        std::string rest(big.size(), '\0');
        uint64_t moved = output->file().appendFrom(*source, big.size());
        rest.resize(source->read(rest.data(), big.size() - moved));
        output->file().append(rest.data(), rest.size());
        if (!output->commit()) return 4;
        // And out of it again, from that offset.
        std::unique_ptr<vesk::SequentialFile> archive = env->openArchive(path("stream"), vesk::ArchiveSource::kRegularFile);
        std::unique_ptr<vesk::File> copy = env->openFile(path("copy"), "wb+");
        if (archive == nullptr || copy == nullptr || !archive->skip(static_cast<int64_t>(offset))) return 5;
        moved = archive->copyTo(*copy, big.size());
        rest.assign(big.size() - moved, '\0');
        rest.resize(archive->read(rest.data(), rest.size()));
        return copy->write(rest.data(), rest.size()) && copy->close() ? 0 : 6;
      });
      ASSERT_EQ(status, 0);
      EXPECT_TRUE(readFile(path("stream")) == std::string(offset, 'h') + big);
      EXPECT_TRUE(readFile(path("copy")) == big);
    }
  }
}

// A large file whose data begins a page of the archive (behind 31 directory
// records and its own header), so both directions try the kernel's copy.
TEST_F(FaultsTest, LargeFilesMoveWhereTheKernelRefusesItsCopy) {
  std::string chain = path("tree/");
  makeDirectory(chain);
  for (int level = 0; level < 31; ++level) makeDirectory(chain += "d/");
  std::string big(1048576 + 5, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i % 251);
  writeFile(chain + "big", big);
  const std::string nested = std::string(path("")) + "out/" + chain.substr(path("tree/").size());
  for (bool refused : {false, true}) {
    if (refused && !kLinuxCalls) continue;
    SCOPED_TRACE(refused ? "refused" : "allowed");
    std::filesystem::remove_all(path("out"));
    makeDirectory(path("out"));
    int status = runInChild([&] {
      if (refused && !refuseSystemCall(__NR_copy_file_range)) return 2;
      VeskError packed, extracted;
      captureStdout([&] { packed = pack(path("tree/"), path("a.vsk")); });
      captureStdout([&] { extracted = extract(path("a.vsk"), path("out/")); });
      return packed.failed == 0 && extracted.failed == 0 ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(readFile(nested + "big"), big);
  }
}

TEST_F(FaultsTest, KillingAnExtractionLeavesTheArchiveUnchanged) {
  ArchiveBuilder archive;
  for (int i = 0; i < 40; ++i) archive.file("f" + std::to_string(i), std::string(1 << 20, static_cast<char>(i)));
  archive.end().writeTo(path("big.vsk"));
  const std::string before = readFile(path("big.vsk"));
  makeDirectory(path("out"));
  std::fflush(stdout);
  pid_t child = fork();
  if (child == 0) _exit(extract(path("big.vsk"), path("out/")).failed);
  // Killed once it has begun writing, or given up on after ten seconds.
  for (int wait = 0; wait < 100000 && !exists(path("out/f0")); ++wait) usleep(100);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  EXPECT_EQ(readFile(path("big.vsk")), before);
  // And the archive is free again.
  EXPECT_EQ(extract(path("big.vsk"), path("out/")).failed, 0);
}

// Files that grow and shrink while they are packed: the archive always
// parses to its end, and the change is reported. (A file that one read
// takes whole can't change halfway, so these grow past that.)
TEST_F(FaultsTest, FilesChangingWhilePackedLeaveAReadableArchive) {
  const std::string tree = path("tree/");
  makeDirectory(tree);
  const int kFiles = 64;
  for (int i = 0; i < kFiles; ++i) writeFile(tree + "f" + std::to_string(i), std::string(20000, 'x'));
  std::atomic<bool> stop{false};
  std::atomic<unsigned> rounds{0};
  std::thread changer([&] {
    for (unsigned round = 0; !stop; ++round) {
      for (int i = 0; i < kFiles && !stop; ++i) {
        truncate((tree + "f" + std::to_string(i)).c_str(), round % 2 ? 100 : 600000);
      }
      rounds = round + 1;
    }
  });
  // On a busy machine the changer may not run at first: packing starts once
  // it has, and is retried until a change is caught.
  while (rounds == 0) std::this_thread::yield();
  bool reported = false;
  for (int attempt = 0; attempt < 2000 && !reported; ++attempt) {
    VeskError result;
    captureStdout([&] { result = pack(tree, path("a.vsk")); });
    reported = errorText(result) == "Eintrag konnte nicht gepackt werden.";
    const std::unique_ptr<vesk::SequentialFile> archive = vesk::Env::Default()->openArchive(path("a.vsk"), vesk::ArchiveSource::kRegularFile);
    struct Count : vesk::ArchiveVisitor {
      int files = 0;
      void directory(const vesk::Header&, vesk::Outcome&) override {}
      vesk::File* beginFile(const vesk::Header&, vesk::Outcome&) override {
        ++files;
        return nullptr;
      }
      std::string endFile(vesk::Outcome&, bool) override { return ""; }
    } count;
    vesk::Outcome parsed;
    vesk::walkArchive(*archive, count, parsed);
    EXPECT_EQ(parsed.result().failed, 0);
    EXPECT_EQ(count.files, kFiles);
  }
  stop = true;
  changer.join();
  EXPECT_TRUE(reported);
}

}  // namespace
}  // namespace vesk_test
