/* A host's life with the library, as real hosts live it: it loads the library
 * at run time, calls VeskSound_extract from threads that keep every text they
 * got, frees the library while those threads still run, loads and frees it
 * thousands of times, and gives it a missing temporary directory, NULL and
 * names taken by others.
 * usage: lifecycle_host LIBRARY SCRATCH
 * LIBRARY is the library's path (on Windows its name, found in the current
 * directory); each run makes a folder of its own inside SCRATCH. */
#if !defined(_WIN32)
#define _GNU_SOURCE /* pthread_timedjoin_np */
#endif
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#if defined(_WIN32)
#include <windows.h>
#include <direct.h>
#define SEPARATOR "\\"
typedef HMODULE Library;
typedef HANDLE Thread;
typedef DWORD(WINAPI* ThreadBody)(void*);
/* Gives each thread body the one signature its platform's thread call takes. The parameter is
   always named argument, so the bodies below read it the same way on both platforms. */
#define THREAD_BODY(name) static DWORD WINAPI name(void* argument)
#else
#include <dlfcn.h>
#include <limits.h>
#include <pthread.h>
#include <time.h>
#include <unistd.h>
#define SEPARATOR "/"
typedef void* Library;
typedef pthread_t Thread;
typedef void* (*ThreadBody)(void*);
#define THREAD_BODY(name) static void* name(void* argument)
#endif

#include "VeskSound.h"

/* Pointer types for the three entries that are bound by name at run time. VESK_CDECL comes from
   the library's header, so the calling convention matches the exported functions. */
typedef const char*(VESK_CDECL* ExtractFunction)(const char*);
typedef const char*(VESK_CDECL* PackFunction)(const char*, const char*);
typedef const char*(VESK_CDECL* ArchiveExtractFunction)(const char*, const char*, const char*, int);

/* These are set once in main, before any case runs. libraryName comes from argv, scratch is the
   per-run folder ending in a separator, and archivePath is the archive every extract call reads. */
static const char* libraryName;
static char scratch[1024];
static char archivePath[1200];
/* Counted by CHECK; main exits with 1 whenever this is not zero. */
static int failures;

/* Reports the line number and a printf-style message, counts the failure and carries on, so one
   run lists every failed check. */
#define CHECK(condition, ...)                             \
  do {                                                    \
    if (!(condition)) {                                   \
      ++failures;                                         \
      fprintf(stderr, "FAILED line %d: ", __LINE__);      \
      fprintf(stderr, __VA_ARGS__);                       \
      fprintf(stderr, "\n");                              \
    }                                                     \
  } while (0)

/* snprintf that refuses to cut a path short. */
#if defined(__GNUC__)
__attribute__((format(printf, 3, 4)))
#endif
static void format(char* out, size_t size, const char* pattern, ...) {
  va_list arguments;
  va_start(arguments, pattern);
  int length = vsnprintf(out, size, pattern, arguments);
  va_end(arguments);
  /* A negative result (an encoding error) and a result at or past size (truncation) both stop the
     run with status 2. For example, a 1200-byte buffer rejects a 1200-character path, because the
     terminator needs one more byte. */
  if (length < 0 || (size_t)length >= size) {
    fprintf(stderr, "path too long: %s\n", out);
    exit(2);
  }
}

/* ---- the system's side: loading, threads, the environment ---- */

#if defined(_WIN32)
static Library load(void) { return LoadLibraryA(libraryName); }
static void unload(Library library) { FreeLibrary(library); }
static void* bindName(Library library, const char* name) { return (void*)GetProcAddress(library, name); }
/* GetModuleHandleA takes no reference, so asking the question does not keep the library loaded. */
static int stillLoaded(void) { return GetModuleHandleA(libraryName) != NULL; }
static Thread start(ThreadBody body, void* argument) { return CreateThread(NULL, 0, body, argument, 0, NULL); }
/* 1 when the thread ended within the time. */
static int finish(Thread thread, int seconds) {
  int ended = WaitForSingleObject(thread, (DWORD)seconds * 1000) == WAIT_OBJECT_0;
  /* The handle is closed only when the thread has ended; a thread that is still running keeps its
     handle. */
  if (ended) CloseHandle(thread);
  return ended;
}
static void setTemporaryDirectory(const char* path) { SetEnvironmentVariableA("TMP", path); }
/* Failures here are ignored, such as a directory that already exists, so the same folder can be
   made again. */
