/* A host written in C that packs and extracts through the entries with a
 * progress handler, and checks what it hears and when, among the problems;
 * linked against the shared library as hosts link it. Standard C only, so
 * that it runs under Wine too.
 * usage: progress_host SCRATCH_PREFIX (files are made as PREFIX + name) */
#include <stdio.h>
#include <string.h>

#include "host_check.h"
#include "VeskSound.h"

#ifdef _WIN32
#define SEP "\\"
#else
#define SEP "/"
#endif


/* What both handlers heard, through the context they share, in order:
 * "NAME SIZE;" for an entry, "!;" for a problem. */
typedef struct {
  char text[2048];
  int entries;
  int problems;
} Heard;

static void append(Heard* heard, const char* text) {
  strncat(heard->text, text, sizeof heard->text - strlen(heard->text) - 1);
}

static void VESK_CDECL progressed(void* context, const char* name, long long size) {
  Heard* heard = context;
  char line[300];
  snprintf(line, sizeof line, "%s %lld;", name, size);
  append(heard, line);
  ++heard->entries;
}

static void VESK_CDECL problem(void* context, const char* subject, const char* failure, const char* why) {
  Heard* heard = context;
  fprintf(stderr, "  heard: %s: %s (%s)\n", subject, failure, why);
  append(heard, "!;");
  ++heard->problems;
}

static int sameText(const char* got, const char* wanted) {
  if (strcmp(got, wanted) == 0) return 1;
  fprintf(stderr, "  heard \"%s\",\n  wanted \"%s\"\n", got, wanted);
  return 0;
}

/* One header record: tag, size and name, the rest zero. */
static void header(FILE* archive, const char* tag, const char* size, const char* name) {
  char record[128] = {0};
  memcpy(record, tag, strlen(tag));
  memcpy(record + 8, size, strlen(size));
  memcpy(record + 28, name, strlen(name));
  fwrite(record, 1, sizeof record, archive);
}

static void data(FILE* archive, int records) {
  char record[128];
  memset(record, 'a', sizeof record);
  for (int i = 0; i < records; ++i) fwrite(record, 1, sizeof record, archive);
}

/* music, music\a.mp3 (300), ..\evil (refused), empty (0), then cut (1000
 * bytes) ends inside its data. */
static void writeArchive(void) {
  FILE* archive = fopen(scratch("mixed.vsk"), "wb");
  CHECK(archive != NULL);
  if (archive == NULL) return;
  header(archive, "ordner", "", "music");
  header(archive, "file", "300", "music\\a.mp3");
  data(archive, 3);
  header(archive, "file", "5", "..\\evil");
  data(archive, 1);
  header(archive, "file", "0", "empty");
  data(archive, 1);
  header(archive, "file", "1000", "cut");
  data(archive, 2);
  fclose(archive);
}

static int exists(const char* path) {
  FILE* file = fopen(path, "rb");
  if (file == NULL) return 0;
  fclose(file);
  return 1;
}

/* Each entry is heard once it stands, in archive order among the problems;
 * what is refused, not selected or removed is never heard of. */
static void extraction(void) {
  static const struct {
    const char* destination;
    const char* filter;
    int withProblems;
    const char* wanted;
  } cases[] = {
      {"all-", NULL, 1, "music -1;music" SEP "a.mp3 300;!;empty 0;!;"},
      /* Folders are always made; a refused name is named, selected or not. */
      {"some-", "music/", 1, "music -1;music" SEP "a.mp3 300;!;!;"},
      /* No problem handler: the progress handler still has the context. */
      {"quiet-", NULL, 0, "music -1;music" SEP "a.mp3 300;empty 0;"},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    Heard heard = {{0}, 0, 0};
    const char* result = VeskArchive_extractProgress(scratch("mixed.vsk"), scratch(cases[i].destination),
                                                     cases[i].filter, "CP1252", cases[i].withProblems ? problem : NULL,
                                                     &heard, progressed);
    CHECK(*result != '\0');
    CHECK(sameText(heard.text, cases[i].wanted));
  }
  CHECK(exists(scratch("all-music" SEP "a.mp3")) && exists(scratch("all-empty")) && !exists(scratch("all-cut")));
}

/* Each entry stored is heard once, a folder before what it holds; one left
 * out is named, never heard of as stored. */
static void packing(void) {
  Heard heard = {{0}, 0, 0};
  /* The tree: music, music/a.mp3, empty, and a name too long to store. */
  CHECK(*VeskArchive_extractProgress(scratch("mixed.vsk"), scratch("tree" SEP), "music/", NULL, NULL, NULL, NULL) !=
        '\0');
  char longName[120] = "tree" SEP "music" SEP;
  memset(longName + strlen(longName), 'n', 100);
  FILE* tooLong = fopen(scratch(longName), "wb");
  CHECK(tooLong != NULL);
  if (tooLong != NULL) fclose(tooLong);
  FILE* empty = fopen(scratch("tree" SEP "empty"), "wb");
  CHECK(empty != NULL);
  if (empty != NULL) fclose(empty);

  const char* result =
      VeskArchive_packProgress(scratch("tree" SEP), scratch("tree.vsk"), "CP1252", problem, &heard, progressed);
  CHECK(*result != '\0' && heard.problems == 1 && heard.entries == 3);
  const char* folder = strstr(heard.text, "music -1;");
  const char* file = strstr(heard.text, "music" SEP "a.mp3 300;");
  CHECK(folder != NULL && file != NULL && folder < file && strstr(heard.text, "empty 0;") != NULL);

  /* Without handlers, the result alone. */
  result = VeskArchive_packProgress(scratch("tree" SEP), scratch("again.vsk"), "CP1252", NULL, NULL, NULL);
  CHECK(*result != '\0' && exists(scratch("again.vsk")));

  /* Nothing is done, and so nothing heard of, for an unknown set. */
  memset(&heard, 0, sizeof heard);
  result = VeskArchive_packProgress(scratch("tree" SEP), scratch("never.vsk"), "NO-SUCH-SET", problem, &heard,
                                    progressed);
  CHECK(*result != '\0' && sameText(heard.text, "!;") && !exists(scratch("never.vsk")));
  memset(&heard, 0, sizeof heard);
  result = VeskArchive_extractProgress(NULL, scratch("none-"), NULL, NULL, problem, &heard, progressed);
  CHECK(*result != '\0' && sameText(heard.text, "!;"));
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: progress_host SCRATCH_PREFIX\n");
    return 2;
  }
  snprintf(prefix, sizeof prefix, "%s", argv[1]);
  writeArchive();
  extraction();
  packing();
  fprintf(stderr, "%s\n", failures == 0 ? "progress_host: ok" : "progress_host: FAILED");
  return failures == 0 ? 0 : 1;
}
