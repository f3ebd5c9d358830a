/* The floor of the work: only the system calls that this archive format and
 * its sharing rule need, and nothing else, to time beside vesk.
 *   probe pack DIR ARCHIVE      per folder the listing; per file an open
 *                               relative to the listed folder, its lock, one
 *                               read, close; the archive in 1 MiB blocks
 *   probe extract ARCHIVE DIR   the archive mapped; per file an exclusive
 *                               create relative to DIR, its lock, one write,
 *                               close
 *   probe read DIR              the files that pack reads, listed first, then
 *                               read whole by 16 threads at once: how fast
 *                               the disk gives them when asked many at a time
 * A file of more than 1 MiB: to pack, its size asked and the rest spliced
 * into the archive through a pipe of 256 KiB; to extract, the kernel's copy
 * from the archive. Flat trees only: it measures, it does not archive. */
#define _GNU_SOURCE
#include <dirent.h>
#include <pthread.h>
#include <stdatomic.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

enum { kRecord = 128, kBlock = 1 << 20, kMaxFile = 1 << 20, kPipe = 256 << 10 };

static char block[kBlock];
static size_t held;
static int archive = -1;

static void drain(void) {
  if (held > 0 && write(archive, block, held) != (ssize_t)held) exit(1);
  held = 0;
}

static void emit(const char* data, size_t count) {
  while (count > 0) {
    size_t room = kBlock - held, step = count < room ? count : room;
    memcpy(block + held, data, step);
    held += step, data += step, count -= step;
    if (held == kBlock) drain();
  }
}

static void header(const char* tag, long size, const char* name) {
  char record[kRecord] = {0};
  memcpy(record, tag, strlen(tag));
  if (size >= 0) snprintf(record + 8, 20, "%ld", size);
  const size_t length = strlen(name);
  memcpy(record + 28, name, length < 99 ? length : 99);
  emit(record, kRecord);
}

static char data[kMaxFile + kRecord];

static void spliceLarge(int fd, const char* stored) {
  struct stat st;
  if (fstat(fd, &st) != 0) exit(1);
  header("file", st.st_size, stored);
  emit(data, kMaxFile);
  drain();
  int ends[2];
  if (pipe(ends) != 0 || fcntl(ends[1], F_SETPIPE_SZ, kPipe) < 0) exit(1);
  for (off_t left = st.st_size - kMaxFile; left > 0;) {
    ssize_t filled = splice(fd, NULL, ends[1], NULL, (size_t)(left < kPipe ? left : kPipe), 0);
    if (filled <= 0) exit(1);
    for (ssize_t drained = 0; drained < filled;) {
      ssize_t n = splice(ends[0], NULL, archive, NULL, (size_t)(filled - drained), 0);
      if (n <= 0) exit(1);
      drained += n;
    }
    left -= filled;
  }
  close(ends[0]), close(ends[1]), close(fd);
  static const char zeros[kRecord];
  emit(zeros, (kRecord - (size_t)st.st_size % kRecord) % kRecord);
}

static void packLevel(int directory, const char* relative) {
  DIR* listing = fdopendir(directory);
  if (listing == NULL) exit(1);
  struct dirent* entry;
  while ((entry = readdir(listing)) != NULL) {
    if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
    char stored[256];
    snprintf(stored, sizeof stored, "%s%s", relative, entry->d_name);
    if (entry->d_type == DT_DIR) {
      header("ordner", -1, stored);
      char below[260];
      snprintf(below, sizeof below, "%s\\", stored);
      packLevel(openat(dirfd(listing), entry->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC), below);
      continue;
    }
    int fd = openat(dirfd(listing), entry->d_name, O_RDONLY | O_CLOEXEC);
    if (fd < 0 || flock(fd, LOCK_SH | LOCK_NB) != 0) exit(1);
    ssize_t size = read(fd, data, kMaxFile);
    if (size < 0) exit(1);
    if (size == kMaxFile) {
      spliceLarge(fd, stored);
      continue;
    }
    close(fd);
    header("file", size, stored);
    size_t records = size <= kRecord ? 1 : ((size_t)size + kRecord - 1) / kRecord;
    memset(data + size, 0, records * kRecord - (size_t)size);
    emit(data, records * kRecord);
  }
  closedir(listing);
}

