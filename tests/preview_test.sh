#!/usr/bin/env bash
# The README's animated preview is what `make docs` makes now: docs/preview.webp is
# tessaline-frame's animation of the first 25 seconds, byte for byte, and the README shows it.
#
#   preview_test.sh TESSALINE_FRAME SOURCE_DIR
set -euo pipefail
tool=$1
source=$2

work=$(mktemp -d /tmp/tessaline-preview-test-XXXXXX)
trap 'rm -rf "$work"' EXIT

fail() {
    echo "preview test: $*" >&2
    exit 1
}

[[ -f $source/docs/preview.webp ]] || fail "docs/preview.webp is missing; run make docs"
# The same options as the Makefile's docs target.
options=$(sed -n 's/^PREVIEW = //p' "$source/Makefile")
[[ -n $options ]] || fail "the Makefile sets no PREVIEW"
# shellcheck disable=SC2086 # the options are words
"$tool" $options --webp "$work/preview.webp" || fail "tessaline-frame cannot render the preview"
cmp -s "$source/docs/preview.webp" "$work/preview.webp" || fail "docs/preview.webp is out of date; run make docs"
size=$(stat -c %s "$work/preview.webp")
((size <= 3 * 1024 * 1024)) || fail "the preview takes $size bytes, more than 3 MiB"
grep -q '(docs/preview.webp)' "$source/README.md" || fail "the README does not show docs/preview.webp"
