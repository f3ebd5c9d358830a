/* A host written in C that writes archives through the C writing API and
 * reads them back, from files and through callbacks over memory, seeking
 * between headers; linked against the shared library as hosts link it.
 * Standard C and <dirent.h> only, so that it runs under Wine too.
 * usage: writer_host SCRATCH_FOLDER (made here, or emptied of files) */
#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#ifdef _WIN32
#include <direct.h>
#else
#include <sys/stat.h>
#endif

#include "host_check.h"
#include "VeskReader.h"
#include "VeskWriter.h"

static char folder[1024];

/* The bytes of a file, in a buffer the caller frees; NULL where it can't
 * be read. */
static char* slurp(const char* path, long* size) {
  FILE* file = fopen(path, "rb");
  if (file == NULL) return NULL;
  char* data = malloc(1 << 16);
  *size = (long)fread(data, 1, 1 << 16, file);
  fclose(file);
  return data;
}

/* How many entries the scratch folder holds, "." and ".." aside; each is
 * removed first where asked. */
static int folderEntries(int removing) {
  DIR* dir = opendir(folder);
  int count = 0;
  if (dir == NULL) return -1;
  for (struct dirent* entry; (entry = readdir(dir)) != NULL;) {
    if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
    count += !removing || remove(scratch(entry->d_name)) != 0;
  }
  closedir(dir);
  return count;
}

static int entriesInFolder(void) { return folderEntries(0); }

static int problemHas(VeskWriter* writer, const char* part) {
  const char* text = VeskWriter_problem(writer);
  if (strstr(text, part) != NULL) return 1;
  fprintf(stderr, "  problem \"%s\", wanted \"%s\"\n", text, part);
  return 0;
}

/* 300 bytes with newlines among them: a text-mode stream would add bytes. */
static char song[300];
/* Its first record reads as a file header: position, not content, tells. */
static char decoy[200];

/* music, music/a.mp3 (300), deep (on the way), deep/er (on the way),
 * deep/er/decoy (200), empty (0). */
static int writeSample(VeskWriter* writer) {
  int failed = 0;
  failed |= VeskWriter_addDirectory(writer, "music");
  failed |= VeskWriter_addFile(writer, "music/a.mp3", sizeof song);
  for (size_t at = 0; at < sizeof song; at += 7) {
    failed |= VeskWriter_write(writer, song + at, sizeof song - at < 7 ? sizeof song - at : 7);
  }
  failed |= VeskWriter_addFile(writer, "deep/er/decoy", sizeof decoy);
  failed |= VeskWriter_write(writer, decoy, sizeof decoy);
  failed |= VeskWriter_addFile(writer, "empty", 0);
  return failed;
}

/* The sample's entries as a reader gives them, in order. */
static const struct {
  int kind;
  const char* name;
  long long size;
  long long record;
} sample[] = {
    {VESK_DIRECTORY, "music", 0, 1},       {VESK_FILE, "music\\a.mp3", 300, 2},
    {VESK_DIRECTORY, "deep", 0, 6},        {VESK_DIRECTORY, "deep\\er", 0, 7},
    {VESK_FILE, "deep\\er\\decoy", 200, 8}, {VESK_FILE, "empty", 0, 11},
};
enum { kSampleEntries = sizeof sample / sizeof sample[0], kSampleBytes = 13 * 128 };

/* Reads every entry from where the reader stands and checks it against
 * the sample from entry first on, data included. */
static void checkSample(VeskReader* reader, int first) {
  VeskEntry entry = {.structSize = sizeof(VeskEntry)};
  char data[400];
  for (int i = first; i < kSampleEntries; ++i) {
    CHECK(VeskReader_next(reader, &entry) == 1);
    CHECK(entry.kind == sample[i].kind && strcmp(entry.name, sample[i].name) == 0);
    CHECK(entry.size == sample[i].size && entry.record == sample[i].record);
    long long got = VeskReader_read(reader, data, sizeof data);
    CHECK(got == sample[i].size);
    if (sample[i].size == 300) CHECK(memcmp(data, song, sizeof song) == 0);
    if (sample[i].size == 200) CHECK(memcmp(data, decoy, sizeof decoy) == 0);
  }
  CHECK(VeskReader_next(reader, &entry) == 0);
  CHECK(*VeskReader_problem(reader, NULL) == '\0');
}

