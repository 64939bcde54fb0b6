#!/bin/sh
# The Debian package, from outside.
#
#   deb_test.sh build BUILD_DIR VERSION DOS
#     makes the package as the README says (cd build && cpack -G DEB) and checks it with
#     dpkg-deb: its file name, control fields, file list and owners; stripped programs, a
#     static logtally; man pages and changelog compressed with gzip -9n; a machine-readable
#     copyright; no error or warning from lintian. DOS is ON when the .COM files are built.
#   deb_test.sh install BUILD_DIR VERSION
#     as root, installs that package with dpkg -i, runs the installed programs (a scripted
#     session on the sample log must write what the build's logtally writes), finds the
#     manual pages with man -w, and removes the package with dpkg -r, whatever fails.
set -eu
mode=$1
build=$(cd "$2" && pwd)
version=$3
arch=$(dpkg --print-architecture)
deb="$build/logtally_${version}_${arch}.deb"
cpack=${CPACK:-cpack}
cmake=${CMAKE:-cmake}

fail() {
    echo "package: $*" >&2
    exit 1
}

work=$(mktemp -d "${TMPDIR:-/tmp}/logtally-deb-XXXXXX")
installed=no
cleanup() {
    status=$?
    if [ "$installed" = yes ]; then
        dpkg -r logtally >"$work/remove.log" 2>&1 ||
            { cat "$work/remove.log" >&2; echo "package: dpkg -r logtally failed" >&2; status=1; }
    fi
    rm -rf "$work"
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

# dpkg takes a lock that apt and other dpkg runs on the machine may hold for a while.
dpkg_waiting() {
    tries=0
    while ! "$@" >"$work/dpkg.log" 2>&1; do
        tries=$((tries + 1))
        if ! grep -q 'lock' "$work/dpkg.log" || [ "$tries" -ge 60 ]; then
            cat "$work/dpkg.log" >&2
            return 1
        fi
        sleep 2
    done
}

build_package() {
    rm -f "$deb"
    (cd "$build" && "$cpack" -G DEB) >"$work/cpack.log" 2>&1 ||
        { cat "$work/cpack.log" >&2; fail "cpack -G DEB failed"; }
    [ -f "$deb" ] || { ls "$build" >&2; fail "no $deb"; }
}

check_control() {
    field() { dpkg-deb -f "$deb" "$1"; }
    [ "$(field Package)" = logtally ] || fail "Package is '$(field Package)'"
    [ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)'"
    [ "$(field Architecture)" = "$arch" ] || fail "Architecture is '$(field Architecture)'"
    [ "$(field Section)" = hamradio ] || fail "Section is '$(field Section)'"
    [ "$(field Priority)" = optional ] || fail "Priority is '$(field Priority)'"
    field Maintainer | grep -Eq '^[^<>]+ <[^@<> ]+@[^@<> ]+\.[a-z]+>$' ||
        fail "Maintainer '$(field Maintainer)' has no e-mail address"
    # The dynamic dvstream and dvtrace need the C and C++ libraries; dpkg-shlibdeps says which.
    field Depends | grep -Eq '(^|, )libc6 \(>= [0-9.]+\)' ||
        fail "Depends '$(field Depends)' does not name libc6 with a version"
    field Depends | grep -q 'libstdc++6' || fail "Depends '$(field Depends)' lacks libstdc++6"
    description=$(field Description)
    synopsis=$(printf '%s\n' "$description" | sed -n 1p)
    [ -n "$synopsis" ] || fail "Description has no synopsis"
    printf '%s\n' "$description" | sed 1d | grep -q 'packet-radio bulletin-board station' ||
        fail "Description does not tell what the program is for"
}

check_files() {
    expected="./usr/
./usr/bin/
./usr/bin/dvstream
./usr/bin/dvtrace
./usr/bin/logtally
./usr/share/
./usr/share/doc/
./usr/share/doc/logtally/
./usr/share/doc/logtally/README.md
./usr/share/doc/logtally/changelog.gz
./usr/share/doc/logtally/copyright
./usr/share/doc/logtally/examples/
./usr/share/doc/logtally/examples/BBS.LOG
./usr/share/doc/logtally/report-data-file.md
./usr/share/lintian/
./usr/share/lintian/overrides/
./usr/share/lintian/overrides/logtally"
    if [ "$dos" = ON ]; then
        expected="$expected
./usr/share/logtally/
./usr/share/logtally/dos/
./usr/share/logtally/dos/DVSTREAM.COM
./usr/share/logtally/dos/FAKEDV.COM"
    fi
    expected="$expected
./usr/share/man/
./usr/share/man/man1/
./usr/share/man/man1/dvstream.1.gz
./usr/share/man/man1/dvtrace.1.gz
./usr/share/man/man1/logtally.1.gz"
    dpkg-deb -c "$deb" >"$work/contents"
    awk '{ print $6 }' "$work/contents" | LC_ALL=C sort >"$work/files"
    printf '%s\n' "$expected" | LC_ALL=C sort >"$work/expected"
    diff -u "$work/expected" "$work/files" >&2 || fail "the file list differs (above)"
    # Owned by root, directories 755, programs 755, everything else 644.
    awk '$2 != "root/root" { print; bad = 1 } END { exit bad }' "$work/contents" >&2 ||
        fail "files not owned by root (above)"
    awk '$1 ~ /^d/ && $1 != "drwxr-xr-x" { print; bad = 1 }
         $1 ~ /^-/ && $6 ~ /^\.\/usr\/bin\// && $1 != "-rwxr-xr-x" { print; bad = 1 }
         $1 ~ /^-/ && $6 !~ /^\.\/usr\/bin\// && $1 != "-rw-r--r--" { print; bad = 1 }
         END { exit bad }' "$work/contents" >&2 || fail "unusual permissions (above)"
}

check_payload() {
    root="$work/root"
    dpkg-deb -x "$deb" "$root"
    # The installed README's links lead to files installed beside it (links to the web and
    # to its own sections aside).
    doc="$root/usr/share/doc/logtally"
    for target in $(grep -o '](\([^)#:]*\))' "$doc/README.md" | sed 's/^](//; s/)$//'); do
        [ -e "$doc/$target" ] || fail "the installed README links to $target, which is not beside it"
    done
    for program in logtally dvstream dvtrace; do
        readelf -S "$root/usr/bin/$program" | grep -Eq '\.symtab|\.comment' &&
            fail "usr/bin/$program is not stripped (symbols or .comment left)"
    done
    # logtally is static (its start-up is part of every scripted run), in the package as in
    # the build; the lintian override gives the reason.
    for program in "$root/usr/bin/logtally" "$build/bin/logtally"; do
        readelf -l "$program" | grep -q 'INTERP' && fail "$program is not linked statically"
    done
    readelf -l "$root/usr/bin/dvstream" | grep -q 'INTERP' ||
        fail "usr/bin/dvstream is expected to be linked dynamically"

    # Compressed exactly as gzip -9n compresses the installed plain pages: best compression,
    # no file name and no time stamp in the header.
    plain="$work/plain"
    rm -rf "$plain"
    "$cmake" --install "$build" --prefix "$plain" >"$work/install.log" 2>&1 ||
        { cat "$work/install.log" >&2; fail "cmake --install failed"; }
    for page in logtally dvstream dvtrace; do
        [ -f "$plain/share/man/man1/$page.1" ] || fail "cmake --install left no plain $page.1"
        gzip -9n <"$plain/share/man/man1/$page.1" | cmp -s - "$root/usr/share/man/man1/$page.1.gz" ||
            fail "$page.1.gz is not the page compressed with gzip -9n"
    done
    doc="$root/usr/share/doc/logtally"
    gzip -t "$doc/changelog.gz" || fail "changelog.gz is not gzip"
    [ "$(od -An -tx1 -j3 -N5 "$doc/changelog.gz" | tr -d ' ')" = 0000000000 ] ||
        fail "changelog.gz keeps a name or time stamp (not gzip -9n)"
    gzip -dc "$doc/changelog.gz" >"$work/changelog"
    [ "$(dpkg-parsechangelog -l "$work/changelog" -S Version)" = "$version" ] ||
        fail "the changelog's latest version is not $version"
    [ "$(dpkg-parsechangelog -l "$work/changelog" -S Source)" = logtally ] ||
        fail "the changelog is not logtally's"
    head -n1 "$doc/copyright" |
        grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
        fail "copyright is not in the machine-readable format"
    grep -q '^License: Expat$' "$doc/copyright" || fail "copyright names no Expat (MIT) licence"
    cmp -s "$doc/examples/BBS.LOG" "$source_dir/examples/BBS.LOG" ||
        fail "examples/BBS.LOG is not the sample log"
    # The bracket keeps the word itself out of this file too.
    if grep -rilq 'speci[f]ication' "$root"; then
        grep -ril 'speci[f]ication' "$root" >&2
        fail "the files above use a word the project keeps out"
    fi

    lintian --fail-on error,warning "$deb" \
        >"$work/lintian.log" 2>&1 || { cat "$work/lintian.log" >&2; fail "lintian complains"; }
}

answers='TODAY.DAT
y
l
BBS.LOG
b
TODAY.TXT
'

install_and_run() {
    [ "$(id -u)" -eq 0 ] || fail "installing with dpkg -i needs root (CI runs as root)"
    [ -f "$deb" ] || fail "no $deb: the package_deb test makes it"
    installed=yes
    dpkg_waiting dpkg -i "$deb" || fail "dpkg -i failed"
    [ "$(dpkg-query -W -f='${Status} ${Version}' logtally)" = "install ok installed $version" ] ||
        fail "dpkg does not list logtally $version as installed"

    /usr/bin/logtally --version >"$work/version" 2>&1 || fail "logtally --version failed"
    printf 'logtally %s\nCopyright (c) 2026 the logtally project; released under the MIT licence (see LICENSE).\n' \
        "$version" | cmp -s - "$work/version" ||
        { cat "$work/version" >&2; fail "logtally --version printed the above"; }

    # The installed program on the installed sample log writes what the build's program writes.
    for run in installed built; do
        mkdir "$work/$run"
        cp /usr/share/doc/logtally/examples/BBS.LOG "$work/$run/"
    done
    (cd "$work/installed" && printf '%s' "$answers" | /usr/bin/logtally >screen.txt) ||
        fail "the installed logtally's scripted session failed"
    (cd "$work/built" && printf '%s' "$answers" | "$build/bin/logtally" >screen.txt) ||
        fail "the build's logtally's scripted session failed"
    for file in screen.txt TODAY.DAT TODAY.TXT LPT1.PRN; do
        [ -s "$work/installed/$file" ] || fail "the installed logtally wrote no $file"
        cmp "$work/built/$file" "$work/installed/$file" >&2 || fail "$file differs"
    done
    grep -q '^"END",2,1,2,15,0,0,0,1,1,0' "$work/installed/TODAY.DAT" ||
        fail "TODAY.DAT of the sample log has not its totals"
    # Batch mode of the installed program, with the options for the same answers.
    (cd "$work/installed" &&
        /usr/bin/logtally -o BATCH.DAT -l -t BATCH.TXT -p BBS.LOG >batch.out 2>&1) ||
        { cat "$work/installed/batch.out" >&2; fail "the installed logtally's batch run failed"; }
    cmp "$work/installed/TODAY.DAT" "$work/installed/BATCH.DAT" >&2 || fail "BATCH.DAT differs"
    cmp "$work/installed/TODAY.TXT" "$work/installed/BATCH.TXT" >&2 || fail "BATCH.TXT differs"

    [ "$(/usr/bin/dvstream 65)" = "$(printf 'This program requires DESQview version 2.00 or later.\r')" ] ||
        fail "dvstream did not print its refusal line"
    /usr/bin/dvtrace --dv 0200 65 | grep -qx 'STREAM 1B 00 04 00 ED 40 88 41' ||
        fail "dvtrace did not show the number stream"

    for page in logtally dvstream dvtrace; do
        [ "$(man -w "$page")" = "/usr/share/man/man1/$page.1.gz" ] ||
            fail "man -w $page finds '$(man -w "$page" 2>&1)'"
    done

    installed=no
    dpkg_waiting dpkg -r logtally || fail "dpkg -r logtally failed"
    for path in /usr/bin/logtally /usr/bin/dvstream /usr/bin/dvtrace /usr/share/doc/logtally; do
        [ ! -e "$path" ] || fail "$path is left after dpkg -r"
    done
}

case $mode in
build)
    dos=$4
    source_dir=$(cd "$(dirname "$0")/../.." && pwd)
    build_package
    check_control
    check_files
    check_payload
    ;;
install)
    # The package is installed system-wide, so two builds on one machine (two checkouts, or a
    # build and its sanitizer twin) must not install and remove it at the same time: one
    # would remove what the other is checking. RUN_SERIAL keeps the tests of one ctest apart;
    # this lock keeps every run on the machine apart.
    [ "$(id -u)" -eq 0 ] || fail "installing with dpkg -i needs root (CI runs as root)"
    exec 9>/run/lock/logtally-package-test.lock
    flock -w 600 9 || fail "another package test has held the machine's lock for 10 minutes"
    install_and_run
    ;;
*)
    fail "unknown mode $mode"
    ;;
esac
