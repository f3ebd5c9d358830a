/* A host written in C that reads archives through the C reading API, linked
 * against the shared library as hosts link it: every kind of entry, data in
 * pieces, damaged, cut and foreign archives, and handles that are NULL,
 * closed or made up; and the entries that pack and extract with a character
 * set, telling every problem to a handler. Standard C only, so that it
 * runs under Wine too.
 * usage: reader_host SCRATCH_PREFIX */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "host_check.h"
#include "VeskReader.h"
#include "VeskSound.h"


static void header(FILE* archive, const char* tag, const char* size, const char* name) {
  char record[128] = {0};
  memcpy(record, tag, strlen(tag));
  memcpy(record + 8, size, strlen(size));
  memcpy(record + 28, name, strlen(name));
  fwrite(record, 1, sizeof record, archive);
}

/* A file's header and its data records, the last one padded. */
static void file(FILE* archive, const char* name, const char* data, size_t size, size_t recordsWritten) {
  char text[24];
  snprintf(text, sizeof text, "%u", (unsigned)size);
  header(archive, "file", text, name);
  for (size_t record = 0; record < recordsWritten; ++record) {
    char block[128] = {0};
    size_t at = record * 128;
    if (at < size) memcpy(block, data + at, size - at < 128 ? size - at : 128);
    fwrite(block, 1, sizeof block, archive);
  }
}

static size_t records(size_t size) { return size <= 128 ? 1 : (size + 127) / 128; }

static char* pattern(size_t size) {
  char* data = malloc(size + 1);
  for (size_t i = 0; i < size; ++i) data[i] = (char)('a' + (i * 7) % 26);
  return data;
}

/* Reads the current file whole in pieces of piece bytes; its length, or -1. */
static long long readAll(VeskReader* reader, char* into, size_t capacity, size_t piece) {
  size_t total = 0;
  for (;;) {
    size_t room = capacity - total < piece ? capacity - total : piece;
    long long got = VeskReader_read(reader, into + total, room);
    if (got < 0) return -1;
    if (got == 0) return (long long)total;
    total += (size_t)got;
  }
}

static int hasText(VeskReader* reader, const char* part, long long record) {
  long long at = -1;
  const char* text = VeskReader_problem(reader, &at);
  if (strstr(text, part) == NULL || at != record) {
    fprintf(stderr, "  problem \"%s\" at record %lld; wanted \"%s\" at %lld\n", text, at, part, record);
    return 0;
  }
  return 1;
}

