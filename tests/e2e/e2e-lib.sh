# What the end-to-end scripts share. Each script sources it first, sets
# scenario and its folders (stage: the run folder, spy: e2espy.exe, work: a
# folder for logs and screenshots), calls e2e_begin, defines a function
# scenario_NAME per scenario and ends with e2e_run:
#   e2e_begin, e2e_run  the scenario's log; its run and its one verdict
#   --list [win32]      the scenarios the script's head lists (CMake's list)
#   fail, note          a scenario's verdict and its lines
#   spy                 e2espy.exe on the running program
#   start, expect_exit_zero
#                       the program started as a person would, and its end
#   lptsim, present_ports, peek, poke
#                       the simulator's tool, its ports and registers
#   unload_driver, stop_driver, registered
#                       a start with the simulator loaded afresh; the driver
#                       stopped as an operator stops it; its registration
#   transfers           the simulator's log as "KIND ADDRESS VALUE" lines
#   exe_arch            the processor a Windows file is for
#   sc_tool             Wine's service tool, a start Wine could not make
#                       tried again
#   now_ms, poll        the clock, and a look repeated until it holds
#   read_rows           each pin's row and both sweeps' panels, from the
#                       program's own tables (e2espy rows, e2espy sweeps)
#   click               clicks on panels whose centres the caller keeps in
#                       CX, CY
#   box_named, wait_box a message box the program shows, now or once it
#                       comes
#   screenshot, pixel   the screen and the colour of one of its pixels
#   shot_colours        the colours of several points in one look
#   CAPTION             the main window's caption
#   STEP_SLACK_MS, HANG_MS
#                       the bounds of a worker's or a wave's step on the wire
# and, from scripts/lib/wine-window.sh, main_window, wait_window,
# focus_window and close_window. The simulator's log is read with
# tests/e2e/simlog.awk, steps on the wire judged with tests/e2e/steps.awk.
#
# A scenario stops at its first unexpected error: every command that fails
# outside a condition (if, while, ||, &&, !) fails the scenario, in command
# substitutions and functions too, with the command and where it stood. A
# call that may fail on purpose says so: `cmd || true`, `code=0; cmd ||
# code=$?`, `if cmd; then`. An error the shell does not trap (an arithmetic
# one, which abandons the whole command it stands in) ends the scenario
# before its end, and that fails it too: "ok" comes only from a scenario
# that ran to its last line.
set -eEuo pipefail
shopt -s inherit_errexit
# This folder: the awk readers beside the scripts.
E2E_DIR="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=../../scripts/lib/wine-window.sh
. "$E2E_DIR/../../scripts/lib/wine-window.sh"

# The scenarios a script lists in its head, one name a line: the lines
# "#   NAME  ..." of the comment block under "# Scenarios", where "32" after
# the name marks one that the 32-bit build runs too. With win32, only those.
e2e_list() {
  awk -v only32="$([ "${2:-}" = win32 ] && echo 1)" '
    /^# Scenarios/ { inside = 1; next }
    inside && !/^#/ { exit }
    inside && /^#   [a-z]/ { if (!only32 || $3 == "32") print $2 }
  ' "$1"
}
if [ "${1:-}" = --list ]; then
  e2e_list "$0" "${2:-}"
  exit 0
fi

program=""
e2e_completed=""
e2e_failed=""
log=/dev/null

fail() {
  trap - ERR
  e2e_failed=1
  echo "FAIL ($scenario): $*" | tee -a "$log" >&2
  [ -z "${program:-}" ] || kill "$program" 2>/dev/null || true
  exit 1
}
note() { echo "$scenario: $*"; }

trap 'fail "unexpected error: \"$BASH_COMMAND\" returned $? at ${BASH_SOURCE[0]##*/}:$LINENO${FUNCNAME:+ (in ${FUNCNAME[*]})}"' ERR

# The verdict, however the script ends: a scenario that did not reach its
# end fails, whatever the shell's status. A script's own clean-up runs
# first (e2e_cleanup, when it defines one).
e2e_exit() {
  local rc=$?
  trap - ERR
  ! declare -F e2e_cleanup >/dev/null || e2e_cleanup || true
  if [ -n "$e2e_completed" ]; then
    echo "ok: $scenario"
    exit 0
  fi
  [ -n "$e2e_failed" ] ||
    echo "FAIL ($scenario): the scenario ended before its end, exit status $rc (an error the shell reported above?)" |
    tee -a "$log" >&2
  [ "$rc" != 0 ] || rc=1
  exit "$rc"
}

