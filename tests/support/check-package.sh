#!/usr/bin/env bash
# Builds the release zip with CPack and checks that it holds both exes, the README and the license.
#   check-package.sh BINARY_DIR ZIP_NAME
set -euo pipefail
binary_dir=$1 zip=$2
cd "$binary_dir"
cpack -G ZIP -B package >/dev/null
listing=$(cmake -E tar tf "package/$zip")
echo "package/$zip:"
echo "$listing"
for file in marklaunch.exe marklaunch-status.exe README.md LICENSE; do
    grep -qx "$file" <<<"$listing" || { echo "FAILED: $file is missing"; exit 1; }
done
