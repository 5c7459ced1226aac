#!/usr/bin/env bash
# Checks that every field of the shared record has one owner: a field name
# appears in one group of Works only (works.ui.X and works.proc.X never both
# exist). Reads the groups from src/core/works.h and their fields from the
# struct of each group type; prints each name found twice with its groups,
# and fails when there is one. The setup record is not a group: it holds the
# setup file's texts under the file's own keys, which the groups that apply
# them share on purpose (setup->ViewType is the text, ui.ViewType the view).
#   scripts/check-field-names.sh [SOURCE_DIR]
set -euo pipefail
src=${1:-$(cd "$(dirname "$0")/.." && pwd)/src}

# "Type member;" lines of struct Works: the group types.
groups=$(awk '
  /^struct Works \{/ { inside = 1; next }
  inside && /^\};/ { inside = 0 }
  inside && /^  [A-Z][A-Za-z]+ [a-z][A-Za-z]*;/ { sub(/;.*/, ""); print $1 }
' "$src/core/works.h")
[[ -n $groups ]] || { echo "field names: no groups found in $src/core/works.h" >&2; exit 1; }

# Every header, with comments dropped; the fields of each group struct at
# its own brace depth, as "Type name".
fields=$(find "$src" -name '*.h' -print0 | xargs -0 awk -v groups="$groups" '
  BEGIN { n = split(groups, g, "\n"); for (i = 1; i <= n; i++) isGroup[g[i]] = 1 }
  FNR == 1 { depth = 0; owner = "" }
  {
    line = $0
    sub(/\/\/.*/, "", line)
    if (owner == "" && match(line, /^struct [A-Za-z]+ \{/)) {
      split(line, words, /[ {]+/)
      if (words[2] in isGroup) { owner = words[2]; depth = 0; statement = "" }
    }
    if (owner == "") next
    for (i = 1; i <= length(line); i++) {
      c = substr(line, i, 1)
      if (c == "{") { depth++; if (depth > 1) statement = statement c; continue }
      if (c == "}") { depth--; if (depth >= 1) statement = statement c; if (depth == 0) { owner = ""; break } continue }
      if (depth < 1) continue
      if (c == ";" && depth == 1) { field(statement); statement = ""; continue }
      statement = statement c
    }
    if (owner != "") statement = statement " "
  }
  function field(s,   name) {
    # Template arguments, initialisers and array bounds are not the name.
    while (gsub(/<[^<>]*>/, "", s)) {}
    gsub(/\{[^{}]*\}/, "", s)
    sub(/=.*/, "", s)
    gsub(/\[[^]]*\]/, "", s)
    if (s ~ /\(/ || s ~ /^[ \t]*(using|enum|struct|static|friend|public|private|protected)/) return
    gsub(/[ \t]+$/, "", s)
    if (!match(s, /[A-Za-z_][A-Za-z0-9_]*$/)) return
    name = substr(s, RSTART, RLENGTH)
    print owner, name
  }
')

[[ ${FIELD_NAMES_LIST:-} == 1 ]] && echo "$fields"
dups=$(echo "$fields" | awk '{ owners[$2] = owners[$2] " " $1; count[$2]++ }
  END { for (n in count) if (count[n] > 1) print n ":" owners[n] }' | sort)
if [[ -n $dups ]]; then
  echo "field names: a field of the shared record belongs to one group only:" >&2
  echo "$dups" | sed 's/^/  /' >&2
  exit 1
fi
echo "field names: $(echo "$fields" | wc -l) fields of $(echo "$groups" | wc -l) groups, each name in one group"
