# shellcheck shell=bash
# Sourced by the scripts that run real Dulvans on one request folder (never run by itself): a
# site made by sharegen, instances started each with a settings store of its own and every
# counter at the same start, watched and started again when one ends by itself, requests
# dropped as the agent drops them, and the one check of every answer and export afterwards.
#
# The caller sets ROOT; BUILD_DIR picks another build, PICK_TICKET_COUNTER another start.
BUILD="${BUILD_DIR:-$ROOT/build}"
COUNTER="${PICK_TICKET_COUNTER:-100}"
DULVAN="$BUILD/apps/Dulvan/Dulvan"
SHAREGEN="$BUILD/tools/sharegen/sharegen"

declare -a PIDS=()     # instance number -> process of the running Dulvan
declare -a AS_USER=()  # instance number -> uid it runs as (empty: this script's own)
declare -a PRELOAD=()  # instance number -> library preloaded into it (empty: none)
declare -a HELPERS=()  # other processes of the run (plants, lock holders), killed with it
ENDS=0                 # instances that ended by themselves since the site was made
FIRST_END=""           # SECONDS at the first of them

need_build() {
  if [ ! -x "$DULVAN" ] || [ ! -x "$SHAREGEN" ]; then
    echo "build first (scripts/build.sh)" >&2
    exit 2
  fi
}

whole_number() {  # name value [least]
  case "$2" in ''|*[!0-9]*) echo "$1 must be a whole number" >&2; exit 2 ;; esac
  [ "$2" -ge "${3:-0}" ] || { echo "$1 must be at least ${3:-0}" >&2; exit 2; }
}

# Ends every instance and helper of the run, whatever state it is in.
stop_everything() {
  local p
  for p in "${PIDS[@]}" "${HELPERS[@]}"; do
    # SIGKILL first: a stopped process woken first could take one more step.
    [ -n "$p" ] && { kill -9 "$p" 2>/dev/null; kill -CONT "$p" 2>/dev/null; }
  done
  for p in "${PIDS[@]}" "${HELPERS[@]}"; do [ -n "$p" ] && wait "$p" 2>/dev/null; done
  PIDS=()
  HELPERS=()
}

# site_make DIR: a fresh site in DIR, the share as samples/share.json describes it. Sets SITE,
# HOST, DIRNUM, DADARI, ZELDIST (the request folder) and EXPORTS (WebTask/In).
site_make() {
  SITE="$1"
  rm -rf "$SITE"
  mkdir -p "$SITE"/{unc,tmp,home,stage}
  export ZEL_UNC_ROOT="$SITE/unc" TMPDIR="$SITE/tmp" HOME="$SITE/home" QT_QPA_PLATFORM=offscreen
  "$SHAREGEN" "$ROOT/samples/share.json" > "$SITE/sharegen.out" 2>&1 ||
    { echo "sharegen failed"; cat "$SITE/sharegen.out"; return 1; }
  HOST=$(sed -n 's/^ *"host": *"\([^"]*\)".*/\1/p' "$ROOT/samples/share.json" | head -1)
  DIRNUM=$(sed -n 's/^ *"directory": *"QMR\([0-9]*\)".*/\1/p' "$ROOT/samples/share.json" | head -1)
  DADARI="$ZEL_UNC_ROOT/$HOST/DadAri"
  ZELDIST="$DADARI/zeldist"
  EXPORTS="$DADARI/WebTask/In"
  mkdir -p "$DADARI"
  ENDS=0
  FIRST_END=""
  PIDS=()
  AS_USER=()
  PRELOAD=()
}

# The share's folders made now and opened to every user, as a share mounted with one file mode
# for all has them: for instances of different users. The caller sets umask 000 too, so that
# what the instances make later is everyone's as well.
site_share_with_everyone() {
  mkdir -p "$ZELDIST" "$EXPORTS" "$DADARI/ZelArchive" "$DADARI/zeltest"
  chmod -R a+rwX "$SITE"
}

