#!/usr/bin/env bash
# Builds the Debian package <build>/deb/norvel-setup_<version>_amd64.deb and checks it with
# lintian: /usr/bin/norvel-setup (the unattended program, no Qt), the window program under
# /usr/lib/norvel-setup (where norvel-setup looks for it), the man page norvel-setup(1) made from
# the --help text, and a desktop entry. Depends are worked out by dpkg-shlibdeps, plus a Chinese
# font; wine and locales are recommended.
# Installed so, the program takes the package folder from --package or the working folder.
# Usage: make-deb.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:?usage: make-deb.sh BUILD_DIR}" && pwd)
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
for tool in dpkg-deb dpkg-shlibdeps dpkg-gencontrol lintian strip gzip; do
  command -v "$tool" >/dev/null || { echo "needs $tool (make installs it)" >&2; exit 1; }
done

version=$("$build/norvel-setup" --version | awk '{print $2}')
out="$build/deb"
root="$out/root"
rm -rf "$out"
mkdir -p "$root/usr/bin" "$root/usr/lib/norvel-setup" "$root/usr/share/man/man1" \
  "$root/usr/share/applications" "$root/usr/share/doc/norvel-setup" "$root/DEBIAN" \
  "$out/debian"

install -m 755 -s --strip-program=strip "$build/norvel-setup" "$root/usr/bin/norvel-setup"
install -m 755 -s --strip-program=strip "$build/norvel-setup-window" \
  "$root/usr/lib/norvel-setup/norvel-setup-window"
# The Windows helper for the Wine steps (Wine needs no exec bit on it).
install -m 644 "$build"/norvel-wine-helper-*.exe "$root/usr/lib/norvel-setup/"
install -m 644 "$source_dir/deploy/debian/norvel-setup.desktop" "$root/usr/share/applications/"
install -D -m 644 "$source_dir/cli/completion/norvel-setup.bash" \
  "$root/usr/share/bash-completion/completions/norvel-setup"

# The man page: the --help text as it stands, under the sections a man page has.
{
  printf '.TH NORVEL-SETUP 1 "%s" "norvel-setup %s" "User Commands"\n' \
    "$(date -u -d "@$(git -C "$source_dir" log -1 --format=%ct 2>/dev/null || date +%s)" +%Y-%m-%d)" \
    "$version"
  printf '.SH NAME\nnorvel-setup \\- install the Norvel file transfer system (server or client)\n'
  printf '.SH DESCRIPTION\n.nf\n'
  "$build/norvel-setup" --help | sed -e 's/\\/\\e/g' -e 's/^\./\\\&./' -e "s/^'/\\\\\\&'/"
  printf '.fi\n.SH FILES\n.TP\n/usr/lib/norvel-setup/norvel-setup-window\nthe window program\n'
}  | gzip -9n >"$root/usr/share/man/man1/norvel-setup.1.gz"
chmod 644 "$root/usr/share/man/man1/norvel-setup.1.gz"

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