static int pack(const char* directory, const char* path) {
  archive = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (archive < 0 || flock(archive, LOCK_EX | LOCK_NB) != 0) return 1;
  packLevel(open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC), "");
  header("end", -1, "");
  drain();
  return close(archive) != 0;
}

static int extract(const char* path, const char* directory) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  struct stat st;
  if (fd < 0 || flock(fd, LOCK_SH | LOCK_NB) != 0 || fstat(fd, &st) != 0) return 1;
  const char* bytes = mmap(NULL, (size_t)st.st_size, PROT_READ, MAP_PRIVATE, fd, 0);
  int destination = open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (bytes == MAP_FAILED || destination < 0) return 1;
  for (off_t at = 0; at + kRecord <= st.st_size;) {
    const char* record = bytes + at;
    char name[100];
    memcpy(name, record + 28, sizeof name);
    name[99] = '\0';
    for (char* c = name; *c != '\0'; ++c) {
      if (*c == '\\') *c = '/';
    }
    at += kRecord;
    if (strcmp(record, "end") == 0) break;
    if (strcmp(record, "ordner") == 0) {
      mkdirat(destination, name, 0777);
      continue;
    }
    long size = atol(record + 8);
    int out = openat(destination, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (out < 0 || flock(out, LOCK_EX | LOCK_NB) != 0) return 1;
    if (size > kMaxFile) {
      off_t from = at;
      for (long moved = 0; moved < size;) {
        ssize_t n = copy_file_range(fd, &from, out, NULL, (size_t)(size - moved), 0);
        if (n <= 0) return 1;
        moved += n;
      }
    } else if (size > 0 && write(out, bytes + at, (size_t)size) != size) {
      return 1;
    }
    close(out);
    at += (size <= kRecord ? 1 : (size + kRecord - 1) / kRecord) * kRecord;
  }
  return 0;
}

enum { kReaders = 16 };

static char** paths;
static size_t pathCount, pathRoom;
static atomic_size_t nextPath;

static void listFiles(const char* folder) {
  DIR* listing = opendir(folder);
  if (listing == NULL) exit(1);
  struct dirent* entry;
  while ((entry = readdir(listing)) != NULL) {
    if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
    char* path = malloc(strlen(folder) + strlen(entry->d_name) + 2);
    if (path == NULL) exit(1);
    sprintf(path, "%s/%s", folder, entry->d_name);
    if (entry->d_type == DT_DIR) {
      listFiles(path);
      free(path);
      continue;
    }
    if (pathCount == pathRoom) {
      pathRoom = pathRoom * 2 + 1024;
      paths = realloc(paths, pathRoom * sizeof *paths);
      if (paths == NULL) exit(1);
    }
    paths[pathCount++] = path;
  }
  closedir(listing);
}

static void* readFiles(void* unused) {
  (void)unused;
  char* buffer = malloc(kBlock);
  if (buffer == NULL) exit(1);
  for (size_t i; (i = atomic_fetch_add(&nextPath, 1)) < pathCount;) {
    int fd = open(paths[i], O_RDONLY | O_CLOEXEC);
    if (fd < 0) exit(1);
    while (read(fd, buffer, kBlock) > 0) {
    }
    close(fd);
  }
  free(buffer);
  return NULL;
}

static int readAll(const char* directory) {
  listFiles(directory);
  pthread_t readers[kReaders];
  for (int i = 0; i < kReaders; ++i) {
    if (pthread_create(&readers[i], NULL, readFiles, NULL) != 0) return 1;
  }
  for (int i = 0; i < kReaders; ++i) pthread_join(readers[i], NULL);
  return 0;
}

int main(int argc, char** argv) {
  if (argc == 4 && strcmp(argv[1], "pack") == 0) return pack(argv[2], argv[3]);
  if (argc == 4 && strcmp(argv[1], "extract") == 0) return extract(argv[2], argv[3]);
  if (argc == 3 && strcmp(argv[1], "read") == 0) return readAll(argv[2]);
  fprintf(stderr, "usage: probe pack DIR ARCHIVE | probe extract ARCHIVE DIR | probe read DIR\n");
  return 2;
}
