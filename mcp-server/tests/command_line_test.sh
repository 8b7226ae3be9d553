#!/usr/bin/env bash
# The command-line table, case by case: stdout, stderr and exit status of each run.
set -u
bin=$1
failures=0
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# check NAME EXPECTED_STATUS STDOUT_RULE STDERR_RULE -- ARGS...
# A rule is "empty", "nonempty" or "exact:TEXT".
check() {
  local name=$1 want_status=$2 out_rule=$3 err_rule=$4
  shift 5
  "$bin" "$@" </dev/null >"$scratch/out" 2>"$scratch/err"
  local status=$?
  local ok=1
  [[ $status == "$want_status" ]] || ok=0
  for pair in "out:$out_rule" "err:$err_rule"; do
    local stream=${pair%%:*} rule=${pair#*:}
    case $rule in
      empty) [[ ! -s $scratch/$stream ]] || ok=0 ;;
      nonempty) [[ -s $scratch/$stream ]] || ok=0 ;;
      exact:*) [[ "$(cat "$scratch/$stream"; echo .)" == "${rule#exact:}." ]] || ok=0 ;;
    esac
  done
  if ((ok)); then
    echo "ok   $name"
  else
    echo "FAIL $name (status $status)"; echo "--- stdout"; cat "$scratch/out"; echo "--- stderr"; cat "$scratch/err"
    failures=$((failures + 1))
  fi
}

check no_arguments 2 empty nonempty --
check help_long 0 nonempty empty -- --help
check help_short 0 nonempty empty -- -h
check help_subcommand 0 nonempty empty -- help
check help_of_stdio 0 nonempty empty -- help stdio
check stdio_help 0 nonempty empty -- stdio --help
check version_long 0 "exact:quillo-mcp-server 0.6.3
" empty -- --version
check version_short 0 "exact:quillo-mcp-server 0.6.3
" empty -- -V
check unknown_subcommand 2 empty nonempty -- serve
check unknown_option 2 empty nonempty -- --verbose
check stdio_with_argument 2 empty nonempty -- stdio extra
check tools_with_argument 2 empty nonempty -- tools extra
check two_subcommands 2 empty nonempty -- stdio tools
check stdio_empty_input 0 empty empty -- stdio

"$bin" tools >"$scratch/names" 2>"$scratch/err"
status=$?
if [[ $status == 0 && ! -s $scratch/err ]] && { [[ ! -s $scratch/names ]] || [[ "$(tail -c1 "$scratch/names" | od -An -c | tr -d ' ')" == '\n' ]]; }; then
  echo "ok   tools_lists_names ($(wc -l <"$scratch/names") names)"
else
  echo "FAIL tools_lists_names"; failures=$((failures + 1))
fi

# Help texts carry the fixed descriptions.
"$bin" --help >"$scratch/help"
for text in "Quillo MCP server" "Run in stdio transport mode (default, for MCP clients)" "Print the list of available tools"; do
  grep -qF "$text" "$scratch/help" || { echo "FAIL help lacks: $text"; failures=$((failures + 1)); }
done

exit $((failures > 0))
