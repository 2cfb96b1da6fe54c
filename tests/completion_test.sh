#!/usr/bin/env bash
# Drives the bash completion of davazar as bash itself would: sources the
# completion file, sets COMP_WORDS and COMP_CWORD, calls the function and
# compares COMPREPLY, row by row.
# Usage: completion_test.sh COMPLETION_FILE DAVAZAR_DIR SAMPLE_IMAGE
set -eu
here=$(dirname "$(realpath -e "$0")")
completion=$(realpath -e "$1")
PATH="$(realpath -e "$2"):$PATH"
export PATH
sample=$(realpath -e "$3")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

# The sample disk with a file added (NEW.BAS), one deleted (DATA.BIN), one
# locked (EMPTY.DAT, entry 3: flag byte 0x22) and one open for output
# (OPEN.DAT, entry 5: flag byte 0x43).
cp "$sample" disk.atr
printf '10 REM\n' >NEW.BAS
printf 'x' >OPEN.DAT
davazar -i disk.atr NEW.BAS OPEN.DAT >/dev/null
rm OPEN.DAT
davazar -d disk.atr DATA.BIN >/dev/null
printf '\x22' | dd of=disk.atr bs=1 seek=$((16 + 360 * 128 + 3 * 16)) conv=notrunc status=none
printf '\x43' | dd of=disk.atr bs=1 seek=$((16 + 360 * 128 + 5 * 16)) conv=notrunc status=none
cp disk.atr "my disk.atr"
: >game.xfd
: >notes.txt
mkdir sub
before=$(cksum <disk.atr)

# shellcheck source=/dev/null
source "$completion"

set +e
# shellcheck disable=SC2034 # check calls it
completes=_davazar
# shellcheck source=tests/completion_rows.sh
source "$here/completion_rows.sh"

live='HELLO.BAS|NEW.BAS|README.TXT'
readable='EMPTY.DAT|HELLO.BAS|NEW.BAS|README.TXT'
check "options" '-d|-e|-i|-p' davazar -
check "first place: options, or an image for the menu" '-d|-e|-i|-p|disk.atr|game.xfd|my disk.atr|sub' davazar ''
check "image names and folders" 'disk.atr|game.xfd|my disk.atr|sub' davazar -p ''
check "an image name with a space" 'my disk.atr' davazar -p my
check "an image name with an escaped space" 'my disk.atr' davazar -e 'my\ d'
check "export: live and locked files, never open ones" "$readable" davazar -e disk.atr ''
check "export: a locked file begun in lower case" 'EMPTY.DAT' davazar -e disk.atr e
check "export: disk names after other names" "$readable" davazar -e disk.atr DOS.SYS ''
check "delete: live files only" "$live" davazar -d disk.atr ''
check "delete: no locked file begun in lower case" '' davazar -d disk.atr e
check "disk names begun in lower case" 'HELLO.BAS' davazar -e disk.atr he
check "disk names after other names" "$live" davazar -d disk.atr README.TXT HELLO.BAS ''
check "disk names of an image with an escaped space" "$readable" davazar -e 'my\ disk.atr' ''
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
