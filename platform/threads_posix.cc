// Threads on POSIX: the language's own.
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "posix_threads.h"

namespace vesk {
namespace {

class PosixMonitor : public Monitor {
 public:
  void lock() override { mutex_.lock(); }
  void unlock() override { mutex_.unlock(); }
  void wait() override {
    // The caller already holds mutex_ through lock(); adopt_lock takes that lock over without
    // locking again, and release() keeps it held when held goes out of scope. The wait can also
    // return without a notify, so callers check their condition again.
    std::unique_lock<std::mutex> held(mutex_, std::adopt_lock);
    changed_.wait(held);
    (void)held.release();  // still locked, as the caller holds it
  }
  void notifyAll() override { changed_.notify_all(); }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
};

// Starts its threads at construction; destroying the crew blocks until every one of them has
// returned from body.
class PosixCrew : public Crew {
 public:
  PosixCrew(unsigned threads, const std::function<void()>& body) {
    // Each thread gets its own copy of body and starts running at once.
    for (unsigned i = 0; i < threads; ++i) threads_.emplace_back(body);
  }
  ~PosixCrew() override {
    // Each thread must be joined: destroying a std::thread that is still joinable calls
    // std::terminate.
    for (std::thread& thread : threads_) thread.join();
  }
  PosixCrew(const PosixCrew&) = delete;
  PosixCrew& operator=(const PosixCrew&) = delete;

 private:
  std::vector<std::thread> threads_;
};

}  // namespace

std::unique_ptr<Monitor> newPosixMonitor() { return std::unique_ptr<Monitor>(new PosixMonitor()); }

std::unique_ptr<Crew> startPosixCrew(unsigned threads, const std::function<void()>& body) {
  return std::unique_ptr<Crew>(new PosixCrew(threads, body));
}

}  // namespace vesk
