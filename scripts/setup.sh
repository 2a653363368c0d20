#!/usr/bin/env bash
# Installs every build, test and run dependency on a fresh Debian 12 machine.
# SQLCipher 4.6 is only in bookworm-backports: the suite is added to the machine's own
# Debian source entry, so no host name of ours is ever written.
set -euo pipefail

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"

enable_backports() {
    local deb822=/etc/apt/sources.list.d/debian.sources
    if grep -rqs 'bookworm-backports' /etc/apt/sources.list /etc/apt/sources.list.d/ 2>/dev/null; then
        return
    fi
    if [ -f "$deb822" ] && grep -qE '^Suites:.*\bbookworm\b' "$deb822"; then
        # Only the stanza that carries the plain bookworm suite gets the backports suite.
        $SUDO sed -i -E '/^Suites:/{/\bbookworm\b( |$)/s/$/ bookworm-backports/}' "$deb822"
    elif [ -f /etc/apt/sources.list ] && grep -qE '^deb .* bookworm main' /etc/apt/sources.list; then
        grep -E '^deb .* bookworm main' /etc/apt/sources.list | head -n 1 \
            | sed -E 's/ bookworm main/ bookworm-backports main/' \
            | $SUDO tee -a /etc/apt/sources.list >/dev/null
    else
        echo "setup: no Debian bookworm source entry found to add bookworm-backports to" >&2
        exit 1
    fi
}

enable_backports
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends \
    build-essential cmake ninja-build pkg-config \
    qt6-base-dev qt6-base-dev-tools qt6-svg-dev libgl-dev \
    qt6-charts-dev libqt6opengl6-dev \
    qtkeychain-qt6-dev libsecret-1-0 libssl-dev \
    libbenchmark-dev fonts-liberation2 \
    poppler-utils sqlite3 xvfb xauth fp-utils libchm-dev \
    dpkg-dev desktop-file-utils shared-mime-info lintian \
    libxlsxwriter-dev python3-openpyxl qpdf \
    libzip-dev
$SUDO apt-get install -y -q --no-install-recommends -t bookworm-backports libsqlcipher-dev sqlcipher
# The desktop keyring the tests start privately (a session bus of their own and
# gnome-keyring-daemon unlocked with a test password), never the user's.
$SUDO apt-get install -y -q --no-install-recommends gnome-keyring dbus-daemon dbus-bin
# The workgroup database server: its client library to build with, and the server itself,
# which the tests and benchmarks start privately (scripts/pg-test-server.sh), never as a service;
# the tests make their own certificates with openssl to check TLS connections.
$SUDO apt-get install -y -q --no-install-recommends postgresql libpq-dev openssl
