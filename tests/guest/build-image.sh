#!/usr/bin/env bash
# Builds the emulated machine's disk from Debian packages: bookworm with its own kernel (which
# runs 32-bit code) and its 32-bit Wine, plus a Wine prefix made in one read-write boot. The
# result is kept in IMAGE_DIR and rebuilt only when the recipe (these scripts) changes.
#   build-image.sh IMAGE_DIR
# Exits 77 (skipped) when this machine lacks the memory, disk or programs for it.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/common.sh"
image_dir=$(realpath -m "$1")
mirror=http://deb.debian.org/debian

recipe=$(cd "$here" && cat build-image.sh common.sh guest-init make-prefix.sh | sha256sum)
recipe=${recipe%% *}
mkdir -p "$image_dir"
# One builder at a time; a second waits and then finds the image made.
exec 9>"$image_dir/lock"
flock 9
if [[ -f $image_dir/recipe && $(<"$image_dir/recipe") == "$recipe" ]]; then
    echo "guest image: up to date ($image_dir)"
    exit 0
fi

require_resources "$image_dir" 8192
for program in mmdebstrap mkfs.ext4; do
    if ! command -v "$program" >/dev/null; then
        echo "skipped: $program is not installed (./dev setup installs it)"
        exit 77
    fi
done
if [[ $(id -u) -ne 0 ]]; then
    echo "skipped: building the guest image needs root (mmdebstrap)"
    exit 77
fi

started=$SECONDS
rm -rf "$image_dir/recipe" "$image_dir/work" "$image_dir"/{vmlinuz,initrd.img,root.img}
work=$image_dir/work
tree=$work/tree
mkdir -p "$work"

echo "guest image: installing bookworm with its kernel and 32-bit Wine ($mirror)"
# Only the modules needed to reach the root disk go into the initrd: 5 MB instead of 34 MB,
# which the emulated machine unpacks at every boot.
if ! timeout 1800 mmdebstrap --quiet --variant=minbase --architectures=amd64,i386 \
    --include=linux-image-amd64,wine,wine64,wine32:i386,libwine:i386,bsdutils,util-linux,procps,kmod \
    --dpkgopt='path-exclude=/usr/share/doc/*' --dpkgopt='path-exclude=/usr/share/man/*' \
    --dpkgopt='path-exclude=/usr/share/locale/*' \
    --customize-hook='echo MODULES=list >"$1/etc/initramfs-tools/conf.d/guest"' \
    --customize-hook='printf "%s\n" virtio_pci virtio_blk ext4 >>"$1/etc/initramfs-tools/modules"' \
    --customize-hook='chroot "$1" update-initramfs -u -k all' \
    bookworm "$tree" "$mirror" >"$work/mmdebstrap.log" 2>&1; then
    tail -n 30 "$work/mmdebstrap.log"
    echo "FAILED: mmdebstrap could not install the guest's packages (log above)"
    exit 1
fi
echo "guest image: packages installed after $((SECONDS - started)) s"

install -m 755 "$here/guest-init" "$tree/usr/local/sbin/guest-init"
echo guest >"$tree/etc/hostname"
cp "$(ls "$tree"/boot/vmlinuz-* | head -n 1)" "$image_dir/vmlinuz"
cp "$(ls "$tree"/boot/initrd.img-* | head -n 1)" "$image_dir/initrd.img"
rm -f "$tree"/boot/initrd.img-*
# The tree goes into the file system as it is: nothing is mounted.
mkfs.ext4 -q -F -L root -d "$tree" "$image_dir/root.img" 5G
rm -rf "$tree"
echo "guest image: disk made after $((SECONDS - started)) s" \
    "(initrd $(($(stat -c %s "$image_dir/initrd.img") / 1024)) KiB)"

# The one boot that writes to the disk: the Wine prefix is made once and kept.
share=$work/share
mkdir -p "$share"
cp "$here/make-prefix.sh" "$share/job.sh"
boot_started=$SECONDS
status=0
boot_guest "$image_dir" "$share" 900 "$work/console.log" || status=$?
if [[ $status -ne 0 || $(cat "$share/job.status" 2>/dev/null) != 0 ]]; then
    cat "$work/console.log" "$share/job.log" 2>/dev/null | tail -n 40
    [[ $status -eq 124 ]] && echo "FAILED: the guest did not power off within 900 s"
    echo "FAILED: the Wine prefix could not be made in the guest (its console and job log above)"
    exit 1
fi
echo "guest image: Wine prefix made in $((SECONDS - boot_started)) s"
rm -rf "$work"
echo "$recipe" >"$image_dir/recipe"
echo "guest image: built in $((SECONDS - started)) s," \
    "$(du -m "$image_dir/root.img" | cut -f 1) MiB used of the 5 GiB disk"
