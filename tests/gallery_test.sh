#!/usr/bin/env bash
# The README's pictures are what `make docs` makes now: each docs/frame-MS.png is
# tessaline-frame's 450x270 picture at MS, byte for byte, and the README shows each one.
#
#   gallery_test.sh TESSALINE_FRAME SOURCE_DIR
set -euo pipefail
tool=$1
source=$2

work=$(mktemp -d /tmp/tessaline-gallery-test-XXXXXX)
trap 'rm -rf "$work"' EXIT

fail() {
    echo "gallery test: $*" >&2
    exit 1
}

shopt -s nullglob
pictures=("$source"/docs/frame-*.png)
((${#pictures[@]} > 0)) || fail "no pictures in docs/"
readme=$(<"$source/README.md")
for picture in "${pictures[@]}"; do
    name=${picture##*/}
    ms=${name#frame-}
    ms=${ms%.png}
    "$tool" --size 450x270 "$ms" "$work/$name" || fail "tessaline-frame cannot render $ms ms"
    cmp -s "$picture" "$work/$name" || fail "docs/$name is out of date; run make docs"
    [[ $readme == *"(docs/$name)"* ]] || fail "the README does not show docs/$name"
done
# Every picture the README shows is there.
for shown in $(grep -o '(docs/[^)]*\.png)' <<<"$readme" | tr -d '()'); do
    [[ -f $source/$shown ]] || fail "the README shows $shown, which is missing"
done
