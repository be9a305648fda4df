#!/bin/bash
# Builds norvel-setup and the window program on the oldest system the medium runs on, Debian 11
# (bullseye: glibc 2.31, GCC 10, Qt 5.15), in a tree made once with debootstrap and kept under
# the build folder, and makes the medium there from that build, with bullseye's libraries.
# Usage: build-bullseye.sh BUILD_DIR [PACKAGE_DIR]
#   BUILD_DIR/bullseye/       the build (CMake and Ninja, inside the tree)
#   BUILD_DIR/medium/         the medium (MEDIUM_OUT names another folder; make-medium.sh)
# PACKAGE_DIR: the package to put on the medium; without it the demo package of BUILD_DIR.
# BULLSEYE_TARGETS names other targets to build (the window's tests, for the tests).
# Exits 77 when the tree cannot be made because the archive cannot be reached.
set -euo pipefail
build=$(cd "${1:?usage: build-bullseye.sh BUILD_DIR [PACKAGE_DIR]}" && pwd)
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
package=${2:-}
out=${MEDIUM_OUT:-$build/medium}
tree="$build/debian-trees/bullseye-build"
targets=${BULLSEYE_TARGETS:-norvel-setup norvel-setup-window}

bash "$source_dir/deploy/medium/debian-tree.sh" "$build/debian-trees" bullseye build || exit $?
if [ -z "$package" ]; then
  package=$(bash "$source_dir/demo/make-package.sh" "$build")
fi
package=$(cd "$package" && pwd)
mkdir -p "$build/bullseye" "$build/bullseye-ccache" "$out"
out=$(cd "$out" && pwd)
# The Windows helpers are Windows programs, the same whichever system builds them: the tree has no
# mingw-w64, so the host's build hands them over to the medium.
for helper in "$build"/norvel-wine-helper-*.exe; do
  [ -f "$helper" ] && cp "$helper" "$build/bullseye/"
done

# The sources read-only; the build, the compiler cache, the package and the medium bound in.
# CMake 3.18's own GTest module names no GTest::gtest target: the one googletest installs does.
unshare --mount --propagation private bash -c '
  set -e
  root=$1 source=$2 build=$3 package=$4 out=$5 && shift 5
  mount -t proc proc "$root/proc" && mount --rbind /dev "$root/dev"
  for pair in "$source:/src" "$build/bullseye:/out" "$build/bullseye-ccache:/ccache" \
    "$package:/package" "$out:/medium"; do
    mkdir -p "$root${pair#*:}" && mount --bind "${pair%%:*}" "$root${pair#*:}"
  done
  mount -o remount,bind,ro "$root/src"
  exec chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 \
    CCACHE_DIR=/ccache MEDIUM_OUT=/medium MEDIUM_ARCHIVES="${MEDIUM_ARCHIVES:-yes}" sh -c "
      cmake -S /src -B /out -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_FIND_PACKAGE_PREFER_CONFIG=ON >/dev/null &&
      cmake --build /out --target $* &&
      bash /src/deploy/medium/make-medium.sh /out /package"
' build-bullseye "$tree" "$source_dir" "$build" "$package" "$out" $targets
echo "The medium is in $out"
