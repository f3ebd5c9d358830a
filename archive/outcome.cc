/*
 * Defines the failure values an operation returns, each a text with its length and a set failed
 * flag, and builds the subject by which problems name a record.
 */
#include "outcome.h"

namespace vesk {
namespace {

// Windows-1252 texts: 0xF6 is "ö", 0xE4 is "ä".
constexpr char kOpenFailedText[] = "Datei konnte nicht ge\xF6" "ffnet werden.";
constexpr char kWriteFailedText[] = "Datei konnte nicht geschrieben werden.";
constexpr char kEntryNotPackedText[] = "Eintrag konnte nicht gepackt werden.";
constexpr char kArchiveDamagedText[] = "Archiv ist besch\xE4" "digt.";

}  // namespace

const VeskError kSuccess = {"", 0, 0};
// sizeof counts the closing NUL, so one is taken off to leave the text's own length.
const VeskError kOpenFailed = {kOpenFailedText, sizeof kOpenFailedText - 1, 1};
const VeskError kWriteFailed = {kWriteFailedText, sizeof kWriteFailedText - 1, 1};
const VeskError kEntryNotPacked = {kEntryNotPackedText, sizeof kEntryNotPackedText - 1, 1};
const VeskError kArchiveDamaged = {kArchiveDamagedText, sizeof kArchiveDamagedText - 1, 1};

std::string recordSubject(std::string_view storedName, int64_t record) {
  std::string subject = "record " + std::to_string(record);
  // Record 3 named "a\b" gives "record 3 (a\b)"; with an empty name it is just "record 3".
  if (!storedName.empty()) subject.append(" (").append(storedName).append(")");
  return subject;
}

}  // namespace vesk
