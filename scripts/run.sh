#!/usr/bin/env bash
# Installs what is needed, builds Ledgerline and starts it. On first run it creates the
# sample database Tallybook.mdb in the user's data folder and points the settings at it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --target Ledgerline ledgerline-db
build/bin/ledgerline-db first-run
exec build/bin/Ledgerline
