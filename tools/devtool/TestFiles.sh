# Helpers of the developer tool's ctest scripts: files made byte by byte and checks through
# the tool's own info command. Source it after setting $tool; it enters a temporary working
# folder that goes at exit.

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

fail() { echo "FAIL: $*" >&2; exit 1; }

# Runs a command under a locale whose decimal separator is a comma. Qt takes the process
# locale from the environment, so a time the tool prints for a script must not follow it.
with_comma_locale() {
    locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$' ||
        fail "the locale de_DE.UTF-8 is missing (scripts/test.sh makes it)"
    LC_ALL=de_DE.UTF-8 "$@"
}

le32() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $((($1 >> 8) & 255)))\\x$(printf %02x $((($1 >> 16) & 255)))\\x$(printf %02x $((($1 >> 24) & 255)))"; }
le16() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $((($1 >> 8) & 255)))"; }

# A 24-bit bottom-up BMP of width x height whose every pixel is the given blue, green, red.
write_bmp() {
    local file="$1" width="$2" height="$3" pixel="$4"
    local stride=$(((width * 3 + 3) / 4 * 4))
    local padding=$((stride - width * 3))
    {
        printf 'BM'; le32 $((54 + stride * height)); le32 0; le32 54
        le32 40; le32 "$width"; le32 "$height"; le16 1; le16 24; le32 0; le32 $((stride * height))
        le32 2835; le32 2835; le32 0; le32 0
        for ((y = 0; y < height; y++)); do
            for ((x = 0; x < width; x++)); do printf "$pixel"; done
            for ((p = 0; p < padding; p++)); do printf '\x00'; done
        done
    } >"$file"
}

expect_info() {
    local file="$1" expected="$2" actual
    actual="$("$tool" info "$file")" || fail "info $file exited $?"
    [ "$actual" = "$expected" ] || fail "info $file: '$actual', expected '$expected'"
}