# e2e_begin: the work folder and the scenario's log in it; an unknown
# scenario is bad usage (exit 2).
e2e_begin() {
  if ! e2e_list "$0" | grep -qx -- "$scenario"; then
    echo "unknown scenario $scenario; $0 --list names them" >&2
    exit 2
  fi
  mkdir -p "$work"
  log="$work/$scenario.log"
  : >"$log"
  trap e2e_exit EXIT
}

# e2e_run: the scenario's set-up (e2e_setup, when the script defines one),
# then the scenario; the verdict follows at the exit.
e2e_run() {
  ! declare -F e2e_setup >/dev/null || e2e_setup
  "scenario_$scenario"
  e2e_completed=1
}

# sc_tool ARGS...: the service tool, its answer on standard output. Once in
# an hour of starts beside other Wine runs, Wine could not start sc.exe at
# all ("ShellExecuteEx failed"), which a query would take for "no
# registration"; such a start is tried again, an answer of sc never is.
sc_tool() {
  local out rc
  for _ in 1 2 3; do
    rc=0
    out="$(wine sc "$@" </dev/null 2>&1)" || rc=$?
    [[ "$out" == *"ShellExecuteEx failed"* ]] || break
    echo "sc $*: Wine could not start sc.exe; once more" >>"$log"
    sleep 1
  done
  printf '%s\n' "$out"
  return $rc
}
spy() { wine "$spy" "$@" 2>>"$log" | tr -d '\r'; }

