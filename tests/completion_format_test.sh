#!/usr/bin/env bash
# Drives the bash completion of davazar-format as bash itself would: sources
# the completion file, sets COMP_WORDS and COMP_CWORD, calls the function and
# compares COMPREPLY, row by row.
# Usage: completion_format_test.sh COMPLETION_FILE
set -eu
here=$(dirname "$(realpath -e "$0")")
completion=$(realpath -e "$1")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
: >disk.atr
: >dots.xfd
: >notes.txt
mkdir sub "my dir" dossier

# shellcheck source=/dev/null
source "$completion"

set +e
# shellcheck disable=SC2034 # check calls it
completes=_davazar_format
# shellcheck source=tests/completion_rows.sh
source "$here/completion_rows.sh"

check "flags" '-d|-e|-s' davazar-format -
check "first place: flags, or folders for the image" '-d|-e|-s|dossier|my dir|sub' davazar-format ''
check "folders after a flag" 'dossier|my dir|sub' davazar-format -e ''
check "folders only, never files" 'dossier' davazar-format -s d
check "a folder with an escaped space" 'my dir' davazar-format -d 'my\ d'
check "a quoted folder" 'my dir' davazar-format "'my"
check "no second flag" '' davazar-format -e -
check "nothing after the image" '' davazar-format disk.atr ''
check "nothing after a flag and the image" '' davazar-format -e disk.atr ''
check "nothing after an unknown flag" '' davazar-format -x ''

((failures == 0)) || exit 1
echo "all completion rows pass"
