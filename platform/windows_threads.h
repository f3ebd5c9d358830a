// Threads on Windows, for the vesk tool's own work.
#ifndef VESK_PLATFORM_WINDOWS_THREADS_H_
#define VESK_PLATFORM_WINDOWS_THREADS_H_

#include <functional>
#include <memory>

#include "env.h"

namespace vesk {

std::unique_ptr<Monitor> newWindowsMonitor();
// nullptr, with body run by none, where not every thread could be started.
std::unique_ptr<Crew> startWindowsCrew(unsigned threads, const std::function<void()>& body);

}  // namespace vesk

#endif  // VESK_PLATFORM_WINDOWS_THREADS_H_