static void writesAndReadsBack(void) {
  VeskWriter* writer = VeskWriter_create(scratch("sample.vsk"), NULL);
  CHECK(writer != NULL && *VeskWriter_problem(writer) == '\0');
  CHECK(writeSample(writer) == 0);
  CHECK(VeskWriter_close(writer) == 0);
  long size = 0;
  char* bytes = slurp(scratch("sample.vsk"), &size);
  CHECK(bytes != NULL && size == kSampleBytes && memcmp(bytes + size - 128, "end", 4) == 0);
  free(bytes);
  CHECK(entriesInFolder() == 1);
  VeskReader* reader = VeskReader_open(scratch("sample.vsk"), NULL);
  checkSample(reader, 0);
  CHECK(VeskReader_close(reader) == 0);
}

/* Every refusal says why and leaves the archive as it was before it. */
static void refusals(void) {
  char longName[120];
  memset(longName, 'n', 100);
  longName[100] = '\0';
  const struct {
    const char* name;
    const char* why;
  } names[] = {
      {"", "an empty name"},
      {NULL, "an empty name"},
      {"/etc/x", "an absolute name"},
      {"a/../b", "\"..\""},
      {"./a", "\".\""},
      {"a//b", "an empty folder name"},
      {"a/", "an empty folder name"},
      {longName, "longer than 99 bytes"},
      {"\xC4\x80", "no form"}, /* U+0100: no such letter in CP1252 */
      {"music", "already written"},
      {"music/a.mp3", "already written"},
      {"deep/er", "already written"},
      {"music/a.mp3/inner", "a folder on its way is a file"},
#ifdef _WIN32
      /* What extraction refuses here: a drive, a device, a dropped dot. */
      {"C:/x", "this system can't hold"},
      {"music/con.txt", "this system can't hold"},
      {"dot.", "this system can't hold"},
      {"\\rooted", "an absolute name"},
#else
      {"back\\slash", "\"\\\""},
#endif
  };
  VeskWriter* writer = VeskWriter_create(scratch("refused.vsk"), "CP1252");
  CHECK(writeSample(writer) == 0);
  for (size_t i = 0; i < sizeof names / sizeof names[0]; ++i) {
    CHECK(VeskWriter_addDirectory(writer, names[i].name) == -1 && problemHas(writer, names[i].why));
    CHECK(VeskWriter_addFile(writer, names[i].name, 1) == -1 && problemHas(writer, names[i].why));
  }
  /* Sizes the format can't hold; bytes with no file, or past its size. */
  CHECK(VeskWriter_addFile(writer, "negative", -1) == -1 && problemHas(writer, "not 0 to 2147483647"));
  CHECK(VeskWriter_addFile(writer, "huge", 2147483648LL) == -1 && problemHas(writer, "not 0 to 2147483647"));
  CHECK(VeskWriter_write(writer, "x", 1) == -1 && problemHas(writer, "no file awaits bytes"));
  CHECK(VeskWriter_write(writer, NULL, 0) == 0);
  CHECK(VeskWriter_close(writer) == 0);
  VeskReader* reader = VeskReader_open(scratch("refused.vsk"), "CP1252");
  checkSample(reader, 0);
  CHECK(VeskReader_close(reader) == 0);

  /* A file that still lacks bytes holds back every other call. */
  writer = VeskWriter_create(scratch("owed.vsk"), NULL);
  CHECK(VeskWriter_addFile(writer, "f", 10) == 0 && VeskWriter_write(writer, "12345", 5) == 0);
  CHECK(VeskWriter_write(writer, "678901", 6) == -1 && problemHas(writer, "f: 6 bytes where 5 are left"));
  CHECK(VeskWriter_addFile(writer, "g", 0) == -1 && problemHas(writer, "f: still lacks 5 bytes"));
  CHECK(VeskWriter_addDirectory(writer, "d") == -1 && problemHas(writer, "f: still lacks 5 bytes"));
  CHECK(VeskWriter_write(writer, "67890", 5) == 0 && VeskWriter_addDirectory(writer, "d") == 0);
  CHECK(VeskWriter_close(writer) == 0);
  reader = VeskReader_open(scratch("owed.vsk"), NULL);
  VeskEntry entry = {.structSize = sizeof(VeskEntry)};
  char data[16];
  CHECK(VeskReader_next(reader, &entry) == 1 && entry.size == 10 && VeskReader_read(reader, data, 16) == 10);
  CHECK(memcmp(data, "1234567890", 10) == 0);
  CHECK(VeskReader_next(reader, &entry) == 1 && strcmp(entry.name, "d") == 0 && entry.record == 3);
  CHECK(VeskReader_next(reader, &entry) == 0 && VeskReader_close(reader) == 0);
}

