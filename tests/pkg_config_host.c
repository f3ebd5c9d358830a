/* A C program built against the installed library with pkg-config: packs a
 * tree through the C entries, gets its sound files back, and reads the
 * archive through the reading API.
 * usage: pkg_config_host TREE/ ARCHIVE OUT/ */
#include <stdio.h>
#include <string.h>

#include <VeskReader.h>
#include <VeskSound.h>

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const char* packed = VeskArchive_pack(argv[1], argv[2]);
  const char* extracted = VeskArchive_extract(argv[2], argv[3], ".mp3", 0);
  const char* folder = VeskSound_extract(argv[2]);
  printf("pack \"%s\", extract \"%s\", sound folder %s\n", packed, extracted, folder);
  VeskReader* reader = VeskReader_open(argv[2], NULL);
  VeskEntry entry;
  entry.structSize = sizeof entry;
  int entries = 0, stepped;
  while ((stepped = VeskReader_next(reader, &entry)) == 1) ++entries;
  printf("%d entries, \"%s\"\n", entries, VeskReader_problem(reader, NULL));
  const int read = stepped == 0 && entries > 0 && VeskReader_close(reader) == 0;
  return strcmp(packed, "") == 0 && strcmp(extracted, "") == 0 && strlen(folder) > 0 && read ? 0 : 1;
}
