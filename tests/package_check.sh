#!/usr/bin/env bash
# The .deb files as a user takes them: checks that lintian finds none of
# Debian's hardening missing, installs select-students,
# libselect-students-dev and python3-select-students with apt-get, checks
# that the program answers the example and finds its man page, that
# pkg-config gives no path of the system's own, that a CMake project and a
# pkg-config build use the installed library and answer as the program does
# (tests/library_check.sh --installed), and that Debian's
# python3 imports the module, installed over an older python3-select-students
# of the older layout, then removes them with apt-get and checks that
# nothing they installed is left.
#   bash tests/package_check.sh DEB_DIR
# It installs into the system, as root or through sudo, so run it where that
# is wanted (CI does). No package may be installed before; they are removed
# however the check ends.
set -euo pipefail
cd "$(dirname "$0")/.."

fail() {
  echo "package_check: $*" >&2
  exit 1
}
[ $# -eq 1 ] || fail "usage: $0 DEB_DIR"
packages=(select-students libselect-students-dev python3-select-students)
debs=()
for package in "${packages[@]}"; do
  found=("$1/${package}"_*.deb)
  [ ${#found[@]} -eq 1 ] && [ -f "${found[0]}" ] ||
    fail "want one ${package}_*.deb in $1, found: ${found[*]}"
  debs+=("$(realpath "${found[0]}")")
done
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
# Waits for another apt-get or dpkg on the machine instead of failing.
apt_get() {
  DEBIAN_FRONTEND=noninteractive $sudo apt-get -y -q -o DPkg::Lock::Timeout=300 "$@"
}

installed() {
  [ "$(dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null || true)" = installed ]
}
for package in "${packages[@]}"; do
  ! installed "$package" || fail "$package is installed already; remove it first"
done

work="$(mktemp -d)"
cleanup() {
  local package
  for package in "${packages[@]}"; do
    if installed "$package"; then
      apt_get remove "${packages[@]}" >/dev/null || true
      break
    fi
  done
  rm -rf "$work"
}
trap cleanup EXIT

# Built with Debian's hardening flags: lintian, where there is one, names
# none missing (such tags are notes, which --fail-on never counts).
if command -v lintian >/dev/null; then
  lintian --display-info --pedantic --fail-on none "${debs[@]}" >"$work/lintian" 2>&1 || {
    cat "$work/lintian"
    fail "lintian failed"
  }
  if grep ': hardening-' "$work/lintian" >&2; then
    fail "lintian finds the hardening above missing"
  fi
  echo "lintian --pedantic: no hardening missing"
fi

# What the packages hold, and which of those paths (folders such as
# /usr/bin) were there before them: those alone may remain after removal.
for deb in "${debs[@]}"; do
  dpkg-deb --fsys-tarfile "$deb" | tar -t | sed 's|^\./|/|; s|/$||' | grep -v '^/\?$'
done | sort -u >"$work/paths"
while read -r path; do
  if [ -e "$path" ]; then echo "$path"; fi
done <"$work/paths" >"$work/there-before"

# The Python package first as an older version laid it out, the compiled
# module itself named __init__, which the upgrade must take away: Python
# would import it before __init__.py.
python_folder=/usr/lib/python3/dist-packages/select_students
suffix="$(/usr/bin/python3 -c 'import sysconfig; print(sysconfig.get_config_var("EXT_SUFFIX"))')"
dpkg-deb -R "${debs[2]}" "$work/older"
mv "$work/older$python_folder/_core$suffix" "$work/older$python_folder/__init__$suffix"
rm "$work/older$python_folder/__init__.py"
sed -i 's/^Version: .*/&~older/' "$work/older/DEBIAN/control"
(cd "$work/older" && find usr -type f -exec md5sum {} + >DEBIAN/md5sums)
dpkg-deb --root-owner-group -b "$work/older" "$work/older.deb" >/dev/null
apt_get install --no-install-recommends "$work/older.deb" >"$work/install.log" 2>&1 || {
  cat "$work/install.log"
  fail "apt-get install of the older python3-select-students failed"
}
apt_get install --no-install-recommends "${debs[@]}" >"$work/install.log" 2>&1 || {
  cat "$work/install.log"
  fail "apt-get install failed"
}
dpkg-query -L "${packages[@]}" | grep -v -e '^/\.$' -e '^$' | sort -u >"$work/listed"
diff "$work/paths" "$work/listed" >&2 || fail "dpkg lists other files than the packages hold"

version="$(dpkg-deb -f "${debs[0]}" Version)"
[ "$(select-students --version | head -n 1)" = "select-students $version" ] ||
  fail "the installed program is not version $version"
select-students <examples/input.txt | cmp - examples/expected-output.txt ||
  fail "the installed program answers the example otherwise"
[ "$(man -w select-students)" = /usr/share/man/man1/select-students.1.gz ] ||
  fail "man does not find the installed page"
archive="$(grep '/libselect_students\.a$' "$work/listed")"
libdir="$(dirname "${archive#/usr/}")"
echo "installed ${packages[*]} $version; the library in /usr/$libdir"
# Installed in /usr, its pkg-config file gives the system's own folders,
# which pkg-config leaves out, rather than paths through pkgconfig/../..
cflags="$(pkg-config --cflags select_students | xargs)"
libs="$(pkg-config --libs select_students | xargs)"
[ -z "$cflags" ] || fail "pkg-config --cflags gives: $cflags"
[ "$libs" = -lselect_students ] || fail "pkg-config --libs gives: $libs"
echo "pkg-config: no --cflags, --libs $libs"
bash tests/library_check.sh --installed /usr "$libdir"
# From an empty folder, so that nothing but the installed module is found;
# free to write byte-compiled files, which the removal must take too.
answer="$(cd "$work" && env -u PYTHONDONTWRITEBYTECODE /usr/bin/python3 -c 'import select_students as s
print(s.__version__, s.largest(s.minutes_of([900, 905, 920]), [2, 1, 3], 10, 5), s.__file__)')"
[ "$answer" = "$version 2 $python_folder/__init__.py" ] ||
  fail "the installed Python module answers: $answer"
[ ! -e "$python_folder/__init__$suffix" ] || fail "the upgrade left $python_folder/__init__$suffix"
echo "python3 imports the installed module, upgraded from the older layout, and answers the example"

apt_get remove "${packages[@]}" >"$work/remove.log" 2>&1 || {
  cat "$work/remove.log"
  fail "apt-get remove failed"
}
for package in "${packages[@]}"; do
  [ -z "$(dpkg-query -W -f='${db:Status-Abbrev}' "$package" 2>/dev/null || true)" ] ||
    [ "$(dpkg-query -W -f='${db:Status-Status}' "$package")" = not-installed ] ||
    fail "dpkg still knows $package: $(dpkg-query -W -f='${db:Status-Abbrev}' "$package")"
done
left=()
while read -r path; do
  if [ -e "$path" ] && ! grep -qxF "$path" "$work/there-before"; then left+=("$path"); fi
done <"$work/paths"
[ ${#left[@]} -eq 0 ] || fail "apt-get remove left: ${left[*]}"
echo "removed: nothing of the $(wc -l <"$work/paths") paths they installed is left"
