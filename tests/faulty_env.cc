/*
 * Wraps a target Env's directory listings, destinations and files to inject faults. It supports a
 * disk budget shared by every written file, a chosen open or close that fails, one listed name
 * whose size is misreported, and callbacks at a chosen open or file creation. The counters, the
 * bytes used and the last failure reason all live in FaultyEnv, and each wrapper reports through
 * it. A failure that FaultyEnv causes records a reason that lastFailureReason returns once; after
 * that, or without one, it returns the target's reason.
 */
#include "faulty_env.h"

#include <algorithm>

namespace vesk_test {
namespace {

// A file that takes only the room the disk has left, and fails from then on;
// one opened to be packed may tell a size it doesn't have.
class FaultyFile : public vesk::File {
 public:
  FaultyFile(std::unique_ptr<vesk::File> file, FaultyEnv& env, int64_t sizeLiesBy = 0)
      : file_(std::move(file)), env_(env), sizeLiesBy_(sizeLiesBy) {}
  // A negative lie converts to a large unsigned value, and the sum wraps, so the reported size
  // shrinks by that amount.
  uint64_t size() const override { return file_->size() + static_cast<uint64_t>(sizeLiesBy_); }
  size_t read(char* buffer, size_t count) override { return file_->read(buffer, count); }
  bool readFailed() const override { return file_->readFailed(); }
  bool write(const char* data, size_t count) override {
    // With 10 bytes of room left, a 25-byte write stores 10 bytes, marks the file full and fails.
    // With no room, nothing is passed on. The room is used up even if the underlying write fails.
    const size_t room = env_.takeRoom(count);
    if (room > 0 && !file_->write(data, room)) return false;
    if (room == count) return true;
    full_ = true;
    env_.failed("No space left on device");
    return false;
  }
  bool close() override {
    // The wrapped file is always closed first. A full file fails its close too and records the
    // disk reason again. Only an unfull file that closed is counted by closes(), so failCloseAt
    // counts those closes alone.
    const bool closed = file_->close();
    if (full_) env_.failed("No space left on device");
    if (closed && !full_ && env_.closes()) return true;
    if (!full_ && closed) env_.failed("refused by the test");
    return false;
  }

 private:
  std::unique_ptr<vesk::File> file_;
  FaultyEnv& env_;
  int64_t sizeLiesBy_;
  bool full_ = false;
};

class FaultyListing : public vesk::DirListing {
 public:
  FaultyListing(std::unique_ptr<vesk::DirListing> listing, FaultyEnv& env)
      : listing_(std::move(listing)), env_(env) {}
  bool next(vesk::DirEntry* entry) override {
    if (!listing_->next(entry)) return false;
    // Only the entry named liar, and only when the listing knew its size, gets the adjusted size.
    if (entry->name == env_.liar && entry->sizeKnown) entry->size += env_.sizeLiesBy;
    return true;
  }
  uint64_t sizeOf(const vesk::DirEntry& entry) override { return listing_->sizeOf(entry); }
  std::unique_ptr<vesk::File> openFile(const std::string& path, const vesk::DirEntry& entry) override {
    // Opens are counted before the target is asked, so a refused open never reaches the target's
    // listing.
    if (!env_.opens()) {
      env_.failed("refused by the test");
      return nullptr;
    }
    std::unique_ptr<vesk::File> file = listing_->openFile(path, entry);
    // The lie goes into the opened file only when the listing gave no size, so it shows in one
    // place or the other, never both.
    if (file == nullptr || entry.name != env_.liar || entry.sizeKnown) return file;
    return std::unique_ptr<vesk::File>(new FaultyFile(std::move(file), env_, env_.sizeLiesBy));
  }

 private:
  std::unique_ptr<vesk::DirListing> listing_;
  FaultyEnv& env_;
};

class FaultyDestination : public vesk::Destination {
 public:
  FaultyDestination(std::unique_ptr<vesk::Destination> destination, FaultyEnv& env)
      : destination_(std::move(destination)), env_(env) {}
  vesk::Placed createDirectory(const std::string& name) override { return destination_->createDirectory(name); }
  std::unique_ptr<vesk::File> createFile(const std::string& name, vesk::Placed* placed) override {
    std::unique_ptr<vesk::File> file = destination_->createFile(name, placed);
    // Counted even when the target fails to create the file. Because the count comes after the
    // call, onCreated runs once the file already exists.
    env_.created();
    // Output files carry no size lie but share the disk budget through takeRoom.
    return file == nullptr ? nullptr : std::unique_ptr<vesk::File>(new FaultyFile(std::move(file), env_));
  }
  bool removeFile(const std::string& name) override { return destination_->removeFile(name); }

 private:
  std::unique_ptr<vesk::Destination> destination_;
  FaultyEnv& env_;
};

}  // namespace

std::unique_ptr<vesk::DirListing> FaultyEnv::listDirectory(const std::string& pattern) {
  std::unique_ptr<vesk::DirListing> listing = target()->listDirectory(pattern);
  return listing == nullptr ? nullptr : std::unique_ptr<vesk::DirListing>(new FaultyListing(std::move(listing), *this));
}

std::unique_ptr<vesk::Destination> FaultyEnv::openDestination(const std::string& prefix) {
  std::unique_ptr<vesk::Destination> destination = target()->openDestination(prefix);
  return destination == nullptr
             ? nullptr
             : std::unique_ptr<vesk::Destination>(new FaultyDestination(std::move(destination), *this));
}

std::string FaultyEnv::lastFailureReason() {
  // Ours once, where the failure was ours; the system's otherwise.
  const char* reason = reason_.exchange(nullptr);
  // exchange clears the stored reason, so a second call falls through to the target.
  return reason != nullptr ? reason : target()->lastFailureReason();
}

bool FaultyEnv::opens() {
  const int opened = ++opened_;
  // The count starts at 1. onOpening runs before that open goes ahead or is refused, and only the
  // open numbered failOpenAt fails.
  if (opened == openingAt && onOpening) onOpening();
  return opened != failOpenAt;
}

void FaultyEnv::created() {
  if (++created_ == createdAt && onCreated) onCreated();
}

size_t FaultyEnv::takeRoom(size_t count) {
  // A negative budget means unlimited space.
  if (diskBytes < 0) return count;
  int64_t used = used_.load();
  int64_t room;
  do {
    // The room is recomputed from the latest used value on each retry, so concurrent writers never
    // together pass diskBytes. With a budget of 100, 90 used and a request of 25, room is 10 and
    // used becomes 100; any later call gets 0.
    room = std::min<int64_t>(static_cast<int64_t>(count), std::max<int64_t>(diskBytes - used, 0));
  } while (!used_.compare_exchange_weak(used, used + room));
  return static_cast<size_t>(room);
}

bool FaultyEnv::closes() { return ++closed_ != failCloseAt; }

}  // namespace vesk_test
