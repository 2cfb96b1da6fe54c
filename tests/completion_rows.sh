# The rows of a completion test, sourced by the test script once it has
# sourced the completion file: completes names the completion function.
# shellcheck shell=bash disable=SC2154

failures=0
# check NAME EXPECTED WORD...: completes the last word of the command line
# and compares COMPREPLY, sorted and joined by |, with EXPECTED.
check() {
  local name=$1 expected=$2
  shift 2
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE="${COMP_WORDS[*]}"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  "$completes"
  local got
  got=$(printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | sed '/^$/d' | paste -sd '|' -)
  if [[ $got != "$expected" ]]; then
    printf 'FAIL %s\n  expected: %s\n  got:      %s\n' "$name" "$expected" "$got"
    failures=$((failures + 1))
  else
    printf 'ok   %s\n' "$name"
  fi
}