static void makeDirectory(const char* path) { CreateDirectoryA(path, NULL); }
static CRITICAL_SECTION callLock;
static void initLock(void) { InitializeCriticalSection(&callLock); }
static void lockCalls(void) { EnterCriticalSection(&callLock); }
static void unlockCalls(void) { LeaveCriticalSection(&callLock); }
static HANDLE go;
/* A manual-reset event that starts unsignalled. Once it is set, it lets every waiter through,
   whether the waiter arrives before or after SetEvent, just as the POSIX gate does. */
static void initGate(void) { go = CreateEventA(NULL, TRUE, FALSE, NULL); }
static void openGate(void) { SetEvent(go); }
static void waitAtGate(void) { WaitForSingleObject(go, INFINITE); }
static void pauseBriefly(void) { Sleep(10); }
static unsigned long runNumber(void) { return GetCurrentProcessId() * 1000003ul + GetTickCount(); }
static void absolutePath(const char* path, char* out, size_t size) { GetFullPathNameA(path, (DWORD)size, out, NULL); }
#else
static Library load(void) { return dlopen(libraryName, RTLD_NOW | RTLD_LOCAL); }
static void unload(Library library) { dlclose(library); }
static void* bindName(Library library, const char* name) { return dlsym(library, name); }
static int stillLoaded(void) {
  /* RTLD_NOLOAD returns a handle only when the library is already in the process, and it loads
     nothing. That handle adds a reference, so it is closed at once before the answer is returned. */
  void* handle = dlopen(libraryName, RTLD_NOW | RTLD_NOLOAD);
  if (handle != NULL) dlclose(handle);
  return handle != NULL;
}
static Thread start(ThreadBody body, void* argument) {
  pthread_t thread;
  return pthread_create(&thread, NULL, body, argument) == 0 ? thread : 0;
}
static int finish(Thread thread, int seconds) {
  struct timespec until;
  /* pthread_timedjoin_np takes an absolute CLOCK_REALTIME deadline, hence now plus the seconds. It
     is a GNU extension, which is why _GNU_SOURCE is defined at the top. */
  clock_gettime(CLOCK_REALTIME, &until);
  until.tv_sec += seconds;
  return pthread_timedjoin_np(thread, NULL, &until) == 0;
}
static void setTemporaryDirectory(const char* path) { setenv("TMPDIR", path, 1); }
static void makeDirectory(const char* path) { mkdir(path, 0700); }
static pthread_mutex_t callLock = PTHREAD_MUTEX_INITIALIZER;
static void initLock(void) {}
static void lockCalls(void) { pthread_mutex_lock(&callLock); }
static void unlockCalls(void) { pthread_mutex_unlock(&callLock); }
static pthread_mutex_t gateLock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t gateOpened = PTHREAD_COND_INITIALIZER;
static int gateOpen;
static void initGate(void) {}
static void openGate(void) {
  pthread_mutex_lock(&gateLock);
  gateOpen = 1;
  pthread_cond_broadcast(&gateOpened);
  pthread_mutex_unlock(&gateLock);
}
static void waitAtGate(void) {
  pthread_mutex_lock(&gateLock);
  while (!gateOpen) pthread_cond_wait(&gateOpened, &gateLock);
  pthread_mutex_unlock(&gateLock);
}
static void pauseBriefly(void) { usleep(10000); }
static unsigned long runNumber(void) { return (unsigned long)getpid() * 1000003ul + (unsigned long)time(NULL); }
static void absolutePath(const char* path, char* out, size_t size) {
  char resolved[PATH_MAX];
  /* Falls back to the path as given when realpath fails. */
  format(out, size, "%s", realpath(path, resolved) != NULL ? resolved : path);
}
#endif

static ExtractFunction bindExtract(Library library) {
  return (ExtractFunction)bindName(library, "VeskSound_extract");
}

