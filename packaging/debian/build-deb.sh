#!/usr/bin/env bash
# Builds Tarvo's Debian package from a release build with Debian's own tools:
#
#   build-deb.sh BUILD_DIR VERSION OUTPUT.deb WORK
#
# The package's files are what `cmake --install --strip` of BUILD_DIR puts under /usr (the
# plug-in in both formats, tarvo-render, and its manual page when the build makes one), plus
# usr/share/doc/tarvo: the DEP-5 copyright file (packaging/debian/copyright), the changelog in
# Debian's form (made from CHANGELOG.md) and the manual with its pictures. Depends is what
# dpkg-shlibdeps reads from the binaries. WORK receives the package's tree, where Debian's tools
# expect it (WORK/debian/tarvo).
#
# TARVO_DEB_MAINTAINER overrides the Maintainer field; the date of the changelog's newest entry,
# while CHANGELOG.md has no dated section for VERSION, and of every file is the last commit's.
set -euo pipefail

if [ $# -ne 4 ]; then
  echo "usage: $0 BUILD_DIR VERSION OUTPUT.deb WORK" >&2
  exit 2
fi
build=$(realpath "$1")
version=$2
output=$(realpath -m "$3")
work=$(realpath -m "$4")
packaging=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "${packaging}/../.." && pwd)
maintainer=${TARVO_DEB_MAINTAINER:-The Tarvo developers <maintainers@tarvo.invalid>}
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "${source_dir}" log -1 --format=%ct 2>/dev/null || date +%s)}

root=${work}/debian/tarvo
rm -rf "${work}"
mkdir -p "${root}"

# What a packager's install gives, stripped as Debian strips (tarvo-render; the plug-ins the
# release build installs are its stripped copies already).
DESTDIR=${root} cmake --install "${build}" --prefix /usr --strip >/dev/null

# Manual pages go compressed (Debian policy 12.1). The build writes tarvo-render.1 when it has the
# man page's generator; a package built before that has none, and lintian says so.
if [ -d "${root}/usr/share/man" ]; then
  find "${root}/usr/share/man" -type f ! -name '*.gz' -exec gzip -9n {} +
fi

doc=${root}/usr/share/doc/tarvo
install -d "${doc}"
install -m 0644 "${packaging}/copyright" "${doc}/copyright"
perl "${packaging}/debian-changelog.pl" "${source_dir}/CHANGELOG.md" "${version}" "${maintainer}" \
  "$(date -u -R -d "@${SOURCE_DATE_EPOCH}")" >"${work}/changelog"
gzip -9n <"${work}/changelog" >"${doc}/changelog.gz"
# The manual and every picture it shows, side by side as in the sources' docs/.
install -m 0644 "${source_dir}/docs/manual.md" "${doc}/manual.md"
grep -o '](\([^)#:]*\.\(png\|jpg\|svg\)\))' "${source_dir}/docs/manual.md" | sed 's/^](//; s/)$//' | sort -u |
  while IFS= read -r picture; do install -m 0644 "${source_dir}/docs/${picture}" "${doc}/${picture}"; done

# Modes as dpkg expects them whatever the umask: programs 0755, everything else 0644.
find "${root}" -type d -exec chmod 0755 {} +
find "${root}" -type f -exec chmod 0644 {} +
chmod 0755 "${root}/usr/bin/"*

# Depends: the libraries the binaries need, with the versions their symbols need, as
# dpkg-shlibdeps reads them (it wants a debian/control naming the package, and finds the
# package's root by its DEBIAN folder).
install -d "${root}/DEBIAN"
printf 'Source: tarvo\n\nPackage: tarvo\nArchitecture: amd64\n' >"${work}/debian/control"
mapfile -t binaries < <(cd "${work}" && find debian/tarvo -type f \( -perm -u+x -o -name '*.clap' -o -name '*.so' \) |
  LC_ALL=C sort)
depends=$(cd "${work}" && dpkg-shlibdeps -O "${binaries[@]}" | sed -n 's/^shlibs:Depends=//p')
if [ -z "${depends}" ]; then
  echo "build-deb.sh: dpkg-shlibdeps found no dependencies" >&2
  exit 1
fi

installed_size=$(du -k -s --apparent-size --exclude=DEBIAN "${root}" | cut -f1)
sed -e "s|@VERSION@|${version}|" -e "s|@MAINTAINER@|${maintainer}|" -e "s|@DEPENDS@|${depends}|" \
  -e "s|@INSTALLED_SIZE@|${installed_size}|" "${packaging}/control.in" >"${root}/DEBIAN/control"
(cd "${root}" && find usr -type f | LC_ALL=C sort | xargs md5sum) >"${root}/DEBIAN/md5sums"
chmod 0644 "${root}/DEBIAN/control" "${root}/DEBIAN/md5sums"

# The same sources give the same package: every date is the last commit's.
find "${root}" -exec touch --no-dereference -d "@${SOURCE_DATE_EPOCH}" {} +
mkdir -p "$(dirname "${output}")"
dpkg-deb --root-owner-group -Zxz --build "${root}" "${output}" >/dev/null
