#!/usr/bin/env bash
# Drives the bash completion of davazar as bash itself would: sources the
# completion file, sets COMP_WORDS and COMP_CWORD, calls the function and
# compares COMPREPLY, row by row.
# Usage: completion_test.sh COMPLETION_FILE DAVAZAR_DIR SAMPLE_IMAGE [MYDOS_SAMPLE [SPARTA_SAMPLE]]
set -eu
here=$(dirname "$(realpath -e "$0")")
completion=$(realpath -e "$1")
PATH="$(realpath -e "$2"):$PATH"
export PATH
sample=$(realpath -e "$3")
mydos=
[[ $# -ge 4 ]] && mydos=$(realpath -e "$4")
sparta=
[[ $# -ge 5 ]] && sparta=$(realpath -e "$5")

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
mkdir sub v1.0 x.atr
cp disk.atr sub/inner.atr
# Names davazar takes whatever dots come before the extension's, in the name
# or in a folder, and whatever the extension's case; and one it refuses, an
# extension after the image's, and a name that is nothing but an extension.
cp disk.atr a.b.xfd
cp disk.atr s.atr.bak
cp disk.atr v1.0/s.atr
cp disk.atr LOUD.XFD
cp disk.atr .atr
before=$(cksum <disk.atr)

# shellcheck source=/dev/null
source "$completion"

set +e
# shellcheck disable=SC2034 # check calls it
completes=_davazar
# shellcheck source=tests/completion_rows.sh
source "$here/completion_rows.sh"

# check_images NAME EXPECTED WORD...: as check, and then every name offered
# must be one davazar takes: a folder, or an image name that davazar does not
# answer with the usage text (status 20).
check_images() {
  check "$@"
  local reply status
  for reply in "${COMPREPLY[@]}"; do
    [[ $reply == -* ]] && continue
    [[ -d $reply ]] && continue
    davazar -p "$reply" </dev/null >/dev/null 2>&1
    status=$?
    if ((status == 20)); then
      printf 'FAIL %s\n  offers %s, which davazar refuses\n' "$1" "$reply"
      failures=$((failures + 1))
    fi
  done
}

live='HELLO.BAS|NEW.BAS|README.TXT'
readable='EMPTY.DAT|HELLO.BAS|NEW.BAS|README.TXT'
images='LOUD.XFD|a.b.xfd|disk.atr|game.xfd|my disk.atr|sub|v1.0|x.atr'
check "options" '-a|-c|-d|-e|-f|-i|-l|-p|-r|-t|-u|-x' davazar -
check_images "first place: options, or an image for the menu" "-a|-c|-d|-e|-f|-i|-l|-p|-r|-t|-u|-x|$images" davazar ''
check_images "image names and folders" "$images" davazar -p ''
check_images "image names and folders to check" "$images" davazar -c ''
check_images "image names and folders to repair" "$images" davazar -f ''
check_images "an image name with a space" 'my disk.atr' davazar -p my
check_images "an image name with an escaped space" 'my disk.atr' davazar -e 'my\ d'
check_images "an image name in a folder" 'sub/inner.atr' davazar -p sub/
check_images "an image name in a folder, for the menu" 'sub/inner.atr' davazar sub/i
check_images "image names after ./" './LOUD.XFD|./a.b.xfd|./disk.atr|./game.xfd|./my disk.atr|./sub|./v1.0|./x.atr' davazar -p ./
check_images "an image name in a dotted folder" 'v1.0/s.atr' davazar -p v1.0/
check_images "a dotted folder" 'v1.0' davazar -p v
check_images "a folder named as an image" 'x.atr' davazar -p x
check_images "a name with a second dot" 'a.b.xfd' davazar -p a
check_images "no name with a dot after the extension" '' davazar -p s.
check_images "an extension in capitals" 'LOUD.XFD' davazar -p L
check_images "no name that is only an extension" '' davazar -p .a
check "export: live and locked files, never open ones" "$readable" davazar -e disk.atr ''
check "export: a locked file begun in lower case" 'EMPTY.DAT' davazar -e disk.atr e
check "type: live and locked files, never open ones" "$readable" davazar -t disk.atr ''
check "export: disk names after other names" "$readable" davazar -e disk.atr DOS.SYS ''
check "delete: live files only" "$live" davazar -d disk.atr ''
check "delete: no locked file begun in lower case" '' davazar -d disk.atr e
check "disk names begun in lower case" 'HELLO.BAS' davazar -e disk.atr he
check "disk names after other names" "$live" davazar -d disk.atr README.TXT HELLO.BAS ''
check "lock: the files not locked, never open ones" "$live" davazar -l disk.atr ''
check "lock: disk names after other names" "$live" davazar -l disk.atr HELLO.BAS ''
check "unlock: locked files only" 'EMPTY.DAT' davazar -u disk.atr ''
check "unlock: a locked file begun in lower case" 'EMPTY.DAT' davazar -u disk.atr e
check "unlock: no file not locked" '' davazar -u disk.atr h
check "rename: the old name, of a file not locked" "$live" davazar -r disk.atr ''
check "rename: the old name begun in lower case" 'README.TXT' davazar -r disk.atr r
check "rename: nothing for the new name" '' davazar -r disk.atr HELLO.BAS ''
check "rename: nothing after the new name" '' davazar -r disk.atr HELLO.BAS NEW.BAS ''
check "disk names of an image with an escaped space" "$readable" davazar -e 'my\ disk.atr' ''
check "disk names of a quoted image" 'README.TXT' davazar -d "'my disk.atr'" RE
check "import: the PC's files, whatever their names" '.atr|LOUD.XFD|NEW.BAS|a.b.xfd|disk.atr|game.xfd|my disk.atr|notes.txt|s.atr.bak|sub|v1.0|x.atr' davazar -i disk.atr ''
check "import: PC files after other names" 'notes.txt' davazar -i disk.atr NEW.BAS n
check "import a text: the PC's files" 'notes.txt' davazar -a disk.atr n
check "export all: the folders" 'sub|v1.0|x.atr' davazar -x disk.atr ''
check "export all: the folders in a folder" '' davazar -x disk.atr sub/
check "export all: a folder begun" 'v1.0' davazar -x disk.atr v
check "export all: nothing after the folder" '' davazar -x disk.atr sub ''
check "nothing after the image in the menu" '' davazar disk.atr ''
check "nothing after a listing's image" '' davazar -p disk.atr ''
check "nothing after a checked image" '' davazar -c disk.atr ''
check "nothing after a repaired image" '' davazar -f disk.atr ''
check "no disk names from a missing image" '' davazar -e missing.atr ''

# A MyDOS disk: its folders after -p, folders and files after -e and -t, a
# folder completed on into what it holds; the changing verbs see its root.
if [[ -n $mydos ]]; then
  cp "$mydos" my.atr
  check "listing: the folders of a MyDOS disk" 'GAMES\>|TOOLS\>' davazar -p my.atr ''
  check "listing: the folders inside a folder" 'GAMES\>ARCADE\>' davazar -p my.atr 'games>'
  check "listing: nothing after the folder" '' davazar -p my.atr GAMES ''
  check "export: files and folders of the root" 'GAMES\>|README.TXT|TOOLS\>' davazar -e my.atr ''
  check "export: one folder begun" 'GAMES\>' davazar -e my.atr g
  check "export: the names in a folder" 'GAMES\>ARCADE\>|GAMES\>MAZE.BAS|GAMES\>PAC.COM' davazar -e my.atr 'GAMES\>'
  check "type: the names two deep" 'GAMES\>ARCADE\>ROCK.COM' davazar -t my.atr 'GAMES\>ARCADE\>'
  check "export: a folder leading from the root" '\>GAMES\>MAZE.BAS' davazar -e my.atr '\>GAMES\>M'
  check "export: nothing in a folder not there" '' davazar -e my.atr 'NOPE\>'
  check "export: nothing in an empty folder" '' davazar -e my.atr 'TOOLS\>'
  check "delete: the root's files alone" 'README.TXT' davazar -d my.atr ''
  check "export: no folders on a disk of the DOS 2 family" '' davazar -e disk.atr 'HELLO.BAS\>'
fi

# A SpartaDOS disk: its folders, and its hidden and protected files read
# like the others.
if [[ -n $sparta ]]; then
  cp "$sparta" sp.atr
  check "listing: the folders of a SpartaDOS disk" 'GAMES\>' davazar -p sp.atr ''
  check "export: hidden and protected files too" 'GAMES\>|HIDDEN.DAT|KEEP.DAT|README.TXT' davazar -e sp.atr ''
  check "type: the names two deep" 'GAMES\>ARCADE\>ROCK.COM' davazar -t sp.atr 'games\>ARCADE\>'
fi

if [[ $(cksum <disk.atr) != "$before" ]]; then
  echo "FAIL the image changed while names were completed"
  failures=$((failures + 1))
fi
((failures == 0)) || exit 1
echo "all completion rows pass"
