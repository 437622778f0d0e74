#!/usr/bin/env bash
# The window heard through a real screen reader: Orca, speaking through speech-dispatcher, whose
# output module writes each utterance to a file instead of a sound card. Run inside
# `session.sh --no-tray`, where the window is shown at start. By keyboard alone through the six
# tabs and a run; fails on silence: each tab's focused control is said with its name (the target
# trackbar with its unit and value, the About links as links), each pass and the run's result
# are said once, and the meters are not read out while their figures change unvisited.
# Usage: orca_e2e.sh path/to/Tolvane
set -euo pipefail
# A session bus of its own, which starts the accessibility bus when it is asked for.
if [ -z "${QUELLIX_A11Y_BUS:-}" ]; then
  QUELLIX_A11Y_BUS=1 exec dbus-run-session -- "$0" "$@"
fi
tolvane=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/fixture.sh"
for tool in orca speech-dispatcher /usr/lib/speech-dispatcher-modules/sd_generic; do
  command -v "$tool" >/dev/null || { echo "orca_e2e.sh: $tool is missing (scripts/install-deps.sh installs it)" >&2; exit 2; }
done

heard="$work/heard.txt"
: >"$heard"
helpers=()
extra_cleanup() {
  local p
  for p in "${helpers[@]}"; do
    kill "$p" 2>/dev/null || continue
    for _ in $(seq 50); do kill -0 "$p" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$p" 2>/dev/null || true
    wait "$p" 2>/dev/null || true
  done
  true
}
# On failure, what was said so far.
fail_heard() { echo "--- heard:" >&2; cat "$heard" >&2; fail "$@"; }

# Speech: a speech-dispatcher of the test's own, whose one output module writes each utterance
# as a line of $heard (whole: not cut at each full stop, as it would be for a synthesizer); its
# audio (unused) goes to libao's null driver, as there is no sound card.
mkdir -p "$work/speech/modules" "$work/speech/home" "$work/orca"
cat >"$work/speech/speechd.conf" <<'EOF'
AudioOutputMethod "libao"
AddModule "transcript" "sd_generic" "transcript.conf"
DefaultModule transcript
LanguageDefaultModule "en" "transcript"
EOF
cat >"$work/speech/modules/transcript.conf" <<'EOF'
GenericExecuteSynth "printf '%s\\n' \'$DATA\' >> \"$QUELLIX_HEARD\""
AddVoice "en" "MALE1" "en"
GenericLanguage "en" "en" "utf-8"
GenericDelimiters "|"
EOF
echo "default_driver=null" >"$work/speech/home/.libao"
export SPEECHD_ADDRESS="unix_socket:$work/speech/socket"
QUELLIX_HEARD="$heard" HOME="$work/speech/home" speech-dispatcher --run-single --timeout 0 \
  --communication-method unix_socket --socket-path "$work/speech/socket" --config-dir "$work/speech" \
  --log-dir "$work/speech" >/dev/null 2>&1 &
helpers+=($!)
wait_until 10 test -S "$work/speech/socket" || fail "speech-dispatcher did not start"
# Orca as a user has it, but without echoing the keys the test presses.
cat >"$work/orca/user-settings.conf" <<'EOF'
{"general": {"enableKeyEcho": false, "firstStart": false},
 "profiles": {"default": {"profile": ["Default", "default"]}},
 "pronunciations": {}, "keybindings": {}}
EOF

export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
reader() { /usr/bin/python3 "$here/a11y_reader.py" "$@"; }
page_is() { [ "$(reader page)" = "$1" ]; }
lines() { wc -l <"$heard"; }
said_after() { tail -n +$(($1 + 1)) "$heard" | grep -E -- "$2" >/dev/null; }
# Waits up to $1 seconds for a line said after line $2 that matches the pattern $3.
said_since() { wait_until "$1" said_after "$2" "$3"; }
count_said() { grep -cxE -- "$1" "$heard" || true; }