static void wholeArchive(void) {
  char* data = pattern(300);
  FILE* archive = fopen(scratch("whole.vsk"), "wb");
  header(archive, "ordner", "", "music");
  file(archive, "music\\a.mp3", data, 300, records(300));
  file(archive, "empty", "", 0, 1);
  file(archive, "Gr\xFC\xDF" "e.txt", "hi", 2, 1);
  file(archive, "bad\x81name", "x", 1, 1);
  header(archive, "ordnerfile", "", "both");
  header(archive, "", "", ""); /* the file's one data record */
  header(archive, "end", "", "");
  fclose(archive);

  VeskReader* reader = VeskReader_open(scratch("whole.vsk"), "CP1252");
  VeskEntry entry = {.structSize = sizeof(VeskEntry)};
  char got[400];
  CHECK(reader != NULL);
  CHECK(VeskReader_next(reader, &entry) == 1);
  CHECK(entry.kind == VESK_DIRECTORY && strcmp(entry.name, "music") == 0 && entry.nameLength == 5);
  CHECK(entry.size == 0 && entry.record == 1 && strcmp(entry.localName, "music") == 0);
  CHECK(VeskReader_read(reader, got, sizeof got) == 0);

  CHECK(VeskReader_next(reader, &entry) == 1);
  CHECK(entry.kind == VESK_FILE && strcmp(entry.name, "music\\a.mp3") == 0 && entry.size == 300);
  CHECK(entry.record == 2 && strcmp(entry.localName, "music/a.mp3") == 0);
  CHECK(readAll(reader, got, sizeof got, 7) == 300 && memcmp(got, data, 300) == 0);
  CHECK(VeskReader_read(reader, got, sizeof got) == 0);

  CHECK(VeskReader_next(reader, &entry) == 1);
  CHECK(entry.kind == VESK_FILE && entry.size == 0 && entry.record == 6);
  CHECK(VeskReader_read(reader, got, sizeof got) == 0);

  /* Its data left unread: the next step passes over it. */
  CHECK(VeskReader_next(reader, &entry) == 1);
  CHECK(strcmp(entry.name, "Gr\xFC\xDF" "e.txt") == 0 && strcmp(entry.localName, "Gr\xC3\xBC\xC3\x9F" "e.txt") == 0);
  CHECK(entry.record == 8);

  CHECK(VeskReader_next(reader, &entry) == 1);
  CHECK(strcmp(entry.name, "bad\x81name") == 0 && entry.record == 10);
  CHECK(readAll(reader, got, sizeof got, 100) == 1 && got[0] == 'x');

  /* One header with both tags is a folder, then a file. */
  CHECK(VeskReader_next(reader, &entry) == 1);
  CHECK(entry.kind == VESK_DIRECTORY && strcmp(entry.name, "both") == 0 && entry.record == 12);
  CHECK(VeskReader_next(reader, &entry) == 1);
  CHECK(entry.kind == VESK_FILE && strcmp(entry.name, "both") == 0 && entry.record == 12);

  CHECK(VeskReader_next(reader, &entry) == 0);
  CHECK(VeskReader_next(reader, &entry) == 0);
  CHECK(hasText(reader, "", 0) && *VeskReader_problem(reader, NULL) == '\0');
  CHECK(VeskReader_close(reader) == 0);

  /* As raw bytes every name has a form; as UTF-8, bytes that are none
   * there have none, and the name stays at hand as stored. */
  const char* sets[] = {"raw", "UTF-8"};
  for (int set = 0; set < 2; ++set) {
    reader = VeskReader_open(scratch("whole.vsk"), sets[set]);
    int named = 0, entries = 0;
    while (VeskReader_next(reader, &entry) == 1) {
      ++entries;
      named += entry.localName != NULL;
      if (entry.record == 8) CHECK((entry.localName == NULL) == (set == 1) && entry.nameLength == 9);
    }
    CHECK(entries == 7 && named == (set == 0 ? 7 : 5));
    CHECK(VeskReader_close(reader) == 0);
  }
  free(data);
}

