#!/usr/bin/env bash
# Terminal output of CONFNODO beside `dialog --form`, both on an 80x25 pseudo-terminal
# with TERM=xterm-256color: the bytes of the first full screen and of one digit typed
# into a field; then CONFNODO's alone under each common terminal type. Goals:
# CONFNODO's first screen no bigger than dialog's; a typed digit at most 16 bytes on
# xterm-256color, xterm and linux. $1 is the build directory.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd)
export PTYRUN_TERM=xterm-256color LANG=C.UTF-8

if ! command -v dialog >/dev/null 2>&1; then
  if [ "$(id -u)" -eq 0 ]; then
    echo "installing dialog for the comparison"
    { apt-get install -y -qq dialog || { apt-get update -qq && apt-get install -y -qq dialog; }; } >/dev/null 2>&1 || true
  fi
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
"$build/bin/kobrax-mkimage" "$scratch/VRKNODE1.IMG" >/dev/null

# CONFNODO: first screen (title and identity form), then F7 to the port grid, then
# one digit typed into port 1's clock.
python3 "$here/ptyrun.py" --cwd "$scratch" --step 'port-grid=\x1b[18~' --step 'digit=1' \
  -- "$build/bin/confnodo" >"$scratch/confnodo.txt"

# dialog: one form with the same title, the identity row and the 12 x 4 port grid.
cat >"$scratch/form.sh" <<'FORM'
labels=("Clock: 0=Int 1=Ext" "Baud" "TxDelay  (s/100)" "TxDecay (s/100)" "TxInfraDelay (s/100)"
        "TxRandomMin (s/100)" "TxRandomMax (s/100)" "Ignora DCD" "KissMode"
        "Tempo di ripet.(Frack) (s/100)" "WatchDog (s/100)" "MaxFrame")
values=("0" "1200" "30" "3" "5" "0" "10" "NO" "NO" "500" "3000" "7")
args=("Call" 1 1 "IK1ABC" 1 7 10 9  "Alias" 1 18 "TORINO" 1 25 7 6  "Pwd:" 1 33 "1" 1 38 2 1
      "" 1 40 "2" 1 40 2 1  "" 1 42 "3" 1 42 2 1  "" 1 44 "4" 1 44 2 1  "" 1 46 "5" 1 46 2 1
      "CPU Speed" 1 50 "3200" 1 60 11 10)
for n in "${!labels[@]}"; do
  y=$((n + 3))
  args+=("${labels[$n]}" "$y" 1 "${values[$n]}" "$y" 38 8 6)
  for p in 2 3 4; do args+=("" "$y" $((28 + 10 * p)) "${values[$n]}" "$y" $((28 + 10 * p)) 8 6); done
done
exec dialog --title "Programma di configurazione nodo KOBRAX" \
  --form "Porta 1   Porta 2   Porta 3   Porta 4" 0 0 0 "${args[@]}"
FORM
if command -v dialog >/dev/null 2>&1; then
  python3 "$here/ptyrun.py" --cwd "$scratch" --step 'digit=1' -- bash "$scratch/form.sh" >"$scratch/dialog.txt"
else
  echo "dialog is not installed: no comparison" >&2
  : >"$scratch/dialog.txt"
fi

count() { awk -v k="$2" '$1 == k { print $2 }' "$1"; }
c_first=$(count "$scratch/confnodo.txt" first-screen)
c_grid=$(count "$scratch/confnodo.txt" port-grid)
c_digit=$(count "$scratch/confnodo.txt" digit)
d_first=$(count "$scratch/dialog.txt" first-screen)
d_digit=$(count "$scratch/dialog.txt" digit)

printf '%-34s %10s %10s\n' "bytes written (80x25, $PTYRUN_TERM)" CONFNODO dialog
printf '%-34s %10s %10s\n' "first full screen" "$c_first" "${d_first:--}"
printf '%-34s %10s %10s\n' "F7 to the port grid" "$c_grid" "-"
printf '%-34s %10s %10s\n' "one digit typed into a field" "$c_digit" "${d_digit:--}"

verdict() { if [ "$1" = yes ]; then echo "met"; else echo "MISSED"; fi; }
if [ -n "${d_first:-}" ]; then
  echo "goal first screen <= dialog: $(verdict "$([ "$c_first" -le "$d_first" ] && echo yes)")"
fi

# Each terminal type (monochrome: NO_COLOR), the same steps.
printf '\n%-16s %12s %12s %12s\n' "TERM (80x25)" "first screen" "F7 to grid" "typed digit"
digit_goal=yes
for type in xterm-256color xterm linux screen putty tmux-256color monochrome; do
  term=$type no_color=
  if [ "$type" = monochrome ]; then term=xterm-256color no_color=1; fi
  PTYRUN_TERM=$term NO_COLOR=$no_color python3 "$here/ptyrun.py" --cwd "$scratch" --step 'port-grid=\x1b[18~' \
    --step 'digit=1' -- "$build/bin/confnodo" >"$scratch/$type.txt"
  first=$(count "$scratch/$type.txt" first-screen)
  grid=$(count "$scratch/$type.txt" port-grid)
  digit=$(count "$scratch/$type.txt" digit)
  printf '%-16s %12s %12s %12s\n' "$type" "$first" "$grid" "$digit"
  case $type in xterm-256color | xterm | linux) [ "$digit" -le 16 ] || digit_goal=no ;; esac
done
echo "goal typed digit <= 16 bytes (xterm-256color, xterm, linux): $(verdict "$digit_goal")"
