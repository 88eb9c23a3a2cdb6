#!/bin/sh
# list.js as a user runs it, in a private home: CSCRIPT LIST.JS SQL, where SQL is made into
# termbase.sdltb inside the home first. Prints what the script prints.
set -eu
cscript=$1 script=$2 sql=$3
home=$(mktemp -d "${TMPDIR:-/tmp}/qvtest-mdblist-XXXXXX")
trap 'rm -rf "$home"' EXIT
export QUORVIX_HOME="$home"
sqlite3 "$home/termbase.sdltb" < "$sql"
"$cscript" //nologo "$script" "$home/termbase.sdltb"