static void damagedArchives(void) {
  char* data = pattern(1000);
  FILE* archive = fopen(scratch("cut.vsk"), "wb");
  header(archive, "ordner", "", "d");
  file(archive, "d\\long", data, 1000, 2);
  fwrite("partial record", 1, 14, archive);
  fclose(archive);

  /* Only whole records come, then the cut. */
  VeskReader* reader = VeskReader_open(scratch("cut.vsk"), "CP1252");
  VeskEntry entry = {.structSize = sizeof(VeskEntry)};
  char got[1000];
  CHECK(VeskReader_next(reader, &entry) == 1 && VeskReader_next(reader, &entry) == 1);
  CHECK(entry.size == 1000 && entry.record == 2);
  CHECK(readAll(reader, got, sizeof got, 100) == -1);
  CHECK(hasText(reader, "record 2 (d", 2) && hasText(reader, "the archive ends inside its data", 2));
  CHECK(VeskReader_read(reader, got, sizeof got) == -1);
  CHECK(VeskReader_next(reader, &entry) == -1);
  CHECK(VeskReader_close(reader) == 0);

  /* Passed over unread, the cut shows at the next step. */
  reader = VeskReader_open(scratch("cut.vsk"), NULL);
  CHECK(VeskReader_next(reader, &entry) == 1 && VeskReader_next(reader, &entry) == 1);
  CHECK(VeskReader_next(reader, &entry) == -1 && hasText(reader, "the archive ends inside its data", 2));
  CHECK(VeskReader_close(reader) == 0);

  /* Records that are no header: the entries after them still come. */
  archive = fopen(scratch("foreign.vsk"), "wb");
  header(archive, "ordner", "", "a");
  header(archive, "fIle", "5", "x");
  header(archive, "junk", "", "");
  header(archive, "ordner", "", "b");
  header(archive, "end", "", "");
  fclose(archive);
  reader = VeskReader_open(scratch("foreign.vsk"), NULL);
  CHECK(VeskReader_next(reader, &entry) == 1 && VeskReader_next(reader, &entry) == 1);
  CHECK(strcmp(entry.name, "b") == 0 && entry.record == 4);
  CHECK(VeskReader_next(reader, &entry) == -1);
  CHECK(hasText(reader, "records 2 to 3: no header of this format, skipped", 2));
  CHECK(VeskReader_close(reader) == 0);

  /* Table: archive, the problem, its record. */
  struct {
    const char* name;
    const char* tag;
    const char* size;
    int endRecord;
    const char* problem;
    long long record;
  } cases[] = {
      {"negative.vsk", "file", "-5", 1, "record 2 (n): a damaged size or name", 2},
      {"huge.vsk", "file", "99999999999", 1, "record 2 (n): a damaged size or name", 2},
      {"unended.vsk", "ordner", "", 0, "record 3: the archive ends before its end record", 3},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    archive = fopen(scratch(cases[i].name), "wb");
    header(archive, "ordner", "", "first");
    header(archive, cases[i].tag, cases[i].size, "n");
    if (cases[i].endRecord) header(archive, "end", "", "");
    fclose(archive);
    reader = VeskReader_open(scratch(cases[i].name), NULL);
    int entries = 0;
    while (VeskReader_next(reader, &entry) == 1) ++entries;
    CHECK(entries >= 1 && VeskReader_next(reader, &entry) == -1);
    CHECK(hasText(reader, cases[i].problem, cases[i].record));
    CHECK(VeskReader_close(reader) == 0);
  }

  /* No archive at all, or none there. */
  archive = fopen(scratch("empty.vsk"), "wb");
  fclose(archive);
  archive = fopen(scratch("song.mp3"), "wb");
  for (int i = 0; i < 300; ++i) fputc(0xFF - i % 7, archive);
  fclose(archive);
  const char* foreign[][2] = {{"empty.vsk", "not a vesk archive (it is empty)"},
                              {"song.mp3", "not a vesk archive (no record of this format)"},
                              {"missing.vsk", "missing.vsk: "}};
  for (size_t i = 0; i < 3; ++i) {
    reader = VeskReader_open(scratch(foreign[i][0]), NULL);
    CHECK(reader != NULL);
    CHECK(VeskReader_next(reader, &entry) == -1 && VeskReader_next(reader, &entry) == -1);
    CHECK(hasText(reader, foreign[i][1], 0));
    CHECK(VeskReader_read(reader, got, sizeof got) == 0);
    CHECK(VeskReader_close(reader) == 0);
  }
  reader = VeskReader_open(scratch("empty.vsk"), "NO-SUCH-SET");
  CHECK(VeskReader_next(reader, &entry) == -1 && hasText(reader, "NO-SUCH-SET: unknown character set", 0));
  CHECK(VeskReader_close(reader) == 0);
  free(data);
}

static void handlesNotOpen(void) {
  VeskEntry entry = {.structSize = sizeof(VeskEntry)};
  char got[16];
  long long record = 7;
  VeskReader* madeUp = (VeskReader*)(size_t)0x5EED;
  VeskReader* handles[] = {NULL, madeUp, NULL};
  handles[2] = VeskReader_open(scratch("whole.vsk"), NULL);
  CHECK(VeskReader_next(handles[2], NULL) == -1);
  CHECK(VeskReader_read(handles[2], NULL, 4) == -1);
  CHECK(VeskReader_close(handles[2]) == 0);
  for (int i = 0; i < 3; ++i) {
    CHECK(VeskReader_next(handles[i], &entry) == -1);
    CHECK(VeskReader_read(handles[i], got, sizeof got) == -1);
    CHECK(strcmp(VeskReader_problem(handles[i], &record), "a reader handle that is not open") == 0 && record == 0);
    CHECK(VeskReader_close(handles[i]) == -1);
  }
  /* Too small a VeskEntry is refused untouched; a later, larger one is
   * filled as far as this one reaches. */
  struct {
    VeskEntry entry;
    long long later;
  } grown = {{.structSize = sizeof grown}, 77};
  handles[2] = VeskReader_open(scratch("whole.vsk"), NULL);
  const size_t small[] = {0, sizeof(VeskEntry) - 1};
  for (int i = 0; i < 2; ++i) {
    memset(&entry, 0, sizeof entry);
    entry.structSize = small[i];
    CHECK(VeskReader_next(handles[2], &entry) == -1 && entry.name == NULL && entry.record == 0);
  }
  entry.structSize = sizeof entry;
  CHECK(VeskReader_next(handles[2], &grown.entry) == 1 && grown.entry.record == 1 && grown.later == 77);
  CHECK(grown.entry.structSize == sizeof grown && strcmp(grown.entry.name, "music") == 0);
  CHECK(VeskReader_close(handles[2]) == 0);
  VeskReader* none = VeskReader_open(NULL, NULL); /* a path that does not open */
  CHECK(none != NULL && VeskReader_next(none, &entry) == -1 && VeskReader_close(none) == 0);
  /* Several open at once stay apart; numbers are not handed out twice. */
  VeskReader* first = VeskReader_open(scratch("whole.vsk"), NULL);
  VeskReader* second = VeskReader_open(scratch("whole.vsk"), NULL);
  CHECK(first != second && first != handles[2] && second != handles[2]);
  CHECK(VeskReader_next(first, &entry) == 1 && VeskReader_next(first, &entry) == 1 && entry.record == 2);
  CHECK(VeskReader_next(second, &entry) == 1 && entry.record == 1);
  CHECK(VeskReader_close(first) == 0 && VeskReader_close(second) == 0);
}

