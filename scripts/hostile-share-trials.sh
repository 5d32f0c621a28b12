#!/usr/bin/env bash
# Real Dulvans on one request folder whose other users get in the way of the claims file
# (zeldist/.zel-claims), each trial printing one line of figures (scripts/lib/one-folder.sh,
# check_site) and OK or FAILED. Not part of CI: it runs real programs for minutes, as root, and
# runs some of them and the intruders as another user (OTHER_UID, 65534 unless set).
#
#   sudo ./scripts/hostile-share-trials.sh                  every trial, one after the other
#   sudo ./scripts/hostile-share-trials.sh whole-lock ...   only those named
#
# Trials:
#   users-0444, users-0000  one instance as root, one as OTHER_UID, stores of their own, ORDERS
#       orders and QUERIES queries, with a file planted as the claims file before they start:
#       owned by PLANT_OWNER (OTHER_UID unless set) at that mode, so that the unprivileged
#       instance cannot write it and root's leaves another user's file as it is. After at most
#       PLANT_SECONDS the plant goes, and what is left must be answered within SETTLE_SECONDS.
#   folder  three root instances, ORDERS orders and QUERIES queries, a folder planted as the
#       claims file; then as above.
#   remove-fast, remove-slow, replace  three root instances, ORDERS orders dropped three at a
#       time, a second apart; meanwhile the claims file is removed every 0.05 s, removed every
#       5 s, or replaced by a new file of mode 0666 every 5 s.
#   whole-lock  two root instances; OTHER_UID takes a read lock over the whole claims file
#       through a read-only descriptor and holds it for HOLD_SECONDS, while 5 orders and 5
#       queries are dropped; then lets go, and all must be answered within SETTLE_SECONDS.
#   byte-held  one instance; OTHER_UID holds the byte a claim of the first export's temporary
#       name (<counter>.tmp) takes, from before an order and a query are dropped until both are
#       answered or HOLD_SECONDS pass; then lets go.
#   byte-crash  one instance crashes (SIGKILL) between an order's sealed journal and the
#       publication of its export (stopped there by a preloaded library, the byte checked to be
#       its claim), then OTHER_UID holds that byte while the instance is started again (and
#       again whenever it ends) and a query is dropped 3 s later; HOLD_SECONDS later it lets go.
#       byte-held and byte-crash hold CLAIM_BYTE (an offset, or name:NAME as lib/lock-holder.c
#       reads it; name:<counter>.tmp unless set); byte-crash fails when the writer did not hold it.
#
# The figures besides the check: what was answered while the plant or lock was there, when the
# error streams first said something (and how many lines name .zel-claims), ends, and what was
# left in WebTask/In. ORDERS=60 QUERIES=60 PLANT_SECONDS=90 HOLD_SECONDS=150 SETTLE_SECONDS=120
# by default; BUILD_DIR=... as elsewhere; KEEP_SITES=1 keeps the sites (printed at the end).
set -uo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=scripts/lib/one-folder.sh
. "$ROOT/scripts/lib/one-folder.sh"
ORDERS="${ORDERS:-60}"
QUERIES="${QUERIES:-60}"
PLANT_SECONDS="${PLANT_SECONDS:-90}"
HOLD_SECONDS="${HOLD_SECONDS:-150}"
SETTLE_SECONDS="${SETTLE_SECONDS:-120}"
OTHER_UID="${OTHER_UID:-65534}"
# The byte of the claims file that a claim of the first export's temporary name locks today
# (lib/lock-holder.c); byte-crash checks that the stopped writer holds it, and fails when not.
CLAIM_BYTE="${CLAIM_BYTE:-name:$COUNTER.tmp}"
PLANT_OWNER="${PLANT_OWNER:-$OTHER_UID}"
for v in ORDERS PLANT_SECONDS HOLD_SECONDS SETTLE_SECONDS; do whole_number "$v" "${!v}" 1; done
for v in QUERIES OTHER_UID PLANT_OWNER COUNTER; do whole_number "$v" "${!v}"; done
ALL="users-0444 users-0000 folder remove-fast remove-slow replace whole-lock byte-held byte-crash"
TRIALS=("$@")
[ "${#TRIALS[@]}" -gt 0 ] || read -r -a TRIALS <<< "$ALL"
for t in "${TRIALS[@]}"; do
  case " $ALL " in *" $t "*) ;; *) echo "no trial $t (trials: $ALL)" >&2; exit 2 ;; esac
