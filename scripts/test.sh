#!/usr/bin/env bash
# Installs what is needed, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer (in its own folder, apart from the run command's build) and
# runs every test through CTest; a sanitizer report fails its test. Then builds the run
# command's optimized build and runs the suite there too (what a packager runs; tests that
# hang on timing show up only at full speed), and builds the Debian package from it and
# checks it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLEDGERLINE_SANITIZE=ON
cmake --build build-sanitize
(
    cd build-sanitize
    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    export LSAN_OPTIONS="suppressions=$PWD/../tests/lsan.supp:print_suppressions=0"
    QT_QPA_PLATFORM=offscreen ctest -j2 --output-on-failure --timeout 900
)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build
(cd build && QT_QPA_PLATFORM=offscreen ctest -j2 --output-on-failure --timeout 900)
bash packaging/check-package.sh
