#!/usr/bin/env bash
# Benchmark (not a test): how long the committed tree takes to build from scratch. Clones HEAD of
# this repository into a fresh temporary folder and, with an empty compiler cache of its own, times
#   configure                      cmake -S . -B build -G Ninja (default options, plus BUILD_ARGS)
#   cold plain build               cmake --build build -j$(nproc)
#   warm rebuild after touching F  F = src/app/FormMain.cpp (TOUCH=path chooses another file)
#   rebuild with the cache warm    build/ removed, configured and built again with the same cache
# each printed as "== NAME: N s". After the cold build it lists the 15 slowest build steps from
# build/.ninja_log and the sum of all step times (roughly the CPU time the build took); after the
# rebuild with the warm cache, the cache's hit figures.
#
# CI=1 also runs the clone's whole .ci/run (build and every test, with the sanitizer builds) in a
# second fresh clone with a second empty cache ("cold .ci/run"). KEEP=1 keeps the temporary folder
# (clones, build logs) instead of removing it at the end. BUILD_ARGS="-DX=Y ..." adds configure
# arguments. COLD_ONLY=1 stops after the cold plain build (for comparing one measure switched off);
# CI_ONLY=1 runs the cold .ci/run alone. Uncommitted changes are not measured: the clone has only what
# HEAD holds.
#
# REPO=DIR measures the repository at DIR (by default the one holding this script; run a copy of the
# script from elsewhere while editing it, since bash reads a script as it goes).
#
# Usage: scripts/bench-build.sh
set -euo pipefail

repo=${REPO:-$(git -C "$(dirname "$0")" rev-parse --show-toplevel)}
jobs=$(nproc)
touched=${TOUCH:-src/app/FormMain.cpp}
read -r -a build_args <<<"${BUILD_ARGS:-}"
for tool in git cmake ninja; do
    if ! command -v "$tool" >/dev/null; then
        echo "$0: '$tool' is missing (see scripts/install-deps.sh)" >&2
        exit 1
    fi
done
has_ccache=1
command -v ccache >/dev/null || has_ccache=0

work=$(mktemp -d "${TMPDIR:-/tmp}/bench-build.XXXXXX")
if [ "${KEEP:-0}" = 1 ]; then
    trap 'echo "kept: $work"' EXIT
else
    trap 'rm -rf "$work"' EXIT
fi

now() { date +%s.%N; }
seconds_since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.1f", b - a }'; }

# NAME LOG COMMAND...: runs the command with its output in LOG and prints "== NAME: N s"; on a
# failure shows the end of the log and stops the benchmark.
timed() {
    local name=$1 log=$2 start
    shift 2
    start=$(now)
    if ! "$@" >"$log" 2>&1; then
        tail -n 40 "$log" >&2
        echo "$0: '$name' failed (log: $log)" >&2
        exit 1
    fi
    echo "== $name: $(seconds_since "$start") s"
}

# LOG [COUNT]: the COUNT slowest steps of a ninja log (v5 or v6: start end mtime output hash, times
# in ms, tab-separated) and the sum of all step times. An output recorded twice counts with its last
# entry; the outputs of one command (same start, end and hash) count once.
ninja_steps() {
    local log=$1 count=${2:-15} first
    IFS= read -r first <"$log"
    case $first in
    "# ninja log v5" | "# ninja log v6") ;; # the same columns
    *) echo "$log: not a ninja log v5 ($first)" >&2; return 1 ;;
    esac
    awk -F '\t' '!/^#/ { last[$4] = $1 "\t" $2 "\t" $5 }
        END {
            for (out in last) {
                if (seen[last[out]]++) continue
                split(last[out], f, "\t")
                printf "%.3f\t%s\n", (f[2] - f[1]) / 1000, out
            }
        }' "$log" | sort -t $'\t' -k1,1gr >"$work/steps.txt"
    echo "The $count slowest build steps:"
    head -n "$count" "$work/steps.txt" | awk -F '\t' '{ printf "  %7.1f s  %s\n", $1, $2 }'
    awk -F '\t' '{ s += $1 } END { printf "== sum of all build step times: %.1f s (%d steps)\n", s, NR }' \
        "$work/steps.txt"
}

ccache_figures() {
    if [ "$has_ccache" = 1 ]; then
        ccache -s | grep -E '^ *(Cacheable calls|Hits|Direct|Preprocessed|Misses|Uncacheable calls):' ||
            ccache -s
    fi
}

echo "Benchmark of $(git -C "$repo" log -1 --format='%h %s' | cut -c1-100)"
[ -z "$(git -C "$repo" status --porcelain --untracked-files=no)" ] ||
    echo "(the working tree has uncommitted changes: they are not measured)"
cache_version=none
if [ "$has_ccache" = 1 ]; then
    cache_version=$(ccache --version | sed -n 1p)
fi
echo "$jobs jobs; temporary folder $work; compiler cache: $cache_version"

configure_and_build() {
    cmake -S . -B build -G Ninja "${build_args[@]}" && cmake --build build -j"$jobs"
}

# The plain build: cold, after touching one file, and again from scratch with the cache warm.
plain_stages() {
    export CCACHE_DIR=$work/ccache
    mkdir -p "$CCACHE_DIR"
    git clone -q --no-local "$repo" "$work/clone"
    cd "$work/clone"

    timed "configure" "$work/configure.log" cmake -S . -B build -G Ninja "${build_args[@]}"
    timed "cold plain build" "$work/cold-build.log" cmake --build build -j"$jobs"
    cp build/.ninja_log "$work/cold.ninja_log"
    if [ "${COLD_ONLY:-0}" = 1 ]; then
        ninja_steps "$work/cold.ninja_log" 15
        return
    fi

    if [ -f "$touched" ]; then
        touch "$touched"
        timed "warm rebuild after touching $touched" "$work/touch-build.log" cmake --build build -j"$jobs"
    else
        echo "(no $touched in this revision: the rebuild after touching it is left out)"
    fi

    if [ "$has_ccache" = 1 ]; then
        ccache -z >/dev/null
    fi
    rm -rf build
    timed "rebuild with the cache warm" "$work/warm-build.log" configure_and_build
    if [ "$has_ccache" = 1 ]; then
        echo "Compiler cache after the rebuild:"
        ccache_figures
    else
        echo "(no ccache: the rebuild had no compiler cache)"
    fi

    echo
    echo "Cold plain build:"
    ninja_steps "$work/cold.ninja_log" 15
}

if [ "${CI_ONLY:-0}" != 1 ]; then
    plain_stages
fi

if [ "${CI:-0}" = 1 ] || [ "${CI_ONLY:-0}" = 1 ]; then
    echo
    export CCACHE_DIR=$work/ci-ccache
    mkdir -p "$CCACHE_DIR"
    git clone -q --no-local "$repo" "$work/ci-clone"
    cd "$work/ci-clone"
    start=$(now)
    status=0
    ./.ci/run >"$work/ci-run.log" 2>&1 || status=$?
    grep '^== ' "$work/ci-run.log" | sed 's/^/  /' || true
    echo "== cold .ci/run: $(seconds_since "$start") s (exit $status; log: $work/ci-run.log)"
    [ "$status" = 0 ] || tail -n 40 "$work/ci-run.log"
fi