/* What was there stays byte for byte, and nothing is left beside it. */
static void abandoned(void) {
  long before = 0, after = 0;
  char* old = slurp(scratch("sample.vsk"), &before);
  const int files = entriesInFolder();

  VeskWriter* writer = VeskWriter_create(scratch("sample.vsk"), NULL);
  CHECK(VeskWriter_addDirectory(writer, "other") == 0 && VeskWriter_addFile(writer, "other/f", 3) == 0);
  CHECK(entriesInFolder() == files + 1); /* written beside it */
  VeskWriter_abandon(writer);
  char* now = slurp(scratch("sample.vsk"), &after);
  CHECK(now != NULL && after == before && memcmp(now, old, (size_t)before) == 0);
  CHECK(entriesInFolder() == files);
  free(now);

  /* A close that finds a file short leaves the writer open to say why;
   * abandoned, it goes the same way. */
  writer = VeskWriter_create(scratch("sample.vsk"), NULL);
  CHECK(VeskWriter_addFile(writer, "short", 3) == 0 && VeskWriter_write(writer, "ab", 2) == 0);
  CHECK(VeskWriter_close(writer) == -1 && problemHas(writer, "short: still lacks 1 bytes"));
  VeskWriter_abandon(writer);
  now = slurp(scratch("sample.vsk"), &after);
  CHECK(now != NULL && after == before && memcmp(now, old, (size_t)before) == 0);
  CHECK(entriesInFolder() == files);
  free(now);
  free(old);

  /* Given its last bytes, it closes whole after all. */
  writer = VeskWriter_create(scratch("late.vsk"), NULL);
  CHECK(VeskWriter_addFile(writer, "late", 3) == 0 && VeskWriter_write(writer, "ab", 2) == 0);
  CHECK(VeskWriter_close(writer) == -1);
  CHECK(VeskWriter_write(writer, "c", 1) == 0 && VeskWriter_close(writer) == 0);
  VeskReader* reader = VeskReader_open(scratch("late.vsk"), NULL);
  VeskEntry entry = {.structSize = sizeof(VeskEntry)};
  char data[8];
  CHECK(VeskReader_next(reader, &entry) == 1 && VeskReader_read(reader, data, sizeof data) == 3 &&
        memcmp(data, "abc", 3) == 0 && VeskReader_close(reader) == 0);
  remove(scratch("late.vsk"));

  /* Not created: a handle all the same, refusing every call. */
  const char* places[][2] = {{"no-such-folder/x.vsk", "no-such-folder"}, {"", ""}};
  for (int i = 0; i < 2; ++i) {
    writer = VeskWriter_create(scratch(places[i][0]), i == 0 ? NULL : "NO-SUCH-SET");
    const char* why = i == 0 ? places[i][1] : "NO-SUCH-SET: unknown character set";
    CHECK(writer != NULL && problemHas(writer, why));
    CHECK(VeskWriter_addDirectory(writer, "d") == -1 && VeskWriter_addFile(writer, "f", 0) == -1);
    CHECK(VeskWriter_write(writer, "", 0) == -1 && problemHas(writer, why));
    CHECK(VeskWriter_close(writer) == -1 && problemHas(writer, why));
    VeskWriter_abandon(writer);
  }
  CHECK(entriesInFolder() == files);
}