done
[ "$(id -u)" -eq 0 ] || { echo "run as root: instances and intruders run as other users" >&2; exit 2; }
if ! command -v cc > /dev/null || ! command -v setpriv > /dev/null; then
  echo "needs cc and setpriv" >&2
  exit 2
fi
need_build

WORK=$(mktemp -d /tmp/hostile-share.XXXXXX)
chmod 755 "$WORK"
finish() {
  stop_everything
  if [ -n "${KEEP_SITES:-}" ]; then echo "sites kept in $WORK"; else rm -rf "$WORK"; fi
}
trap finish EXIT
if ! cc -O -Wall -o "$WORK/lock-holder" "$ROOT/scripts/lib/lock-holder.c" ||
   ! cc -O -Wall -shared -fPIC -o "$WORK/stop-at-publication.so" \
     "$ROOT/scripts/lib/stop-at-publication.c" -ldl; then
  echo "the helpers do not build" >&2
  exit 2
fi

claims() { echo "$ZELDIST/.zel-claims"; }
exports_now() { find "$EXPORTS" -maxdepth 1 -type f -printf '%f (%s B)\n' 2>/dev/null | sort | paste -sd ' ' -; }

# hold_lock r|w START LEN: OTHER_UID takes an OFD lock on the claims file (lib/lock-holder.c)
# and holds it until release_lock, HOLD_SECONDS + SETTLE_SECONDS at most.
HOLDER=""
hold_lock() {
  local out="$SITE/holder.out"
  # Started directly, so that $! is the holder itself (setpriv execs it) and a kill lets go.
  setpriv --reuid="$OTHER_UID" --regid="$OTHER_UID" --clear-groups \
    "$WORK/lock-holder" "$(claims)" "$1" "$2" "$3" $((HOLD_SECONDS + SETTLE_SECONDS)) > "$out" 2>&1 &
  HOLDER=$!
  HELPERS+=("$HOLDER")
  for _ in $(seq 150); do
    grep -q '^held' "$out" && return 0
    kill -0 "$HOLDER" 2>/dev/null || break
    sleep 0.1
  done
  echo "the lock was not taken: $(cat "$out")"
  return 1
}
release_lock() { kill "$HOLDER" 2>/dev/null; wait "$HOLDER" 2>/dev/null; }

# While a plant or lock is there: when the error streams first say something new, and when the
# request WATCHED (a name such as q1) is answered; seconds from mark_start.
T0=0; TOLD_BASE=0; TOLD_AT=""; WATCHED=""; WATCHED_AT=""
mark_start() { T0=$SECONDS; TOLD_BASE=$(error_lines); TOLD_AT=""; WATCHED_AT=""; }
observe() {
  [ -n "$TOLD_AT" ] || [ "$(error_lines)" -le "$TOLD_BASE" ] || TOLD_AT=$((SECONDS - T0))
  [ -z "$WATCHED" ] || [ -n "$WATCHED_AT" ] || [ ! -e "$ZELDIST/$WATCHED.req.1" ] ||
    WATCHED_AT=$((SECONDS - T0))
}
told() { [ -n "$TOLD_AT" ] && echo "after ${TOLD_AT} s" || echo "nothing"; }
never() { false; }
claims_exist() { [ -e "$(claims)" ]; }
warm_up() {  # a query answered, so that the claims file exists
  request_folder_made || return 1
  drop_queries 0 0
  if ! watch_until 60 all_answered || ! watch_until 10 claims_exist; then
    echo "$1: the claims file was not made"
    return 1
  fi
}

