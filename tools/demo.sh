#!/usr/bin/env bash
# Builds the programs and everything installed with them, as the README's
# build by hand does, so that `cmake --install build/release` may follow
# (the log goes to build/demo-build.log), with as many compile jobs as the
# cores and the free memory allow (tools/build-jobs.sh). With a
# display at hand ($DISPLAY or $WAYLAND_DISPLAY, and it answers) it opens the
# editor in run mode on the demo layout, the plan of the start page's "Try
# the demo".
# Without one it shows cv-sim at work: the demo files, a scenario run with
# its event log, and a short serve session with a viewer. Files go to the
# folder given (default build/demo).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
. tools/build-jobs.sh
out=${1:-build/demo}
log=build/demo-build.log
mkdir -p build
echo "building cv-gui, cv-sim, cv-mcp and what is installed with them (log: $log) ..."
{
  tools/install-deps.sh
  cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DCV_TESTS=OFF
  cmake --build build/release -j "$(build_jobs)"
} >"$log" 2>&1 || { echo "build failed; the end of $log:"; tail -n 30 "$log"; exit 1; }
sim=build/release/bin/cv-sim
gui=build/release/bin/cv-gui
"$sim" --version

# Whether a display answers: an X server that xdpyinfo reaches, or the
# socket of a Wayland compositor.
display_answers() {
  if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
    return 0
  fi
  if [ -n "${WAYLAND_DISPLAY:-}" ]; then
    local socket=$WAYLAND_DISPLAY
    case $socket in /*) ;; *) socket=${XDG_RUNTIME_DIR:-/run/user/$(id -u)}/$socket ;; esac
    [ -S "$socket" ] && return 0
  fi
  return 1
}

if display_answers; then
  echo "opening the editor on the demo layout"
  exec "$gui" --demo --run
fi
echo "no display: the headless demonstration"

echo
echo "== cv-sim demo $out"
"$sim" demo "$out"

cat >"$out/stop.scenario.json" <<'JSON'
{
  "name": "F1 runs to sensor 3 and stops",
  "layout": "demo.cv-layout.json",
  "trains": "demo.cv-trains.json",
  "max_sim_time_ms": 20000,
  "script": [
    {"on": {"type": "At", "t_ms": 0},
     "commands": [{"type": "Power", "on": true},
                  {"type": "LocoSpeed", "address": 3, "percent": 60, "forward": true}]},
    {"on": {"type": "Sensor", "address": 3},
     "commands": [{"type": "LocoSpeed", "address": 3, "percent": 0, "forward": true}]}
  ],
  "expect": [
    {"type": "SensorActiveBy", "address": 2, "by_ms": 15000},
    {"type": "TrainInBlockBy", "train": "F1", "block": "B2", "by_ms": 20000},
    {"type": "NoEvents", "kinds": ["Collision"]}
  ]
}
JSON
echo
echo "== cv-sim run $out/stop.scenario.json --events --log"
"$sim" run "$out/stop.scenario.json" --events --log || true
echo "sha256sum of the event log: $(sha256sum "$out/log.jsonl" | cut -c1-16)"

echo
echo "== cv-sim serve --demo --port 0, and a viewer"
"$sim" serve --demo --port 0 2>"$out/serve.log" &
pid=$!
trap 'kill $pid 2>/dev/null || true' EXIT
port=""
for _ in $(seq 100); do
  port=$(grep -o 'on 127\.0\.0\.1:[0-9]*' "$out/serve.log" | cut -d: -f2 || true)
  [ -n "$port" ] && break
  sleep 0.05
done
[ -n "$port" ] || { echo "serve did not start:"; cat "$out/serve.log"; exit 1; }
grep -o 'simulating.*' "$out/serve.log"
python3 - "$port" <<'PY'
import socket, sys, time
s = socket.create_connection(("127.0.0.1", int(sys.argv[1])))
s.sendall(b'{"type":"Hello","client":"demo","version":1,"role":"viewer"}\n')
time.sleep(0.3)
for line in s.recv(1 << 16).decode().splitlines()[:3]:
    print("  <-", line)
PY
kill $pid
wait $pid 2>/dev/null || true
echo
echo "files in $out: $(ls "$out" | tr '\n' ' ')"
