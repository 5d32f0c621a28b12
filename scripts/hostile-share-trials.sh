#!/usr/bin/env bash
# Real Dulvans on one request folder whose other users get in the way of the claims file
# (zeldist/.zel-claims), each trial printing one line of figures (scripts/lib/one-folder.sh,
# check_site) and OK or FAILED, then one line of what it promises while and after the share is
# spoiled, and what the error streams said on claims. Not part of CI: it runs real programs for
# minutes, as root, and runs some of them and the intruders as another user (OTHER_UID, 65534
# unless set).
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
#       through a read-only descriptor and holds it for HOLD_SECONDS at most, while 5 orders and
#       5 queries are dropped; then lets go, and all must be answered within SETTLE_SECONDS.
#   byte-held  one instance; OTHER_UID holds the byte of the claims file that a claim of the
#       first export's temporary name (WebTask/In/<counter>.tmp, claimed in the request folder's
#       claims file) takes, from before an order and a query are dropped until both are answered
#       or HOLD_SECONDS pass; then lets go. That the claim takes that byte is checked first on a
#       site of its own, with an instance stopped as it publishes its first export.
#   byte-crash  one instance crashes (SIGKILL) between an order's sealed journal and the
#       publication of its export (stopped there by a preloaded library, each lock checked to be
#       held by it then), then OTHER_UID takes the claim's locks on the export left under its
#       temporary name while the instance is started again (and again whenever it ends) and a
#       query is dropped 3 s later; HOLD_SECONDS later it lets go.
#       The locks a claim of the temporary takes, as BYTES names them (all three unless set):
#       name (its name's byte in the claims file), file (its inode's byte there) and anchor (the
#       byte beyond its contents in the file itself); byte-held can only hold name, as nothing
#       carries the name yet. Both fail when the stopped writer did not hold each of them.
#   two-users  one instance as root, one as OTHER_UID, stores of their own, ORDERS orders and
#       QUERIES queries, nothing planted; the orders are dropped in KILLS + 1 parts, and the
#       instances are killed (SIGKILL) in turn while each part but the first is answered, and
#       started again.
#
# The figures besides the check: what was answered while the plant or lock was there, orders
# exported twice and ends meanwhile, when the error streams first named the claims file or the
# held file, ends, and what was left in WebTask/In. Judged as well (the line "promises"): while a
# plant or lock is there, no order is exported twice and nothing ends; once it goes, everything
# is answered within SETTLE_SECONDS; the claims file or the held file was named on the error
# streams (where a claim was held, only once it was held past TOLD_WITHIN seconds with something
# waiting: the program tells a held claim after minutes); and, where another program holds a
# lock, the other requests are answered meanwhile.
# ORDERS=60 QUERIES=60 PLANT_SECONDS=90 HOLD_SECONDS=330 SETTLE_SECONDS=120 TOLD_WITHIN=320
# KILLS=3 by default; BUILD_DIR=... as elsewhere; KEEP_SITES=1 keeps the sites (printed at the
# end).
set -uo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=scripts/lib/one-folder.sh
. "$ROOT/scripts/lib/one-folder.sh"
ORDERS="${ORDERS:-60}"
QUERIES="${QUERIES:-60}"
PLANT_SECONDS="${PLANT_SECONDS:-90}"
HOLD_SECONDS="${HOLD_SECONDS:-330}"
SETTLE_SECONDS="${SETTLE_SECONDS:-120}"
TOLD_WITHIN="${TOLD_WITHIN:-320}"
KILLS="${KILLS:-3}"
OTHER_UID="${OTHER_UID:-65534}"
BYTES="${BYTES:-name file anchor}"
PLANT_OWNER="${PLANT_OWNER:-$OTHER_UID}"
for v in ORDERS PLANT_SECONDS HOLD_SECONDS SETTLE_SECONDS TOLD_WITHIN; do whole_number "$v" "${!v}" 1; done
for v in QUERIES OTHER_UID PLANT_OWNER COUNTER KILLS; do whole_number "$v" "${!v}"; done
for b in $BYTES; do
  case "$b" in name|file|anchor) ;; *) echo "BYTES: name, file or anchor, not $b" >&2; exit 2 ;; esac
