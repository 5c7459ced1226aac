#!/usr/bin/env bash
# Checks the folders of src/ against scripts/layering.txt: every
# '#include "folder/..."' must name the file's own folder or one its line
# allows, state headers stay leaves, and every .cpp (but main.cpp) has a
# header of its own name that it includes first. Prints each offending file
# and line, and fails when there is one.
set -euo pipefail
cd "$(dirname "$0")/.."

rules=scripts/layering.txt
declare -A allowed=()  # folder -> " allowed folders "
declare -A lineOf=()   # folder -> its line number in the rules
state_patterns=()
problems=0

fail() {
  echo "layering: $*" >&2
  problems=$((problems + 1))
}

# The rules: each folder may list only folders of earlier lines.
n=0
while IFS= read -r line || [[ -n $line ]]; do
  n=$((n + 1))
  line=${line%%#*}
  [[ $line =~ ^[[:space:]]*$ ]] && continue
  if [[ $line != *:* ]]; then
    fail "$rules:$n: not a 'folder: folders' line"
    continue
  fi
  key=$(echo "${line%%:*}" | xargs)
  read -r -a values <<<"${line#*:}"
  if [[ $key == "state headers" ]]; then
    state_patterns=("${values[@]}")
    continue
  fi
  for v in "${values[@]}"; do
    [[ -n ${lineOf[$v]:-} ]] || fail "$rules:$n: $key lists $v, which is not on a line above it"
  done
  lineOf[$key]=$n
  allowed[$key]=" ${values[*]} "
done <"$rules"

is_state_header() {
  local base=${1##*/} p
  for p in "${state_patterns[@]}"; do
    # shellcheck disable=SC2053  # the pattern is meant to match
    [[ $base == $p ]] && return 0
  done
  return 1
}

for dir in src/*/; do
  folder=${dir#src/}
  folder=${folder%/}
  [[ -n ${lineOf[$folder]:-} ]] || fail "src/$folder has no line in $rules"
done

# The includes.
includes=0
while IFS=: read -r file num text; do
  [[ $text =~ \"([^\"]*)\" ]] || continue
  target=${BASH_REMATCH[1]}
  [[ $target == */* ]] || continue
  includes=$((includes + 1))
  rel=${file#src/}
  from=${rel%%/*}
  to=${target%%/*}
  if is_state_header "$rel"; then
    if [[ $to != core ]] && ! is_state_header "$target"; then
      fail "$file:$num: state header includes $target (a state header includes only core/ and other state headers)"
    fi
    continue
  fi
  [[ $to == "$from" ]] && continue
  [[ $rel == core/works.h ]] && is_state_header "$target" && continue
  if [[ -z ${lineOf[$to]:-} ]]; then
    fail "$file:$num: includes $target, but $to has no line in $rules"
  elif [[ ${allowed[$from]:-} != *" $to "* ]]; then
    may=$(xargs <<<"${allowed[$from]:-}")
    fail "$file:$num: $from must not include $to ($target); $from may include: ${may:-nothing}"
  fi
done < <(grep -rnE --include='*.h' --include='*.cpp' '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' src)

# Every .cpp has its own header and includes it first.
while IFS= read -r cpp; do
  [[ ${cpp##*/} == main.cpp ]] && continue
  header=${cpp%.cpp}.h
  if [[ ! -f $header ]]; then
    fail "$cpp has no header of its own (${header#src/})"
    continue
  fi
  first=$(grep -m1 -E '^[[:space:]]*#[[:space:]]*include' "$cpp" || true)
  [[ $first == "#include \"${header#src/}\"" ]] || fail "$cpp: the first include must be \"${header#src/}\""
done < <(find src -name '*.cpp' | sort)

if ((problems > 0)); then
  echo "layering: $problems problem(s); the folder rules are in $rules" >&2
  exit 1
fi
echo "layering: $includes folder includes in src/ follow $rules"