instance_start() {  # instance number
  local i="$1" config="$SITE/config$1" user="${AS_USER[$1]:-}"
  if [ ! -d "$config/Zel" ]; then
    mkdir -p "$config/Zel"
    printf '[Distributor\\Settings\\Connection]\r\nHost=%s\r\nDirectory=%s\r\nAuto-Start=1\r\nInterval=0\r\nLogging=0\r\nArchive=0\r\nPickTicketCounter=%s\r\n' \
      "$HOST" "$DIRNUM" "$COUNTER" > "$config/Zel/settings.ini"
  fi
  local cmd=("$DULVAN")
  if [ -n "$user" ]; then
    chown -R "$user:$user" "$config"
    cmd=(setpriv --reuid="$user" --regid="$user" --clear-groups "$DULVAN")
  fi
  XDG_CONFIG_HOME="$config" LD_PRELOAD="${PRELOAD[$i]:-}" "${cmd[@]}" >> "$SITE/dulvan$i.err" 2>&1 &
  PIDS[$i]=$!
}

instance_kill() {  # instance number: SIGKILL (a stopped one dies where it stopped), not an end
  local p="${PIDS[$1]:-}"
  [ -n "$p" ] || return 0
  kill -9 "$p" 2>/dev/null
  kill -CONT "$p" 2>/dev/null
  wait "$p" 2>/dev/null
  PIDS[$1]=""
}

# An instance that ended by itself is counted and started again.
instances_tick() {
  local i
  for i in "${!PIDS[@]}"; do
    [ -n "${PIDS[$i]}" ] || continue
    if ! kill -0 "${PIDS[$i]}" 2>/dev/null; then
      wait "${PIDS[$i]}" 2>/dev/null
      ENDS=$((ENDS + 1))
      [ -n "$FIRST_END" ] || FIRST_END=$SECONDS
      echo "$SECONDS instance $i ended" >> "$SITE/ends.log"
      instance_start "$i"
    fi
  done
}

# watch_until SECONDS COMMAND...: every 0.2 s the instances are tended (instances_tick, then the
# function named by TICK when set) until COMMAND succeeds (0) or SECONDS pass (1).
watch_until() {
  local deadline=$((SECONDS + $1))
  shift
  while :; do
    instances_tick
    [ -n "${TICK:-}" ] && "$TICK"
    "$@" && return 0
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.2
  done
}

# The last clean-ups, then every instance stopped; one found ended by itself counts as an end.
instances_stop() {
  sleep 1
  local i
  for i in "${!PIDS[@]}"; do
    [ -n "${PIDS[$i]}" ] || continue
    kill -0 "${PIDS[$i]}" 2>/dev/null || ENDS=$((ENDS + 1))
    instance_kill "$i"
  done
}

# Requests are written aside, then renamed into place all at once, as the agent leaves them.
drop_orders() {  # first last: purchase orders p<n>.req with PoNumber P-<n>
  local n
  for n in $(seq "$1" "$2"); do
    sed -e "s/^PoNumber=.*/PoNumber=P-$n/" -e 's/$/\r/' "$ROOT/samples/requests/purchase-order.txt" \
      > "$SITE/stage/p$n.req"
  done
  mv "$SITE/stage"/p*.req "$ZELDIST/"
}

drop_queries() {  # first last: stock queries q<n>.req
  local n
  for n in $(seq "$1" "$2"); do
    sed -e 's/$/\r/' "$ROOT/samples/requests/stock-query.txt" > "$SITE/stage/q$n.req"
  done
  mv "$SITE/stage"/q*.req "$ZELDIST/"
}

# The request folder made by the instances (or before them): 0, or 1 after 20 s without it.
request_folder_made() {
  for _ in $(seq 200); do [ -d "$ZELDIST" ] && return 0; sleep 0.1; done
  echo "no request folder"
  return 1
}