/* Handles of the other kind, closed or made up, are refused. */
static void handlesNotOpen(void) {
  VeskWriter* writer = VeskWriter_create(scratch("handles.vsk"), NULL);
  VeskReader* reader = VeskReader_open(scratch("sample.vsk"), NULL);
  VeskEntry entry = {.structSize = sizeof(VeskEntry)};
  VeskWriter* asWriter = (VeskWriter*)reader;
  CHECK(VeskWriter_addDirectory(asWriter, "d") == -1 && VeskWriter_close(asWriter) == -1);
  CHECK(strcmp(VeskWriter_problem(asWriter), "a writer handle that is not open") == 0);
  CHECK(VeskReader_next((VeskReader*)writer, &entry) == -1 && VeskReader_close((VeskReader*)writer) == -1);
  CHECK(VeskReader_next(reader, &entry) == 1 && VeskReader_close(reader) == 0);
  CHECK(VeskWriter_close(writer) == 0);
  VeskWriter* gone[] = {NULL, writer, (VeskWriter*)(size_t)0x5EED};
  for (int i = 0; i < 3; ++i) {
    CHECK(VeskWriter_addFile(gone[i], "f", 0) == -1 && VeskWriter_write(gone[i], "", 0) == -1);
    CHECK(VeskWriter_close(gone[i]) == -1);
    VeskWriter_abandon(gone[i]);
  }
}

/* Seeking in a reader that has read up to entry `read` of the sample. */
static void seeksIn(VeskReader* reader, int canSeek) {
  VeskEntry entry = {.structSize = sizeof(VeskEntry)};
  char data[8];
  if (!canSeek) {
    CHECK(VeskReader_seek(reader, 1) == -1);
    checkSample(reader, 0);
    return;
  }
  /* A later header, then an earlier one, then the later one again. */
  CHECK(VeskReader_seek(reader, 8) == 0);
  checkSample(reader, 4);
  CHECK(VeskReader_seek(reader, 2) == 0);
  CHECK(VeskReader_next(reader, &entry) == 1 && entry.record == 2 && VeskReader_read(reader, data, 8) == 8);
  CHECK(memcmp(data, song, 8) == 0);
  /* In the middle of a file's data: records that are no header, the decoy
   * among them, the end record and records past it, are refused and the
   * reader goes on from where it stood. */
  const long long noHeader[] = {0, -3, 3, 5, 9, 10, 12, 13, 14, 1000};
  for (size_t i = 0; i < sizeof noHeader / sizeof noHeader[0]; ++i) {
    CHECK(VeskReader_seek(reader, noHeader[i]) == -1);
  }
  CHECK(VeskReader_read(reader, data, 8) == 8 && memcmp(data, song + 8, 8) == 0);
  checkSample(reader, 2);
  /* After the end: back to the start. */
  CHECK(VeskReader_seek(reader, 1) == 0);
  checkSample(reader, 0);
}

static void seeking(void) {
  VeskReader* reader = VeskReader_open(scratch("sample.vsk"), NULL);
  seeksIn(reader, 1);
  CHECK(VeskReader_close(reader) == 0);
  /* First thing after opening: found by walking ahead. */
  reader = VeskReader_open(scratch("sample.vsk"), NULL);
  CHECK(VeskReader_seek(reader, 9) == -1 && VeskReader_seek(reader, 11) == 0);
  checkSample(reader, 5);
  CHECK(VeskReader_close(reader) == 0);
}

struct Memory {
  const char* bytes;
  long long size;
  long long at;
  long long failAt; /* reads fail from here on; -1 never */
};

/* Short reads, as pipes and sockets give them. */
static long long VESK_CDECL readMemory(void* context, void* buffer, size_t capacity) {
  struct Memory* memory = context;
  if (memory->failAt >= 0 && memory->at >= memory->failAt) return -1;
  long long left = memory->size - memory->at;
  long long count = left < (long long)capacity ? left : (long long)capacity;
  if (count > 50) count = 50;
  memcpy(buffer, memory->bytes + memory->at, (size_t)count);
  memory->at += count;
  return count;
}

