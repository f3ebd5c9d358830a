// The cleanup on SIGINT, SIGTERM and SIGHUP: a handler, installed while any
// call watches a file and only over a signal whose effect is the system's,
// removes the watched files and lets the signal end the process as it
// would have. The handler reads a fixed table, which is all it may touch.
#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>

#include "posix_interrupts.h"

namespace vesk {
namespace {

enum SlotState : int { kFree, kTaken, kArmed };

struct Slot {
  std::atomic<int> state{kFree};
  char path[PATH_MAX];
};

// Calls that watch at the same time, at most; any beyond go unwatched.
constexpr int kSlots = 16;
Slot slots[kSlots];

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kSignalCount = sizeof kSignals / sizeof kSignals[0];

std::mutex installing;
int watchers = 0;            // under installing
bool ours[kSignalCount];     // under installing: the handler is in place

void removeWatchedFiles(int signal) {
  for (Slot& slot : slots) {
    if (slot.state.load(std::memory_order_acquire) == kArmed) (void)unlink(slot.path);
  }
  // The usual effect, once this handler returns and unblocks the signal.
  struct sigaction usual = {};
  usual.sa_handler = SIG_DFL;
  sigemptyset(&usual.sa_mask);
  (void)sigaction(signal, &usual, nullptr);
  (void)raise(signal);
}

bool handlerInPlace(int signal) {
  struct sigaction now;
  return sigaction(signal, nullptr, &now) == 0 && (now.sa_flags & SA_SIGINFO) == 0 &&
         now.sa_handler == removeWatchedFiles;
}

class PosixInterruptCleanup : public InterruptCleanup {
 public:
  PosixInterruptCleanup() {
    std::lock_guard<std::mutex> hold(installing);
    if (watchers++ > 0) return;
    for (int i = 0; i < kSignalCount; ++i) {
      struct sigaction before;
      ours[i] = false;
      if (sigaction(kSignals[i], nullptr, &before) != 0 || (before.sa_flags & SA_SIGINFO) != 0 ||
          before.sa_handler != SIG_DFL) {
        continue;  // ignored, or handled by the host: left as it is
      }
      struct sigaction handler = {};
      handler.sa_handler = removeWatchedFiles;
      sigemptyset(&handler.sa_mask);
      for (int signal : kSignals) sigaddset(&handler.sa_mask, signal);
      handler.sa_flags = SA_RESTART;
      ours[i] = sigaction(kSignals[i], &handler, nullptr) == 0;
    }
  }

  ~PosixInterruptCleanup() override {
    if (slot_ != nullptr) slot_->state.store(kFree, std::memory_order_release);
    std::lock_guard<std::mutex> hold(installing);
    if (--watchers > 0) return;
    for (int i = 0; i < kSignalCount; ++i) {
      // A handler the host put in since stays.
      if (!ours[i] || !handlerInPlace(kSignals[i])) continue;
      struct sigaction usual = {};
      usual.sa_handler = SIG_DFL;
      sigemptyset(&usual.sa_mask);
      (void)sigaction(kSignals[i], &usual, nullptr);
    }
  }

  PosixInterruptCleanup(const PosixInterruptCleanup&) = delete;
  PosixInterruptCleanup& operator=(const PosixInterruptCleanup&) = delete;

  void watch(const std::string& path) override {
    if (slot_ == nullptr && !takeSlot()) return;
    slot_->state.store(kTaken, std::memory_order_release);
    if (path.size() >= sizeof slot_->path) return;  // not a path unlink could take
    std::memcpy(slot_->path, path.c_str(), path.size() + 1);
    slot_->state.store(kArmed, std::memory_order_release);
  }

  void forget() override {
    if (slot_ != nullptr) slot_->state.store(kTaken, std::memory_order_release);
  }

 private:
  bool takeSlot() {
    for (Slot& slot : slots) {
      int expected = kFree;
      if (slot.state.compare_exchange_strong(expected, kTaken, std::memory_order_acq_rel)) {
        slot_ = &slot;
        return true;
      }
    }
    return false;
  }

  Slot* slot_ = nullptr;
};

}  // namespace

std::unique_ptr<InterruptCleanup> openPosixInterruptCleanup() {
  return std::unique_ptr<InterruptCleanup>(new PosixInterruptCleanup());
}

}  // namespace vesk
