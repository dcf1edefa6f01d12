#!/usr/bin/env bash
# What a user gets from `cmake --install` and from the Debian package: exactly the files
# meant, programs that run from where they were put, a valid desktop entry and AppStream
# metadata, the icon at every size it claims, compressed man pages that render without
# warnings, the licence in Debian's copyright file and the metadata, and a package that
# depends on every library the programs load and that lintian finds nothing against.
#
#   install_test.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
version=$2

work=$(mktemp -d /tmp/tessaline-install-test-XXXXXX)
trap 'rm -rf "$work"' EXIT
# Readable by all: man reads pages as its own user when run as root.
chmod 755 "$work"

fail() {
    echo "install test: $*" >&2
    exit 1
}

app_id=org.example.tessaline
icon_sizes=(16 22 24 32 48 64 128 256)
files=(
    bin/tessaline
    bin/tessaline-frame
    share/applications/$app_id.desktop
    share/metainfo/$app_id.metainfo.xml
    share/man/man1/tessaline.1.gz
    share/man/man1/tessaline-frame.1.gz
    share/doc/tessaline/changelog.gz
    share/doc/tessaline/copyright
)
for size in "${icon_sizes[@]}"; do
    files+=("share/icons/hicolor/${size}x$size/apps/tessaline.png")
done

# The programs run from `bin`: the same frame as the build's, and without a display the
# program's own one-line complaint rather than a loader error.
"$build/tessaline-frame" 19800 "$work/built.png" || fail "the built tessaline-frame failed"
check_programs() {
    local bin=$1 err status=0
    "$bin/tessaline-frame" 19800 "$work/installed.png" || fail "$bin/tessaline-frame failed"
    cmp -s "$work/installed.png" "$work/built.png" ||
        fail "$bin/tessaline-frame renders another picture than the build's"
    rm "$work/installed.png"
    err=$(env -u DISPLAY "$bin/tessaline" 2>&1 >/dev/null) || status=$?
    [[ $status == 1 && $err == "tessaline: cannot open display"* ]] ||
        fail "$bin/tessaline without a display: status $status, \"$err\""
}

# ---- cmake --install ----
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null || fail "cmake --install failed"
installed=$(cd "$prefix" && find . -type f -printf '%P\n' | sort)
[[ $installed == "$(printf '%s\n' "${files[@]}" | sort)" ]] ||
    fail "installed files are not the ones meant:" $installed
for program in tessaline tessaline-frame; do
    [[ -x $prefix/bin/$program ]] || fail "bin/$program is not executable"
done
check_programs "$prefix/bin"

desktop=$prefix/share/applications/$app_id.desktop
report=$(desktop-file-validate "$desktop" 2>&1) && [[ -z $report ]] ||
    fail "desktop-file-validate: $report"
exec_line=$(sed -n 's/^Exec=//p' "$desktop")
[[ -x $prefix/bin/${exec_line%% *} ]] || fail "the desktop entry runs \"$exec_line\", not installed"
icon=$(sed -n 's/^Icon=//p' "$desktop")
[[ $icon == tessaline ]] || fail "the desktop entry shows the icon \"$icon\""

