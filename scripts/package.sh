#!/usr/bin/env bash
# Builds the Debian package of the controller for the board (armhf) or for
# this machine (amd64):
#   scripts/package.sh armhf|amd64
# into build/package/hfamp_<version>_<arch>.deb. The version is the one the
# program reports (kVersionText in src/core/works.h).
set -euo pipefail
cd "$(dirname "$0")/.."

arch=${1:-}
case "$arch" in
  armhf) scripts/install-deps.sh armhf ;;
  amd64) scripts/install-deps.sh bench ;;
  *)
    echo "usage: $0 armhf|amd64" >&2
    exit 2
    ;;
esac
scripts/install-deps.sh package

version=$(sed -n 's/.*kVersionText = "\([^"]*\)".*/\1/p' src/core/works.h)
if [ -z "$version" ]; then
  echo "no version found in src/core/works.h" >&2
  exit 1
fi

build=build/package-build/$arch
options=(-DCMAKE_BUILD_TYPE=Release -DHFAMP_TESTS=OFF -DHFAMP_BENCHMARKS=OFF -DHFAMP_WERROR=ON)
[ "$arch" = armhf ] && options+=(-DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/armhf.cmake")
cmake -S . -B "$build" -G Ninja "${options[@]}" >/dev/null
cmake --build "$build" -j "$(nproc)" --target hfamp artwork

stage=build/package/stage-$arch
rm -rf "$stage"
install -D -m 755 "$build/src/hfamp" "$stage/usr/bin/hfamp"
case "$arch" in armhf) strip=arm-linux-gnueabihf-strip ;; *) strip=strip ;; esac
"$strip" --strip-unneeded "$stage/usr/bin/hfamp"
# The pictures the screens load from the program's working directory.
install -d "$stage/usr/share/hfamp"
install -m 644 "$build"/artwork/*.png "$stage/usr/share/hfamp/"
# The screen's second font, where the program loads it, from Debian's package.
install -d "$stage/opt/fonts"
ln -s /usr/share/fonts/truetype/paratype/PTS55F.ttf "$stage/opt/fonts/PTS55F_W.ttf"
ln -s /usr/share/fonts/truetype/paratype/PTS75F.ttf "$stage/opt/fonts/PTS75F_W.ttf"
install -D -m 644 packaging/hfamp.service "$stage/lib/systemd/system/hfamp.service"
install -D -m 644 README.md "$stage/usr/share/doc/hfamp/README.md"
install -D -m 644 packaging/copyright "$stage/usr/share/doc/hfamp/copyright"
install -d "$stage/DEBIAN"
install -m 755 packaging/postinst packaging/prerm packaging/postrm "$stage/DEBIAN/"

# The shared libraries the program links, as Debian's package dependencies.
shlibs=$(mktemp -d)
trap 'rm -rf "$shlibs"' EXIT
mkdir -p "$shlibs/debian"
printf 'Source: hfamp\n\nPackage: hfamp\nArchitecture: any\n' >"$shlibs/debian/control"
depends=$(cd "$shlibs" && DEB_HOST_ARCH=$arch DEB_HOST_MULTIARCH=$(dpkg-architecture -a"$arch" -qDEB_HOST_MULTIARCH 2>/dev/null) \
  dpkg-shlibdeps -O "$OLDPWD/$stage/usr/bin/hfamp" 2>/dev/null | sed -n 's/^shlibs:Depends=//p')
if [ -z "$depends" ]; then
  echo "dpkg-shlibdeps found no dependencies of $stage/usr/bin/hfamp" >&2
  exit 1
fi
size=$(du -sk --exclude=DEBIAN "$stage" | cut -f1)
sed -e "s/@VERSION@/$version/" -e "s/@ARCH@/$arch/" -e "s/@DEPENDS@/$depends/" -e "s/@SIZE@/$size/" \
  packaging/control.in >"$stage/DEBIAN/control"

deb=build/package/hfamp_${version}_${arch}.deb
dpkg-deb --root-owner-group -Zxz --build "$stage" "$deb" >/dev/null
dpkg-deb --contents "$deb" | awk '{print $6, $7, $8}'
echo "package: $deb"
