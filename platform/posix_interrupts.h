// Removing this process's unfinished files when SIGINT, SIGTERM or SIGHUP
// ends it.
#ifndef VESK_PLATFORM_POSIX_INTERRUPTS_H_
#define VESK_PLATFORM_POSIX_INTERRUPTS_H_

#include <signal.h>

#include <memory>

#include "env.h"

namespace vesk {

// ownThread: the calling thread is one of the library's own, which leaves
// the signals to the others for as long as the cleanup lasts.
std::unique_ptr<InterruptCleanup> openPosixInterruptCleanup(bool ownThread);

// Frees the slots of files watched so far; only once nothing watches, as
// when the library is unloaded.
void releaseInterruptSlots();

// From now on an archive put in place keeps the signals held back from
// its thread until the process ends; for a program whose work is then
// done (the vesk tool), which then ends as the pack did.
void holdInterruptsOnceArchived();
bool heldOnceArchived();

// Holds the signals back from this thread while a step that can't be
// undone runs (an archive put in place).
class InterruptsHeld {
 public:
  InterruptsHeld();
  ~InterruptsHeld();
  InterruptsHeld(const InterruptsHeld&) = delete;
  InterruptsHeld& operator=(const InterruptsHeld&) = delete;

  // Once the step is done, a signal that came meanwhile and would only
  // have ended the process through the cleanup is too late to stop it: it
  // is dropped, and the call ends as it would have without it.
  void dropPending();
  // Leaves them held back when this ends.
  void keep() { kept_ = true; }

 private:
  sigset_t before_;
  bool kept_ = false;
};

}  // namespace vesk

#endif  // VESK_PLATFORM_POSIX_INTERRUPTS_H_
