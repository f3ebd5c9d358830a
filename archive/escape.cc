#include "escape.h"

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <cwctype>


namespace vesk {
namespace {

void appendOctal(std::string& out, unsigned char byte) {
  char text[8];
  (void)std::snprintf(text, sizeof text, "\\%03o", byte);
  out += text;
}

// The named escape of a control character, or 0.
char namedEscape(char c) {
  switch (c) {
    case '\a': return 'a';
    case '\b': return 'b';
    case '\f': return 'f';
    case '\n': return 'n';
    case '\r': return 'r';
    case '\t': return 't';
    case '\v': return 'v';
    case '\\': return '\\';
    default: return 0;
  }
}

}  // namespace

std::string escaped(std::string_view name, char separator) {
  // Most names are printable ASCII: they stand as they are, without asking
  // the locale of every character.
  const bool plain = std::all_of(name.begin(), name.end(), [separator](char c) {
    return (c >= ' ' && c < '\x7f' && c != '\\') || c == separator;
  });
  if (plain) return std::string(name);
  std::string out;
  std::mbstate_t state{};
  size_t at = 0;
  while (at < name.size()) {
    const char c = name[at];
    if (c == separator) {
      out += c;
      ++at;
      continue;
    }
    if (const char named = namedEscape(c)) {
      out += '\\';
      out += named;
      ++at;
      continue;
    }
    wchar_t wide;
    const size_t length = std::mbrtowc(&wide, name.data() + at, name.size() - at, &state);
    if (length == static_cast<size_t>(-1) || length == static_cast<size_t>(-2) || length == 0 ||
        !std::iswprint(static_cast<wint_t>(wide))) {
      // Not text here: the byte itself, and the next character starts afresh.
      appendOctal(out, static_cast<unsigned char>(c));
      state = std::mbstate_t{};
      ++at;
      continue;
    }
    out.append(name.substr(at, length));
    at += length;
  }
  return out;
}

}  // namespace vesk