# The accessibility bus is started first, as a desktop's session does; then the reader, which
# says so when it is ready.
/usr/bin/python3 -c 'import pyatspi; pyatspi.Registry.getDesktop(0)'
XDG_DATA_HOME="$work/orca" /usr/bin/python3 /usr/bin/orca --user-prefs "$work/orca" >"$work/orca.out" 2>&1 &
helpers+=($!)
wait_until 30 grep -q 'Screen reader on' "$heard" || fail_heard "Orca did not start: $(cat "$work/orca.out")"

start=$(lines)
"$work/prog/Tolvane" 2>"$work/stderr" &
pid=$!
wait_until 60 reader page || fail_heard "AT-SPI shows no window of ours"
xdotool windowactivate --sync "$(xdotool search --onlyvisible --name '^ Quellix Pro 2\.2$' | head -n 1)"
wait_until 10 page_is Memory || fail_heard "the window opened on $(reader page)"
# The keyboard starts on the target trackbar: its name, role, value and unit.
said_since 10 "$start" '^Targeted RAM to free, in percent slider [0-9]+' \
  || fail_heard "nothing said of the focused trackbar when the window came up"
echo "ok: the window's first control is heard with its name, role, value and unit"

# Every tab in turn: something is said of the control the keyboard lands on, with its name.
pages=(Memory Monitor Processes Report Settings About)
for i in 1 2 3 4 5; do
  before=$(lines)
  xdotool key ctrl+Tab
  wait_until 5 page_is "${pages[$i]}" || fail_heard "Ctrl+Tab gave the tab $(reader page), not ${pages[$i]}"
  focused=$(reader focused) || fail_heard "on ${pages[$i]} no control has the focus"
  name=$(cut -f 2 <<<"$focused")
  said_since 10 "$before" "$(sed 's/[][\.*^$()+?{}|]/\\&/g' <<<"$name")" \
    || fail_heard "on ${pages[$i]} nothing was said of the focused control ($focused)"
  echo "ok: ${pages[$i]}: heard $(tail -n +$((before + 1)) "$heard" | tr '\n' '|')"
done
# On About: the links are links.
said_since 1 0 "^Corvalen's Website link" || fail_heard "the maker's link is not heard as a link"
before=$(lines)
xdotool key Tab
said_since 10 "$before" "^Quellix Pro Website link" || fail_heard "the product's link is not heard as a link"
echo "ok: the About links are heard as links"

# Back on Memory: the meters stay quiet while their figures change and nobody goes to them.
xdotool key ctrl+Tab
wait_until 5 page_is Memory || fail_heard "Ctrl+Tab did not come back to Memory"
sleep 2
before=$(lines)
sed -i 's/^MemAvailable: .*/MemAvailable:    65536 kB/; s/^MemFree: .*/MemFree:         65536 kB/' "$work/proc/meminfo"
meters_show() { reader role "progress bar" | grep "^Memory now in use, 75 %" >/dev/null; }
wait_until 10 meters_show || fail_heard "the meters did not take the new figures: $(reader role "progress bar")"
sleep 3
if tail -n +$((before + 1)) "$heard" | grep -qi 'percent'; then
  fail_heard "the meters were read out unvisited: $(tail -n +$((before + 1)) "$heard" | tr '\n' '|')"
fi
echo "ok: the meters are named with their figures ($(reader role "progress bar" | cut -f 1 | tr '\n' '|')) and stay quiet"

# A run from the keyboard: each pass and the result are said, once.
before=$(lines)
xdotool key Tab
said_since 10 "$before" '^Free RAM push button' || fail_heard "Tab did not reach Free RAM"
before=$(lines)
xdotool key space
said_since 30 "$before" '^notification .*Available memory' \
  || fail_heard "the run's result was not said (the window's notifications: $(reader role notification | tr '\n' '|'))"
sleep 2
times_said() { tail -n +$((before + 1)) "$heard" | grep -o -- "$1" | wc -l; }
for sentence in 'Pass 1 of 2' 'Pass 2 of 2' 'Available memory [^.]*'; do
  [ "$(times_said "$sentence")" = 1 ] || fail_heard "said $(times_said "$sentence") times, not once: $sentence"
done
echo "ok: the run's passes and its result are said once: $(tail -n +$((before + 1)) "$heard" | tr '\n' '|')"

kill -TERM "$pid"
expect_end 30 "SIGTERM"
echo "--- heard:"
cat "$heard"
