#!/bin/sh
# The test client end to end in a private home: CLIENT DATABASE STATEMENT [SQL], where SQL (when
# given) is made into DATABASE inside the home first. Prints the client's output, then whether a
# broker is left 40 s later ("broker left" / "broker ended").
set -eu
client=$1 database=$2 statement=$3 sql=${4:-}
home=$(mktemp -d "${TMPDIR:-/tmp}/qvtest-jet-XXXXXX")
trap 'rm -rf "$home"' EXIT
export QUORVIX_HOME="$home"
if [ -n "$sql" ]; then
  database="$home/$database"
  sqlite3 "$database" < "$sql"
fi
"$client" "$database" "$statement"
left=1
for i in $(seq 1 40); do
  sleep 1
  [ -e "$home/com" ] && [ -n "$(ls -A "$home/com" 2>/dev/null)" ] || { left=0; break; }
done
[ $left = 0 ] && echo "broker ended" || echo "broker left"
