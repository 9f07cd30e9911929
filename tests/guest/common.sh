# What the scripts of the emulated machine share: the resource checks and one boot.
# Sourced by build-image.sh and run-batch.sh.

guest_memory_mib=3072
guest_cpus=$(($(nproc) < 4 ? $(nproc) : 4))

# Exits 77 (skipped) with a message when this machine cannot run the emulated machine.
#   require_resources FOLDER DISK_MIB
require_resources() {
    local folder=$1 disk_mib=$2
    if ! command -v qemu-system-x86_64 >/dev/null; then
        echo "skipped: qemu-system-x86_64 is not installed (./dev setup installs it)"
        exit 77
    fi
    local available_mib
    available_mib=$(awk '/^MemAvailable:/ { print int($2 / 1024) }' /proc/meminfo)
    # The emulator's own memory comes on top of the guest's.
    if ((available_mib < guest_memory_mib + 1024)); then
        echo "skipped: the emulated machine needs $((guest_memory_mib + 1024)) MiB of free" \
            "memory, this machine has ${available_mib} MiB available"
        exit 77
    fi
    mkdir -p "$folder"
    local free_mib
    free_mib=$(df --output=avail -m "$folder" | tail -n 1 | tr -d ' ')
    if ((free_mib < disk_mib)); then
        echo "skipped: the emulated machine needs ${disk_mib} MiB free in $folder," \
            "there are ${free_mib} MiB"
        exit 77
    fi
}

# Boots the image once with SHARE as the guest's /share, whose job.sh the guest runs; the
# emulator is killed when the guest has not powered off within LIMIT seconds. The console goes
# to LOG. Returns 0 when the guest powered off, 124 when it was killed.
#   boot_guest IMAGE_DIR SHARE LIMIT LOG [qemu options...]
boot_guest() {
    local image_dir=$1 share=$2 limit=$3 log=$4
    shift 4
    # -cpu max without SMAP: with SMAP on, this emulator's TCG crashes Wine's start-up.
    timeout --kill-after=10 "$limit" qemu-system-x86_64 \
        -machine pc -accel tcg,thread=multi -cpu max,-smap -smp "$guest_cpus" \
        -m "${guest_memory_mib}M" -display none -monitor none -no-reboot -nic none \
        -serial "file:$log" \
        -kernel "$image_dir/vmlinuz" -initrd "$image_dir/initrd.img" \
        -append "console=ttyS0 root=/dev/vda rw init=/usr/local/sbin/guest-init panic=-1 quiet" \
        -drive "file=$image_dir/root.img,format=raw,if=virtio,cache=unsafe" \
        -virtfs "local,path=$share,mount_tag=share,security_model=none" \
        "$@" </dev/null
}
