#!/usr/bin/env bash
# Every relative link of the README, doc/ and bench/README.md leads to a file of the
# tree, and every #anchor to a heading of the page it names (anchors made from the
# heading as the hosting sites make them: lower case, punctuation dropped, blanks as -).
#
#   links_test.sh SOURCE_DIR
set -euo pipefail
cd "$1"
pages=(README.md bench/README.md doc/*.md)

anchors() {  # PAGE: the anchors of its headings, one a line (code blocks left out)
  awk '/^```/ { code = !code; next } !code && /^#+ / { sub(/^#+ +/, ""); print }' "$1" |
    tr '[:upper:]' '[:lower:]' | sed -e 's/[^a-z0-9 _-]//g' -e 's/ /-/g'
}

bad=0
for page in "${pages[@]}"; do
  dir=$(dirname "$page")
  # Links outside code blocks and code spans: ](target)
  while read -r target; do
    case "$target" in http://* | https://* | mailto:*) continue ;; esac
    file=${target%%#*}
    anchor=
    [ "$file" = "$target" ] || anchor=${target#*#}
    if [ -z "$file" ]; then path=$page; else path=$dir/$file; fi
    if [ ! -e "$path" ]; then
      echo "$page: link to $target: no file $path"
      bad=1
    elif [ -n "$anchor" ] && [[ $path == *.md ]] && ! anchors "$path" | grep -qxF -- "$anchor"; then
      echo "$page: link to $target: no heading of $path gives #$anchor"
      bad=1
    fi
  done < <(awk '/^```/ { code = !code; next } !code { gsub(/`[^`]*`/, ""); print }' "$page" |
    grep -o '](\([^)[:space:]]*\))' | sed -e 's/^](//' -e 's/)$//')
done
[ "$bad" -eq 0 ] && echo "every link of ${#pages[@]} pages leads somewhere"
exit "$bad"
