#!/bin/sh
# Rewrites the hash column of tests/match/golden.txt by playing every row's
# match again with build/matchsim. Run it (or `make golden`) only for a
# reviewed change of the match's behaviour, and say in the commit why the
# hashes moved.
#
#   tools/golden.sh [MATCHSIM [GAMEDIR [FILE]]]
#
# Comment lines and blank lines are kept as they are; each data row
# "seed type half pitch hash" keeps its first four columns.
set -eu
sim=${1:-build/matchsim}
game=${2:-build/game}
file=${3:-tests/match/golden.txt}
out=$(mktemp)
trap 'rm -f "$out"' EXIT
while IFS= read -r line; do
    case $line in
    '#'* | '')
        printf '%s\n' "$line" >> "$out"
        continue
        ;;
    esac
    set -- $line
    if [ $# -ne 5 ]; then
        echo "golden.sh: bad row: $line" >&2
        exit 1
    fi
    last=$("$sim" --seed "$1" --type "$2" --half "$3" --pitch "$4" --game "$game" | tail -n 1)
    hash=${last##* hash }
    case $last in
    *" hash "*) ;;
    *)
        echo "golden.sh: matchsim gave no hash for: $line" >&2
        exit 1
        ;;
    esac
    printf '%s %s %s %s %s\n' "$1" "$2" "$3" "$4" "$hash" >> "$out"
done < "$file"
cp "$out" "$file"
