#!/usr/bin/env bash
# quillo-docx's command-line contract, case by case: exit status, standard output (always empty
# but for --help and --version), one line on standard error for a failure, and the output file
# written whole or not at all.
set -u
bin=$(realpath "$1")
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
version=$(sed -n 's/^project(.* VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
failures=0
scratch=$(mktemp -d)
trap 'chmod -R u+w "$scratch"; rm -rf "$scratch"' EXIT
cd "$scratch" || exit 1

# check NAME EXPECTED_STATUS STDOUT_RULE STDERR_RULE -- ARGS...
# A rule is "empty", "nonempty", "line" (exactly one line) or "exact:TEXT".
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
      line) [[ $(wc -l <"$scratch/$stream") == 1 && -s $scratch/$stream ]] || ok=0 ;;
      exact:*) [[ "$(cat "$scratch/$stream"; echo .)" == "${rule#exact:}." ]] || ok=0 ;;
    esac
  done
  report "$name" "$ok" "(status $status)"
}
report() {
  if (($2)); then echo "ok   $1"; else
    echo "FAIL $1 $3"; echo "--- stdout"; cat "$scratch/out"; echo "--- stderr"; cat "$scratch/err"
    failures=$((failures + 1))
  fi
}

printf '# Title\n\nText.\n\n```mermaid\nflowchart LR\n  A -->\n```\n' >doc.md
printf 'ok\n\xc3\x28\n' >bad.md
mkdir locked && chmod 555 locked

check help 0 nonempty empty -- --help
check version 0 "exact:quillo-docx $version
" empty -- --version
check no_arguments 2 empty line --
check no_output 2 empty line -- doc.md
check unknown_option 2 empty line -- doc.md -o x.docx --shiny
check converts 0 empty nonempty -- doc.md -o doc.docx
ok=1; [[ $(head -c 2 doc.docx) == PK ]] || ok=0; report written_is_a_zip $ok ""
check no_diagrams_is_quiet 0 empty empty -- doc.md -o plain.docx --no-diagrams
check missing_input 1 empty "exact:could not read nope.md: No such file or directory
" -- nope.md -o x.docx
check input_is_a_folder 1 empty "exact:could not read locked: Is a directory
" -- locked -o x.docx
check input_is_a_device 1 empty "exact:could not read /dev/zero: not a regular file
" -- /dev/zero -o x.docx
check not_utf8 1 empty "exact:bad.md is not valid UTF-8 (line 2, byte 4)
" -- bad.md -o bad.docx
ok=1; [[ ! -e bad.docx && ! -e x.docx ]] || ok=0; report no_output_after_failures $ok ""

# An existing output is replaced only by a whole document; a failure leaves it as it was.
printf 'old' >keep.docx
check failure_keeps_existing 1 empty line -- bad.md -o keep.docx
ok=1; [[ $(cat keep.docx) == old ]] || ok=0; report existing_untouched $ok ""
if [[ $(id -u) != 0 ]]; then
  check unwritable_folder 1 empty line -- doc.md -o locked/out.docx
  ok=1; [[ -z $(ls -A locked) ]] || ok=0; report nothing_left_in_locked $ok ""
fi
check missing_folder 1 empty "exact:could not write no-such/out.docx: No such file or directory
" -- doc.md -o no-such/out.docx
# Only a regular file, or nothing, is replaced: a FIFO or folder at the output stays as it was.
mkfifo pipe.docx && mkdir folder.docx
check output_is_a_fifo 1 empty "exact:could not write pipe.docx: not a regular file
" -- doc.md -o pipe.docx
check output_is_a_folder 1 empty "exact:could not write folder.docx: Is a directory
" -- doc.md -o folder.docx
ok=1; [[ -p pipe.docx && -d folder.docx ]] || ok=0; report non_regular_outputs_untouched $ok ""
ok=1; [[ $(ls -A | grep -c '^\.') == 0 ]] || ok=0; report no_temporaries_left $ok ""

((failures == 0)) || { echo "$failures failed"; exit 1; }
