// Threads on POSIX, for the vesk tool's own work.
#ifndef VESK_PLATFORM_POSIX_THREADS_H_
#define VESK_PLATFORM_POSIX_THREADS_H_

#include <functional>
#include <memory>

#include "env.h"

namespace vesk {

std::unique_ptr<Monitor> newPosixMonitor();
std::unique_ptr<Crew> startPosixCrew(unsigned threads, const std::function<void()>& body);

}  // namespace vesk

#endif  // VESK_PLATFORM_POSIX_THREADS_H_
