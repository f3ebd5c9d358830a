// A scratch folder for extracting untrusted archives, laid out so that any
// write outside the destination shows: sentinels beside the destination, one
// level above it, and in a folder outside that links planted in the
// destination (linkdir, linkfile) lead to.
#ifndef VESK_FUZZ_EXTRACTION_JAIL_H_
#define VESK_FUZZ_EXTRACTION_JAIL_H_

#include <string>

namespace vesk_fuzz {

class ExtractionJail {
 public:
  ExtractionJail();
  ~ExtractionJail();
  ExtractionJail(const ExtractionJail&) = delete;
  ExtractionJail& operator=(const ExtractionJail&) = delete;

  // Extracts bytes as an archive into a fresh destination, once with the
  // filter "*" and once with ".mp3", then reads it through the C reading
  // API. Returns what was touched outside the destination, or what the
  // reader handed out beyond the archive's bounds; "" when all is well.
  std::string extractAndCheck(const std::string& bytes);

 private:
  static std::string readsWithinBounds(const std::string& archive, size_t archiveBytes);
  std::string outsideChanges() const;

  std::string root_;  // holds jail/, target/ and the outer sentinel
  std::string jail_;  // holds the archive, out/ and the inner sentinel
};

}  // namespace vesk_fuzz

#endif  // VESK_FUZZ_EXTRACTION_JAIL_H_
