#!/usr/bin/env bash
# Installs what is missing, builds and runs every test (under a virtual display), then the same suite
# again under the sanitizers:
#   ${BUILD_DIR}-asan  AddressSanitizer + UndefinedBehaviorSanitizer: every test;
#   ${BUILD_DIR}-tsan  ThreadSanitizer: the threaded test programs (CTest label "threaded").
# Any failing test or any sanitizer report in this program's code fails the run (non-zero exit);
# reports inside libraries are suppressed by the files in tests/sanitizers/, each line with its
# reason. DVDRIPPER_SANITIZERS=0 runs only the plain build. Extra arguments go to every ctest run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
suppressions=$root/tests/sanitizers
jobs=$(nproc)

elapsed() { # LABEL COMMAND...: runs the command and prints how long it took
    local label=$1 start=$SECONDS
    shift
    "$@"
    echo "== $label: $((SECONDS - start)) s"
}

run_tests() { # BUILD_TREE [ctest arguments...]
    local tree=$1
    shift
    xvfb-run -a -s "-screen 0 1280x1024x24" \
        ctest --test-dir "$tree" --output-on-failure --timeout 900 -j"$jobs" "$@"
}

elapsed "dependencies" "$root/scripts/install-deps.sh"
elapsed "build" env BUILD_DIR="$build" "$root/scripts/build.sh"
elapsed "tests" run_tests "$build" "$@"

[ "${DVDRIPPER_SANITIZERS:-1}" = 0 ] && exit 0

# The two player tests that measure real-time speed (pictures on screen within a second of Open,
# positions that keep pace with the wall clock) are left out of both sanitizer runs: the sanitizers
# slow the decoding (AddressSanitizer about twice, ThreadSanitizer several times over), and the
# player's threads they run are run by the other player tests.
realtime_tests=PlayerDisplayTest.PicturesReachTheWindowWithinASecondOfOpen
realtime_tests+=:PlayerDisplayTest.PositionReportsRiseWithTheWallClockAndClocksStayInSync

# AddressSanitizer + UBSan: a report ends the test program with a failure.
elapsed "build (ASan + UBSan)" env BUILD_DIR="$build-asan" "$root/scripts/build.sh" \
    -DDVDRIPPER_ASAN=ON -DDVDRIPPER_UBSAN=ON -DDVDRIPPER_TSAN=OFF
elapsed "tests (ASan + UBSan)" env \
    ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:fast_unwind_on_malloc=0:suppressions=$suppressions/asan.supp" \
    LSAN_OPTIONS="suppressions=$suppressions/lsan.supp:print_suppressions=0" \
    UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$suppressions/ubsan.supp" \
    GTEST_FILTER="-$realtime_tests" \
    bash -c "$(declare -f run_tests); jobs=$jobs; run_tests \"\$@\"" _ "$build-asan" "$@"

# ThreadSanitizer: only the threaded test programs are built and run; a report makes the program
# exit with 66 at its end. Left out there besides the real-time tests: the conversion of every title
# to every main format (it runs the same threads as one conversion, for many minutes under the
# sanitizer).
elapsed "build (TSan)" bash -c "cmake -S '$root' -B '$build-tsan' -G Ninja -DDVDRIPPER_TSAN=ON \
    -DDVDRIPPER_ASAN=OFF -DDVDRIPPER_UBSAN=OFF >/dev/null && cmake --build '$build-tsan' -j$jobs --target threaded_tests"
tsan_skipped=TranscodeTest.EveryTitleConvertsToEveryMainFormat:$realtime_tests
elapsed "tests (TSan)" env GTEST_FILTER="-$tsan_skipped" \
    TSAN_OPTIONS="exitcode=66:history_size=4:second_deadlock_stack=1:suppressions=$suppressions/tsan.supp" \
    bash -c "$(declare -f run_tests); jobs=$jobs; run_tests \"\$@\"" _ "$build-tsan" -L threaded "$@"