done
ALL="users-0444 users-0000 folder remove-fast remove-slow replace whole-lock byte-held byte-crash two-users"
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
first_export() { echo "$EXPORTS/$COUNTER.tmp"; }
exports_now() { find "$EXPORTS" -maxdepth 1 -type f -printf '%f (%s B)\n' 2>/dev/null | sort | paste -sd ' ' -; }
# Orders whose PoNumber is in more than one export now.
doubles_now() {
  local x
  for x in "$EXPORTS"/*.txt; do [ -e "$x" ] && tr -d '\r' < "$x" | grep '^H09'; done | sort | uniq -d | wc -l
}

# The locks a claim of the export temporary TMP takes, as BYTES names them (those of WHICH
# only, when given), for lib/lock-holder.c: "r|w FILE START LEN" each, in LOCKS. OTHER_UID may
# only read the temporary: a read lock there still refuses every claimer that may write it.
claim_locks() {  # tmp [which...]
  local tmp="$1" b
  shift
  local which="${*:-$BYTES}"
  LOCKS=()
  for b in $BYTES; do
    case " $which " in *" $b "*) ;; *) continue ;; esac
    case "$b" in
      name) LOCKS+=(w "$(claims)" "export-name=$(basename "$tmp")" 1) ;;
      file) LOCKS+=(w "$(claims)" "export-file=$tmp" 1) ;;
      anchor) LOCKS+=(r "$tmp" anchor 1) ;;
    esac
  done
}

# probe_claim TMP [which...]: whether the claim's locks on TMP (as claim_locks) are held now,
# "name held, file held, ..." in PROBED; 0 when every one is.
probe_claim() {
  claim_locks "$@"
  local args=() i answer
  for ((i = 0; i < ${#LOCKS[@]}; i += 4)); do args+=("${LOCKS[i + 1]}" "${LOCKS[i + 2]}" "${LOCKS[i + 3]}"); done
  answer=$("$WORK/lock-holder" probe "${args[@]}" 2>&1)
  local names=() b
  for ((i = 0; i < ${#LOCKS[@]}; i += 4)); do
    case "${LOCKS[i + 2]}" in export-name=*) b="name" ;; export-file=*) b="file" ;; *) b="anchor" ;; esac
    names+=("$b")
  done
  PROBED=""
  local -a said
  read -r -a said <<< "$answer"
  for i in "${!names[@]}"; do PROBED="$PROBED${PROBED:+, }${names[i]} ${said[i]:-?}"; done
  [ "${#said[@]}" -eq "${#names[@]}" ] || PROBED="$PROBED ($answer)"
  case " $answer " in *free*|*lock-holder*) return 1 ;; esac
  [ "${#said[@]}" -eq "${#names[@]}" ]
}

# hold_locks r|w FILE START LEN...: OTHER_UID takes those locks (lib/lock-holder.c) and holds
# them until release_lock, HOLD_SECONDS + SETTLE_SECONDS at most.
HOLDER=""
hold_locks() {
  local out="$SITE/holder.out"
  # Started directly, so that $! is the holder itself (setpriv execs it) and a kill lets go.
  setpriv --reuid="$OTHER_UID" --regid="$OTHER_UID" --clear-groups \
    "$WORK/lock-holder" hold $((HOLD_SECONDS + SETTLE_SECONDS)) "$@" > "$out" 2>&1 &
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

# While a plant or lock is there: when the error streams first name the claims file (or
# whatever TOLD_PATTERN matches), and when the request WATCHED (a name such as q1) is answered;
# seconds from mark_start.
TOLD_PATTERN='\.zel-claims'
T0=0; TOLD_BASE=0; TOLD_AT=""; WATCHED=""; WATCHED_AT=""
mark_start() { T0=$SECONDS; TOLD_BASE=$(error_lines "$TOLD_PATTERN"); TOLD_AT=""; WATCHED_AT=""; }
observe() {
  [ -n "$TOLD_AT" ] || [ "$(error_lines "$TOLD_PATTERN")" -le "$TOLD_BASE" ] || TOLD_AT=$((SECONDS - T0))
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

# What a trial promises, judged as it goes: promise CONDITION-COMMAND... TEXT adds TEXT to the
# promises broken when the command fails. judge prints them, with what was said on claims.
BROKEN=()
KEPT=0
promise() {
  local text="${*: -1}"
  if "${@:1:$#-1}"; then KEPT=$((KEPT + 1)); else BROKEN+=("$text"); fi
}
zero() { [ "$1" -eq 0 ]; }
judge() {
  local rc=0
  if [ "${#BROKEN[@]}" -eq 0 ]; then
    echo "  promises: $KEPT kept: OK"
  else
    local b joined=""
    for b in "${BROKEN[@]}"; do joined="$joined${joined:+; }$b"; done
    echo "  promises: $KEPT kept, ${#BROKEN[@]} broken ($joined): FAILED"
    rc=1
  fi
  # What was said on claims, locks and held files: each distinct line (numbers left out) with
  # how many times.
  cat "$SITE"/dulvan*.err 2> /dev/null | grep -i 'claim\|held\|lock\|\.tmp' | cut -c1-240 |
    sed 's/[0-9][0-9]*/N/g' | sort | uniq -c | sort -rn | head -8 | sed 's/^ */  said /'
  BROKEN=()
  KEPT=0
  return $rc
}

