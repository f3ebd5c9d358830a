// The parts of VeskPack that neither pack nor extract: it holds no data.
#include "VeskPack.h"

#include <cstdio>

VeskPack::VeskPack() = default;

VeskPack::~VeskPack() = default;

// NOLINTNEXTLINE(cert-oop54-cpp): there is no data, so nothing for a self-assignment to harm
VeskPack& VeskPack::operator=(const VeskPack&) { return *this; }

int32_t VeskPack::GetBlock(FILE* stream, char* buffer, int32_t count) {
  return count >= 0 && std::fread(buffer, 1, static_cast<size_t>(count), stream) == static_cast<size_t>(count);
}