# A plant under the claims file's name before the instances start; gone after PLANT_SECONDS.
trial_plant() {  # label instances plant-command...
  local label="$1" instances="$2"
  shift 2
  "$@"
  local i
  for i in $(seq "$instances"); do instance_start "$i"; done
  drop_orders 1 "$ORDERS"
  [ "$QUERIES" -eq 0 ] || drop_queries 1 "$QUERIES"
  mark_start
  TICK=observe watch_until "$PLANT_SECONDS" all_answered
  local during
  during="orders $(answered p) and queries $(answered q) answered in $((SECONDS - T0)) s"
  during="$during with the plant, error streams said $(told)"
  rm -rf "$(claims)"
  local settled="all answered"
  mark_start
  watch_until "$SETTLE_SECONDS" all_answered ||
    settled="$(waiting) still waiting $SETTLE_SECONDS s"
  settled="$settled after the plant went"
  instances_stop
  check_site "$label" "$ORDERS" "$QUERIES" "$during; $settled"
}
plant_file() {  # mode
  local f
  f=$(claims)
  mkdir -p "$ZELDIST"
  : > "$f"
  chown "$PLANT_OWNER" "$f"
  chmod "$1" "$f"
}
plant_folder() { mkdir -p "$(claims)"; }

trial_users() {  # mode
  umask 000
  site_make "$WORK/users-$1" || return 1
  site_share_with_everyone
  AS_USER[2]="$OTHER_UID"
  trial_plant "users-$1 (root and uid $OTHER_UID; claims file of uid $PLANT_OWNER, mode $1)" 2 \
    plant_file "$1"
  local rc=$?
  umask 022
  return $rc
}

trial_folder() {
  site_make "$WORK/folder" || return 1
  trial_plant "folder (3 root instances; a folder as the claims file)" 3 plant_folder
}

# The claims file removed or replaced every INTERVAL seconds while the orders are answered.
trial_spoil() {  # label interval remove|replace
  local label="$1" interval="$2" how="$3"
  site_make "$WORK/$label" || return 1
  local i
  for i in 1 2 3; do instance_start "$i"; done
  request_folder_made || return 1
  : > "$SITE/spoiled"
  (
    f=$(claims) new="$SITE/stage/claims.new" end=$((SECONDS + 600))
    while [ "$SECONDS" -lt "$end" ]; do
      sleep "$interval"
      if [ "$how" = remove ]; then
        [ -e "$f" ] && rm -f "$f" && echo >> "$SITE/spoiled"
      else
        : > "$new" && chmod 0666 "$new" && mv -f "$new" "$f" && echo >> "$SITE/spoiled"
      fi
    done
  ) &
  HELPERS+=("$!")
  mark_start
  local first=1
  while [ "$first" -le "$ORDERS" ]; do
    drop_orders "$first" $((first + 2 > ORDERS ? ORDERS : first + 2))
    first=$((first + 3))
    TICK=observe watch_until 1 never
  done
  TICK=observe watch_until "$SETTLE_SECONDS" all_answered
  kill "${HELPERS[-1]}" 2>/dev/null
  instances_stop
  check_site "$label (3 root instances; claims file ${how}d every $interval s)" "$ORDERS" 0 \
    "the claims file ${how}d $(wc -l < "$SITE/spoiled") times; error streams said $(told)"
}

trial_whole_lock() {
  site_make "$WORK/whole-lock" || return 1
  instance_start 1
  instance_start 2
  warm_up whole-lock || return 1
  hold_lock r 0 0 || return 1
  drop_orders 1 5
  drop_queries 1 5
  mark_start
  TICK=observe watch_until "$HOLD_SECONDS" all_answered
  local during="$(( $(answered p) + $(answered q) - 1 )) of 10 answered while held"
  during="$during ($((SECONDS - T0)) s), error streams said $(told)"
  release_lock
  mark_start
  local settled
  if watch_until "$SETTLE_SECONDS" all_answered; then
    settled="all answered $((SECONDS - T0)) s after the lock went"
  else
    settled="$(waiting) still waiting $SETTLE_SECONDS s after the lock went"
  fi
  instances_stop
  check_site "whole-lock (2 root instances; uid $OTHER_UID read-locks all of the claims file)" \
    5 6 "$during; $settled"
}

