#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Every third-party library that the Windows programs carry is named in the
# notices that travel with them. The linker's map of each program says which
# archive member or object each piece of the program comes from; the table
# below says which library each of those is (or that it is our own code), and
# each library's name must be a line of its own in NOTICES.txt. An origin no
# rule knows fails too: name its library here and in NOTICES.txt. A library
# of the table that NOTICES.txt names but nothing linked fails as well.
#
#   NoticesTest.sh NOTICES.txt PROGRAM.map...
set -euo pipefail

notices=$1
shift

# Extended regular expression on an origin as the map gives it (an object,
# or archive(member); our own are relative to the build folder), and the
# libraries it holds, separated by ";"; "-" is our own code. First match wins.
rules=$(cat <<'RULES'
^CMakeFiles/	-
^lib[a-z_]+\.a\(	-
libQt6Core\.a\((bignum|bignum-dtoa|cached-powers|double-to-string|fast-dtoa|fixed-dtoa|string-to-double|strtod)\.cc\.obj\)$	double-conversion
libQt6Core\.a\(qeasingcurve\.cpp\.obj\)$	Qt;Easing Equations by Robert Penner
libQt6Core\.a\(qcryptographichash\.cpp\.obj\)$	Qt;SHA-1;SHA-3 (Keccak);SHA-2 (RFC 6234);MD4;MD5;BLAKE2
libQt6Core\.a\(qcborstream(reader|writer)\.cpp\.obj\)$	Qt;TinyCBOR
libQt6Core\.a\(qhash\.cpp\.obj\)$	Qt;SipHash
libQt6Core\.a\((qstring|qunicodetools|qlocale|qtimezoneprivate|qhijricalendar|qjalalicalendar|qromancalendar|qjuliancalendar)\.cpp\.obj\)$	Qt;Unicode Character Database and Common Locale Data Repository
libQt6Core\.a\(qmimeprovider\.cpp\.obj\)$	Qt;shared-mime-info database
libQt6Gui\.a\(md4c\.c\.obj\)$	MD4C
libQt6Gui\.a\(qgrayraster\.c\.obj\)$	FreeType
libQt6Gui\.a\(qimagescale\.cpp\.obj\)$	Qt;Smooth scaling from Imlib2
libQt6Gui\.a\(qregion\.cpp\.obj\)$	Qt;X Consortium region code
libQt6Gui\.a\(qbrush\.cpp\.obj\)$	Qt;WebGradients
/qrc_qpdf\.cpp\.obj$	Qt;sRGB colour profile
libQt6BundledFreetype\.a\(	FreeType
libQt6BundledHarfbuzz\.a\(	HarfBuzz
libQt6BundledLibpng\.a\(	libpng
libQt6BundledZLIB\.a\(	zlib
libQt6BundledPcre2\.a\(	PCRE2
libQt6BundledLibjpeg\.a\(	libjpeg-turbo
/lib/libexpat\.a\(	expat
/lib/libQt6[A-Za-z]+\.a\(	Qt
/plugins/[a-z]+/libq[a-z0-9]+\.a\(	Qt
/objects-Release/[^/]+/.*\.obj$	Qt
/libstdc\+\+\.a\(	GCC runtime libraries
/libgcc(_eh)?\.a\(	GCC runtime libraries
/crt(begin|end)\.o$	GCC runtime libraries
/lib(win)?pthread\.a\(	winpthreads
/crt2\.o$	MinGW-w64 runtime
/lib(mingw32|mingwex|msvcrt|moldname)\.a\(	MinGW-w64 runtime
/x86_64-w64-mingw32/lib/lib([a-z0-9_]+|api-ms-win-[a-z0-9-]+)\.a\(lib[a-z0-9_-]+(h|t|s[0-9]+)\.o\)$	MinGW-w64 runtime
/x86_64-w64-mingw32/lib/lib(uuid|dxguid)\.a\(lib64_lib(uuid|dxguid)_a-[a-z]+\.o\)$	MinGW-w64 runtime
RULES
)

# The origins of the pieces that went into a program: the input sections of
# the map's memory part with a size, from an object file or archive member
# (the rest is what the linker makes itself).
origins() {
    sed -n '/^Linker script and memory map/,$p' "$1" |
        sed -nE 's/^ [^ ]* +0x[0-9a-fA-F]+ +0x[0-9a-fA-F]*[1-9a-fA-F][0-9a-fA-F]* +//p' |
        grep -E '(\.o|\.obj|\.res|\.a\(.*\))$' | sort -u
}

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# Each origin with the libraries of the first rule that matches, "?" for none.
libraries_of() {
    awk -F'\t' 'BEGIN { n = 0 } NR == FNR { pattern[n] = $1; names[n] = $2; n++; next }
                 { for (i = 0; i < n; i++) if ($0 ~ pattern[i]) { print names[i] "\t" $0; next }
                   print "?\t" $0 }' <(printf '%s\n' "$rules") -
}

declare -A found=()
for map in "$@"; do
    [ -s "$map" ] || { fail "no link map $map"; continue; }
    count=0
    while IFS=$'\t' read -r libraries origin; do
        count=$((count + 1))
        if [ "$libraries" = "?" ]; then
            fail "$(basename "$map"): no rule knows $origin"
        elif [ "$libraries" != - ]; then
            IFS=';' read -ra list <<<"$libraries"
            for library in "${list[@]}"; do found[$library]=1; done
        fi
    done < <(origins "$map" | libraries_of)
    [ "$count" -gt 0 ] || fail "$(basename "$map"): no input sections found; is it a GNU ld map?"
done

for library in "${!found[@]}"; do
    if grep -qxF -- "$library" "$notices"; then
        echo "listed: $library"
    else
        fail "$library is linked into the programs but has no heading in $(basename "$notices")"
    fi
done
# And the other way round: a library that the table knows and the notices
# still name, but that nothing linked any more (a part of Qt switched off),
# has its section removed, so that the notices say what the programs carry.
while IFS= read -r library; do
    [ "$library" = - ] || [ -n "${found[$library]:-}" ] && continue
    if grep -qxF -- "$library" "$notices"; then
        fail "$library has a heading in $(basename "$notices") but is no longer linked into the programs"
    fi
done < <(printf '%s\n' "$rules" | cut -f2 | tr ';' '\n' | sort -u)
[ "$failures" -eq 0 ]
