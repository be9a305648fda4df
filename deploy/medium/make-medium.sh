#!/usr/bin/env bash
# Makes the self-contained installation medium under <build>/medium:
#   norvel-setup/       the installation package folder, ready to copy: the stripped program, the
#                       package (SF.txt, 服务器, 客户机), setup.sh and a desktop entry to start it,
#                       and runtime/ with the window program and everything it needs that an X
#                       desktop may lack (Qt, its plugins, ICU, the xcb utility libraries, a Chinese
#                       font with a private fontconfig file, and their licences)
#   norvel-setup.tar.gz and norvel-setup.iso (Joliet and Rock Ridge) of that folder.
# Usage: make-medium.sh BUILD_DIR [PACKAGE_DIR]   (PACKAGE_DIR: a folder with SF.txt, 服务器 and/or
# 客户机; without it the demo package is assembled and used). MEDIUM_OUT names another folder than
# <build>/medium; MEDIUM_ARCHIVES=no leaves the archives out.
#
# Libraries are found through $ORIGIN-relative run paths, the plugins through qt.conf; nothing
# depends on LD_LIBRARY_PATH or on where the folder is mounted. Taken from the system, as any X
# desktop has them, are only the libraries named in system_sonames and what those need in turn.
# `make medium` runs it inside the Debian 11 build tree (build-bullseye.sh), so that what it
# bundles asks for no newer C library than that system's.
set -euo pipefail
build=$(cd "${1:?usage: make-medium.sh BUILD_DIR [PACKAGE_DIR]}" && pwd)
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
package=${2:-}
out=${MEDIUM_OUT:-$build/medium}
medium="$out/norvel-setup"
runtime="$medium/runtime"
font=/usr/share/fonts/truetype/wqy/wqy-microhei.ttc

for tool in cmake patchelf xorriso objdump strip dpkg-query; do
  command -v "$tool" >/dev/null || { echo "needs $tool (make installs it)" >&2; exit 1; }
done
[ -r "$font" ] || { echo "needs $font (Debian package fonts-wqy-microhei)" >&2; exit 1; }
for program in norvel-setup norvel-setup-window; do
  [ -x "$build/$program" ] || { echo "no $build/$program: build first (make build)" >&2; exit 1; }
done
# The plugins of the Qt the window was built with (Qt 5.15 on the medium, Qt 6 elsewhere).
qt_major=$(ldd "$build/norvel-setup-window" | grep -o 'libQt[56]Core' | head -n 1 | tr -dc 56)
qt_plugins=/usr/lib/x86_64-linux-gnu/qt$qt_major/plugins
[ -d "$qt_plugins" ] || { echo "no Qt plugins at $qt_plugins" >&2; exit 1; }
if [ -z "$package" ]; then
  package=$(bash "$source_dir/demo/make-package.sh" "$build")
fi
package=$(cd "$package" && pwd)
[ -f "$package/SF.txt" ] || { echo "no SF.txt in $package" >&2; exit 1; }

# The window's plugins: both platforms the window runs on, the one image format it reads besides
# PNG (the background is a JPEG), and the input methods for typing Chinese. No X GL integration:
# the window draws without OpenGL, and Qt 5's would load the system's GL driver at every start
# (about 200 ms, twice the window's own start-up).
plugins=(platforms/libqxcb.so platforms/libqoffscreen.so
  imageformats/libqjpeg.so
  platforminputcontexts/libibusplatforminputcontextplugin.so
  platforminputcontexts/libcomposeplatforminputcontextplugin.so)

# What the target machine provides: the C and C++ runtime and the X desktop's own libraries.
# libxkbcommon is bundled with libxkbcommon-x11, which reaches into its internals: the two must
# come from one version (a newer system's libxkbcommon under the bundled -x11 crashes the window).
system_sonames=(libc.so.6 libm.so.6 libdl.so.2 libpthread.so.0 librt.so.1 ld-linux-x86-64.so.2
  libstdc++.so.6 libgcc_s.so.1
  libX11.so.6 libX11-xcb.so.1 libxcb.so.1 libXext.so.6 libXrender.so.1 libfontconfig.so.1
  libfreetype.so.6 libGL.so.1 libEGL.so.1 libglib-2.0.so.0 libdbus-1.so.3)

rm -rf "$medium" "$out/norvel-setup.tar.gz" "$out/norvel-setup.iso"
mkdir -p "$runtime/lib" "$runtime/fonts" "$runtime/licences"

# "soname path" for every library an object needs, directly or not.
needed() { ldd "$@" | awk '$2 == "=>" && $3 ~ /^\// { print $1, $3 }' | sort -u; }

# The system's libraries and everything they load.
declare -A system=()
system_paths=()
for soname in "${system_sonames[@]}"; do
  system[$soname]=1
  path=$(/sbin/ldconfig -p | awk -v s="$soname" '$1 == s && /x86-64/ && !found { print $NF; found = 1 }')
  [ -n "$path" ] && system_paths+=("$path")
