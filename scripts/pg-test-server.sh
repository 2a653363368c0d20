#!/usr/bin/env bash
# Starts or stops a private PostgreSQL server for the tests and benchmarks: its own data
# folder, reachable only through a socket in that folder, run by an unprivileged user (the
# package's `postgres` user when called as root). No system service is used.
#   pg-test-server.sh start <folder>   prints the address of its administration database
#   pg-test-server.sh stop <folder>
set -euo pipefail
action=${1:?start or stop}
dir=${2:?folder}
bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
[ -x "$bindir/pg_ctl" ] || { echo "pg-test-server: PostgreSQL server programs not found" >&2; exit 1; }

as_owner() {
    if [ "$(id -u)" -eq 0 ]; then
        runuser -u postgres -- "$@"
    else
        "$@"
    fi
}

case "$action" in
start)
    if [ -f "$dir/data/postmaster.pid" ]; then
        as_owner "$bindir/pg_ctl" -D "$dir/data" -m immediate stop >/dev/null 2>&1 || true
    fi
    rm -rf "$dir"
    mkdir -p "$dir"
    chmod 700 "$dir"
    [ "$(id -u)" -ne 0 ] || chown postgres: "$dir"
    # The role `ledgerline` administers the test databases without a password; the role
    # `ll_secret` must give one, so a test can show where a password does not end up.
    cat >"$dir/hba" <<'HBA'
local all ll_secret scram-sha-256
local all all trust
HBA
    [ "$(id -u)" -ne 0 ] || chown postgres: "$dir/hba"
    as_owner "$bindir/initdb" -D "$dir/data" -U ledgerline -E UTF8 --locale=C.UTF-8 -A trust >"$dir/initdb.log" 2>&1 \
        || { cat "$dir/initdb.log" >&2; exit 1; }
    as_owner cp "$dir/hba" "$dir/data/pg_hba.conf"
    as_owner "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
        -o "-k $dir -c listen_addresses='' -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=200" \
        start >/dev/null
    echo "postgresql:///postgres?host=$dir&user=ledgerline"
    ;;
stop)
    if [ -f "$dir/data/postmaster.pid" ]; then
        as_owner "$bindir/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null
    fi
    rm -rf "$dir"
    ;;
*)
    echo "pg-test-server: start or stop" >&2
    exit 2
    ;;
esac
