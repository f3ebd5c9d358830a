#include <array>
#include <cctype>
#include <string>

#include "name_rules.h"

namespace vesk {
namespace {

// Names that open a device, whatever extension follows them.
constexpr std::array<const char*, 24> kDevices = {
    "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3",   "COM4",    "COM5", "COM6", "COM7", "COM8",
    "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6",   "LPT7",    "LPT8", "LPT9", "CONIN$", "CONOUT$"};

bool namesADevice(std::string_view component) {
  std::string base(component.substr(0, component.find('.')));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  for (char& c : base) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const char* device : kDevices) {
    if (base == device) return true;
  }
  return false;
}

// Windows drops a trailing space or dot, so "a." and "a" would meet.
bool windowsHolds(std::string_view component) {
  if (namesADevice(component)) return false;
  return component.empty() || (component.back() != ' ' && component.back() != '.');
}

bool hasForbiddenCharacter(std::string_view name) {
  for (char c : name) {
    // ':' would also open an alternate data stream or name a drive.
    if ((c > 0 && c < 32) || std::string_view("<>:\"|?*").find(c) != std::string_view::npos) return true;
  }
  return false;
}

}  // namespace

// Windows counts a name in UTF-16 units: two for a character past U+FFFF,
// whose UTF-8 form takes four bytes.
std::string whyTooLongHere(std::string_view localName) {
  size_t longest = 0;
  (void)everyComponent(localName, [&longest](std::string_view component) {
    size_t units = 0;
    for (const char c : component) {
      const auto byte = static_cast<unsigned char>(c);
      if ((byte & 0xC0) != 0x80) units += byte >= 0xF0 ? 2 : 1;
    }
    if (units > longest) longest = units;
    return true;
  });
  if (longest <= 255) return "";
  return "a name longer than this system holds: " + std::to_string(longest) + " UTF-16 units in one part, 255 at most";
}

bool mayExtractAs(std::string_view convertedName) {
  return staysBeneath(convertedName) && !hasForbiddenCharacter(convertedName) &&
         everyComponent(convertedName, windowsHolds);
}

}  // namespace vesk
