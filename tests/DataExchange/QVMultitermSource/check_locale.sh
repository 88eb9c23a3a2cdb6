#!/bin/sh
# locale.js as a user runs it, in a private home: CHECK_LOCALE.SH CSCRIPT LOCALE.JS SQL INDEX,
# where SQL is made into termbase.sdltb inside the home first. Prints what the script prints
# (its output of a failed first run aside).
# One broker runs per user: one still running is waited for first (at most 60 s), and this
# one's end afterwards (at most 40 s).
set -eu
cscript=$1 script=$2 sql=$3 index=$4
broker_running() {
  ps -u "$(id -u)" -o stat=,comm= | grep -v '^Z' | grep -q 'QVJetBroker'
}
for i in $(seq 1 60); do broker_running || break; sleep 1; done
home=$(mktemp -d "${TMPDIR:-/tmp}/qvtest-mtlocale-XXXXXX")
trap 'rm -rf "$home"' EXIT
export QUORVIX_HOME="$home"
sqlite3 "$home/termbase.sdltb" < "$sql"
# A broker started right after another one ended can miss its first statement (a known fault of
# the broker's start): a failed first run is run once more.
"$cscript" //nologo "$script" "$home/termbase.sdltb" "$index" 2>/dev/null ||
  { sleep 2; "$cscript" //nologo "$script" "$home/termbase.sdltb" "$index"; }
for i in $(seq 1 40); do
  [ -e "$home/com" ] && [ -n "$(ls -A "$home/com" 2>/dev/null)" ] || break
  sleep 1
done
