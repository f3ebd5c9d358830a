/*
 * Tests how record.h reads header records, parses sizes, writes headers and counts data records.
 * Each test builds a RawHeader from a byte string through rawFrom, then compares what parseHeader,
 * parseSize, makeHeader or dataRecordCount gives against a table of cases. Expected records come
 * from ArchiveBuilder, which lays out an 8-byte tag, a 20-byte size text and a 100-byte name.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "record.h"
#include "test_support.h"

namespace vesk {
namespace {

// The record is zero-filled first, so any byte the string does not reach reads as NUL. A longer
// string is cut at sizeof raw.
RawHeader rawFrom(const std::string& bytes) {
  RawHeader raw;
  std::memset(&raw, 0, sizeof raw);
  std::memcpy(&raw, bytes.data(), std::min(bytes.size(), sizeof raw));
  return raw;
}

// One row of the recognition table: the directory, file and end flags expected for a record that
// starts with the string.
struct RecognitionCase {
  std::string record;  // the first bytes of a header record, zero-filled
  bool directory, file, end;
};

TEST(HeaderRecognition, AppliesTheThreeSubstringTestsToTheLeadingText) {
  const RecognitionCase cases[] = {
      {"ordner", true, false, false},
      {"file", false, true, false},
      {"end", false, false, true},
      {"xordnerx", true, false, false},
      {"profile", false, true, false},
      {"append", false, false, true},
      {"fileend", false, true, true},
      {"FILE", false, false, false},
      {"ordne", false, false, false},
      {"", false, false, false},
      // Without a terminator in the tag the text runs on into the size field.
      {std::string("xxxxxfil") + "e12", false, true, false},
      // A NUL inside the tag ends the text there.
      {std::string("fi\0le", 5), false, false, false},
  };
  // Each flag is checked on its own, so a text such as "fileend" may set two. The record text goes
  // into the failure message to name the row.
  for (const auto& c : cases) {
    Header header = parseHeader(rawFrom(c.record));
    EXPECT_EQ(header.directory, c.directory) << c.record;
    EXPECT_EQ(header.file, c.file) << c.record;
    EXPECT_EQ(header.end, c.end) << c.record;
  }
}

// 120 filler bytes put "ordner" at offset 120, inside the name field. With no NUL anywhere, the
// recognised text runs over the whole record, and the name is capped at the 100 bytes of its
// field.
TEST(HeaderRecognition, ReadsTheWholeRecordWhenItHoldsNoNul) {
  RawHeader raw = rawFrom(std::string(120, 'x') + "ordner!!");
  Header header = parseHeader(raw);
  EXPECT_TRUE(header.directory);
  EXPECT_FALSE(header.nameTerminated);
  EXPECT_FALSE(header.sizeTerminated);
  EXPECT_EQ(header.name.size(), 100u);
}

TEST(HeaderFields, NameAndSizeAreBoundedByTheirWidths) {
  // A 99-character name leaves one NUL at the end of its 100-byte field, and "42" leaves NULs in
  // the size field, so both are terminated.
  std::string record = vesk_test::ArchiveBuilder().header("file", "42", std::string(99, 'n')).bytes();
  RawHeader raw = rawFrom(record);  // the header's name points into it
  Header header = parseHeader(raw);
  EXPECT_TRUE(header.nameTerminated);
  EXPECT_TRUE(header.sizeTerminated);
  EXPECT_EQ(header.name, std::string(99, 'n'));
  EXPECT_EQ(header.size, 42);

  // Twenty 7s fill the size field (offsets 8 to 27) and 100 n's fill the name (28 to 127), so
  // neither has a terminator. Twenty digits exceed 32 bits, so the size clamps to INT32_MAX.
  record.replace(8, 20, std::string(20, '7'));
  record.replace(28, 100, std::string(100, 'n'));
  raw = rawFrom(record);
  header = parseHeader(raw);
  EXPECT_FALSE(header.nameTerminated);
  EXPECT_FALSE(header.sizeTerminated);
  EXPECT_EQ(header.size, INT32_MAX);
}

TEST(SizeParsing, FollowsStrtolClampedToThirtyTwoBits) {
  const struct {
    std::string text;
    int32_t value;
    bool inRange;
  } cases[] = {
      {"0", 0, true},
      {"200", 200, true},
      {"", 0, true},
      {"abc", 0, true},
      {"12abc", 12, true},
      {"  42", 42, true},
      {"\t\n\v\f\r7", 7, true},
      {"+9", 9, true},
      {"-5", -5, true},
      {"-0", 0, true},
      {"- 5", 0, true},
      {"2147483647", INT32_MAX, true},
      {"0000000002147483647", INT32_MAX, true},
      {"2147483648", INT32_MAX, false},
      {"99999999999999999999", INT32_MAX, false},
      {"-2147483648", INT32_MIN, true},
      {"-2147483649", INT32_MIN, false},
  };
  // inRange starts as the opposite of the expected value, so a parseSize that never writes it
  // fails the check.
  for (const auto& c : cases) {
    bool inRange = !c.inRange;
    EXPECT_EQ(parseSize(c.text, &inRange), c.value) << '"' << c.text << '"';
    EXPECT_EQ(inRange, c.inRange) << '"' << c.text << '"';
  }
}

TEST(HeaderWriting, LeavesEveryByteAfterTheTextsZero) {
  // The whole record is compared byte for byte with the builder's zero-filled record, so
  // makeHeader must zero every byte the three texts leave uncovered.
  RawHeader header = makeHeader("file", "200", "music\\a.mp3");
  std::string expected = vesk_test::ArchiveBuilder().header("file", "200", "music\\a.mp3").bytes();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&header), sizeof header), expected);
}

TEST(DataRecords, AFileHasAtLeastOne) {
  // Data records hold 128 bytes each: 129 bytes need 2 records, 257 need 3, and INT32_MAX rounds
  // up to 2^24 = 16777216. A size of 0 still takes one record, as ArchiveBuilder::file writes one
  // zero-filled record for empty content.
  const std::pair<int64_t, int64_t> cases[] = {
      {0, 1}, {1, 1}, {127, 1}, {128, 1}, {129, 2}, {256, 2}, {257, 3}, {INT32_MAX, 16777216}};
  for (const auto& [size, records] : cases) EXPECT_EQ(dataRecordCount(size), records) << size;
}

}  // namespace
}  // namespace vesk
