// GoogleTest's Notification for Windows builds with Win32 threads, whose C++
// library has no std::mutex: the same thing on a Windows event.
#ifndef VESK_TESTS_GTEST_NOTIFICATION_WIN32_H_
#define VESK_TESTS_GTEST_NOTIFICATION_WIN32_H_

#include <windows.h>

#define GTEST_HAS_NOTIFICATION_ 1

namespace testing {
namespace internal {

class Notification {
 public:
  Notification() : event_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}
  ~Notification() { CloseHandle(event_); }
  Notification(const Notification&) = delete;
  Notification& operator=(const Notification&) = delete;
  void Notify() { SetEvent(event_); }
  void WaitForNotification() { WaitForSingleObject(event_, INFINITE); }

 private:
  HANDLE event_;
};

}  // namespace internal
}  // namespace testing

#endif  // VESK_TESTS_GTEST_NOTIFICATION_WIN32_H_
