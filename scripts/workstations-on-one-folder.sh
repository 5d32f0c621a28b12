#!/usr/bin/env bash
# Several Dulvans polling one request folder as workstations do: each with a settings store of
# its own and every counter at the same start, so their numbers meet at every order. ORDERS
# purchase orders are dropped at once; with KILLS=k, in k + 1 parts, and one instance is killed
# (SIGKILL) while each part but the first is answered, and started again. An instance that ends
# by itself is counted and started again. Then every answer and export is checked: each order exported
# exactly once, each confirmation number in exactly one answer and one export (the export of
# that very order), no export left under its temporary name. Not part of CI: it runs real
# programs for minutes and kills them at moments of its own choosing.
#
#   ./scripts/workstations-on-one-folder.sh               (INSTANCES=2 ORDERS=100 KILLS=0)
#   INSTANCES=3 KILLS=1 ./scripts/workstations-on-one-folder.sh
#   RUNS=5 ...  repeats the run; SITE_DIR=... keeps the sites elsewhere; BUILD_DIR=... as elsewhere
# scripts/hostile-share-trials.sh runs the same instances against a share whose users get in the
# way (the claims file planted, removed, replaced or locked).
set -uo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=scripts/lib/one-folder.sh
. "$ROOT/scripts/lib/one-folder.sh"
INSTANCES="${INSTANCES:-2}"
ORDERS="${ORDERS:-100}"
KILLS="${KILLS:-0}"
RUNS="${RUNS:-1}"
for v in INSTANCES ORDERS RUNS COUNTER; do whole_number "$v" "${!v}" 1; done
whole_number KILLS "$KILLS"
need_build
trap stop_everything EXIT

kills=0
orders_answered() { [ "$(answered p)" -ge "$1" ] && all_answered; }

# The orders are dropped in KILLS + 1 parts, each once the one before is answered, and instance 1
# is killed a moment (up to 0.3 s) after each part but the first is dropped, while it is being
# answered: so every kill falls, however quickly the instances answer.
one_run() {
  local run="$1"
  site_make "${SITE_DIR:-$BUILD/workstations}/run$1" || return 1
  local i
  for i in $(seq "$INSTANCES"); do instance_start "$i"; done
  request_folder_made || return 1
  kills=0
  local part dropped=0 last
  for part in $(seq 0 "$KILLS"); do
    last=$(( (part + 1) * ORDERS / (KILLS + 1) ))
    [ "$last" -gt "$dropped" ] || continue
    drop_orders $((dropped + 1)) "$last"
    dropped=$last
    if [ "$part" -gt 0 ]; then
      sleep "0.$((RANDOM % 3))$((RANDOM % 10))"
      instance_kill 1
      kills=$((kills + 1))
      instance_start 1
    fi
    watch_until 600 orders_answered "$last" ||
      { echo "run $run: only $(answered p) of $last answered in time"; break; }
  done
  instances_stop
  check_site "run $run: $INSTANCES instances, $kills kills" "$ORDERS" 0
}

failed=0
for run in $(seq "$RUNS"); do one_run "$run" || failed=$((failed + 1)); done
echo "== $((RUNS - failed)) of $RUNS runs OK"
[ "$failed" -eq 0 ]