static int VESK_CDECL seekMemory(void* context, long long offset) {
  struct Memory* memory = context;
  if (offset < 0 || offset > memory->size) return -1;
  memory->at = offset;
  return 0;
}

static int VESK_CDECL failToSeek(void* context, long long offset) {
  (void)context;
  (void)offset;
  return -1;
}

static void callbacks(void) {
  long size = 0;
  char* bytes = slurp(scratch("sample.vsk"), &size);
  struct Memory memory = {bytes, size, 0, -1};
  VeskReader* reader = VeskReader_openCallbacks(readMemory, seekMemory, &memory, NULL);
  seeksIn(reader, 1);
  CHECK(VeskReader_close(reader) == 0);

  memory.at = 0;
  reader = VeskReader_openCallbacks(readMemory, NULL, &memory, NULL);
  seeksIn(reader, 0);
  CHECK(VeskReader_close(reader) == 0);

  memory.at = 0;
  reader = VeskReader_openCallbacks(readMemory, failToSeek, &memory, NULL);
  VeskEntry entry = {.structSize = sizeof(VeskEntry)};
  CHECK(VeskReader_next(reader, &entry) == 1 && VeskReader_seek(reader, 1) == -1);
  checkSample(reader, 1);
  CHECK(VeskReader_close(reader) == 0);

  /* A read that fails inside a.mp3's data cuts the archive there. */
  memory.at = 0;
  memory.failAt = 300;
  reader = VeskReader_openCallbacks(readMemory, seekMemory, &memory, NULL);
  char data[400];
  CHECK(VeskReader_next(reader, &entry) == 1 && VeskReader_next(reader, &entry) == 1);
  CHECK(VeskReader_read(reader, data, sizeof data) == -1);
  CHECK(strstr(VeskReader_problem(reader, NULL), "the archive ends inside its data") != NULL);
  CHECK(VeskReader_close(reader) == 0);

  reader = VeskReader_openCallbacks(NULL, NULL, NULL, NULL);
  CHECK(reader != NULL && VeskReader_next(reader, &entry) == -1);
  CHECK(strcmp(VeskReader_problem(reader, NULL), "no read function") == 0 && VeskReader_close(reader) == 0);
  free(bytes);
}

/* Last: standard output goes to a file from here on. */
static void toStandardOutput(void) {
  if (freopen(scratch("stdout.vsk"), "w", stdout) == NULL) {
    CHECK(!"standard output goes to a file");
    return;
  }
  VeskWriter* writer = VeskWriter_create("-", NULL);
  CHECK(writer != NULL && *VeskWriter_problem(writer) == '\0');
  CHECK(writeSample(writer) == 0);
  CHECK(VeskWriter_close(writer) == 0);
  fclose(stdout);
  VeskReader* reader = VeskReader_open(scratch("stdout.vsk"), NULL);
  checkSample(reader, 0);
  CHECK(VeskReader_close(reader) == 0);
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: writer_host SCRATCH_FOLDER\n");
    return 2;
  }
  snprintf(folder, sizeof folder, "%s", argv[1]);
  snprintf(prefix, sizeof prefix, "%s/", argv[1]);
#ifdef _WIN32
  (void)_mkdir(folder);
#else
  (void)mkdir(folder, 0777);
#endif
  if (folderEntries(1) != 0) {
    fprintf(stderr, "writer_host: %s can't be emptied\n", folder);
    return 2;
  }
  for (size_t i = 0; i < sizeof song; ++i) song[i] = i % 10 == 0 ? '\n' : (char)('a' + i % 26);
  memset(decoy, 'd', sizeof decoy);
  memcpy(decoy, "file", 5);
  memcpy(decoy + 8, "5", 2);
  memcpy(decoy + 28, "fake", 5);
  writesAndReadsBack();
  refusals();
  abandoned();
  handlesNotOpen();
  seeking();
  callbacks();
  toStandardOutput();
  fprintf(stderr, "%s\n", failures == 0 ? "writer_host: ok" : "writer_host: FAILED");
  return failures == 0 ? 0 : 1;
}
