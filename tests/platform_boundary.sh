#!/usr/bin/env bash
# The operating system is reached only through platform/: no production file
# of another folder includes a POSIX header or uses a POSIX name, and
# platform/ includes nothing of the other folders. Tests, benchmarks and fuzz
# harnesses may exercise POSIX on purpose and are not checked.
set -uo pipefail
cd "${1:-$(dirname "$0")/..}"
status=0
production=$(find driver description datafiles textio inspect -name '*.cpp' -o -name '*.h' | grep -v '_test\.cpp$' | sort)
headers='#include <(unistd|fcntl|sys/|signal|csignal|pthread|dirent|execinfo|dlfcn|grp|pwd|poll|cxxabi|windows)'
names='\berrno\b|\bO_RDWR\b|\bAT_FDCWD\b|struct stat\b|\biovec\b|\bssize_t\b|\bHANDLE\b'
if found=$(grep -nE "$headers|$names" $production); then
  echo "platform names outside platform/:"
  echo "$found"
  status=1
fi
if found=$(grep -nE '#include "(driver|description|datafiles|textio|inspect)/' platform/*); then
  echo "platform/ includes other folders:"
  echo "$found"
  status=1
fi
exit $status