/* ---- files ---- */

static int isDirectory(const char* path) {
  struct stat st;
  /* A missing path and an existing non-directory both give 0. */
  return stat(path, &st) == 0 && (st.st_mode & S_IFMT) == S_IFDIR;
}

static int existsAt(const char* path) {
  struct stat st;
  return stat(path, &st) == 0;
}

static int holds(const char* path, const char* expected) {
  char content[256] = {0};
  FILE* file = fopen(path, "rb");
  if (file == NULL) return 0;
  /* Reads at most 255 bytes and leaves the last zeroed byte as a terminator. A file matches only
     when the length read equals expected's length and the bytes agree, so a file with extra bytes
     never matches. */
  size_t length = fread(content, 1, sizeof content - 1, file);
  fclose(file);
  return length == strlen(expected) && memcmp(content, expected, length) == 0;
}

/* Builds one 128-byte record: the tag in bytes 0 to 6, the size text in bytes 8 to 26, and the
   name in bytes 28 to 126. The record starts zeroed and each strncpy stops one byte short of its
   field's span, so every field is followed by at least one zero byte. */
static void writeRecord(FILE* archive, const char* tag, const char* size, const char* name) {
  char record[128] = {0};
  strncpy(record, tag, 7);
  strncpy(record + 8, size, 19);
  strncpy(record + 28, name, 99);
  fwrite(record, 1, sizeof record, archive);
}

static void writeData(FILE* archive, const char* content) {
  char record[128] = {0};
  /* Pads the content into one zero-filled 128-byte record; every content passed here is at most
     five bytes. */
  memcpy(record, content, strlen(content));
  fwrite(record, 1, sizeof record, archive);
}

static void writeSoundArchive(void) {
  FILE* archive = fopen(archivePath, "wb");
  if (archive == NULL) {
    fprintf(stderr, "cannot write %s\n", archivePath);
    exit(2);
  }
  /* isSoundFolder expects both mp3 files to come out and notes.txt to stay behind. It also expects
     the backslash name intro\theme.mp3 to land under the system's separator. */
  writeRecord(archive, "file", "4", "song.mp3");
  writeData(archive, "song");
  writeRecord(archive, "ordner", "", "intro");
  writeRecord(archive, "file", "5", "intro\\theme.mp3");
  writeData(archive, "theme");
  writeRecord(archive, "file", "5", "notes.txt");
  writeData(archive, "notes");
  writeRecord(archive, "end", "", "");
  fclose(archive);
}

/* The folder numbers, computed as the library must: nine draws of a
 * generator that starts at 1 on every thread and every load. */
static void folderNumbers(int count, int* numbers) {
  unsigned state = 1;
  for (int n = 0; n < count; ++n) {
    long long r[9];
    for (int i = 0; i < 9; ++i) {
      /* Each draw computes state * 214013 + 2531011 modulo 2^32 and keeps bits 16 to 30, a value
         from 0 to 32767. */
      state = state * 214013u + 2531011u;
      r[i] = (state >> 16) & 0x7FFF;
    }
    /* Each product of two draws plus a draw is below 2^30, so the whole sum stays below about
       1.2e18 and fits a long long. Only its low 32 bits are kept. */
    long long v = (r[0] * r[1] + r[2]) * (r[3] * r[4] + r[5]) + r[6] * r[7] + r[8];
    numbers[n] = (int)(unsigned)(unsigned long long)v;
  }
}

/* The temporary directory handed to the library, ending in a separator. useTemporaryDirectory
   changes it, so folderOf names folders in whichever directory is current. */
static char temporary[1100];

static void folderOf(int number, char* out, size_t size) {
  /* A folder is named by the temporary directory, the number in decimal and a trailing separator.
     For example, number 42 under /s/tmp/ gives /s/tmp/42/. */
  format(out, size, "%s%d" SEPARATOR, temporary, number);
}

