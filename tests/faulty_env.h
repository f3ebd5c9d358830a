// An Env whose files fail where a test asks: the n-th open of a file to
// pack, a hook as the n-th is about to open, a disk that fills up after so many bytes, the n-th close of a file
// extraction writes, and a hook as the n-th file has just been created. Everything
// else is the system's own, so the same tests run on every platform. Safe
// from the threads of an extraction.
#ifndef VESK_TESTS_FAULTY_ENV_H_
#define VESK_TESTS_FAULTY_ENV_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "env_wrapper.h"

namespace vesk_test {

class FaultyEnv : public vesk::EnvWrapper {
 public:
  FaultyEnv() : EnvWrapper(vesk::Env::Default()) {}

  // Set before the call under test.
  int failOpenAt = 0;      // the n-th file opened to be packed (from 1) won't open
  int openingAt = 0;  // runs onOpening as the n-th file to pack is about to open
  std::function<void()> onOpening;
  std::string liar;        // the name of a file whose size tells sizeLiesBy bytes more,
  int64_t sizeLiesBy = 0;  // as if it had shrunk since it was listed
  int64_t diskBytes = -1;  // what created files may hold in all; -1: no limit
  int failCloseAt = 0;     // the n-th created file fails to close
  int createdAt = 0;  // runs onCreated as the n-th file has just been created
  std::function<void()> onCreated;

  std::unique_ptr<vesk::DirListing> listDirectory(const std::string& pattern) override;
  std::unique_ptr<vesk::Destination> openDestination(const std::string& prefix) override;
  std::string lastFailureReason() override;

  // For the wrappers of listings, destinations and files.
  bool opens();                   // false for the open that fails
  void created();                 // counts a creation, running the hook
  size_t takeRoom(size_t count);  // what a write may put on the disk
  bool closes();                  // false for the close that fails
  void failed(const char* reason) { reason_ = reason; }

 private:
  std::atomic<int> opened_{0};
  std::atomic<int> created_{0};
  std::atomic<int> closed_{0};
  std::atomic<int64_t> used_{0};
  std::atomic<const char*> reason_{nullptr};
};

}  // namespace vesk_test

#endif  // VESK_TESTS_FAULTY_ENV_H_