# start DIR [SECONDS [ARGS...]]: the program, started as a person would from
# the run folder DIR, with the command line ARGS; with SECONDS, timeout keeps
# a hung program from outliving the test.
start() {
  local dir="$1" limit=()
  [ -n "${2:-}" ] && limit=(timeout "$2")
  shift $(($# < 2 ? $# : 2))
  (cd "$dir" && exec "${limit[@]}" wine ./lpttest.exe "$@") </dev/null >>"$log" 2>&1 &
  program=$!
}

# The program's end within 15 s, polled finely: the workers' close is timed
# through this wait.
expect_exit_zero() {
  for _ in $(seq 1500); do
    kill -0 "$program" 2>/dev/null || break
    sleep 0.01
  done
  ! kill -0 "$program" 2>/dev/null || fail "lpttest.exe still runs"
  local code=0
  wait "$program" || code=$?
  program=""
  [ "$code" -eq 0 ] || fail "exit code $code"
  note "exit code 0"
}

lptsim() { wine "$stage/lptsim.exe" "$@" </dev/null 2>>"$log" | tr -d '\r'; }

# A start that loads the simulator afresh (power-on registers, an empty
# log): a driver an earlier test loaded would still answer.
# The stop is a request: the driver may still answer for a moment after it,
# and a program started then would find it, so wait until it is gone.
unload_driver() {
  wine "$stage/lptsim.exe" unload lptwdmio </dev/null >>"$log" 2>&1 || true
  sc_tool delete lptwdmio >>"$log" || true
  for _ in $(seq 50); do
    lptsim state >/dev/null 2>&1 || return 0
    sleep 0.1
  done
  fail "the simulator still answers 5 s after it was unloaded"
}

# ctl [DIR] ARGS...: lptctl.exe from the run folder (or DIR, when its first
# argument is one); sets code, and out and err to what it printed.
ctl() {
  local dir="$stage"
  [ -d "${1:-}" ] && { dir="$1"; shift; }
  code=0
  (cd "$dir" && exec timeout 120 wine ./lptctl.exe "$@") </dev/null >"$work/out" 2>"$work/err" || code=$?
  out="$(tr -d '\r' <"$work/out")"
  err="$(tr -d '\r' <"$work/err")"
  echo "lptctl $*: exit $code" >>"$log"
  cat "$work/out" "$work/err" >>"$log"
}

# The exit code of the last ctl is $1.
expect_code() {
  [ "$code" = "$1" ] || fail "exit code $code, expected $1; stdout: $out; stderr: $err"
}

# The simulator loaded, for a scenario's pokes and peeks: lptctl loads it as
# it loads any driver (registered, started, the registration deleted at
# once), and it stays loaded until the driver is stopped.
simulator_loaded() {
  lptsim state >/dev/null 2>&1 && return 0
  ctl --port 0x378 get status
  lptsim state >/dev/null 2>&1 || fail "lptctl did not load the simulator (exit $code): $err"
}

windows_path() { winepath -w "$1" 2>>"$log" | tr -d '\r'; }

# kind address value of the logged transfers, one a line, oldest first:
# "W 0x20 0x8F" is a write of $8F to $378's data register.
transfers() { lptsim log | awk -f "$E2E_DIR/simlog.awk" -f <(echo 'Entry { print Kind, Address, ValueText }'); }

# The registration of the driver service, as Wine's service manager has it.
registered() { sc_tool query lptwdmio >>"$log"; }

# The service's record gone from the registry. A registration deleted while
# a handle to it is open is only marked, and stays until that handle is
# closed, also after the program that held it ended; while it stays, a new
# one of the same name cannot be made (1072). A scenario that leaves such a
# record waits for it here, so that the next one starts clean.
record_gone() {
  for _ in $(seq 50); do
    wine reg query 'HKLM\System\CurrentControlSet\Services\lptwdmio' </dev/null >/dev/null 2>&1 || return 0
    sleep 0.1
  done
  fail "the record of the service lptwdmio is still in the registry 5 s on"
}

# Stops the driver as an operator does, with sc stop; a registration marked
# for deletion goes with it. False when the driver still answers 5 s on.
stop_driver() {
  sc_tool stop lptwdmio >>"$log" || true
  for _ in $(seq 50); do
    lptsim state >/dev/null 2>&1 || return 0
    sleep 0.1
  done
  return 1
}

# Bounds of a step on the wire, for the window's cycles and sweeps and for
# lptctl's wave alike. Every step takes at least its delay (less 1 ms for
# the clocks), on every sample: a step that skips its wait fails. What a
# step takes beyond its delay is a wait's wake-up latency, the toggle's two
# transfers (about 0.3 ms each under Wine) and whatever a busy machine adds:
# 2 to 10 ms idle, up to 35 ms seen with three spinning processes beside
# the test on two cores, more now and then under heavier load. So the
# shortest half-period of a cycle or a wave, and the shortest step of each
# pin of a sweep, are held within STEP_SLACK_MS of the delay, below 50 ms so
# that a step of the wrong delay fails (the cells and presets move delays by
# 50 or more); a single step only within HANG_MS, which a worker that hangs
# outlasts. Not the median: with four spinning processes beside the test a
# cycle's median at 250 ms came to 292 ms, its shortest to 272 at most.
STEP_SLACK_MS=45
HANG_MS=2000

# The processor a Windows executable is for, as the program names it in its
# log: i686 or x86_64 (the machine field of its PE header).
exe_arch() {
  local pe
  pe="$(od -An -tu4 -j60 -N4 "$1" | tr -d ' ')"
  case "$(od -An -tx2 -j$((pe + 4)) -N2 "$1" | tr -d ' ')" in
  014c) echo i686 ;;
  8664) echo x86_64 ;;
  *) echo unknown ;;
  esac
}

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# poll SECONDS COMMAND...: COMMAND again every 0.2 s until it succeeds, for
# at most SECONDS; false when they pass first.
poll() {
  local deadline=$(($(now_ms) + $1 * 1000))
  shift
  until "$@"; do
    [ "$(now_ms)" -lt "$deadline" ] || return 1
    sleep 0.2
  done
}

