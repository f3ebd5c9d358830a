// The walk is the packing's own, on the threads' side: the same listings in
// the same order, one thread at a time, each thread opening and asking for
// the files it takes outside the lock. Files are counted as both walks meet
// them; a file the packing has already come to is left alone.
#include "read_ahead.h"

#include <algorithm>

#include "sorted_listing.h"

namespace vesk {

ReadAhead::ReadAhead(Env& env, std::string root, std::string pattern, unsigned threads,
                     std::unique_ptr<NameCodec> sortBy)
    : env_(env),
      pattern_(std::move(pattern)),
      sortBy_(std::move(sortBy)),
      monitor_(env.newMonitor()),
      idle_(env.newMonitor()) {
  if (monitor_ == nullptr || idle_ == nullptr) return;
  std::unique_ptr<DirListing> listing = listed(root);
  if (listing == nullptr) return;
  levels_.push_back({std::move(listing), std::move(root)});
  walkers_ = threads;
  crew_ = env.startCrew(threads, [this] { work(); });
}

ReadAhead::~ReadAhead() {
  if (crew_ == nullptr) return;
  closing_.store(true);
  for (Monitor* monitor : {monitor_.get(), idle_.get()}) {
    monitor->lock();
    monitor->notifyAll();
    monitor->unlock();
  }
  crew_.reset();
}

void ReadAhead::passed() {
  if (crew_ == nullptr) return;
  // This thread alone moves it on, and takes the lock only to wake the
  // threads once they wait for this file.
  const uint64_t now = passed_.load() + 1;
  passed_.store(now);
  if (now < wakeAt_.load()) return;
  monitor_->lock();
  wakeAt_.store(kNever);
  monitor_->notifyAll();
  monitor_->unlock();
}

bool ReadAhead::roomAhead() {
  const uint64_t passed = passed_.load();
  for (auto file = asked_.begin(); file != asked_.end() && file->first <= passed; file = asked_.erase(file)) {
    bytesAhead_ -= file->second;
  }
  return met_ < passed + kFilesAhead && bytesAhead_ < kBytesAhead;
}

uint64_t ReadAhead::roomAt() const {
  uint64_t at = met_ + kFilesAhead / 4 > kFilesAhead ? met_ + kFilesAhead / 4 - kFilesAhead : 0;
  uint64_t left = bytesAhead_;
  for (auto file = asked_.begin(); file != asked_.end() && left > kBytesAhead / 4 * 3; ++file) {
    left -= file->second;
    at = std::max(at, file->first);
  }
  return at;
}

std::unique_ptr<DirListing> ReadAhead::listed(const std::string& folder) {
  std::unique_ptr<DirListing> listing = env_.listDirectory(folder + pattern_);
  return sortBy_ != nullptr ? sortedByStoredName(std::move(listing), *sortBy_) : std::move(listing);
}

bool ReadAhead::nextFile(std::string* path) {
  DirEntry entry;
  while (!levels_.empty()) {
    if (!levels_.back().listing->next(&entry)) {
      levels_.pop_back();
      continue;
    }
    if (entry.name == "." || entry.name == "..") continue;
    const std::string& level = levels_.back().path;
    if (entry.kind == EntryKind::kDirectory) {
      std::string below = level + entry.name + env_.separator();
      std::unique_ptr<DirListing> listing = listed(below);
      if (listing != nullptr) levels_.push_back({std::move(listing), std::move(below)});
    } else if (entry.kind == EntryKind::kFile) {
      *path = level + entry.name;
      return true;
    }
  }
  return false;
}

void ReadAhead::work() {
  // The signals that end the process are left to the packing's thread.
  const std::unique_ptr<InterruptCleanup> signalsElsewhere = env_.cleanUpOnInterrupt(true);
  std::string path;
  monitor_->lock();
  for (;;) {
    // While the files are in memory one thread walks; the others sleep
    // until one is found that is not.
    while (quiet_.load() && walkers_ > 1 && !closing_.load()) {
      --walkers_;
      monitor_->unlock();
      idle_->lock();
      while (quiet_.load() && !closing_.load()) idle_->wait();
      idle_->unlock();
      monitor_->lock();
      ++walkers_;
    }
    // Woken once a quarter of the window is free again, not at every file.
    while (!closing_.load() && !roomAhead()) {
      const uint64_t at = roomAt();
      wakeAt_.store(at);
      if (passed_.load() < at) monitor_->wait();
    }
    // So many in a row, and the tree most likely lies in memory whole.
    if (closing_.load() || inMemory_ >= kGiveUpAfter || !nextFile(&path)) break;
    const uint64_t index = ++met_;
    // A tree in memory needs no reading ahead: past a run of files found
    // there, only one in so many is tried, until one is not.
    if (quiet_.load() && index % kQuietAfter != 0) continue;
    monitor_->unlock();
    // Shared for reading, as the packing opens it: neither keeps the other out.
    std::unique_ptr<File> file = env_.openFile(path, "rb");
    uint64_t bytes = 0;
    monitor_->lock();
    if (file != nullptr && index > passed_) {
      bytes = std::min(file->size(), kBytesAhead - bytesAhead_);
      if (bytes > 0) {
        asked_[index] = bytes;
        bytesAhead_ += bytes;
      }
    }
    monitor_->unlock();
    const bool asked = bytes > 0 && file->willNeed(0, bytes);
    file.reset();
    monitor_->lock();
    if (bytes > 0) inMemory_ = asked ? 0 : inMemory_ + 1;
    if (!quiet_.load() && inMemory_ >= kQuietAfter) quiet_.store(true);
    if (quiet_.load() && inMemory_ == 0) {
      quiet_.store(false);
      idle_->lock();
      idle_->notifyAll();
      idle_->unlock();
    }
  }
  monitor_->unlock();
}

}  // namespace vesk
