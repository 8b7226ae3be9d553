#!/usr/bin/env bash
# Installs the build tree into a scratch prefix, moves the prefix elsewhere, and runs the
# installed programs from an unrelated folder with a bare environment: the install must stand
# on its own, without the build tree, the source tree or the original prefix.
#   install_test.sh <cmake> <build dir> <built quillo-mcp-server>
set -u
cmake=$1 build_dir=$(realpath "$2") built_server=$(realpath "$3")
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
failures=0
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

pass() { echo "ok   $1"; }
fail() { echo "FAIL $1"; shift; printf '%s\n' "$@"; failures=$((failures + 1)); }

if ! "$cmake" --install "$build_dir" --prefix "$scratch/staged" >"$scratch/install.log" 2>&1; then
  fail install "$(cat "$scratch/install.log")"
  exit 1
fi
mv "$scratch/staged" "$scratch/prefix"
prefix=$scratch/prefix
mkdir -p "$scratch/elsewhere" "$scratch/home"
cd "$scratch/elsewhere" || exit 1
# Run with nothing of the build in the environment and the working folder outside every tree;
# only the sanitizers' settings pass through, for sanitizer builds.
# The leak suppressions file usually lies in the source tree, which may be hidden below.
if [[ ${LSAN_OPTIONS:-} =~ suppressions=([^:]+) && -f ${BASH_REMATCH[1]} ]]; then
  cp "${BASH_REMATCH[1]}" "$scratch/lsan-suppressions.txt"
  LSAN_OPTIONS=${LSAN_OPTIONS/"${BASH_REMATCH[1]}"/$scratch/lsan-suppressions.txt}
fi
sanitizer_settings=()
for name in ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS; do
  [[ -n ${!name:-} ]] && sanitizer_settings+=("$name=${!name}")
done
# Where a private mount namespace is allowed (root in most containers), the build and source
# trees are also covered by empty folders for these runs, so a path into them finds nothing.
hide_trees=()
if unshare -m true 2>/dev/null; then
  hide_trees=(unshare -m sh -c 'mount -t tmpfs none "$1" && mount -t tmpfs none "$2" && shift 2 && exec "$@"'
              hide-trees "$build_dir" "$source_dir")
  echo "note: build and source trees hidden while the installed programs run"
else
  echo "note: no mount namespace here; build and source trees stay visible"
fi
run() { "${hide_trees[@]}" env -i PATH=/usr/bin:/bin HOME="$scratch/home" "${sanitizer_settings[@]}" "$@"; }

for program in quillo-mcp-server quillo-docx quillo-mermaid quillo-md-html quillo-highlight; do
  if [[ -x $prefix/bin/$program && -f $prefix/bin/$program ]]; then pass "installed_$program"; else fail "installed_$program" "missing $prefix/bin/$program"; fi
done
doc=$prefix/share/doc/quillo-mcp-server
for file in LICENSE THIRD_PARTY_NOTICES.md README.md; do
  if [[ -s $doc/$file ]]; then pass "installed_$file"; else fail "installed_$file" "missing $doc/$file"; fi
done
if grep -q "^MIT License" "$doc/LICENSE" 2>/dev/null; then pass licence_is_mit; else fail licence_is_mit "LICENSE is not the MIT licence"; fi
# The notices name every part compiled in or linked, and carry the generated grammar notices.
for part in nlohmann/json CLI11 BLAKE3 Oniguruma Graphviz Pango cairo librsvg GLib libpng zlib ISA-L libzip OpenSSL DejaVu Liberation WenQuanYi \
    "Third-party notices: syntax grammars" tm-grammars tm-themes "Third-party notices: colour theme"; do
  if grep -qF "$part" "$doc/THIRD_PARTY_NOTICES.md" 2>/dev/null; then pass "notices_name_$part"; else fail "notices_name_$part" "THIRD_PARTY_NOTICES.md does not name $part"; fi
done

