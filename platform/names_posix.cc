#include <iconv.h>
#include <langinfo.h>

#include <cerrno>

#include "posix_names.h"

namespace vesk {
namespace {

// NOLINTNEXTLINE(performance-no-int-to-ptr): iconv's failure value
iconv_t noConverter() { return reinterpret_cast<iconv_t>(-1); }

// Runs one step of iconv, growing output as it fills; false where the input
// is no text of its set or has no exact form in the other.
bool convertStep(iconv_t converter, char** in, size_t* inLeft, std::string* output, size_t* used) {
  for (;;) {
    char* out = output->data() + *used;
    size_t outLeft = output->size() - *used;
    const size_t irreversible = iconv(converter, in, inLeft, &out, &outLeft);
    const int error = errno;
    *used = output->size() - outLeft;
    if (irreversible == static_cast<size_t>(-1) && error == E2BIG) {
      output->resize(output->size() * 2);
      continue;
    }
    // An irreversible conversion would be a look-alike.
    return irreversible == 0;
  }
}

bool convertExactly(iconv_t converter, std::string_view input, std::string* output) {
  (void)iconv(converter, nullptr, nullptr, nullptr, nullptr);  // the initial shift state
  output->assign(input.size() * 2 + 16, '\0');
  std::string source(input);
  char* in = source.data();
  size_t inLeft = source.size();
  size_t used = 0;
  // The second step closes a shifting set's last sequence.
  const bool exact = convertStep(converter, &in, &inLeft, output, &used) &&
                     convertStep(converter, nullptr, nullptr, output, &used);
  output->resize(used);
  // A stored name ends at its first NUL, and so does a local one.
  return exact && output->find('\0') == std::string::npos;
}

bool isAscii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

class RawCodec : public NameCodec {
 public:
  RawCodec() : archive_("raw"), local_(vesk::localCharset()) {}
  bool toLocal(std::string_view stored, std::string* local) override {
    local->assign(stored);
    return true;
  }
  bool toStored(std::string_view local, std::string* stored) override {
    stored->assign(local);
    return true;
  }
  const std::string& archiveCharset() const override { return archive_; }
  const std::string& localCharset() const override { return local_; }

 private:
  std::string archive_, local_;
};

class IconvCodec : public NameCodec {
 public:
  IconvCodec(iconv_t toLocal, iconv_t toStored, std::string archive, std::string local)
      : toLocal_(toLocal), toStored_(toStored), archive_(std::move(archive)), local_(std::move(local)) {
    // Where both sets write ASCII as ASCII, most names need no conversion.
    std::string ascii, there, back;
    for (int c = 1; c < 0x80; ++c) ascii += static_cast<char>(c);
    asciiAsItIs_ = convertExactly(toStored_, ascii, &there) && there == ascii &&
                   convertExactly(toLocal_, ascii, &back) && back == ascii;
  }
  ~IconvCodec() override {
    iconv_close(toLocal_);
    iconv_close(toStored_);
  }
  IconvCodec(const IconvCodec&) = delete;
  IconvCodec& operator=(const IconvCodec&) = delete;

  bool toLocal(std::string_view stored, std::string* local) override { return convert(toLocal_, stored, local); }
  bool toStored(std::string_view local, std::string* stored) override { return convert(toStored_, local, stored); }
  const std::string& archiveCharset() const override { return archive_; }
  const std::string& localCharset() const override { return local_; }

 private:
  bool convert(iconv_t converter, std::string_view input, std::string* output) {
    if (asciiAsItIs_ && isAscii(input)) {
      output->assign(input);
      return true;
    }
    return convertExactly(converter, input, output);
  }

  iconv_t toLocal_, toStored_;
  std::string archive_, local_;
  bool asciiAsItIs_ = false;
};

}  // namespace

std::string localCharset() {
  const std::string codeset = nl_langinfo(CODESET);
  return codeset == "ANSI_X3.4-1968" ? "UTF-8" : codeset;
}

std::unique_ptr<NameCodec> openPosixNameCodec(const std::string& charset) {
  if (charset.empty() || charset == "raw") return std::unique_ptr<NameCodec>(new RawCodec);
  const std::string local = localCharset();
  const iconv_t toLocal = iconv_open(local.c_str(), charset.c_str());
  if (toLocal == noConverter()) return nullptr;
  const iconv_t toStored = iconv_open(charset.c_str(), local.c_str());
  if (toStored == noConverter()) {
    iconv_close(toLocal);
    return nullptr;
  }
  return std::unique_ptr<NameCodec>(new IconvCodec(toLocal, toStored, charset, local));
}

}  // namespace vesk