/* The prefix names the folder of the number and holds the sound files. */
static int isSoundFolder(const char* prefix, int number) {
  char expected[1200], path[1300];
  folderOf(number, expected, sizeof expected);
  /* The text must match exactly, the trailing separator included. */
  if (strcmp(prefix, expected) != 0) return 0;
  format(path, sizeof path, "%ssong.mp3", prefix);
  if (!holds(path, "song")) return 0;
  format(path, sizeof path, "%sintro" SEPARATOR "theme.mp3", prefix);
  if (!holds(path, "theme")) return 0;
  format(path, sizeof path, "%snotes.txt", prefix);
  return !existsAt(path);
}

/* ---- the host's life ---- */

static int numbers[17];

/* Each worker loads the library itself, calls twice, keeps both texts and
 * checks them after the second call, frees its load, and then lives on until
 * the main thread has freed the library too. */
THREAD_BODY(worker) {
  int* ok = (int*)argument;
  int right = 0;
  /* The worker takes its own load on top of main's, so the library stays loaded until every one of
     these loads is freed. */
  Library library = load();
  ExtractFunction extract = library != NULL ? bindExtract(library) : NULL;
  if (extract != NULL) {
    /* Every thread's generator starts at 1, so all workers extract into the same folders,
       numbers[0] and numbers[1]. The lock keeps one worker's two calls and checks from overlapping
       another worker's writes there. */
    lockCalls();
    const char* first = extract(archivePath);
    const char* second = extract(archivePath);
    /* Both texts are checked only after the second call, so the first text must still hold once
       another call has returned. */
    right = isSoundFolder(first, numbers[0]) && isSoundFolder(second, numbers[1]);
    unlockCalls();
  }
  if (library != NULL) unload(library);
  /* Told only once this thread's load is freed. */
  lockCalls();
  *ok = right;
  unlockCalls();
  /* Keeps the thread alive, with its own load already freed, until main has freed its load and
     checked that the library is gone. */
  waitAtGate();
  return 0;
}

THREAD_BODY(idle) {
  (void)argument;
  return 0;
}

static void threadsOutliveTheLibrary(void) {
  enum { kWorkers = 4 };
  Thread threads[kWorkers];
  int ok[kWorkers] = {0};
  Library library = load();
  CHECK(library != NULL, "load");
  initLock();
  initGate();
  for (int i = 0; i < kWorkers; ++i) threads[i] = start(worker, &ok[i]);
  /* Every worker has called and freed its load once its result is in. */
  for (int tries = 0; tries < 3000; ++tries) {
    int done = 0;
    lockCalls();
    for (int i = 0; i < kWorkers; ++i) done += ok[i];
    unlockCalls();
    if (done == kWorkers) break;
    /* The wait lasts at most 3000 pauses of 10 ms, about 30 s. A worker that failed leaves 0, so
       the wait runs out and the checks below report that worker. */
    pauseBriefly();
  }
  for (int i = 0; i < kWorkers; ++i) CHECK(ok[i], "worker %d: both texts name their folders", i);
  /* After this unload no load remains, because every worker freed its own load before reporting. */
  if (library != NULL) unload(library);
  CHECK(!stillLoaded(), "the library is gone after the last free, its callers' threads still alive");
  /* The workers are let go only now, so each of them has outlived the library's last free. */
  openGate();
  for (int i = 0; i < kWorkers; ++i) {
    /* Each join waits at most 20 s, so a worker that cannot end shows up as a failed check rather
       than a hang. */
    CHECK(finish(threads[i], 20), "worker %d ends after the library was freed", i);
  }
  CHECK(finish(start(idle, NULL), 20), "a new thread starts and ends");
}

/* One load: the first call on this thread, then free. */
static const char* callOnce(Library* library, const char* archive) {
  *library = load();
  if (*library == NULL) return NULL;
  ExtractFunction extract = bindExtract(*library);
  /* The library stays loaded on return. The caller reads the text while it is still loaded and
     then unloads *library. */
  return extract != NULL ? extract(archive) : NULL;
}

