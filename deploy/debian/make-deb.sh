#!/usr/bin/env bash
# Builds the Debian package <build>/deb/norvel-setup_<version>_amd64.deb and checks it with
# lintian: /usr/bin/norvel-setup (the unattended program, no Qt), the window program and the
# Windows helpers under /usr/lib/norvel-setup (where norvel-setup looks for them), the man page
# norvel-setup(1) made from the --help text, a desktop entry and the bash completion, laid out by
# the build's install rules. Depends are worked out by dpkg-shlibdeps, plus a Chinese
# font; wine and locales are recommended.
# Installed so, the program takes the package folder from --package or the working folder.
# Usage: make-deb.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:?usage: make-deb.sh BUILD_DIR}" && pwd)
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
for tool in cmake dpkg-deb dpkg-shlibdeps dpkg-gencontrol lintian strip gzip; do
  command -v "$tool" >/dev/null || { echo "needs $tool (make installs it)" >&2; exit 1; }
done

version=$("$build/norvel-setup" --version | awk '{print $2}')
out="$build/deb"
root="$out/root"
rm -rf "$out"
mkdir -p "$root/usr/share/doc/norvel-setup" "$root/DEBIAN" "$out/debian"

# The programs, the Windows helpers, the man page, the desktop entry and the completion, where the
# build's install rules (deploy/CMakeLists.txt) put them.
cmake --install "$build" --prefix "$root/usr" --component system --strip >/dev/null
[ -f "$root/usr/share/man/man1/norvel-setup.1.gz" ] || { echo "no man page: build first" >&2; exit 1; }

install -m 644 "$source_dir/deploy/debian/copyright" "$root/usr/share/doc/norvel-setup/copyright"
date_rfc=$(date -R -u -d "@$(git -C "$source_dir" log -1 --format=%ct 2>/dev/null || date +%s)")
printf 'norvel-setup (%s) bookworm; urgency=medium\n\n  * Package of norvel-setup %s.\n\n -- %s  %s\n' \
  "$version" "$version" "Norvel setup maintainers <maintainers@norvel.example>" "$date_rfc" |
  gzip -9n >"$root/usr/share/doc/norvel-setup/changelog.gz"
chmod 644 "$root/usr/share/doc/norvel-setup/changelog.gz"

# dpkg-shlibdeps and dpkg-gencontrol work in a source tree: debian/control is their input.
cp "$source_dir/deploy/debian/control" "$out/debian/control"
printf 'norvel-setup (%s) bookworm; urgency=medium\n\n  * Package.\n\n -- %s  %s\n' \
  "$version" "Norvel setup maintainers <maintainers@norvel.example>" "$date_rfc" \
  >"$out/debian/changelog"
(
  cd "$out"
  dpkg-shlibdeps -Tdebian/substvars root/usr/bin/norvel-setup \
    root/usr/lib/norvel-setup/norvel-setup-window
  dpkg-gencontrol -pnorvel-setup -Proot -Tdebian/substvars -Vmisc:Depends= -cdebian/control -ldebian/changelog \
    -fdebian/files
)
(cd "$root" && find usr -type f -exec md5sum {} + | sort -k2) >"$root/DEBIAN/md5sums"
chmod 644 "$root/DEBIAN/md5sums"

deb="$out/norvel-setup_${version}_amd64.deb"
dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null
echo "Debian package: $deb ($(du -h "$deb" | cut -f1))"
dpkg-deb -f "$deb" Depends Recommends | sed 's/^/  /'
lintian --tag-display-limit 0 "$deb" || { echo "lintian reports errors" >&2; exit 1; }
