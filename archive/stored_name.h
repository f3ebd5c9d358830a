// Stored names separate their components with '\\'; local paths with the
// platform's separator.
#ifndef VESK_ARCHIVE_STORED_NAME_H_
#define VESK_ARCHIVE_STORED_NAME_H_

#include <string>
#include <string_view>

namespace vesk {

constexpr char kStoredSeparator = '\\';

std::string toStoredName(std::string_view localPath, char localSeparator);
std::string toLocalPath(std::string_view storedName, char localSeparator);

}  // namespace vesk

#endif  // VESK_ARCHIVE_STORED_NAME_H_