static void everyLoadStartsAfresh(void) {
  /* Of the 2000 load-and-free cycles, only the first 200 also call. The final checks see whether
     all 2000 cycles leave the library behind. */
  enum { kCycles = 2000, kCallingCycles = 200 };
  char expected[1200];
  folderOf(numbers[0], expected, sizeof expected);
  int wrong = 0;
  for (int cycle = 0; cycle < kCycles; ++cycle) {
    Library library = load();
    if (library == NULL) {
      CHECK(0, "load %d", cycle);
      return;
    }
    /* NULL is an archive that does not open: the folder, nothing in it. */
    if (cycle < kCallingCycles) {
      /* A fresh load has drawn nothing yet, so its first call must name the folder of numbers[0],
         and that folder must exist. */
      const char* prefix = bindExtract(library)(NULL);
      if (prefix == NULL || strcmp(prefix, expected) != 0 || !isDirectory(expected)) ++wrong;
    }
    unload(library);
  }
  CHECK(wrong == 0, "%d of %d new loads did not start at the first number", wrong, kCallingCycles);
  CHECK(!stillLoaded(), "gone after %d loads", kCycles);
#if defined(_WIN32)
  /* On Windows, a thread-local slot must still be free for the host after 2000 loads and frees. */
  DWORD index = TlsAlloc();
  CHECK(index != TLS_OUT_OF_INDEXES, "the host's TlsAlloc after %d loads", kCycles);
  if (index != TLS_OUT_OF_INDEXES) TlsFree(index);
#endif
}

/* Points the library's temporary-files directory at scratch + name. */
static void useTemporaryDirectory(const char* name) {
  /* Only builds the path; the caller makes the directory when the case needs it to exist. */
  format(temporary, sizeof temporary, "%s%s" SEPARATOR, scratch, name);
  setTemporaryDirectory(temporary);
}

static void missingTemporaryDirectoryKeepsTheSequence(void) {
  char prefix[1200];
  /* This directory is never made. */
  useTemporaryDirectory("missing");
  Library library = load();
  ExtractFunction extract = library != NULL ? bindExtract(library) : NULL;
  if (extract != NULL) {
    for (int call = 0; call < 2; ++call) {
      folderOf(numbers[call], prefix, sizeof prefix);
      /* A fresh load restarts at numbers[0], so calls 0 and 1 must name the first two folders of
         the sequence even though neither folder can be made. */
      const char* got = extract(archivePath);
      CHECK(got != NULL && strcmp(got, prefix) == 0, "call %d with a missing temporary directory: %s",
            call, got != NULL ? got : "NULL");
    }
    unload(library);
  }
  CHECK(!existsAt(temporary), "nothing made where the temporary directory is missing");
}

static void allNamesTakenGiveAFolderOfOurOwn(void) {
  char path[1300];
  useTemporaryDirectory("taken");
  makeDirectory(temporary);
  for (int i = 0; i < 16; ++i) {
    folderOf(numbers[i], path, sizeof path);
    /* Cuts off the trailing separator, so /s/taken/42/ becomes /s/taken/42. An ordinary file then
       holds that name, and each of the first 16 names in the sequence is taken. */
    path[strlen(path) - 1] = '\0';
    FILE* planted = fopen(path, "wb");
    if (planted != NULL) fclose(planted);
  }
  Library library;
  const char* prefix = callOnce(&library, archivePath);
  /* The prefix must still lie under the temporary directory and be a real directory, and, as
     checked next, it must match none of the planted names. */
  CHECK(prefix != NULL && strncmp(prefix, temporary, strlen(temporary)) == 0 && isDirectory(prefix),
        "a folder of our own beside the taken names: %s", prefix != NULL ? prefix : "NULL");
  if (prefix != NULL) {
    for (int i = 0; i < 16; ++i) {
      folderOf(numbers[i], path, sizeof path);
      CHECK(strcmp(prefix, path) != 0, "not the taken name %s", path);
    }
    format(path, sizeof path, "%ssong.mp3", prefix);
    CHECK(holds(path, "song"), "the sound files in the folder of our own");
  }
  if (library != NULL) unload(library);
}

/* The C entries for packing and extracting, as a host in another language
 * binds them: a tree packed, its ".mp3" files extracted, a missing archive. */