# A run-time search path may only name absolute folders outside the build and source trees
# (an empty entry would mean the working folder).
for program in "$prefix"/bin/*; do
  paths=$(readelf -d "$program" | sed -n 's/.*R\(UN\)\{0,1\}PATH.*\[\(.*\)\]$/\2/p')
  bad=""
  if [[ -n $paths ]]; then
    IFS=: read -r -a entries <<<"$paths:"
    for entry in "${entries[@]}"; do
      [[ $entry == /* && $entry != "$build_dir"* && $entry != "$source_dir"* ]] || bad+=" '$entry'"
    done
  fi
  if [[ -z $bad ]]; then pass "run_path_$(basename "$program")"; else fail "run_path_$(basename "$program")" "run path $paths:$bad"; fi
done

server=$prefix/bin/quillo-mcp-server
version=$(run "$server" --version 2>"$scratch/err")
expected=$("$built_server" --version)
if [[ $version == "$expected" && $version == "quillo-mcp-server "* ]]; then pass version; else fail version "got '$version', want '$expected'" "$(cat "$scratch/err")"; fi

tools=$(run "$server" tools 2>"$scratch/err")
if [[ -n $tools && $tools == "$("$built_server" tools)" ]]; then pass tool_list; else fail tool_list "got:" "$tools" "$(cat "$scratch/err")"; fi

# The highlighter's grammars are linked into the programs, not read from disk.
printf 'def f():\n    return 1\n' >"$scratch/code.py"
highlighted=$(run "$prefix/bin/quillo-highlight" --lang python "$scratch/code.py" 2>"$scratch/err")
if [[ $highlighted == *"<span"*"def"* ]]; then pass highlight_embedded_grammars; else fail highlight_embedded_grammars "$highlighted" "$(cat "$scratch/err")"; fi

html=$(printf '# Title\n' | run "$prefix/bin/quillo-md-html" 2>"$scratch/err")
if [[ $html == "<h1>Title</h1>" ]]; then pass md_html; else fail md_html "$html" "$(cat "$scratch/err")"; fi

# Mermaid layout runs in a worker that is the server's own executable started afresh: it has to
# find itself from the installed location.
requests='{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18","capabilities":{},"clientInfo":{"name":"install-test","version":"1"}}}
{"jsonrpc":"2.0","method":"notifications/initialized"}
{"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"mermaid_to_png","arguments":{"source":"flowchart TD\n  A[Start] --> B[End]\n","output_path":"'"$scratch"'/out/flow.png"}}}'
mkdir -p "$scratch/out"
replies=$(printf '%s\n' "$requests" | run "$server" stdio 2>"$scratch/err")
call_reply=$(printf '%s\n' "$replies" | grep '"id":2')
if [[ $call_reply == *'"isError":false'* && $(head -c 8 "$scratch/out/flow.png" 2>/dev/null | od -An -tx1 | tr -d ' \n') == 89504e470d0a1a0a ]]; then
  pass mermaid_to_png_installed
else
  fail mermaid_to_png_installed "$replies" "$(cat "$scratch/err")"
fi

# The export tool finds the installed quillo-docx beside the server, with no setting and a bare
# PATH, and the exporter draws the document's diagram with its own layout worker.
printf '# Notes\n\n```mermaid\nflowchart LR\n  A --> B\n```\n' >"$scratch/out/notes.md"
requests='{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18","capabilities":{},"clientInfo":{"name":"install-test","version":"1"}}}
{"jsonrpc":"2.0","method":"notifications/initialized"}
{"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"export","arguments":{"path":"'"$scratch"'/out/notes.md"}}}'
replies=$(printf '%s\n' "$requests" | run "$server" stdio 2>"$scratch/err")
call_reply=$(printf '%s\n' "$replies" | grep '"id":2')
if [[ $call_reply == *'"isError":false'* && $(head -c 4 "$scratch/out/notes.docx" 2>/dev/null | od -An -tx1 | tr -d ' \n') == 504b0304 ]] &&
   python3 -c 'import sys, zipfile; sys.exit("word/media/image1.png" not in zipfile.ZipFile(sys.argv[1]).namelist())' \
     "$scratch/out/notes.docx" 2>/dev/null; then
  pass export_finds_installed_exporter
else
  fail export_finds_installed_exporter "$replies" "$(cat "$scratch/err")"
fi

((failures == 0)) || { echo "$failures failed"; exit 1; }
