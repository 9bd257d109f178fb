#!/usr/bin/env bash
# Makes sure this machine has what a step needs before make runs it.
#
#   tools/deps.sh program   make, cmake 3.20 or newer, a C++20 compiler,
#                           uchardet (found through pkg-config), SQLite's
#                           library
#   tools/deps.sh tests     the same, GoogleTest, and the programs the tests
#                           run: python3, sqlite3, PostgreSQL, groff, the
#                           locale sources
#   tools/deps.sh ci        the same, clang-format, and clang 14 with
#                           libFuzzer for the fuzz targets ($FUZZ_CXX when set)
#   tools/deps.sh bench     what the program needs, python3 (which writes the
#                           benchmark tables), and the programs the benchmark
#                           compares with when they can be had: sqlite3 and
#                           pgdbf
#
# Silent when everything is there.  What is missing is installed with the
# system's package manager (apt-get, else dnf) when this user may do so: as
# root, or through sudo when sudo asks no password.  Otherwise the script
# prints one line naming the command that installs it and exits with 1; when
# only programs that some tests run are missing (their tests skip, saying
# why), it exits with 0.  Nothing that is already there is installed again.
#
# The compiler is the one cmake will pick: $CXX when set, else the first of
# c++, g++ and clang++ on the PATH.
set -u

mode=${1:-program}
case $mode in
program | tests | ci | bench) ;;
*)
    echo "usage: $0 [program|tests|ci|bench]" >&2
    exit 2
    ;;
esac

cmake_major_needed=3
cmake_minor_needed=20
fuzz_cxx=${FUZZ_CXX:-clang++-14}
# localedef reads the locale sources from here (the tests compile de_DE and
# en_US into a folder of their own).
i18n=${I18NPATH:-/usr/share/i18n}
# Debian keeps PostgreSQL's server programs in a folder per version here, off
# the PATH.
postgresql_lib=${OSTRANE_POSTGRESQL_LIB:-/usr/lib/postgresql}

# What each step needs, in the order of installing.  Each item: its name |
# the modes that need it ("tests?": the tests can do without it, skipping
# what needs it) | its check | its name for people | its packages for
# apt-get | for dnf.  A check is "command NAME" (a program on the PATH),
# "library HEADER LIB" (the compiler finds the header and links -lLIB), or a
# function below.
items=(
    "make | program tests ci bench | command make | make | make | make"
    "cmake | program tests ci bench | check_cmake | cmake | cmake | cmake"
    "compiler | program tests ci bench | check_compiler | a C++20 compiler | g++ | gcc-c++"
    "uchardet | program tests ci bench | check_uchardet | uchardet | libuchardet-dev pkg-config | uchardet-devel pkgconf-pkg-config"
    "sqlite | program tests ci bench | library sqlite3.h sqlite3 | SQLite | libsqlite3-dev | sqlite-devel"
    "gtest | tests ci | library gtest/gtest.h gtest | GoogleTest | libgtest-dev | gtest-devel"
    "python3 | tests? ci bench | command python3 | python3 | python3 | python3"
    "sqlite3 | tests? ci bench? | command sqlite3 | sqlite3 | sqlite3 | sqlite"
    "postgresql | tests? ci | check_postgresql | PostgreSQL | postgresql | postgresql-server"
    "pgdbf | bench? | command pgdbf | pgdbf | pgdbf | pgdbf"
    "groff | tests? ci | command groff | groff | groff-base | groff-base"
    "locales | tests? ci | check_locales | the locale sources | locales | glibc-locale-source"
    "clang-format | ci | command clang-format | clang-format | clang-format | clang-tools-extra"
    "fuzz-compiler | ci | command $fuzz_cxx | $fuzz_cxx | clang-14 | clang"
    "libfuzzer | ci | check_libfuzzer | libFuzzer | libclang-rt-14-dev | compiler-rt"
)

