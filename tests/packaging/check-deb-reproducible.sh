#!/usr/bin/env bash
# Builds the Debian package of a Linux preset twice, in two folders of different names, and
# compares the bytes: no build time and no build path may make two builds of the same sources
# differ.
#   check-deb-reproducible.sh SOURCE_DIR PRESET
set -euo pipefail
source_dir=$1 preset=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "${BASH_SOURCE[0]}")/../support/quiet-step.sh"
debs=()
for folder in a another-and-longer-build-folder; do
    quietly cmake -S "$source_dir" -B "$work/$folder" --preset "$preset" \
        -DMARKLAUNCH_LINUX_TESTS=OFF
    quietly cmake --build "$work/$folder" --target debian_package
    debs+=("$(echo "$work/$folder"/marklaunch_*.deb)")
done
if cmp "${debs[@]}"; then
    echo "ok: two builds give the same package ($(sha256sum <"${debs[0]}" | cut -c1-16))"
else
    echo "FAILED: two builds of the same sources give different packages"
    exit 1
fi
