#!/usr/bin/env bash
# A library built with VESK_PORTABLE_POSIX neither calls nor names what
# only Linux has: its imports, and the sources it was built from.
# Arguments: the shared library, then the POSIX layer's sources.
set -euo pipefail
library=$1
shift
calls='syscall|splice|tee|vmsplice|copy_file_range|sendfile|sendfile64|pipe2|statx|fallocate|fallocate64|renameat2|memfd_create|sync_file_range|readahead|preadv2|pwritev2'
names='\bO_PATH\b|\bO_TMPFILE\b|\bRWF_[A-Z]|F_[SG]ETPIPE_SZ|RESOLVE_[A-Z]|SPLICE_F_|\bSYS_[a-z]|__NR_|<linux/|<sys/syscall\.h>|<sys/sendfile\.h>'
status=0
if nm -D --undefined-only "$library" | awk '{print $2}' | sed 's/@.*//' | grep -xE "$calls"; then
  echo "imported by $library, which only Linux has"
  status=1
fi
if grep -nE "$names" "$@" platform/*.h; then
  echo "named in the sources, which only Linux has"
  status=1
fi
exit $status