# A plant under the claims file's name before the instances start; gone after PLANT_SECONDS.
trial_plant() {  # label instances plant-command...
  local label="$1" instances="$2"
  shift 2
  "$@"
  mark_start
  local i
  for i in $(seq "$instances"); do instance_start "$i"; done
  drop_orders 1 "$ORDERS"
  [ "$QUERIES" -eq 0 ] || drop_queries 1 "$QUERIES"
  TICK=observe watch_until "$PLANT_SECONDS" all_answered
  local doubles ends=$ENDS during
  doubles=$(doubles_now)
  during="orders $(answered p) and queries $(answered q) answered in $((SECONDS - T0)) s"
  during="$during with the plant, $doubles orders exported twice and $ends ends meanwhile"
  during="$during, error streams named the claims file $(told)"
  promise zero "$doubles" "an order exported twice while the plant was there"
  promise zero "$ends" "ends while the plant was there"
  promise test -n "$TOLD_AT" "nothing named the claims file while the plant was there"
  rm -rf "$(claims)"
  local settled all=0
  mark_start
  if watch_until "$SETTLE_SECONDS" all_answered; then
    settled="all answered $((SECONDS - T0)) s after the plant went"
  else
    settled="$(waiting) still waiting $SETTLE_SECONDS s after the plant went"
    all=1
  fi
  promise zero "$all" "not all answered within $SETTLE_SECONDS s after the plant went"
  instances_stop
  check_site "$label" "$ORDERS" "$QUERIES" "$during; $settled"
  local rc=$?
  judge || rc=1
  return $rc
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
  mark_start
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
  local first=1
  while [ "$first" -le "$ORDERS" ]; do
    drop_orders "$first" $((first + 2 > ORDERS ? ORDERS : first + 2))
    first=$((first + 3))
    TICK=observe watch_until 1 never
  done
  local all=0
  TICK=observe watch_until "$SETTLE_SECONDS" all_answered || all=1
  kill "${HELPERS[-1]}" 2>/dev/null
  local doubles ends=$ENDS
  doubles=$(doubles_now)
  promise zero "$doubles" "an order exported twice while the claims file was ${how}d"
  promise zero "$ends" "ends while the claims file was ${how}d"
  promise test -n "$TOLD_AT" "nothing named the claims file"
  promise zero "$all" "not all answered within $SETTLE_SECONDS s of the last order"
  instances_stop
  check_site "$label (3 root instances; claims file ${how}d every $interval s)" "$ORDERS" 0 \
    "the claims file ${how}d $(wc -l < "$SITE/spoiled") times; $(error_lines "$TOLD_PATTERN") lines named it, the first $(told)"
  local rc=$?
  judge || rc=1
  return $rc
}

trial_whole_lock() {
  site_make "$WORK/whole-lock" || return 1
  instance_start 1
  instance_start 2
  warm_up whole-lock || return 1
  mark_start
  hold_locks r "$(claims)" 0 0 || return 1
  drop_orders 1 5
  drop_queries 1 5
  TICK=observe watch_until "$HOLD_SECONDS" all_answered
  local meanwhile=$(( $(answered p) + $(answered q) - 1 )) doubles ends=$ENDS
  doubles=$(doubles_now)
  local during="$meanwhile of 10 answered while held ($((SECONDS - T0)) s), $doubles orders"
  during="$during exported twice and $ends ends meanwhile, error streams named the claims file $(told)"
  promise test "$meanwhile" -eq 10 "only $meanwhile of 10 requests answered while the lock was held"
  promise zero "$doubles" "an order exported twice while the lock was held"
  promise zero "$ends" "ends while the lock was held"
  promise test -n "$TOLD_AT" "nothing named the claims file while the lock was held"
  release_lock
  mark_start
  local settled all=0
  if watch_until "$SETTLE_SECONDS" all_answered; then
    settled="all answered $((SECONDS - T0)) s after the lock went"
  else
    settled="$(waiting) still waiting $SETTLE_SECONDS s after the lock went"
    all=1
  fi
  promise zero "$all" "not all answered within $SETTLE_SECONDS s after the lock went"
  instances_stop
  check_site "whole-lock (2 root instances; uid $OTHER_UID read-locks all of the claims file)" \
    5 6 "$during; $settled"
  local rc=$?
  judge || rc=1
  return $rc
}

