// Removing this process's unfinished files when SIGINT, SIGTERM or SIGHUP
// ends it.
#ifndef VESK_PLATFORM_POSIX_INTERRUPTS_H_
#define VESK_PLATFORM_POSIX_INTERRUPTS_H_

#include <memory>

#include "env.h"

namespace vesk {

std::unique_ptr<InterruptCleanup> openPosixInterruptCleanup();

}  // namespace vesk

#endif  // VESK_PLATFORM_POSIX_INTERRUPTS_H_
