#!/bin/sh
# Fails on a disk call outside platform/ that picks its own way of treating links: an open with
# O_NOFOLLOW, an openat, a rename or removal relative to a descriptor. The rooms above the platform
# take these from its calls (platform/entry_access.h, folder_open.h, file_replace.h …), so that
# whether a link is followed is decided in one place. Usage: check_disk_calls.sh <source tree>
cd "${1:-.}" || exit 2
found=$(grep -rnE 'O_NOFOLLOW|::openat2?\(|::renameat2?\(|::unlinkat\(|::mkdirat\(' \
  --include='*.h' --include='*.cpp' wine run config system install gate cli app)
if [ -n "$found" ]; then
  echo "$found"
  echo "disk calls outside platform/: use the platform's calls"
  exit 1
fi
echo "disk calls: every descriptor-relative call is the platform's"