done
while read -r soname _; do system[$soname]=1; done < <(needed "${system_paths[@]}")

# The programs, stripped (the one an administrator starts beside the package, the window and the
# Windows helpers in runtime/), setup.sh and the desktop entry, where the build's install rules
# (deploy/CMakeLists.txt) put them on the medium.
cmake --install "$build" --prefix "$medium" --component medium --strip >/dev/null
compgen -G "$runtime/norvel-wine-helper-*.exe" >/dev/null || echo "no Wine helper built" >&2
objects=("$medium/norvel-setup" "$runtime/norvel-setup-window")
for plugin in "${plugins[@]}"; do
  mkdir -p "$runtime/plugins/$(dirname "$plugin")"
  cp "$qt_plugins/$plugin" "$runtime/plugins/$plugin"
  patchelf --set-rpath '$ORIGIN/../../lib' "$runtime/plugins/$plugin"
  objects+=("$qt_plugins/$plugin")
done
patchelf --set-rpath '$ORIGIN/runtime/lib' "$medium/norvel-setup"
patchelf --set-rpath '$ORIGIN/lib' "$runtime/norvel-setup-window"

# Every library the programs and plugins need that the system does not provide, under its
# soname (a real file: a FAT stick keeps no links), with the licence of its Debian package.
declare -A licenced=()
copy_licence() {
  local owner
  owner=$(dpkg-query -S "$1" 2>/dev/null | sed -n 1p | cut -d: -f1) || true
  if [ -z "$owner" ]; then
    owner=$(dpkg-query -S "$(readlink -f "$1")" 2>/dev/null | sed -n 1p | cut -d: -f1) || true
  fi
  [ -n "$owner" ] || { echo "no Debian package owns $1" >&2; exit 1; }
  [ -n "${licenced[$owner]:-}" ] && return
  licenced[$owner]=1
  cp -L "/usr/share/doc/$owner/copyright" "$runtime/licences/$owner.copyright"
}
while read -r soname path; do
  [ -n "${system[$soname]:-}" ] && continue
  cp -L "$path" "$runtime/lib/$soname"
  chmod 644 "$runtime/lib/$soname"
  patchelf --set-rpath '$ORIGIN' "$runtime/lib/$soname"
  copy_licence "$path"
done < <(needed "${objects[@]}")
for plugin in "${plugins[@]}"; do copy_licence "$qt_plugins/$plugin"; done
copy_licence "$font"

# Plugins relative to the window program.
printf '[Paths]\nPrefix = .\nPlugins = plugins\n' >"$runtime/qt.conf"

# The font, and a fontconfig file that keeps the system's configuration and adds the font's
# folder; norvel-setup sets FONTCONFIG_FILE to it for the window alone.
cp "$font" "$runtime/fonts/"
cat >"$runtime/fonts/fonts.conf" <<'XML'
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <include ignore_missing="yes">/etc/fonts/fonts.conf</include>
  <dir prefix="relative">.</dir>
  <cachedir prefix="xdg">fontconfig</cachedir>
</fontconfig>
XML

# The package.
cp -R "$package/SF.txt" "$medium/"
for kind in 服务器 客户机; do
  [ -d "$package/$kind" ] && cp -R "$package/$kind" "$medium/"
done
# The manifest an installation checks the package against as it copies it.
"$medium/norvel-setup" manifest "$medium" >/dev/null

# The oldest C library and C++ library versions anything on the medium asks for.
newest_version() {
  find "$medium" -type f \( -name '*.so*' -o -name 'norvel-setup*' \) ! -name '*.desktop' \
    -exec objdump -T {} + 2>/dev/null | grep -o "$1[0-9.]*" | sort -uV | tail -n 1
}
glibc=$(newest_version 'GLIBC_2\.')
glibcxx=$(newest_version 'GLIBCXX_3\.')

echo "Medium: $medium ($(du -sh "$medium" | cut -f1); runtime/ $(du -sh "$runtime" | cut -f1))"
echo "Needs at least: glibc ${glibc#GLIBC_}, for the window a libstdc++ with ${glibcxx}"
[ "${MEDIUM_ARCHIVES:-yes}" = no ] && exit 0
(cd "$out" && tar -czf norvel-setup.tar.gz norvel-setup)
LC_ALL=C.UTF-8 xorriso -as mkisofs -quiet -input-charset UTF-8 -R -J -joliet-long \
  -V NORVEL_SETUP -o "$out/norvel-setup.iso" -graft-points "norvel-setup=$medium" 2>&1 |
  grep -v -e '^xorriso : UPDATE' -e '^xorriso : NOTE' -e '^xorriso 1' -e '^$' >&2 || true

echo "        $out/norvel-setup.tar.gz ($(du -h "$out/norvel-setup.tar.gz" | cut -f1))"
echo "        $out/norvel-setup.iso ($(du -h "$out/norvel-setup.iso" | cut -f1))"
