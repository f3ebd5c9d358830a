/* What the C hosts share: a check that names each failure and counts it,
 * and paths under the scratch prefix a host is given. */
#ifndef VESK_TESTS_HOST_CHECK_H_
#define VESK_TESTS_HOST_CHECK_H_

#include <stdio.h>

static int failures = 0;
static char prefix[1024];

#define CHECK(condition)                                                      \
  do {                                                                        \
    if (!(condition)) {                                                       \
      fprintf(stderr, "%s:%d: FAILED: %s\n", __FILE__, __LINE__, #condition); \
      ++failures;                                                             \
    }                                                                         \
  } while (0)

/* prefix + name; two may stand in one call. */
static const char* scratch(const char* name) {
  static char paths[2][1200];
  static int turn = 0;
  turn = 1 - turn;
  snprintf(paths[turn], sizeof paths[turn], "%s%s", prefix, name);
  return paths[turn];
}

#endif /* VESK_TESTS_HOST_CHECK_H_ */
