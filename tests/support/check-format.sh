#!/usr/bin/env bash
# Checks that every C++ source follows the repository's .clang-format.
#   check-format.sh CLANG_FORMAT     (run from the source folder)
set -euo pipefail
mapfile -t sources < <(find launcher marker services platform status tests \( -name '*.cpp' -o -name '*.h' \) | sort)
"$1" --dry-run --Werror "${sources[@]}"
echo "ok: ${#sources[@]} files follow .clang-format"
