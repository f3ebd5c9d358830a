#include "folder_number.h"

#include "env.h"

namespace vesk {

int32_t nextFolderNumber() {
  Env* env = Env::Default();
  // The word holds state ^ 1, so that a thread's word, 0 until first stored,
  // stands for the state 1 that every thread starts with.
  uint32_t state = env->exchangeThreadWord(0) ^ 1u;
  int64_t r[9];
  for (int64_t& value : r) {
    state = state * 214013u + 2531011u;
    value = (state >> 16) & 0x7FFF;
  }
  (void)env->exchangeThreadWord(state ^ 1u);
  int64_t v = (r[0] * r[1] + r[2]) * (r[3] * r[4] + r[5]) + r[6] * r[7] + r[8];
  return static_cast<int32_t>(static_cast<uint32_t>(v));
}

}  // namespace vesk
