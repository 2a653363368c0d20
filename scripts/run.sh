#!/usr/bin/env bash
# Installs what is needed, builds Ledgerline and starts it. When no database has ever been
# chosen, it creates the sample database Tallybook.mdb in the user's data folder and points
# the settings at it; a chosen database that is not there is left for Ledgerline to report.
# Without a database password (the defaults file beside the programs, or the DbPassword
# setting) it stops and says so.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --target Ledgerline ledgerline-db
build/bin/ledgerline-db first-run
exec build/bin/Ledgerline
