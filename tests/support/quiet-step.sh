# quietly COMMAND...: runs a build step without its output; when it fails, shows what it said
# (a compiler's errors come on standard output) and ends the script with the step's status.
quietly() {
    local said status=0
    said=$("$@" 2>&1) || status=$?
    if [[ $status -ne 0 ]]; then
        echo "FAILED ($status): $*" >&2
        printf '%s\n' "$said" >&2
        exit "$status"
    fi
}