scratch=$(mktemp -d) || exit 1
trap 'rm -rf "$scratch"' EXIT

# The parts of C++20 (and of its library) that the sources rely on.
cat >"$scratch/probe.cpp" <<'EOF'
#include <bit>
#include <charconv>
#include <cstdint>
#include <string_view>
int main() {
    std::string_view text = "1.5";
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return text.starts_with('1') && std::bit_cast<std::uint64_t>(value) != 0 ? 0 : 1;
}
EOF

compiler=()     # command line of the compiler, empty when there is none
missing=()      # the items missing (their lines of the table)
needed=0        # how many of them the step cannot do without
unfixable=""    # a present tool that installing cannot fix

# The fields of one item of the table, without their blanks: field <item> <n>.
field() {
    local fields
    IFS='|' read -r -a fields <<<"$1"
    local text=${fields[$2]}
    text=${text#"${text%%[! ]*}"}
    echo "${text%"${text##*[! ]}"}"
}

find_compiler() {
    compiler=()
    if [ -n "${CXX:-}" ]; then
        local words
        read -r -a words <<<"$CXX"
        if command -v "${words[0]}" >/dev/null 2>&1; then
            compiler=("${words[@]}")
        fi
        return
    fi
    local name
    for name in c++ g++ clang++; do
        if command -v "$name" >/dev/null 2>&1; then
            compiler=("$name")
            return
        fi
    done
}

# Each check succeeds when its item is there; one that finds a tool that
# installing cannot fix says so in $unfixable.
check_cmake() {
    command -v cmake >/dev/null 2>&1 || return 1
    local version
    version=$(cmake --version 2>/dev/null)
    version=${version#cmake version }
    version=${version%%$'\n'*}
    if [[ $version =~ ^([0-9]+)\.([0-9]+) ]]; then
        local major=${BASH_REMATCH[1]} minor=${BASH_REMATCH[2]}
        if ((major < cmake_major_needed || (major == cmake_major_needed && minor < cmake_minor_needed))); then
            unfixable="cmake $version is older than $cmake_major_needed.$cmake_minor_needed; install a newer cmake"
        fi
    fi
}

check_compiler() {
    find_compiler
    [ ${#compiler[@]} -gt 0 ] || return 1
    if ! "${compiler[@]}" -std=c++20 -o "$scratch/probe" "$scratch/probe.cpp" >/dev/null 2>&1; then
        unfixable="${compiler[*]} does not compile C++20 (g++ 11 or newer does); install one and set CXX"
    fi
}

# With a compiler, the header must be found and the library linked; without
# one (it is about to be installed) the distribution's header is the sign.
check_library() {
    local header=$1 library=$2
    if [ ${#compiler[@]} -eq 0 ]; then
        [ -f "/usr/include/$header" ]
        return
    fi
    echo "#include <$header>" | "${compiler[@]}" -std=c++20 -E -x c++ - >/dev/null 2>&1 &&
        echo 'int main() {}' | "${compiler[@]}" -x c++ - -o "$scratch/linked" "-l$library" -pthread >/dev/null 2>&1
}

# uchardet (code page detection), which cmake finds through pkg-config.
check_uchardet() {
    command -v pkg-config >/dev/null 2>&1 && pkg-config --exists uchardet
}

# The tests start a server of their own: psql, and initdb on the PATH (dnf)
# or in the folder of one of Debian's versions.
check_postgresql() {
    command -v psql >/dev/null 2>&1 || return 1
    command -v initdb >/dev/null 2>&1 && return 0
    local initdb
    for initdb in "$postgresql_lib"/*/bin/initdb; do
        [ -x "$initdb" ] && return 0
    done
    return 1
}

check_locales() {
    command -v localedef >/dev/null 2>&1 && [ -f "$i18n/locales/de_DE" ] && [ -f "$i18n/locales/en_US" ]
}

# libFuzzer comes apart from the compiler; without the compiler it counts as
# missing too.
check_libfuzzer() {
    printf '%s\n' '#include <cstddef>' '#include <cstdint>' \
        'extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t*, std::size_t) { return 0; }' \
        >"$scratch/fuzz.cpp"
    command -v "$fuzz_cxx" >/dev/null 2>&1 &&
        "$fuzz_cxx" -fsanitize=fuzzer -o "$scratch/fuzz" "$scratch/fuzz.cpp" >/dev/null 2>&1
}

present() {
    local check
    read -r -a check <<<"$1"
    case ${check[0]} in
    command) command -v "${check[1]}" >/dev/null 2>&1 ;;
    library) check_library "${check[1]}" "${check[2]}" ;;
    *) "${check[0]}" ;;
    esac
}

check_all() {
    missing=()
    needed=0
    unfixable=""
    compiler=()
    local item modes
    for item in "${items[@]}"; do
        modes=" $(field "$item" 1) "
        [[ $modes == *" $mode "* || $modes == *" $mode? "* ]] || continue
        present "$(field "$item" 2)" && continue
        missing+=("$item")
        [[ $modes == *" $mode "* ]] && needed=$((needed + 1))
    done
}

# Says what is missing and how to install it; stops the step unless only
# what the tests can do without is missing.
give_up() {
    if [ "$needed" -gt 0 ]; then
        echo "ostrane: missing $(missing_names)$1" >&2
        exit 1
    fi
    local skipping="the tests that need it skip"
    [ "$mode" = bench ] && skipping="the benchmark leaves it out"
    echo "ostrane: missing $(missing_names) ($skipping)$1" >&2
    exit 0
}

# "cmake, GoogleTest" for the missing items.
missing_names() {
    local item text=""
    for item in "${missing[@]}"; do
        text+="${text:+, }$(field "$item" 3)"
    done
    echo "$text"
}

check_all
if [ -n "$unfixable" ]; then
    echo "ostrane: $unfixable" >&2
    exit 1
fi
[ ${#missing[@]} -eq 0 ] && exit 0

if command -v apt-get >/dev/null 2>&1; then
    manager=apt-get
elif command -v dnf >/dev/null 2>&1; then
    manager=dnf
else
    give_up "; install it with the system's package manager"
fi

packages=()
column=4
[ "$manager" = dnf ] && column=5
for item in "${missing[@]}"; do
    read -r -a names <<<"$(field "$item" $column)"
    packages+=("${names[@]}")
done

# The commands that install them, each run as root.
if [ "$manager" = apt-get ]; then
    steps=("apt-get update" "apt-get install -y ${packages[*]}")
else
    steps=("dnf install -y ${packages[*]}")
fi

# Root installs; so does sudo when it asks no password.  Anyone else is told
# the one command line to run, through sudo where there is one, else su.
as_root=()
if [ "$(id -u)" != 0 ]; then
    if command -v sudo >/dev/null 2>&1 && sudo -n true >/dev/null 2>&1; then
        as_root=(sudo -n)
    else
        line=""
        if command -v sudo >/dev/null 2>&1; then
            for step in "${steps[@]}"; do line+="${line:+ && }sudo $step"; done
        else
            for step in "${steps[@]}"; do line+="${line:+ && }$step"; done
            line="su -c '$line'"
        fi
        give_up "; run: $line"
    fi
fi

echo "ostrane: installing ${packages[*]} with $manager" >&2
for step in "${steps[@]}"; do
    read -r -a words <<<"$step"
    if ! "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive "${words[@]}" >/dev/null; then
        echo "ostrane: '$step' failed" >&2
        exit 1
    fi
done

check_all
if [ ${#missing[@]} -gt 0 ]; then
    echo "ostrane: still missing $(missing_names) after installing ${packages[*]}" >&2
    exit 1
fi
if [ -n "$unfixable" ]; then
    echo "ostrane: $unfixable" >&2
    exit 1
fi
