#!/usr/bin/env bash
# The package's bash completion, as bash-completion loads it on demand from the installed package
# (dpkg -x into a throwaway root, whose usr/share is the only data folder bash-completion is
# given): the candidates that each command line below is offered, in a folder of launchers,
# markers and other files made here.
#   check-completion.sh DEB
set -euo pipefail
deb=$1
fail() { echo "FAILED: $*"; exit 1; }
loader=/usr/share/bash-completion/bash_completion
[[ -r $loader ]] || {
    echo "SKIPPED: bash-completion is not installed (Debian's package bash-completion)"
    exit 77
}
root=$(mktemp -d "${TMPDIR:-/tmp}/ml-completion-XXXXXX")
trap 'rm -rf "$root"' EXIT
dpkg -x "$deb" "$root/system"

# Two commands of a name no system has, one with a completion of its own.
install -d "$root/bin" "$root/apps/sub"
for command in mlprobe-cmd mlprobe-tool; do
    printf '#!/bin/sh\n' >"$root/bin/$command"
    chmod 0755 "$root/bin/$command"
done
# Launchers (a link and a program), markers, a folder, and files that are neither.
cd "$root/apps"
ln -s /bin/true startapp1
touch startapp1.startingapp notes.txt sub/app.startingapp sub/readme -- -odd.startingapp
install -m 0755 /dev/null tool

# LINE<TAB>EXPECTED: the candidates for the last word of LINE, sorted, blank-separated.
cases=$'marklaunch --\t-- --help --version
marklaunch --h\t--help
marklaunch --help \t
marklaunch mlprobe\tmlprobe-cmd mlprobe-tool
marklaunch mlprobe-cmd \talpha beta
marklaunch mlprobe-cmd alpha b\tbeta
marklaunch -- mlprobe-t\tmlprobe-tool
marklaunch -- mlprobe-cmd a\talpha
marklaunch-status --\t-- --help --json --prometheus --remove-stale --version --wait
marklaunch-status --w\t--wait
marklaunch-status --version \t
marklaunch-status \t-odd.startingapp startapp1 startapp1.startingapp sub tool
marklaunch-status st\tstartapp1 startapp1.startingapp
marklaunch-status --wait 600 st\tstartapp1 startapp1.startingapp
marklaunch-status sub/\tsub/app.startingapp
marklaunch-status --json startapp1 s\tstartapp1 startapp1.startingapp sub
marklaunch-status startapp1 --\t
marklaunch-status -- -\t-odd.startingapp'

# shellcheck disable=SC2016
seen=$(HOME=$root XDG_DATA_DIRS=$root/system/usr/share BASH_COMPLETION_USER_DIR=$root/none \
    PATH=$root/bin:/usr/bin:/bin bash --norc --noprofile -c '
    source "$1"
    complete -W "alpha beta" mlprobe-cmd
    while IFS=$'"'"'\t'"'"' read -r line expected; do
        read -ra COMP_WORDS <<<"$line"
        [[ $line != *" " ]] || COMP_WORDS+=("")
        COMP_CWORD=$((${#COMP_WORDS[@]} - 1)) COMP_LINE=$line COMP_POINT=${#line}
        command=${COMP_WORDS[0]}
        complete -p "$command" &>/dev/null || _completion_loader "$command"
        function=$(complete -p "$command" | sed -n "s/.* -F \([^ ]*\) .*/\1/p")
        COMPREPLY=()
        "$function" "$command" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
        printf "%s\t%s\n" "$line" "$(printf "%s\n" "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd" ")"
    done
' bash "$loader" <<<"$cases" 2>"$root/errors")
# Outside a real completion, bash says that compopt cannot act (bash-completion calls it): only
# the candidates count.
echo "$seen"
[[ $seen == "$cases" ]] || fail "the candidates differ from these:"$'\n'"$(diff <(echo "$cases") <(echo "$seen"))"
# Loaded from the package, not from anywhere else.
for program in marklaunch marklaunch-status; do
    [[ -f $root/system/usr/share/bash-completion/completions/$program ]] ||
        fail "the package holds no completion for $program"
done
echo "$deb: the completion offers what it should"