# read_rows: the window's facts from the program's own tables, through
# e2espy: PINS (pin order); per pin the panel names SWITCH, CYCLE,
# INCREMENT, DECREMENT, DELAY_DISPLAY and STOP; per sweep (left-to-right,
# right-to-left) SWEEP_START, SWEEP_STOP and SWEEP_ORDER (its pins, blank
# separated). The delay presets have no table: Panel108 to Panel111 are
# 250, 500, 1000 and 2000 ms.
read_rows() {
  declare -gA SWITCH CYCLE INCREMENT DECREMENT DELAY_DISPLAY STOP SWEEP_START SWEEP_STOP SWEEP_ORDER
  declare -ga PINS=()
  local pin switch cycle increment decrement display stop direction order
  while IFS=$'\t' read -r pin _ _ _ switch cycle increment decrement display stop; do
    SWITCH[$pin]=$switch CYCLE[$pin]=$cycle INCREMENT[$pin]=$increment DECREMENT[$pin]=$decrement
    DELAY_DISPLAY[$pin]=$display STOP[$pin]=$stop
    PINS+=("$pin")
  done < <(spy rows)
  [ "${#PINS[@]}" = 12 ] || fail "e2espy rows lists ${#PINS[@]} pins"
  while IFS=$'\t' read -r direction switch stop order; do
    SWEEP_START[$direction]=$switch SWEEP_STOP[$direction]=$stop SWEEP_ORDER[$direction]=$order
  done < <(spy sweeps)
  [ -n "${SWEEP_START[left-to-right]:-}" ] && [ -n "${SWEEP_START[right-to-left]:-}" ] ||
    fail "e2espy sweeps lists no two sweeps"
}

# The simulator's ports: for a driver already loaded, and for the next load.
present_ports() {
  lptsim ports "$1" --save >>"$log" || true
}

# A register of the simulated port hardware, as a number.
peek() { echo $(($(lptsim peek "$1"))); }
poke() { lptsim poke "$1" "$2" >>"$log"; }

CAPTION='Устанавить/Cнять напряжение 5вольт на ножках LPT с различной длительностью'

# Clicks on the named panels, one after another, in one xdotool run; the
# caller keeps the panels' centres on the screen in CX and CY. With its
# default delay xdotool spends about 100 ms on each click of a chain.
click() {
  local args=() name
  for name in "$@"; do
    args+=(mousemove "${CX[$name]}" "${CY[$name]}" click --delay 0 1)
  done
  xdotool "${args[@]}"
}

# The message box with the given caption, as e2espy lists it, once the
# program shows it (within 30 s); fails when the program ends first.
box_named() { spy boxes | awk -F'\t' -v c="$1" '$2 == c'; }
wait_box() { poll_output 60 0.5 "$program" box_named "$1"; }

# The screen as a raw RGB dump: screenshot FILE writes FILE.png and FILE.rgb
# and sets shot_width.
screenshot() {
  local file="$1"
  import -window root "$file.png" || fail "no screenshot"
  convert "$file.png" -depth 8 "rgb:$file.rgb"
  shot_width="$(identify -format '%w' "$file.png")"
}

# shot_colours FILE X Y [X Y...]: a screenshot to FILE.png and the colours
# of the given points of the screen in it, as rrggbb in the order given. One
# look for them all: on a busy machine every process started costs.
shot_colours() {
  local file="$1" format=""
  shift
  import -window root "$file.png" || fail "no screenshot"
  while [ $# -ge 2 ]; do
    format+="%[hex:p{$1,$2}] "
    shift 2
  done
  convert "$file.png" -format "$format" info: | awk '{ for (i = 1; i <= NF; i++) printf "%s%s", (i > 1 ? " " : ""), tolower(substr($i, 1, 6)) }'
}

# Colour of one pixel of a screenshot as rrggbb, from its raw RGB dump.
pixel() {
  local raw="$1" width="$2" x="$3" y="$4"
  od -An -tx1 -j $(((y * width + x) * 3)) -N3 "$raw" | tr -d ' \n'
}

# steps_check [-v VAR=VALUE]... PROGRAM FILE...: the awk check PROGRAM over
# FILE with steps.awk's functions and the bounds above (slack, hang).
steps_check() {
  local vars=()
  while [ "$1" = -v ]; do
    vars+=(-v "$2")
    shift 2
  done
  local program="$1"
  shift
  awk -v slack="$STEP_SLACK_MS" -v hang="$HANG_MS" "${vars[@]}" -f "$E2E_DIR/steps.awk" \
    -f <(printf '%s\n' "$program") "$@"
}
