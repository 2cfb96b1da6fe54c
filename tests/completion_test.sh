#!/usr/bin/env bash
# Drives the bash completion of davazar as bash itself would: sources the
# completion file, sets COMP_WORDS and COMP_CWORD, calls the function and
# compares COMPREPLY, row by row.
# Usage: completion_test.sh COMPLETION_FILE DAVAZAR_DIR SAMPLE_IMAGE
set -eu
completion=$(realpath -e "$1")
PATH="$(realpath -e "$2"):$PATH"
export PATH
sample=$(realpath -e "$3")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

# The sample disk with a file added (NEW.BAS), one deleted (DATA.BIN) and one
# locked (EMPTY.DAT, entry 3: flag byte 0x22).
cp "$sample" disk.atr
printf '10 REM\n' >NEW.BAS
davazar -i disk.atr NEW.BAS >/dev/null
davazar -d disk.atr DATA.BIN >/dev/null
printf '\x22' | dd of=disk.atr bs=1 seek=$((16 + 360 * 128 + 3 * 16)) conv=notrunc status=none
cp disk.atr "my disk.atr"
: >game.xfd
: >notes.txt
mkdir sub
before=$(cksum <disk.atr)

# shellcheck source=/dev/null
source "$completion"

set +e
failures=0
# check NAME EXPECTED WORD...: completes the last word of the command line.
check() {
  local name=$1 expected=$2
  shift 2
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE="${COMP_WORDS[*]}"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  _davazar
  local got
  got=$(printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | sed '/^$/d' | paste -sd '|' -)
  if [[ $got != "$expected" ]]; then
    printf 'FAIL %s\n  expected: %s\n  got:      %s\n' "$name" "$expected" "$got"
    failures=$((failures + 1))
  else
    printf 'ok   %s\n' "$name"
  fi
}

live='HELLO.BAS|NEW.BAS|README.TXT'
check "options" '-d|-e|-i|-p' davazar -
check "first place: options, or an image for the menu" '-d|-e|-i|-p|disk.atr|game.xfd|my disk.atr|sub' davazar ''
check "image names and folders" 'disk.atr|game.xfd|my disk.atr|sub' davazar -p ''
check "an image name with a space" 'my disk.atr' davazar -p my
check "an image name with an escaped space" 'my disk.atr' davazar -e 'my\ d'
check "disk names, live files only" "$live" davazar -e disk.atr ''
check "disk names begun in lower case" 'HELLO.BAS' davazar -e disk.atr he
check "disk names after other names" "$live" davazar -d disk.atr README.TXT HELLO.BAS ''
check "disk names of an image with an escaped space" "$live" davazar -e 'my\ disk.atr' ''
check "disk names of a quoted image" 'README.TXT' davazar -d "'my disk.atr'" RE
check "import: the PC's files" 'NEW.BAS|disk.atr|game.xfd|my disk.atr|notes.txt|sub' davazar -i disk.atr ''
check "import: PC files after other names" 'notes.txt' davazar -i disk.atr NEW.BAS n
check "nothing after the image in the menu" '' davazar disk.atr ''
check "nothing after a listing's image" '' davazar -p disk.atr ''
check "no disk names from a missing image" '' davazar -e missing.atr ''

if [[ $(cksum <disk.atr) != "$before" ]]; then
  echo "FAIL the image changed while names were completed"
  failures=$((failures + 1))
fi
((failures == 0)) || exit 1
echo "all completion rows pass"
