// Names as a terminal can show them, escaped as tar escapes them.
#ifndef VESK_ARCHIVE_ESCAPE_H_
#define VESK_ARCHIVE_ESCAPE_H_

#include <string>
#include <string_view>

namespace vesk {

// Control characters as "\n", "\t" or "\033", the backslash as "\\" where
// it is no separator (Windows keeps its own), and bytes that are no text in
// the locale's encoding as octal escapes, so that a name can neither split a
// line nor steer the terminal.
std::string escaped(std::string_view name, char separator);

}  // namespace vesk

#endif  // VESK_ARCHIVE_ESCAPE_H_