stopped() { [ "$(awk '{ print $3 }' "/proc/${PIDS[1]}/stat" 2> /dev/null)" = T ]; }

# In the site made now: instance 1 stopped as it publishes the export of its first order,
# which has a sealed journal and holds the claim of WebTask/In/<counter>.tmp; every lock of
# BYTES (those of WHICH only, when given) probed then (PROBED). 0 when all were held; the
# instance stays stopped.
stop_at_first_publication() {  # [which...]
  PRELOAD[1]="$WORK/stop-at-publication.so"
  instance_start 1
  PRELOAD[1]=""
  request_folder_made || return 1
  drop_orders 1 1
  watch_until 60 stopped || { echo "the order never came to its publication"; return 1; }
  [ -e "$(first_export)" ] || { echo "stopped with [$(exports_now)], not $(first_export)"; return 1; }
  probe_claim "$(first_export)" "$@"
}

trial_byte_held() {
  case " $BYTES " in *" name "*) ;; *) echo "byte-held: holds only name, which BYTES leaves out"; return 1 ;; esac
  # That a claim of the temporary takes this byte, on a site of its own.
  site_make "$WORK/byte-held-probe" || return 1
  local probed=1
  stop_at_first_publication name && probed=0
  local probe="$PROBED"
  stop_everything
  site_make "$WORK/byte-held" || return 1
  instance_start 1
  warm_up byte-held || return 1
  claim_locks "$(first_export)" name
  TOLD_PATTERN="\\.zel-claims\\|$COUNTER\\.tmp"
  mark_start
  hold_locks "${LOCKS[@]}" || return 1
  drop_orders 1 1
  drop_queries 1 1
  WATCHED=q1
  TICK=observe watch_until "$HOLD_SECONDS" all_answered
  local waited=$((SECONDS - T0)) doubles ends=$ENDS still
  doubles=$(doubles_now)
  still=$(waiting)
  local during
  during="while held ($waited s): $(answered p) of 1 orders and the query answered"
  during="$during ${WATCHED_AT:+after }${WATCHED_AT:-never}${WATCHED_AT:+ s}, $doubles orders exported twice"
  during="$during and $ends ends meanwhile, exports [$(exports_now)], error streams named"
  during="$during the claims file or $COUNTER.tmp $(told)"
  promise test -n "$WATCHED_AT" "the query not answered while the byte was held"
  promise zero "$doubles" "an order exported twice while the byte was held"
  promise zero "$ends" "ends while the byte was held"
  # A claim held past the bound with a request waiting on it all along is told.
  if [ "$still" -gt 0 ] && [ "$waited" -ge "$TOLD_WITHIN" ]; then
    promise test -n "$TOLD_AT" "nothing named the claims file or $COUNTER.tmp in $waited s"
  fi
  release_lock
  WATCHED=""
  mark_start
  local settled all=0
  if watch_until "$SETTLE_SECONDS" all_answered; then
    settled="all answered $((SECONDS - T0)) s after the byte was let go"
  else
    settled="$(waiting) still waiting $SETTLE_SECONDS s after the byte was let go"
    all=1
  fi
  promise zero "$all" "not all answered within $SETTLE_SECONDS s after the byte was let go"
  sleep 2
  instances_stop
  check_site "byte-held (1 instance; uid $OTHER_UID holds the name byte of $COUNTER.tmp in the claims file)" \
    1 2 "the claim's locks at a publication: $probe; $during; $settled; exports at the end [$(exports_now)]"
  local rc=$?
  TOLD_PATTERN='\.zel-claims'
  [ "$probed" -eq 0 ] || { echo "  byte-held: the name byte is not what a claim of $COUNTER.tmp takes: FAILED"; rc=1; }
  judge || rc=1
  return $rc
}

