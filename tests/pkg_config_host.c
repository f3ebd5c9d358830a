/* A C program built against the installed library with pkg-config: packs a
 * tree through the C entries and gets its sound files back.
 * usage: pkg_config_host TREE/ ARCHIVE OUT/ */
#include <stdio.h>
#include <string.h>

#include <VeskSound.h>

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const char* packed = VeskArchive_pack(argv[1], argv[2]);
  const char* extracted = VeskArchive_extract(argv[2], argv[3], ".mp3", 0);
  const char* folder = VeskSound_extract(argv[2]);
  printf("pack \"%s\", extract \"%s\", sound folder %s\n", packed, extracted, folder);
  return strcmp(packed, "") == 0 && strcmp(extracted, "") == 0 && strlen(folder) > 0 ? 0 : 1;
}
