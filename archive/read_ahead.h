// Threads that open the files a packing comes to next and ask the system to
// read them meanwhile, so that a tree out of the page cache is read with many
// requests in flight while the packing itself reads one file at a time.
#ifndef VESK_ARCHIVE_READ_AHEAD_H_
#define VESK_ARCHIVE_READ_AHEAD_H_

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "env.h"

namespace vesk {

class ReadAhead {
 public:
  // Files asked for ahead of the packing, and their bytes: a window that
  // spans folders, and what the page cache holds for it at most (16 MiB
  // with what a large file's copy asks ahead of itself).
  static constexpr uint64_t kFilesAhead = 512;
  static constexpr uint64_t kBytesAhead = uint64_t{12} << 20;
  // Files found in memory in a row before the threads go quiet (and then
  // try one in kQuietAfter), and before they stop: about 1,000 files.
  static constexpr uint64_t kQuietAfter = 32;
  static constexpr uint64_t kGiveUpAfter = 64;

  // Walks root + pattern as the packing does, on threads threads, each
  // folder in byte order of its stored names where sortBy is given (its
  // own, as the walk is); does nothing where the system offers no threads.
  // Nothing it does changes what the packing reads or says: it only opens
  // files to read them.
  ReadAhead(Env& env, std::string root, std::string pattern, unsigned threads, std::unique_ptr<NameCodec> sortBy);
  // Waits for its threads.
  ~ReadAhead();
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // The packing came to its next file, in the order of the walk.
  void passed();

 private:
  struct Level {
    std::unique_ptr<DirListing> listing;
    std::string path;  // what its entries' names follow
  };

  void work();
  // The folder's listing, in the pack's order.
  std::unique_ptr<DirListing> listed(const std::string& folder);
  // The path of the walk's next file; false once the walk is over.
  bool nextFile(std::string* path);
  // Under the monitor: whether the walk may take another file now, once
  // what the packing passed no longer counts.
  bool roomAhead();
  // Under the monitor, with no room ahead: the file the packing comes to
  // once a quarter of the window is free.
  uint64_t roomAt() const;

  static constexpr uint64_t kNever = UINT64_MAX;

  Env& env_;
  std::string pattern_;
  std::unique_ptr<NameCodec> sortBy_;  // the walk's, under the monitor
  std::atomic<uint64_t> passed_{0};  // files the packing has come to
  std::atomic<uint64_t> wakeAt_{kNever};  // the file at which threads wait to be woken
  std::atomic<bool> quiet_{false};  // files are found in memory
  std::atomic<bool> closing_{false};
  std::unique_ptr<Monitor> monitor_;  // over the rest
  std::unique_ptr<Monitor> idle_;  // for the threads that sleep while quiet
  std::vector<Level> levels_;
  uint64_t met_ = 0;  // files the walk has taken
  uint64_t bytesAhead_ = 0;
  std::map<uint64_t, uint64_t> asked_;  // bytes asked for, by file, not yet passed
  uint64_t inMemory_ = 0;  // files in a row that needed no asking
  unsigned walkers_ = 0;   // threads not asleep while quiet
  std::unique_ptr<Crew> crew_;  // last, so that its threads end first
};

}  // namespace vesk

#endif  // VESK_ARCHIVE_READ_AHEAD_H_