static void packingThroughTheCEntries(void) {
  char tree[1300], path[1400], archive[1300], out[1300];
  format(tree, sizeof tree, "%stree" SEPARATOR, scratch);
  format(out, sizeof out, "%sout" SEPARATOR, scratch);
  format(archive, sizeof archive, "%stree.vsk", scratch);
  makeDirectory(tree);
  makeDirectory(out);
  format(path, sizeof path, "%ssub", tree);
  makeDirectory(path);
  /* Two .mp3 files one level apart and one other file, so the filtered extraction must take
     exactly the two .mp3 files and keep their tree. */
  const char* files[][2] = {{"a.mp3", "tune"}, {"notes.txt", "notes"}, {"sub" SEPARATOR "b.mp3", "more"}};
  for (int i = 0; i < 3; ++i) {
    format(path, sizeof path, "%s%s", tree, files[i][0]);
    FILE* file = fopen(path, "wb");
    if (file != NULL) {
      fputs(files[i][1], file);
      fclose(file);
    }
  }
  Library library = load();
  /* Each entry returns an empty text on success and the failure text otherwise. */
  PackFunction pack = library != NULL ? (PackFunction)bindName(library, "VeskArchive_pack") : NULL;
  ArchiveExtractFunction extract =
      library != NULL ? (ArchiveExtractFunction)bindName(library, "VeskArchive_extract") : NULL;
  CHECK(pack != NULL && extract != NULL, "both C entries bound");
  if (pack != NULL && extract != NULL) {
    CHECK(strcmp(pack(tree, archive), "") == 0, "packed");
    CHECK(strcmp(extract(archive, out, ".mp3", 0), "") == 0, "extracted");
    format(path, sizeof path, "%sa.mp3", out);
    CHECK(holds(path, "tune"), "a.mp3 extracted");
    format(path, sizeof path, "%ssub" SEPARATOR "b.mp3", out);
    CHECK(holds(path, "more"), "sub/b.mp3 extracted");
    format(path, sizeof path, "%snotes.txt", out);
    CHECK(!existsAt(path), "notes.txt left in the archive");
    format(path, sizeof path, "%smissing.vsk", scratch);
    /* The failure text is compared byte for byte, with its ö as the single byte 0xF6. */
    CHECK(strcmp(extract(path, out, NULL, 0), "Datei konnte nicht ge\xF6" "ffnet werden.") == 0,
          "a missing archive gives the failure text");
    CHECK(strcmp(pack(NULL, archive), "Datei konnte nicht ge\xF6" "ffnet werden.") == 0, "NULL is no crash");
  }
  if (library != NULL) unload(library);
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: lifecycle_host LIBRARY SCRATCH\n");
    return 2;
  }
  libraryName = argv[1];
  char base[900];
  /* The scratch root may already exist. It is resolved to an absolute path once, so every path
     built below is absolute. */
  makeDirectory(argv[2]);
  absolutePath(argv[2], base, sizeof base);
  /* Each run gets base/runNumber/, so separate runs keep their files apart. */
  format(scratch, sizeof scratch, "%s" SEPARATOR "%lu" SEPARATOR, base, runNumber());
  makeDirectory(scratch);
  format(archivePath, sizeof archivePath, "%ssounds.vsk", scratch);
  useTemporaryDirectory("tmp");
  makeDirectory(temporary);
  /* The archive, the tmp directory and the folder numbers are all ready before the first case,
     which expects to find its folders in tmp. */
  writeSoundArchive();
  /* Seventeen numbers are computed; the cases use numbers[0] and numbers[1], and the taken-names
     case uses the first 16. */
  folderNumbers(17, numbers);

  /* The first two cases run in tmp. The next two point the temporary directory at missing and then
     at taken, for themselves and for every case after them. */
  threadsOutliveTheLibrary();
  everyLoadStartsAfresh();
  missingTemporaryDirectoryKeepsTheSequence();
  allNamesTakenGiveAFolderOfOurOwn();
  packingThroughTheCEntries();

  printf("%s: %d failed\n", failures == 0 ? "lifecycle host passed" : "lifecycle host", failures);
  /* Exits with 0 only when no check failed and with 1 otherwise; 2 is left for bad usage and setup
     failures. */
  return failures == 0 ? 0 : 1;
}
