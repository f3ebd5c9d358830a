// The standard streams on POSIX: progress lines out, archives in and out.
#ifndef VESK_PLATFORM_POSIX_STREAMS_H_
#define VESK_PLATFORM_POSIX_STREAMS_H_

#include <cstddef>
#include <cstdio>

#include "env.h"

namespace vesk {

OutputTraits posixOutputTraits();
bool writePosixOutput(const char* text, size_t length, bool canBreak);
FILE* silencePosixStreams();
FILE* posixStandardInput();
FILE* takePosixStandardOutput();

}  // namespace vesk

#endif  // VESK_PLATFORM_POSIX_STREAMS_H_
