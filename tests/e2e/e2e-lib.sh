# Shared pieces of the end-to-end scripts: the running program, its main
# window, the simulator's ports and registers, screenshots. Sourced by a
# script that has set scenario, stage (the run folder), spy (e2espy.exe)
# and work (a folder for logs and screenshots).
mkdir -p "$work"
log="$work/$scenario.log"
: >"$log"
program=""

fail() {
  echo "FAIL ($scenario): $*"
  [ -n "${program:-}" ] && kill "$program" 2>/dev/null
  exit 1
}
note() { echo "$scenario: $*"; }
spy() { wine "$spy" "$@" 2>>"$log" | tr -d '\r'; }

# The output of a probe once it has any, polled every 0.1 s for so many tries
# while the program runs. The main window is found by its caption, which
# (unlike the selector's hint) has text after "LPT".
wait_for() {
  local what="$1" tries="$2" out=""
  for _ in $(seq "$tries"); do
    out="$($what)"
    [ -n "$out" ] && { echo "$out"; return 0; }
    kill -0 "$program" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}
main_window() { xdotool search --onlyvisible --name 'LPT .' 2>/dev/null | head -n 1; }

start() {
  local dir="$1"
  (cd "$dir" && exec wine ./lpttest.exe) </dev/null >>"$log" 2>&1 &
  program=$!
}

# Ends the program as the operator does: a click on the bare form gives the
# window the focus (no window manager here), then Alt+F4.
close_window() {
  local window="$1"
  xdotool mousemove --window "$window" 8 40 click 1
  sleep 0.3
  xdotool key alt+F4
}

expect_exit_zero() {
  for _ in $(seq 150); do
    kill -0 "$program" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$program" 2>/dev/null && fail "lpttest.exe still runs"
  wait "$program"
  local code=$?
  program=""
  [ "$code" -eq 0 ] || fail "exit code $code"
  note "exit code 0"
}

lptsim() { wine "$stage/lptsim.exe" "$@" </dev/null 2>>"$log" | tr -d '\r'; }

# The simulator's ports: for a driver already loaded, and for the next load.
present_ports() {
  lptsim ports "$1" --save >>"$log" || true
}

# A register of the simulated port hardware, as a number.
peek() { echo $(($(lptsim peek "$1"))); }
poke() { lptsim poke "$1" "$2" >>"$log"; }

CAPTION='Устанавить/Cнять напряжение 5вольт на ножках LPT с различной длительностью'

# The screen as a raw RGB dump: screenshot FILE writes FILE.png and FILE.rgb
# and sets shot_width.
screenshot() {
  local file="$1"
  import -window root "$file.png" || fail "no screenshot"
  convert "$file.png" -depth 8 "rgb:$file.rgb"
  shot_width="$(identify -format '%w' "$file.png")"
}

# Colour of one pixel of a screenshot as rrggbb, from its raw RGB dump.
pixel() {
  local raw="$1" width="$2" x="$3" y="$4"
  od -An -tx1 -j $(((y * width + x) * 3)) -N3 "$raw" | tr -d ' \n'
}