trial_byte_crash() {
  site_make "$WORK/byte-crash" || return 1
  local probed=1
  stop_at_first_publication && probed=0
  local probe="$PROBED" tmp
  [ -e "$(first_export)" ] || return 1
  tmp=$(exports_now)
  instance_kill 1
  local crashed="crashed with [$tmp] in WebTask/In (its claim's locks then: $probe)"
  claim_locks "$(first_export)"
  hold_locks "${LOCKS[@]}" || return 1
  TOLD_PATTERN="\\.zel-claims\\|$COUNTER\\.tmp"
  mark_start
  instance_start 1
  watch_until 3 never
  drop_queries 1 1
  WATCHED=q1
  TICK=observe watch_until "$HOLD_SECONDS" never
  local doubles ends=$ENDS still
  doubles=$(doubles_now)
  still=$(waiting)
  local first=""
  [ -z "$FIRST_END" ] || first=", the first $((FIRST_END - T0)) s after the start"
  local during
  during="while held ${HOLD_SECONDS} s: $ends ends$first, $(error_lines 'Line: 710')"
  during="$during naming line 710 and $(error_lines 'is held') saying held, the query"
  during="$during answered ${WATCHED_AT:+after }${WATCHED_AT:-never}${WATCHED_AT:+ s}, $doubles orders"
  during="$during exported twice, error streams named the claims file or $COUNTER.tmp $(told)"
  during="$during, exports [$(exports_now)]"
  promise test -n "$WATCHED_AT" "the query not answered while the claim was held"
  promise zero "$doubles" "the order exported twice while the claim was held"
  promise zero "$ends" "ends while the claim was held"
  if [ "$still" -gt 0 ] && [ "$HOLD_SECONDS" -ge "$TOLD_WITHIN" ]; then
    promise test -n "$TOLD_AT" "nothing named the claims file or $COUNTER.tmp in $HOLD_SECONDS s"
  fi
  release_lock
  WATCHED=""
  mark_start
  local settled all=0
  if watch_until "$SETTLE_SECONDS" all_answered; then
    settled="the order answered $((SECONDS - T0)) s after the claim was let go"
  else
    settled="the order still waiting $SETTLE_SECONDS s after the claim was let go"
    all=1
  fi
  promise zero "$all" "not all answered within $SETTLE_SECONDS s after the claim was let go"
  sleep 2
  instances_stop
  check_site "byte-crash (1 instance; uid $OTHER_UID holds the claim of $COUNTER.tmp ($BYTES) after a crash)" \
    1 1 "$crashed; $during; $settled; exports at the end [$(exports_now)]"
  local rc=$?
  TOLD_PATTERN='\.zel-claims'
  # Locks the writer did not hold tried nothing: lib/lock-holder.c must take the claim's bytes.
  [ "$probed" -eq 0 ] || { echo "  byte-crash: not the locks a claim of $COUNTER.tmp takes ($probe): FAILED"; rc=1; }
  judge || rc=1
  return $rc
}

# Instances of two users, killed in turn: the orders are dropped in KILLS + 1 parts (the queries
# with the first), each once the one before is answered, and an instance is killed a moment (up
# to 0.3 s) after each part but the first is dropped, while it is being answered.
orders_answered() { [ "$(answered p)" -ge "$1" ] && all_answered; }
trial_two_users() {
  umask 000
  site_make "$WORK/two-users" || { umask 022; return 1; }
  site_share_with_everyone
  AS_USER[2]="$OTHER_UID"
  instance_start 1
  instance_start 2
  [ "$QUERIES" -eq 0 ] || drop_queries 1 "$QUERIES"
  mark_start
  local kills=0 part dropped=0 last settled="" i
  for part in $(seq 0 "$KILLS"); do
    last=$(( (part + 1) * ORDERS / (KILLS + 1) ))
    [ "$last" -gt "$dropped" ] || continue
    drop_orders $((dropped + 1)) "$last"
    dropped=$last
    if [ "$part" -gt 0 ]; then
      sleep "0.$((RANDOM % 3))$((RANDOM % 10))"
      i=$((kills % 2 + 1))
      instance_kill "$i"
      kills=$((kills + 1))
      instance_start "$i"
    fi
    watch_until 600 orders_answered "$last" ||
      { settled="$(waiting) still waiting after 600 s"; break; }
  done
  [ -n "$settled" ] || settled="all answered in $((SECONDS - T0)) s"
  instances_stop
  umask 022
  check_site "two-users (root and uid $OTHER_UID, stores of their own, $kills kills)" "$ORDERS" \
    "$QUERIES" "$settled"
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
    two-users) trial_two_users ;;
  esac
}

failed=0
for t in "${TRIALS[@]}"; do
  run_trial "$t" || failed=$((failed + 1))
  stop_everything
  BROKEN=()
  KEPT=0
  TOLD_PATTERN='\.zel-claims'
done
echo "== $((${#TRIALS[@]} - failed)) of ${#TRIALS[@]} trials OK"
[ "$failed" -eq 0 ]
