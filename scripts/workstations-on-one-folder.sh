#!/usr/bin/env bash
# Several Dulvans polling one request folder as workstations do: each with a settings store of
# its own and every counter at the same start, so their numbers meet at every order. ORDERS
# purchase orders are dropped at once; with KILLS=k, one instance is killed (SIGKILL) k times
# while they are answered and started again each time. An instance that ends by itself is
# counted and started again. Then every answer and export is checked: each order exported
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
# The kills fall while the orders are being answered, spread over the run.
kill_on_schedule() {
  if [ "$kills" -lt "$KILLS" ] && [ "$(answered p)" -ge $(( (kills + 1) * ORDERS / (KILLS + 1) )) ]; then
    instance_kill 1
    kills=$((kills + 1))
    instance_start 1
  fi
}
orders_answered() { [ "$(answered p)" -ge "$ORDERS" ] && all_answered; }

one_run() {
  local run="$1"
  site_make "${SITE_DIR:-$BUILD/workstations}/run$1" || return 1
  local i
  for i in $(seq "$INSTANCES"); do instance_start "$i"; done
  request_folder_made || return 1
  drop_orders 1 "$ORDERS"
  kills=0
  TICK=kill_on_schedule watch_until 600 orders_answered ||
    echo "run $run: only $(answered p) of $ORDERS answered in time"
  instances_stop
  check_site "run $run: $INSTANCES instances, $kills kills" "$ORDERS" 0
}

failed=0
for run in $(seq "$RUNS"); do one_run "$run" || failed=$((failed + 1)); done
echo "== $((RUNS - failed)) of $RUNS runs OK"
[ "$failed" -eq 0 ]
