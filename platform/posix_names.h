// Names on POSIX: the locale's character set, and exact conversions to and
// from an archive's through iconv.
#ifndef VESK_PLATFORM_POSIX_NAMES_H_
#define VESK_PLATFORM_POSIX_NAMES_H_

#include <memory>
#include <string>

#include "env.h"

namespace vesk {

// The locale's character set; the C and POSIX locales count as UTF-8, as
// terminals today speak it.
std::string localCharset();

// The codec for charset ("raw" or "": bytes as they stand); nullptr when
// iconv knows no such character set.
std::unique_ptr<NameCodec> openPosixNameCodec(const std::string& charset);

}  // namespace vesk

#endif  // VESK_PLATFORM_POSIX_NAMES_H_