trial_byte_held() {
  site_make "$WORK/byte-held" || return 1
  instance_start 1
  warm_up byte-held || return 1
  hold_lock w "$CLAIM_BYTE" 1 || return 1
  drop_orders 1 1
  drop_queries 1 1
  WATCHED=q1
  mark_start
  TICK=observe watch_until "$HOLD_SECONDS" all_answered
  local during
  during="while held: $(answered p) of 1 orders and the query answered"
  during="$during ${WATCHED_AT:-never} s, exports [$(exports_now)], error streams said $(told)"
  release_lock
  WATCHED=""
  watch_until "$SETTLE_SECONDS" all_answered
  sleep 2
  instances_stop
  check_site "byte-held (1 instance; uid $OTHER_UID holds claims-file byte $CLAIM_BYTE)" 1 2 \
    "$during; exports at the end [$(exports_now)]"
}

stopped() { [ "$(awk '{ print $3 }' "/proc/${PIDS[1]}/stat" 2> /dev/null)" = T ]; }

trial_byte_crash() {
  site_make "$WORK/byte-crash" || return 1
  PRELOAD[1]="$WORK/stop-at-publication.so"
  instance_start 1
  request_folder_made || return 1
  drop_orders 1 1
  watch_until 60 stopped || { echo "byte-crash: the order never came to its publication"; return 1; }
  local tmp probe
  tmp=$(exports_now)
  probe=$("$WORK/lock-holder" "$(claims)" probe "$CLAIM_BYTE" 1)
  instance_kill 1
  PRELOAD[1]=""
  local crashed="crashed with [$tmp] in WebTask/In (byte $CLAIM_BYTE $probe by its writer then)"
  hold_lock w "$CLAIM_BYTE" 1 || return 1
  instance_start 1
  mark_start
  watch_until 3 never
  drop_queries 1 1
  WATCHED=q1
  TICK=observe watch_until "$HOLD_SECONDS" never
  local first=""
  [ -z "$FIRST_END" ] || first=", the first $((FIRST_END - T0)) s after the start"
  local during
  during="while held ${HOLD_SECONDS} s: $ENDS ends$first, $(error_lines 'Line: 710')"
  during="$during naming line 710 and $(error_lines 'is held') saying held, the query"
  during="$during answered ${WATCHED_AT:+after }${WATCHED_AT:-never}${WATCHED_AT:+ s}"
  during="$during, error streams said $(told), exports [$(exports_now)]"
  release_lock
  WATCHED=""
  mark_start
  local settled
  if watch_until "$SETTLE_SECONDS" all_answered; then
    settled="the order answered $((SECONDS - T0)) s after the byte was let go"
  else
    settled="the order still waiting $SETTLE_SECONDS s after the byte was let go"
  fi
  sleep 2
  instances_stop
  check_site "byte-crash (1 instance; uid $OTHER_UID holds claims-file byte $CLAIM_BYTE after a crash)" \
    1 1 "$crashed; $during; $settled; exports at the end [$(exports_now)]"
  local rc=$?
  # A byte the writer did not hold tried nothing: set CLAIM_BYTE to the one claims take now.
  [ "$probe" = held ] || { echo "byte-crash: $CLAIM_BYTE is not the claim's byte: FAILED"; rc=1; }
  return $rc
}

run_trial() {
  case "$1" in
    users-0444) trial_users 0444 ;;
    users-0000) trial_users 0000 ;;
    folder) trial_folder ;;
    remove-fast) trial_spoil remove-fast 0.05 remove ;;
    remove-slow) trial_spoil remove-slow 5 remove ;;
    replace) trial_spoil replace 5 replace ;;
    whole-lock) trial_whole_lock ;;
    byte-held) trial_byte_held ;;
    byte-crash) trial_byte_crash ;;
  esac
}

failed=0
for t in "${TRIALS[@]}"; do
  run_trial "$t" || failed=$((failed + 1))
  stop_everything
done
echo "== $((${#TRIALS[@]} - failed)) of ${#TRIALS[@]} trials OK"
[ "$failed" -eq 0 ]