answered() { find "$ZELDIST" -maxdepth 1 -name "${1:-}*.req.1" | wc -l; }  # [prefix]
waiting() { find "$ZELDIST" -maxdepth 1 -name '*.req' | wc -l; }
all_answered() { [ "$(waiting)" -eq 0 ]; }
error_lines() { cat "$SITE"/dulvan*.err 2>/dev/null | grep -c "${1:-.}" || true; }  # [pattern]

# check_site LABEL ORDERS QUERIES [NOTE]: one line of figures for the site as it is now, ending
# in OK or FAILED. OK: every order p1..pORDERS exported exactly once (under the number its
# answer gives, its PoNumber in the export), no number given twice, every query q* answered
# (QUERIES of them), no instance ended by itself, no error box, no export left as .tmp. What
# else was said on the error streams is counted, never judged: a program may tell what it sees.
check_site() {
  local label="$1" orders="$2" queries="$3" note="${4:-}"
  local answers="$SITE/answers.txt" exported="$SITE/exports.txt" n
  : > "$answers"
  for n in $(seq "$orders"); do
    local a="$ZELDIST/p$n.req.1"
    if [ -f "$a" ]; then
      tr -d '\r' < "$a" | awk -v o="P-$n" -F= '
        $1 == "ConfirmationNumber" { c = $2 }
        $1 == "Comments" { if (match($2, /Order Number [0-9]+ /)) m = substr($2, RSTART + 13, RLENGTH - 14) }
        END { print o, c, m }' >> "$answers"
    else
      echo "P-$n - -" >> "$answers"
    fi
  done
  : > "$exported"
  local x
  for x in "$EXPORTS"/*.txt; do
    [ -e "$x" ] || continue
    tr -d '\r' < "$x" | awk -v f="$(basename "$x" .txt)" '
      NR == 2 { h = substr($0, 4) } NR == 4 { po = substr($0, 4) } END { print f, h, po }' >> "$exported"
  done
  local leftovers boxes lines claims named queried
  leftovers=$(find "$EXPORTS" -maxdepth 1 -name '*.tmp' 2>/dev/null | wc -l)
  boxes=$(error_lines 'Error: ')
  lines=$(error_lines)
  claims=$(error_lines '[Cc]laim')
  named=$(error_lines '\.zel-claims')
  queried=$(answered q)
  awk -v label="$label" -v orders="$orders" -v queries="$queries" -v queried="$queried" \
      -v ends="$ENDS" -v boxes="$boxes" -v lines="$lines" -v claims="$claims" -v named="$named" \
      -v leftovers="$leftovers" -v note="$note" '
    FNR == NR { order[$1] = $2; if ($2 != $3) bad++; ticket[$2]++; next }
    { if ($1 != $2) bad++; exports[$3]++; orderOf[$1] = $3 }
    END {
      once = 0; twice = 0; thrice = 0; none = 0
      for (o in order) {
        n = exports[o] + 0
        if (n == 1) once++; else if (n == 0) none++; else twice++
        if (n >= 3) thrice++
        if (orderOf[order[o]] != o) bad++
      }
      shared = 0; distinct = 0
      for (t in ticket) { distinct++; if (ticket[t] > 1 || t == "-") shared++ }
      ok = once == orders && shared == 0 && ends == 0 && boxes == 0 && leftovers == 0 &&
           bad == 0 && queried == queries
      printf "%s: %d orders: exported once %d, twice or more %d (three times or more %d), " \
             "never %d; %d confirmation numbers, %d given to more than one order or missing, " \
             "%d mismatches; queries answered %d of %d; %d ends (%d error boxes); " \
             "%d exports left as .tmp; error streams: %d lines, %d on claims, %d naming .zel-claims%s: %s\n",
             label, orders, once, twice, thrice, none, distinct, shared, bad + 0, queried,
             queries, ends, boxes, leftovers, lines, claims, named, note == "" ? "" : "; " note,
             ok ? "OK" : "FAILED"
      exit ok ? 0 : 1
    }' "$answers" "$exported"
}
