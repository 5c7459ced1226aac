#!/usr/bin/env bash
# The package check: builds the amd64 package, installs it into a clean
# Debian 12 root made by debootstrap, and checks that every file is in place,
# that the unit passes systemd-analyze verify, and that upgrade, removal and
# purge leave the unit's settings in /opt/set as they were.
set -euo pipefail
cd "$(dirname "$0")/.."

mkdir -p build/package
scripts/package.sh amd64 >build/package/package-amd64.log
deb=$(sed -n 's/^package: //p' build/package/package-amd64.log)
root=build/package/root
base=build/package/debootstrap-bookworm.tar
mirror=${HFAMP_DEBIAN_MIRROR:-http://deb.debian.org/debian}

cleanup() {
  umount "$root/proc" 2>/dev/null || true
}
trap cleanup EXIT

# The clean root: one debootstrap, kept as a tar beside the build for the
# next run; every run starts from a fresh copy of it.
if [ ! -f "$base" ]; then
  rm -rf "$root"
  debootstrap --variant=minbase --include=systemd bookworm "$root" "$mirror" >build/package/debootstrap.log
  tar -C "$root" -cf "$base" .
fi
rm -rf "$root"
mkdir -p "$root"
tar -C "$root" -xf "$base"
mount -t proc proc "$root/proc"
in_root() { chroot "$root" env DEBIAN_FRONTEND=noninteractive LC_ALL=C "$@"; }

fail() {
  echo "package check: $*" >&2
  exit 1
}

# The operator's settings, there before the package, as on a unit in use.
mkdir -p "$root/opt/set"
printf 'a setting the package must keep\n' >"$root/opt/set/setup.txt"
before=$(sha256sum "$root/opt/set/setup.txt" | cut -d' ' -f1)

cp "$deb" "$root/tmp/hfamp.deb"
in_root apt-get update -qq
in_root apt-get install -y -qq --no-install-recommends /tmp/hfamp.deb >/dev/null

echo "== files of the package"
dpkg-deb --contents "$deb" | awk '{print $6, $7, $8}'
while read -r path; do
  [ -e "$root$path" ] || [ -L "$root$path" ] || fail "$path is missing after install"
done < <(dpkg-deb --contents "$deb" | awk '{print substr($6, 2)}' | grep -v '/$')
for font in /opt/fonts/PTS55F_W.ttf /opt/fonts/PTS75F_W.ttf /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf; do
  [ -f "$root$font" ] || fail "font $font not found after install"
done
[ -L "$root/etc/systemd/system/multi-user.target.wants/hfamp.service" ] ||
  fail "the unit is not enabled for boot"

echo "== unit verified"
systemd-analyze verify --root="$root" /lib/systemd/system/hfamp.service ||
  fail "systemd-analyze verify refused the unit"

echo "== upgrade, removal and purge keep /opt/set"
in_root dpkg -i /tmp/hfamp.deb >/dev/null
[ "$(sha256sum "$root/opt/set/setup.txt" | cut -d' ' -f1)" = "$before" ] || fail "upgrade changed /opt/set"
in_root dpkg --remove hfamp >/dev/null
[ ! -e "$root/usr/bin/hfamp" ] || fail "removal left the program"
[ "$(sha256sum "$root/opt/set/setup.txt" | cut -d' ' -f1)" = "$before" ] || fail "removal changed /opt/set"
in_root dpkg --purge hfamp >/dev/null
[ "$(sha256sum "$root/opt/set/setup.txt" | cut -d' ' -f1)" = "$before" ] || fail "purge changed /opt/set"
[ ! -e "$root/etc/systemd/system/multi-user.target.wants/hfamp.service" ] ||
  fail "purge left the unit enabled"
echo "== package check passed: $deb"
