#!/usr/bin/env bash
# The dependency step (tools/deps.sh) on simulated machines, then the
# program's configuration on a machine without GoogleTest.
#
# Each simulated machine is a PATH of one folder that holds only the tools the
# case grants, plus stand-ins: `id` tells the user (root or not), `sudo` runs
# its command or wants a password, `apt-get` and `dnf` log what they are asked
# and "install" a package by granting the real tool.  GoogleTest is hidden by
# a compiler wrapper whose include path starts with a gtest/gtest.h that is an
# error, SQLite's library by a sqlite3.h there; PostgreSQL's server programs
# are looked for in a folder of the machine.  The real package managers are
# never on such a PATH.
#
# Usage: deps_test.sh <source dir> [program|tests|ci|make]
# With a part, only the cases of that mode run, or (make) those of the make
# targets and of the configuration; ctest runs the parts side by side.
set -u
source_dir=$(cd "$1" && pwd)
part=${2:-all}
source "$(dirname "$0")/testing.sh"
unset MAKEFLAGS MFLAGS MAKELEVEL CXX

real() {
    local found
    found=$(type -P "$1") || {
        echo "deps_test: $1 is not on the PATH" >&2
        exit 1
    }
    echo "$found"
}
real_cxx=$(real c++)
real_cmake=$(real cmake)
real_make=$(real make)
real_ln=$(real ln)
real_rm=$(real rm)
real_chmod=$(real chmod)
real_mkdir=$(real mkdir)

# Builds the machine of one case in $machine/bin.  Grants: make, cmake,
# oldcmake (a cmake 3.16), cxx (a C++20 compiler as c++), oldcxx (a C++17
# one), nogtest (GoogleTest hidden from the compiler), nosqlite (SQLite's
# library hidden likewise), python3, sqlite3, postgresql (psql, and initdb in
# a version's folder as Debian has it), groff, locales (the locale sources in
# the machine's I18NPATH), tools (these five), clang-format, clang14 (clang++-14, which builds fuzz targets only
# with libfuzzer), libfuzzer, root, sudo (without a password),
# sudo-password, apt, dnf.
#
# $machine/grant <grant> gives a machine one of the tools; the simulated
# package managers install a package through it.
build_machine() {
    machine=$1
    shift
    local bin=$machine/bin tool grant uid=1000
    mkdir -p "$bin" "$machine/poison/gtest" "$machine/i18n" "$machine/postgresql"
    : >"$machine/log"
    for tool in bash env mktemp rm cat true as ld nproc localedef pkg-config; do
        ln -s "$(real "$tool")" "$bin/$tool"
    done
    echo '#error GoogleTest is not installed' >"$machine/poison/gtest/gtest.h.off"
    echo '#error SQLite is not installed' >"$machine/poison/sqlite3.h.off"
    cat >"$machine/grant" <<GRANT
#!/bin/sh
bin=$bin
fake() { printf '#!/bin/sh\n%s\n' "\$2" >"\$bin/\$1" && $real_chmod +x "\$bin/\$1"; }
case \$1 in
make) $real_ln -sf "$real_make" "\$bin/make" ;;
cmake) $real_ln -sf "$real_cmake" "\$bin/cmake" ;;
g++) $real_ln -sf "$real_cxx" "\$bin/g++" ;;
gtest) $real_rm -f "$machine/poison/gtest/gtest.h" ;;
sqlite) $real_rm -f "$machine/poison/sqlite3.h" ;;
python3 | sqlite3 | groff | clang-format) fake "\$1" true ;;
postgresql) fake psql true && $real_mkdir -p "$machine/postgresql/15/bin" &&
    $real_ln -sf "\$bin/true" "$machine/postgresql/15/bin/initdb" ;;
locales) : >"$machine/i18n/locales/de_DE" && : >"$machine/i18n/locales/en_US" ;;
clang14) fake clang++-14 '[ -e "$machine/libfuzzer" ]' ;;
libfuzzer) : >"$machine/libfuzzer" ;;
esac
GRANT
    chmod +x "$machine/grant"
    mkdir -p "$machine/i18n/locales"
    for grant in "$@"; do
        case $grant in
        make | cmake | python3 | sqlite3 | postgresql | groff | locales | clang-format | clang14 | libfuzzer)
            "$machine/grant" "$grant"
            ;;
        tools) for tool in python3 sqlite3 postgresql groff locales; do "$machine/grant" "$tool"; done ;;
        oldcmake) printf '#!/bin/sh\necho "cmake version 3.16.3"\n' >"$bin/cmake" ;;
        cxx) printf '#!/bin/sh\nexec %s -I%s "$@"\n' "$real_cxx" "$machine/poison" >"$bin/c++" ;;
        oldcxx) printf '#!/bin/sh\nexec %s "$@" -std=c++17\n' "$real_cxx" >"$bin/c++" ;;
        nogtest) mv "$machine/poison/gtest/gtest.h.off" "$machine/poison/gtest/gtest.h" ;;
        nosqlite) mv "$machine/poison/sqlite3.h.off" "$machine/poison/sqlite3.h" ;;
        root) uid=0 ;;
        sudo) printf '#!/bin/sh\n[ "$1" = -n ] && shift\nFAKE_VIA=sudo exec "$@"\n' >"$bin/sudo" ;;
        sudo-password) printf '#!/bin/sh\necho "sudo: a password is required" >&2\nexit 1\n' >"$bin/sudo" ;;
        apt | dnf)
            local name=apt-get
            [ "$grant" = dnf ] && name=dnf
            cat >"$bin/$name" <<FAKE