static void VESK_CDECL heard(void* context, const char* subject, const char* failure, const char* why) {
  fprintf(stderr, "  heard: %s: %s (%s)\n", subject, failure, why);
  ++*(int*)context;
}

static void charsetEntries(void) {
  /* whole.vsk's folder "both" meets its own file "both"; on Linux
   * "bad\x81name" has no form either. Everything else is extracted. */
  int problems = 0;
  const char* result = VeskArchive_extractCharset(scratch("whole.vsk"), scratch("x-"), NULL, "CP1252", heard, &problems);
  CHECK(*result != '\0' && problems >= 1);
  char* data = pattern(300);
  char got[400] = {0};
  FILE* extracted = fopen(scratch("x-music/a.mp3"), "rb");
  CHECK(extracted != NULL);
  if (extracted != NULL) {
    CHECK(fread(got, 1, sizeof got, extracted) == 300 && memcmp(got, data, 300) == 0);
    fclose(extracted);
  }
  /* The filter in local form, "/" for the stored separator; a refused
   * name is named whether selected or not. */
  problems = 0;
  result = VeskArchive_extractCharset(scratch("whole.vsk"), scratch("y-"), "music/a", "CP1252", heard, &problems);
  CHECK(problems == (*result != '\0') && problems <= 1);
  extracted = fopen(scratch("y-music/a.mp3"), "rb");
  CHECK(extracted != NULL && fopen(scratch("y-empty"), "rb") == NULL);
  if (extracted != NULL) fclose(extracted);

  problems = 0;
  result = VeskArchive_packCharset(scratch("x-music/"), scratch("repacked.vsk"), "CP1252", heard, &problems);
  CHECK(*result == '\0' && problems == 0);
  VeskReader* reader = VeskReader_open(scratch("repacked.vsk"), "CP1252");
  VeskEntry entry = {.structSize = sizeof(VeskEntry)};
  CHECK(VeskReader_next(reader, &entry) == 1 && strcmp(entry.name, "a.mp3") == 0 && entry.size == 300);
  CHECK(VeskReader_next(reader, &entry) == 0);
  CHECK(VeskReader_close(reader) == 0);

  problems = 0;
  result = VeskArchive_packCharset(scratch("x-music/"), scratch("never.vsk"), "NO-SUCH-SET", heard, &problems);
  CHECK(*result != '\0' && problems == 1);
  CHECK(fopen(scratch("never.vsk"), "rb") == NULL);
  /* No handler: the result alone. */
  CHECK(*VeskArchive_extractCharset(scratch("missing.vsk"), scratch("z-"), NULL, NULL, NULL, NULL) != '\0');
  CHECK(*VeskArchive_packCharset(NULL, NULL, NULL, NULL, NULL) != '\0');
  free(data);
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: reader_host SCRATCH_PREFIX\n");
    return 2;
  }
  snprintf(prefix, sizeof prefix, "%s", argv[1]);
  wholeArchive();
  damagedArchives();
  handlesNotOpen();
  charsetEntries();
  printf("%s\n", failures == 0 ? "reader_host: ok" : "reader_host: FAILED");
  return failures == 0 ? 0 : 1;
}
