# The real applier's wizard driven from a script through windriver.exe, page
# by page as a user clicks through it. Sourced by the scripts that run a
# package; they set windriver and define fail first.

drive() { wine "$windriver" "$@" | tr -d '\r'; }

# wizard_start PACKAGE WAIT: starts the package and waits for its Welcome
# page; sets applier (the process) and sheet (the wizard's window). Started
# by wine itself: a process that windriver starts would hold the output of
# the command substitution open.
wizard_start() {
  wine "$1" >/dev/null 2>&1 &
  applier=$!
  sheet=$(drive wait-window 0 '#32770' Welcome "$2") || fail "no Welcome page"
}

# wizard_next PAGE WAIT: Next, then waits for the page of that title.
wizard_next() {
  drive sheet "$sheet" next >/dev/null
  drive wait-window 0 '#32770' "$1" "$2" >/dev/null || fail "no page '$1'"
}

# wizard_update RUN_WAIT: from the Welcome page through the licence (agreed),
# the guide and the destination (the one the settings give) to the
# Information page, which follows the update run.
wizard_update() {
  wizard_next 'Software Licence Agreement' 10000
  drive check "$sheet" 502 1 >/dev/null
  wizard_next 'User Guide' 10000
  wizard_next 'Choose Destination Location' 60000
  wizard_next 'Information' "$1"
}

# wizard_finish: the last page, with nothing to launch, then waits for the
# applier to end with exit code 0.
wizard_finish() {
  wizard_next 'Update Complete' 10000
  drive check "$sheet" 501 0 >/dev/null
  drive sheet "$sheet" finish >/dev/null
  for _ in $(seq 150); do kill -0 "$applier" 2>/dev/null || break; sleep 0.2; done
  wait "$applier" || fail "the applier did not end with exit code 0"
  applier=
}