#!/bin/sh
echo "\${FAKE_VIA:-root}: $name \$*" >>"$machine/log"
for package in "\$@"; do
    case \$package in
    make | cmake | python3 | sqlite3 | clang-format) "$machine/grant" "\$package" ;;
    g++ | gcc-c++) "$machine/grant" g++ ;;
    libgtest-dev | gtest-devel) "$machine/grant" gtest ;;
    libsqlite3-dev | sqlite-devel) "$machine/grant" sqlite ;;
    sqlite) "$machine/grant" sqlite3 ;;
    postgresql | postgresql-server) "$machine/grant" postgresql ;;
    groff-base) "$machine/grant" groff ;;
    locales | glibc-locale-source) "$machine/grant" locales ;;
    clang-tools-extra) "$machine/grant" clang-format ;;
    clang-14 | clang) "$machine/grant" clang14 ;;
    libclang-rt-14-dev | compiler-rt) "$machine/grant" libfuzzer ;;
    esac
done
FAKE
            ;;
        *)
            echo "deps_test: unknown grant $grant" >&2
            exit 1
            ;;
        esac
    done
    printf '#!/bin/sh\necho %s\n' "$uid" >"$bin/id"
    chmod +x "$bin"/*
}

# Case table: mode | grants | exit status | what it prints (one line or
# nothing) | the package manager's log, entries separated by "; ".
cases=(
    "program | make cmake cxx | 0 | | "
    "tests | make cmake cxx tools root apt | 0 | | "
    "program | make cxx sudo-password apt | 1 | ostrane: missing cmake; run: sudo apt-get update && sudo apt-get install -y cmake | "
    "tests | make cxx nogtest tools apt | 1 | ostrane: missing cmake, GoogleTest; run: su -c 'apt-get update && apt-get install -y cmake libgtest-dev' | "
    "program | cmake cxx nogtest sudo-password apt | 1 | ostrane: missing make; run: sudo apt-get update && sudo apt-get install -y make | "
    "tests | make cmake cxx nogtest tools root apt | 0 | ostrane: installing libgtest-dev with apt-get | root: apt-get update; root: apt-get install -y libgtest-dev"
    "tests | sudo apt | 0 | ostrane: installing make cmake g++ python3 sqlite3 postgresql groff-base locales with apt-get | sudo: apt-get update; sudo: apt-get install -y make cmake g++ python3 sqlite3 postgresql groff-base locales"
    "tests | make cmake cxx nogtest tools sudo dnf | 0 | ostrane: installing gtest-devel with dnf | sudo: dnf install -y gtest-devel"
    "program | make cxx sudo-password dnf | 1 | ostrane: missing cmake; run: sudo dnf install -y cmake | "
    "program | make cxx | 1 | ostrane: missing cmake; install it with the system's package manager | "
    "program | make oldcmake cxx root apt | 1 | ostrane: cmake 3.16.3 is older than 3.20; install a newer cmake | "
    "program | make cmake oldcxx root apt | 1 | ostrane: c++ does not compile C++20 (g++ 11 or newer does); install one and set CXX | "
    "tests | make cmake cxx python3 groff sudo-password apt | 0 | ostrane: missing sqlite3, PostgreSQL, the locale sources (the tests that need it skip); run: sudo apt-get update && sudo apt-get install -y sqlite3 postgresql locales | "
    "tests | make cxx python3 groff sqlite3 postgresql | 1 | ostrane: missing cmake, the locale sources; install it with the system's package manager | "
    "ci | make cmake cxx clang-format clang14 libfuzzer sudo-password apt | 1 | ostrane: missing python3, sqlite3, PostgreSQL, groff, the locale sources; run: sudo apt-get update && sudo apt-get install -y python3 sqlite3 postgresql groff-base locales | "
    "tests | make cmake cxx sudo dnf | 0 | ostrane: installing python3 sqlite postgresql-server groff-base glibc-locale-source with dnf | sudo: dnf install -y python3 sqlite postgresql-server groff-base glibc-locale-source"
    "program | make cmake cxx nogtest clang14 | 0 | | "
    "program | make cmake cxx nosqlite root apt | 0 | ostrane: installing libsqlite3-dev with apt-get | root: apt-get update; root: apt-get install -y libsqlite3-dev"
    "tests | make cmake cxx nosqlite nogtest python3 sqlite3 groff locales sudo-password dnf | 1 | ostrane: missing SQLite, GoogleTest, PostgreSQL; run: sudo dnf install -y sqlite-devel gtest-devel postgresql-server | "
    "tests | make cmake cxx python3 sqlite3 groff locales root apt | 0 | ostrane: installing postgresql with apt-get | root: apt-get update; root: apt-get install -y postgresql"
    "ci | make cmake cxx tools clang-format clang14 libfuzzer | 0 | | "
    "ci | make cmake cxx tools root apt | 0 | ostrane: installing clang-format clang-14 libclang-rt-14-dev with apt-get | root: apt-get update; root: apt-get install -y clang-format clang-14 libclang-rt-14-dev"
    "ci | make cmake cxx tools clang-format clang14 sudo-password apt | 1 | ostrane: missing libFuzzer; run: sudo apt-get update && sudo apt-get install -y libclang-rt-14-dev | "
    "ci | make cmake cxx nogtest sudo-password dnf | 1 | ostrane: missing GoogleTest, python3, sqlite3, PostgreSQL, groff, the locale sources, clang-format, clang++-14, libFuzzer; run: sudo dnf install -y gtest-devel python3 sqlite postgresql-server groff-base glibc-locale-source clang-tools-extra clang compiler-rt | "
)

trim() {
    local text=$1
    text=${text#"${text%%[! ]*}"}
    echo "${text%"${text##*[! ]}"}"
}

number=0
for row in "${cases[@]}"; do
    number=$((number + 1))
    IFS='|' read -r mode grants status expected log <<<"$row"
    mode=$(trim "$mode")
    [ "$part" = all ] || [ "$part" = "$mode" ] || continue
    status=$(trim "$status")
    expected=$(trim "$expected")
    log=$(trim "$log")
    read -r -a grant_list <<<"$grants"
    build_machine "$work/case$number" "${grant_list[@]}"
    output=$(PATH="$machine/bin" I18NPATH="$machine/i18n" OSTRANE_POSTGRESQL_LIB="$machine/postgresql" \
        "$source_dir/tools/deps.sh" "$mode" 2>&1)
    got_status=$?
    got_log=$(awk 'NR > 1 { printf "; " } { printf "%s", $0 }' "$machine/log")
    [ "$got_status" = "$status" ] || fail "case $number ($mode: $grants): status $got_status, expected $status"
    [ "$output" = "$expected" ] || fail "case $number ($mode: $grants): printed [$output], expected [$expected]"
    [ "$got_log" = "$log" ] || fail "case $number ($mode: $grants): package manager log [$got_log], expected [$log]"
done

if [ "$part" = all ] || [ "$part" = make ]; then
    # The make targets use the step: on a machine without cmake and GoogleTest
    # where this user may not install, `make demo` asks for cmake alone, `make
    # test` for both, and neither goes on to configure.
    for row in "demo | ostrane: missing cmake; run: sudo apt-get update && sudo apt-get install -y cmake" \
        "test | ostrane: missing cmake, GoogleTest; run: sudo apt-get update && sudo apt-get install -y cmake libgtest-dev"; do
        IFS='|' read -r target expected <<<"$row"
        target=$(trim "$target")
        expected=$(trim "$expected")
        build_machine "$work/make-$target" make cxx nogtest tools sudo-password apt
        output=$(PATH="$machine/bin" I18NPATH="$machine/i18n" OSTRANE_POSTGRESQL_LIB="$machine/postgresql" make -s -C "$source_dir" "$target" BUILD="$machine/build" 2>&1)
        got_status=$?
        [ "$got_status" != 0 ] || fail "make $target succeeded without cmake"
        [ "$(head -n 1 <<<"$output")" = "$expected" ] || fail "make $target printed [$output], expected first [$expected]"
        [ ! -e "$machine/build" ] || fail "make $target configured without cmake"
    done

    # The program configures where GoogleTest cannot be found, and leaves the
    # tests out; the tests cannot be configured there and say so.
    build=$work/build
    output=$(make -s -C "$source_dir" configure BUILD="$build" CMAKE_ARGS=-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON 2>&1) ||
        fail "make configure without GoogleTest failed: $output"
    grep -q '^OSTRANE_TESTS:BOOL=OFF$' "$build/CMakeCache.txt" 2>/dev/null || fail "the program's build has the tests on"
    [ ! -e "$build/tests" ] || fail "the program's build configured the tests"
    output=$("$real_cmake" -S "$source_dir" -B "$build" -DOSTRANE_TESTS=ON -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON 2>&1) &&
        fail "the tests configured without GoogleTest"
    grep -q GTest <<<"$output" || fail "configuring the tests without GoogleTest did not name it: $output"
fi

finish "dependency step: all cases passed"
