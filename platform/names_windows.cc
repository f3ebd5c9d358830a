// Names on Windows: code pages, UTF-16 and the local UTF-8.
#include <cctype>
#include <cstdlib>

#include "windows_services.h"

namespace vesk {
namespace {

// UTF-8 and GB18030 take no best-fit flag and report no default character.
bool takesBestFitFlags(UINT codePage) { return codePage != CP_UTF8 && codePage != 54936; }

// Folds case byte by byte, so "cp932" and "CP932" name the same page below.
std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The code page a name names: "CP932", "WINDOWS-1252", "IBM850", "932",
// "UTF-8"; 0 for none.
UINT codePageNamed(const std::string& charset) {
  const std::string name = upper(charset);
  if (name == "UTF-8" || name == "UTF8") return CP_UTF8;
  // The empty prefix comes last, so plain digits such as "932" match only after the named forms
  // fail; a name that is only a prefix, such as "CP", is passed over.
  for (const char* prefix : {"CP", "WINDOWS-", "IBM", ""}) {
    const std::string lead = prefix;
    if (name.compare(0, lead.size(), lead) != 0 || name.size() == lead.size()) continue;
    const std::string digits = name.substr(lead.size());
    // At most five digits keeps the strtoul value within UINT.
    if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 5) continue;
    const UINT codePage = static_cast<UINT>(std::strtoul(digits.c_str(), nullptr, 10));
    // The first prefix followed by digits alone decides, so a page Windows does not know gives 0.
    return IsValidCodePage(codePage) ? codePage : 0;
  }
  return 0;
}

class CodePageCodec : public NameCodec {
 public:
  CodePageCodec(UINT codePage, bool strict, std::string name)
      : codePage_(codePage), strict_(strict), archive_(std::move(name)), local_("Unicode") {}

  bool toLocal(std::string_view stored, std::string* local) override {
    std::wstring wide;
    // Without strict_, MultiByteToWideChar does not refuse bytes the page leaves undefined.
    if (!fromCodePage(codePage_, stored, strict_, &wide)) return false;
    *local = localPath(wide);
    return true;
  }
  bool toStored(std::string_view local, std::string* stored) override {
    std::wstring wide;
    // The local UTF-8 is read strictly, then written into the page with no look-alikes.
    return fromCodePage(CP_UTF8, local, true, &wide) && toCodePage(codePage_, wide, stored);
  }
  const std::string& archiveCharset() const override { return archive_; }
  const std::string& localCharset() const override { return local_; }

 private:
  UINT codePage_;
  bool strict_;
  std::string archive_, local_;
};

}  // namespace

bool fromCodePage(UINT codePage, std::string_view text, bool strict, std::wstring* wide) {
  wide->clear();
  // Converting nothing would report size 0, which reads as failure below.
  if (text.empty()) return true;
  const int length = static_cast<int>(text.size());
  const DWORD flags = strict ? MB_ERR_INVALID_CHARS : 0;
  // With no buffer, this call only measures.
  const int size = MultiByteToWideChar(codePage, flags, text.data(), length, nullptr, 0);
  if (size <= 0) return false;
  wide->resize(static_cast<size_t>(size));
  MultiByteToWideChar(codePage, flags, text.data(), length, &(*wide)[0], size);
  // A name ends at its first NUL, so one inside it would cut it short.
  return wide->find(L'\0') == std::wstring::npos;
}

bool toCodePage(UINT codePage, std::wstring_view wide, std::string* text) {
  text->clear();
  if (wide.empty()) return true;
  const int length = static_cast<int>(wide.size());
  const bool bestFit = takesBestFitFlags(codePage);
  // For "Å" in code page 437, best fit would give "A"; with WC_NO_BEST_FIT_CHARS, lossy is set and
  // the call fails. UTF-8 and GB18030 refuse a lone surrogate through WC_ERR_INVALID_CHARS
  // instead.
  const DWORD flags = bestFit ? WC_NO_BEST_FIT_CHARS : WC_ERR_INVALID_CHARS;
  BOOL lossy = FALSE;
  BOOL* lossyAt = bestFit ? &lossy : nullptr;
  const int size = WideCharToMultiByte(codePage, flags, wide.data(), length, nullptr, 0, nullptr, lossyAt);
  // A loss seen while measuring fails before any buffer is filled.
  if (size <= 0 || lossy) return false;
  text->resize(static_cast<size_t>(size));
  WideCharToMultiByte(codePage, flags, wide.data(), length, &(*text)[0], size, nullptr, lossyAt);
  return !lossy;
}

std::wstring widePath(const std::string& local) {
  std::wstring wide;
  (void)fromCodePage(CP_UTF8, local, false, &wide);
  return wide;
}

std::string localPath(std::wstring_view wide) {
  std::string local;
  (void)toCodePage(CP_UTF8, wide, &local);
  return local;
}

std::string withoutTrailingSeparators(std::string path) {
  while (path.size() > 1 && (path.back() == '\\' || path.back() == '/')) path.pop_back();
  return path;
}

std::unique_ptr<NameCodec> openWindowsNameCodec(const std::string& charset) {
  // Bytes as they stand are what the ANSI services take.
  if (charset.empty() || charset == "raw") {
    // Not strict, so any stored bytes pass.
    return std::unique_ptr<NameCodec>(new CodePageCodec(CP_ACP, false, "the ANSI code page"));
  }
  const UINT codePage = codePageNamed(charset);
  if (codePage == 0) return nullptr;
  return std::unique_ptr<NameCodec>(new CodePageCodec(codePage, true, charset));
}

}  // namespace vesk
