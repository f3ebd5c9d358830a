// The cleanup on SIGINT, SIGTERM and SIGHUP: a handler, installed while any
// call watches a file and only over a signal whose effect is the system's,
// removes the watched files and lets the signal end the process as it
// would have. Any number of threads may watch at once: each has a slot in
// a list that only grows, which is all the handler may touch.
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>

#include "posix_interrupts.h"

namespace vesk {
namespace {

// kCreating: the owner creates the file now, with these signals held back
// from its thread; kArmed: the file stands and a signal removes it.
enum SlotState : int { kFree, kIdle, kCreating, kArmed };

struct Slot {
  std::atomic<int> state{kIdle};
  std::atomic<Slot*> next{nullptr};
  char path[PATH_MAX];
};

// Slots are reused, never freed: the handler may walk the list at any time.
std::atomic<Slot*> slots{nullptr};
// Set by the handler: nothing is created from then on.
std::atomic<bool> ending{false};
// Set by a program whose work ends with its archive in place.
std::atomic<bool> holdingOnceArchived{false};

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kSignalCount = sizeof kSignals / sizeof kSignals[0];

std::mutex installing;
int watchers = 0;            // under installing
bool ours[kSignalCount];     // under installing: the handler is in place

sigset_t interrupts() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : kSignals) sigaddset(&set, signal);
  return set;
}

// A thread creating a file holds the signals back, so it never stops in the
// handler halfway; others wait for it here, but not forever: a thread stopped
// in a handler of its own never goes on.
int settledState(Slot& slot) {
  int state = slot.state.load();
  const struct timespec pause = {0, 1000000};
  for (int waits = 0; state == kCreating && waits < 2000; ++waits) {
    (void)nanosleep(&pause, nullptr);
    state = slot.state.load();
  }
  return state;
}

void removeWatchedFiles(int signal) {
  ending.store(true);
  for (Slot* slot = slots.load(); slot != nullptr; slot = slot->next.load()) {
    if (settledState(*slot) == kArmed) (void)unlink(slot->path);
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

// The process ends any moment now: this thread makes nothing more.
[[noreturn]] void waitForTheEnd() {
  for (;;) (void)pause();
}

Slot* takeSlot() {
  for (Slot* slot = slots.load(); slot != nullptr; slot = slot->next.load()) {
    int expected = kFree;
    if (slot->state.compare_exchange_strong(expected, kIdle)) return slot;
  }
  Slot* slot = new Slot;
  Slot* head = slots.load();
  do {
    slot->next.store(head);
  } while (!slots.compare_exchange_weak(head, slot));
  return slot;
}

class PosixInterruptCleanup : public InterruptCleanup {
 public:
  explicit PosixInterruptCleanup(bool ownThread) : ownThread_(ownThread), slot_(takeSlot()) {
    if (ownThread_) {
      const sigset_t set = interrupts();
      (void)pthread_sigmask(SIG_BLOCK, &set, &before_);
    }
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
      handler.sa_mask = interrupts();
      handler.sa_flags = SA_RESTART;
      ours[i] = sigaction(kSignals[i], &handler, nullptr) == 0;
    }
  }

  ~PosixInterruptCleanup() override {
    slot_->state.store(kFree);
    std::lock_guard<std::mutex> hold(installing);
    if (--watchers == 0) {
      for (int i = 0; i < kSignalCount; ++i) {
        // A handler the host put in since stays.
        if (!ours[i] || !handlerInPlace(kSignals[i])) continue;
        struct sigaction usual = {};
        usual.sa_handler = SIG_DFL;
        sigemptyset(&usual.sa_mask);
        (void)sigaction(kSignals[i], &usual, nullptr);
      }
    }
    if (ownThread_) (void)pthread_sigmask(SIG_SETMASK, &before_, nullptr);
  }

  PosixInterruptCleanup(const PosixInterruptCleanup&) = delete;
  PosixInterruptCleanup& operator=(const PosixInterruptCleanup&) = delete;

  void watch(const std::string& path) override {
    if (!ownThread_) {
      const sigset_t set = interrupts();
      (void)pthread_sigmask(SIG_BLOCK, &set, &creating_);
    }
    // Checked before the path is written, which the handler may be reading,
    // and again once the slot shows it: either the handler waits for this
    // file, or this thread sees that the process is ending.
    if (ending.load()) waitForTheEnd();
    slot_->state.store(kIdle);
    if (path.size() >= sizeof slot_->path) return;  // not a path unlink could take
    std::memcpy(slot_->path, path.c_str(), path.size() + 1);
    slot_->state.store(kCreating);
    if (ending.load()) {
      slot_->state.store(kIdle);
      waitForTheEnd();
    }
  }

  void created(bool stands) override {
    if (slot_->state.load() == kCreating) slot_->state.store(stands ? kArmed : kIdle);
    // A signal that came meanwhile takes its effect now.
    if (!ownThread_) (void)pthread_sigmask(SIG_SETMASK, &creating_, nullptr);
  }

  void forget() override { slot_->state.store(kIdle); }

 private:
  bool ownThread_;
  Slot* slot_;
  sigset_t before_;    // the thread's mask before an own thread held the signals
  sigset_t creating_;  // the mask to go back to once a file is created
};

}  // namespace

void holdInterruptsOnceArchived() { holdingOnceArchived.store(true); }

bool heldOnceArchived() { return holdingOnceArchived.load(); }

std::unique_ptr<InterruptCleanup> openPosixInterruptCleanup(bool ownThread) {
  return std::unique_ptr<InterruptCleanup>(new PosixInterruptCleanup(ownThread));
}

void releaseInterruptSlots() {
  Slot* slot = slots.exchange(nullptr);
  while (slot != nullptr) {
    Slot* next = slot->next.load();
    delete slot;
    slot = next;
  }
}

InterruptsHeld::InterruptsHeld() {
  const sigset_t set = interrupts();
  (void)pthread_sigmask(SIG_BLOCK, &set, &before_);
}

InterruptsHeld::~InterruptsHeld() {
  if (!kept_) (void)pthread_sigmask(SIG_SETMASK, &before_, nullptr);
}

void InterruptsHeld::dropPending() {
  sigset_t pending;
  if (sigpending(&pending) != 0) return;
  const struct timespec now = {0, 0};
  for (int signal : kSignals) {
    // A host's own handler still hears of it.
    if (sigismember(&pending, signal) != 1 || !handlerInPlace(signal)) continue;
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, signal);
    (void)sigtimedwait(&one, nullptr, &now);
  }
}

}  // namespace vesk
