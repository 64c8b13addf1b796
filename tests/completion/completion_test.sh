#!/usr/bin/env bash
# confnodo's bash completion, sourced into a plain bash (no startup files, no
# bash-completion package) and asked what it offers, as bash asks on a Tab: the
# words of the line as bash splits them ("=" is a word of its own), the last one the
# word being completed.
#
#   completion_test.sh COMPLETION_FILE BIN_DIR
set -u
completion=$1
bin=$2
failures=0
scratch=$(mktemp -d "${TMPDIR:-/tmp}/kobrax-completion-XXXXXX") || exit 1
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 1
"$bin/kobrax-mkimage" VRKNODE1.IMG >/dev/null || exit 1
touch node.conf nodo2.conf "with blank.IMG"
mkdir nodes && touch nodes/A.IMG

# What the completion offers, one a line, sorted.
offers() {
  env -i PATH="$PATH" bash --norc --noprofile -c '
    source "$1" || exit 1
    shift
    COMP_WORDS=(confnodo "$@")
    COMP_CWORD=$#
    COMP_LINE="${COMP_WORDS[*]}"
    COMP_POINT=${#COMP_LINE}
    _confnodo confnodo "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf "%s\n" "${COMPREPLY[@]}"' completion "$completion" "$@" | LC_ALL=C sort
}

# expect DESCRIPTION EXPECTED WORD...
expect() {
  local what=$1 expected=$2
  shift 2
  local actual
  actual=$(offers "$@")
  if [ "$actual" != "$expected" ]; then
    printf 'FAIL %s: words [%s]\n  expected: [%s]\n  offered:  [%s]\n' "$what" "$*" "$expected" "$actual"
    failures=$((failures + 1))
  fi
}

lines() { printf '%s\n' "$@" | LC_ALL=C sort; }

registered=$(env -i bash --norc --noprofile -c 'source "$1" && complete -p confnodo' completion "$completion")
[ "$registered" = "complete -F _confnodo confnodo" ] || {
  echo "FAIL not registered for confnodo: [$registered]"
  failures=$((failures + 1))
}

# Every name the program shows, and no other, in the completion's list.
names=$("$bin/confnodo" --show | sed -n 's/^\([^#][^ ]*\) =.*/\1/p' | LC_ALL=C sort)
[ "$(printf '%s\n' "$names" | wc -l)" -gt 50 ] || echo "FAIL --show gave too few names: [$names]"
expect "--get offers every name" "$names" --get ""
expect "--set offers every name with =" "$(sed 's/$/=/' <<<"$names")" --set ""

options=$(lines --image --show --get --set --apply --check --json --dry-run --backup --suffix --help --version --)
expect "every option" "$options" -
expect "options by their start" "$(lines --set --show --suffix)" --s
expect "an option after a mode" "$(lines --dry-run)" --set alias=MILANO --dr
expect "a name after --set" "port1.baud=" --set port1.ba
expect "names after other options and assignments" "$(lines key1= key2= key3= key4= key5=)" \
  --set alias = MILANO --dry-run key
expect "a name after --get" "call" --image VRKNODE1.IMG --get ca
expect "a name after --show" "$(lines port1.baud)" --show port1.ba
expect "every kind of backup after --backup=" "$(lines none off numbered t existing nil simple never)" --backup =
expect "a kind by its start" "$(lines never nil none numbered)" --set a=1 --backup = n
expect "nothing after --suffix" "" --suffix ""
expect "a name, not a kind, after --backup alone" "$(lines call=)" --set alias=A --backup ca
expect "a second name after --get" "$(lines port4.kiss)" --get call port4.k
expect "a name after --set=" "call=" --set = ca
expect "every name after --get=" "$names" --get =
expect "a value after --set=NAME=" "" --set = alias = MI
expect "no name for a value" "" --set alias = ""
expect "no name for a value begun" "" --set alias = MI
expect "nothing after the equals sign itself" "" --set alias =
expect "every name after --show, which shows those" "$names" --show ""
expect "after -- no option" "" --get call -- --s
expect "after -- a name still" "call" --get -- ca
expect "files after --image" "$(lines VRKNODE1.IMG node.conf nodes nodo2.conf 'with blank.IMG')" --image ""
expect "files by their start" "$(lines node.conf nodes nodo2.conf)" --apply no
expect "a file with a blank" "with blank.IMG" --image wi
expect "files after --image=" "nodes/A.IMG" --show --image = nodes/
expect "files after --apply=" "$(lines VRKNODE1.IMG node.conf nodes nodo2.conf 'with blank.IMG')" --apply =

[ "$failures" -eq 0 ] || exit 1
echo "bash completion: every case offered what was expected"
