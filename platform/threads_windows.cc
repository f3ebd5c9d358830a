// Threads on Windows: the system's own, as the runtime here has no threads
// of the language. Slim reader/writer locks and condition variables (Vista
// on) need no set-up or clean-up of their own.
#include <windows.h>

#include <process.h>

#include <atomic>
#include <vector>

#include "windows_threads.h"

namespace vesk {
namespace {

class WindowsMonitor : public Monitor {
 public:
  void lock() override { AcquireSRWLockExclusive(&lock_); }
  void unlock() override { ReleaseSRWLockExclusive(&lock_); }
  // A wait without a time limit ends only woken, spuriously at worst.
  void wait() override { (void)SleepConditionVariableSRW(&changed_, &lock_, INFINITE, 0); }
  void notifyAll() override { WakeAllConditionVariable(&changed_); }

 private:
  SRWLOCK lock_ = SRWLOCK_INIT;
  CONDITION_VARIABLE changed_ = CONDITION_VARIABLE_INIT;
};

class WindowsCrew : public Crew {
 public:
  explicit WindowsCrew(const std::function<void()>& body) : body_(body) {}
  ~WindowsCrew() override {
    for (HANDLE thread : threads_) {
      (void)WaitForSingleObject(thread, INFINITE);
      CloseHandle(thread);
    }
  }
  WindowsCrew(const WindowsCrew&) = delete;
  WindowsCrew& operator=(const WindowsCrew&) = delete;

  // The threads wait, suspended, until all of them stand: a crew short of a
  // thread would leave that one's work undone, so then none runs body.
  bool start(unsigned threads) {
    threads_.reserve(threads);
    for (unsigned i = 0; i < threads && !abandoned_.load(); ++i) {
      // The runtime's own start, not CreateThread: it sets up what the
      // runtime keeps per thread (errno, its stream locks) before body
      // calls it, and gives it back when the thread ends.
      const uintptr_t thread = _beginthreadex(nullptr, 0, run, this, CREATE_SUSPENDED, nullptr);
      if (thread == 0) {
        abandoned_.store(true);
      } else {
        threads_.push_back(reinterpret_cast<HANDLE>(thread));
      }
    }
    for (HANDLE thread : threads_) (void)ResumeThread(thread);
    return !abandoned_.load();
  }

 private:
  static unsigned __stdcall run(void* crew) {
    WindowsCrew& self = *static_cast<WindowsCrew*>(crew);
    if (!self.abandoned_.load()) self.body_();
    return 0;
  }

  std::function<void()> body_;
  std::atomic<bool> abandoned_{false};
  std::vector<HANDLE> threads_;
};

}  // namespace

std::unique_ptr<Monitor> newWindowsMonitor() { return std::unique_ptr<Monitor>(new WindowsMonitor()); }

std::unique_ptr<Crew> startWindowsCrew(unsigned threads, const std::function<void()>& body) {
  std::unique_ptr<WindowsCrew> crew(new WindowsCrew(body));
  if (!crew->start(threads)) return nullptr;  // waits for the threads, which end at once
  return crew;
}

}  // namespace vesk
