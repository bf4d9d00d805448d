#!/usr/bin/env bash
# Runs command-line cases of the builder: each case starts from a fresh copy
# of the base fixture, changes it with setup steps, runs the builder and
# checks its exit code and output.
#   run_cases.sh [--wine] BUILDER PACKAGE_OFFSET CASES_FILE...
# With --wine the builder is a Windows exe run under wine; the cases are the
# same. A cases file holds blocks:
#   case NAME            starts a case
#   native-only          skips it under wine (work too slow there)
#   setup COMMAND        a fixture.sh function or shell command, in the case's folder
#   run ARGS             runs the builder (arguments in shell quoting, relative paths)
#   exit N               the exit code the last run must give
#   expect TEXT          a part of its output (stdout and stderr) it must print
#   reject TEXT          a part it must not print
#   check COMMAND        a shell command that must succeed
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/fixture.sh"

wine=0
if [ "${1:-}" = "--wine" ]; then wine=1; shift; fi
builder=$(realpath "$1") offset=$2
shift 2
work=$(mktemp -d "${TMPDIR:-/tmp}/tarvelion-cli.XXXXXX")
trap 'rm -rf "$work"' EXIT
(mkdir "$work/base" && cd "$work/base" && make_base_fixture "$offset")

passed=0 failed=0 skipped=0
name="" skip=0 problems="" output="" code=0 dir=""

finish_case() {
  [ -z "$name" ] && return
  if [ $skip = 1 ]; then
    skipped=$((skipped + 1))
  elif [ -z "$problems" ]; then
    passed=$((passed + 1))
    echo "ok   $name"
  else
    failed=$((failed + 1))
    echo "FAIL $name:$problems"
    echo "---- last output:"
    echo "$output" | sed 's/^/    /'
  fi
  rm -rf "$dir"
  name=""
}

for cases in "$@"; do
  while IFS= read -r line || [ -n "$line" ]; do
    line=${line%$'\r'}
    [[ "$line" =~ ^[[:space:]]*(#|$) ]] && continue
    word=${line%% *}
    rest=""
    [ "$word" != "$line" ] && rest=${line#* }
    case $word in
    case)
      finish_case
      name=$rest skip=0 problems="" output="" code=0
      dir="$work/case"
      cp -r "$work/base" "$dir"
      ;;
    native-only) [ $wine = 1 ] && skip=1 ;;
    setup)
      [ $skip = 1 ] && continue
      (cd "$dir" && eval "$rest") >/dev/null 2>&1 || problems+=$'\n'"  setup failed: $rest"
      ;;
    run)
      [ $skip = 1 ] && continue
      eval "args=($rest)"
      if [ $wine = 1 ]; then
        output=$(cd "$dir" && "$here/../wine-run.sh" "$builder" "${args[@]}" 2>&1)
        code=$?
        output=$(printf '%s' "$output" | tr -d '\r')
      else
        output=$(cd "$dir" && "$builder" "${args[@]}" 2>&1)
        code=$?
      fi
      last_run=$rest
      ;;
    exit)
      [ $skip = 1 ] && continue
      [ "$code" = "$rest" ] || problems+=$'\n'"  '$last_run' exited $code, not $rest"
      ;;
    expect)
      [ $skip = 1 ] && continue
      grep -qF -- "$rest" <<<"$output" || problems+=$'\n'"  '$last_run' did not print: $rest"
      ;;
    reject)
      [ $skip = 1 ] && continue
      grep -qF -- "$rest" <<<"$output" && problems+=$'\n'"  '$last_run' printed: $rest"
      ;;
    check)
      [ $skip = 1 ] && continue
      (cd "$dir" && eval "$rest") >/dev/null 2>&1 || problems+=$'\n'"  check failed: $rest"
      ;;
    *) problems+=$'\n'"  unknown line in $cases: $line" ;;
    esac
  done <"$cases"
  finish_case
done

echo "$passed passed, $failed failed, $skipped skipped"
[ $failed = 0 ]