# Each icon is a PNG of the size its directory names (width and height from its header).
for size in "${icon_sizes[@]}"; do
    png=$prefix/share/icons/hicolor/${size}x$size/apps/tessaline.png
    header=$(od -An -tx1 -N24 "$png" | tr -d ' \n')
    [[ ${header:0:16} == 89504e470d0a1a0a ]] || fail "${png#"$prefix"/} is not a PNG"
    [[ $((16#${header:32:8})) == "$size" && $((16#${header:40:8})) == "$size" ]] ||
        fail "${png#"$prefix"/} is $((16#${header:32:8}))x$((16#${header:40:8})), not ${size}x$size"
done

# AppStream: nothing to remark, and the metadata names this release.
metainfo=$prefix/share/metainfo/$app_id.metainfo.xml
report=$(appstreamcli validate --no-net --strict "$metainfo" 2>&1) ||
    fail "appstreamcli validate: $report"
grep -q "<release version=\"$version\"" "$metainfo" || fail "the metadata lacks release $version"

# The licence: Debian's copyright file in its machine-readable form, holding LICENSE's terms
# word for word, and the metadata naming the same licence.
copyright=$prefix/share/doc/tessaline/copyright
format=https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
[[ $(head -n 1 "$copyright") == "Format: $format" ]] ||
    fail "the copyright file is not in Debian's machine-readable format"
licence=$(sed -n 's/^License: //p' "$copyright")
[[ $licence == MIT ]] || fail "the copyright file names the licence \"$licence\""
# The terms as that format writes them: each line indented by a space, an empty line as " .".
terms=$(sed -n '/^Permission /,$p' "$(dirname "$0")/../LICENSE" | sed 's/^$/./; s/^/ /')
[[ $(sed -n '/^License: /,$p' "$copyright" | tail -n +2) == "$terms" ]] ||
    fail "the copyright file's terms are not LICENSE's"
project_licence=$(sed -n 's:.*<project_license>\(.*\)</project_license>.*:\1:p' "$metainfo")
[[ $project_licence == "$licence" ]] ||
    fail "the metadata names the licence \"$project_licence\", the copyright file $licence"

for page in tessaline tessaline-frame; do
    file=$prefix/share/man/man1/$page.1.gz
    gzip -t "$file" || fail "$page.1.gz is not gzip"
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l --warnings "$file" 2>&1 >"$work/$page.txt") &&
        [[ -z $warnings ]] || fail "man -l $page.1.gz: $warnings"
    warnings=$(zcat "$file" | groff -ww -z -t -man -Tutf8 2>&1) && [[ -z $warnings ]] ||
        fail "groff $page.1: $warnings"
    [[ $(head -n 1 "$work/$page.txt") == "${page^^}(1)"* ]] || fail "man -l $page.1.gz shows no page"
    zgrep -q "^\.TH ${page^^} 1 [0-9-]* \"Tessaline $version\"" "$file" ||
        fail "$page.1 is not headed for Tessaline $version"
done

# ---- the Debian package ----
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/package" >/dev/null ||
    fail "cpack -G DEB failed"
arch=$(dpkg --print-architecture)
deb=$work/package/tessaline_${version}_$arch.deb
[[ -f $deb ]] || fail "no package tessaline_${version}_$arch.deb"
dpkg-deb -I "$deb" >/dev/null || fail "dpkg-deb -I cannot read the package"

field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == tessaline && $(field Version) == "$version" ]] ||
    fail "package is $(field Package) $(field Version)"
[[ $(field Architecture) == "$arch" ]] || fail "package is for $(field Architecture)"
[[ $(field Maintainer) == *?" <"?*@?*">" ]] || fail "maintainer \"$(field Maintainer)\""
[[ $(field Description) == *"stick figures"* ]] || fail "no description"

# Every library either program loads comes from a package the package depends on.
depends=$(field Depends)
depended=" $(sed 's/([^)]*)//g; s/[,|]/ /g' <<<"$depends" | xargs) "
[[ $depended == *" fonts-"* ]] || fail "no font package among \"$depends\""
# A merged /usr lists a library under either of its two names; one dpkg query for all.
declare -A loaded owner_of
for program in tessaline tessaline-frame; do
    for library in $(readelf -d "$build/$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
        # Sanitizer runtimes are in test builds only.
        [[ $library == lib[alt]san.so* || $library == libubsan.so* ]] && continue
        path=$(ldd "$build/$program" | awk -v lib="$library" '$1 == lib { print $3 }')
        loaded[$library]=${path#/usr}
    done
done
while IFS= read -r line; do
    owner_of[${line#*: /usr}]=${line%%:*}
done < <(for path in "${loaded[@]}"; do echo "$path"; echo "/usr$path"; done |
    xargs dpkg -S 2>/dev/null | grep -v '^diversion' | sed 's|: /lib/|: /usr/lib/|')
for library in "${!loaded[@]}"; do
    owner=${owner_of[${loaded[$library]}]:-}
    [[ -n $owner ]] || fail "$library (${loaded[$library]}) comes from no package"
    [[ $depended == *" $owner "* ]] ||
        fail "the programs load $library from $owner, which \"$depends\" leaves out"
done

listing=$(dpkg-deb -c "$deb")
for file in "${files[@]}"; do
    grep -q " \./usr/$file\$" <<<"$listing" || fail "the package lacks /usr/$file"
done
for program in tessaline tessaline-frame; do
    grep -q "^-rwxr-xr-x root/root .* \./usr/bin/$program\$" <<<"$listing" ||
        fail "/usr/bin/$program is not an executable of root's in the package"
done
dpkg-deb -x "$deb" "$work/root"
check_programs "$work/root/usr/bin"

# AppStream over the installed tree: the metadata finds the desktop entry it launches.
report=$(appstreamcli validate-tree --no-net --strict "$work/root" 2>&1) ||
    fail "appstreamcli validate-tree: $report"

# The changelog Debian asks of a package, for this version.
changelog=$(zcat "$work/root/usr/share/doc/tessaline/changelog.gz")
[[ $changelog == "tessaline ($version) "* ]] || fail "the changelog does not begin with $version"

# The icon cache needs nothing of the package: hicolor-icon-theme's trigger watches the
# directory the icons go to, as for every Debian package of a desktop program.
control=$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | sort | xargs)
[[ $control == "./control ./md5sums" ]] || fail "the package's control files are $control"

# lintian: not one error or warning, every tag shown. Its temporary files go in our own
# directory, as it leaves a cache file behind in the temporary directory on every run.
report=$(TMPDIR=$work lintian --fail-on none --tag-display-limit 0 "$deb" 2>"$work/lintian.err") ||
    fail "lintian did not run: $(cat "$work/lintian.err")"
report=$(grep -E '^[EW]: ' <<<"$report" || true)
[[ -z $report ]] || fail "lintian: $report"
