#!/usr/bin/env bash
# Compares what the program exports with its export tables: exactly the functions of the
# forwarder tables (the forwarded rows of the discovery library's list of entries among them) and
# of the platform library's table, and every member the library defines for each of its exported
# classes, with their virtual tables and type information.
#   check_program_exports.sh <program> <libjov.a> <jov_exports.inc> <forwarder tables...>
set -euo pipefail
program="$1"
jovlib="$2"
jovtable="$3"
shift 3

want=$({
  for t in "$@"; do
    sed -n -e 's/^QV_[A-Z]*(\([A-Za-z0-9_]*\).*/\1/p' \
        -e 's/^OSTRAWICK_\(ENTRY\|FORWARDER_ONLY\)(\([A-Za-z0-9_]*\).*/\2/p' "$t"
  done
  sed -n 's/^JOV_EXPORT\(_ONLY\)\{0,1\}(\([A-Za-z0-9_]*\)).*/\2/p' "$jovtable"
} | sort)
have=$(nm -D --defined-only "$program" | awk '$2 ~ /^[TtWw]$/ && $3 !~ /^_Z/ {print $3}' | sort)
if [[ "$want" != "$have" ]]; then
  echo "exported functions differ from the export tables (< tables, > program):"
  diff <(echo "$want") <(echo "$have") || true
  exit 1
fi

exported=$(nm -DC --defined-only "$program" | cut -d' ' -f3- | sort -u)
status=0
classes=$(sed -n 's/^JOV_EXPORT_CLASS(\([A-Za-z0-9_]*\)).*/\1/p' "$jovtable")
for c in $classes; do
  members=$(nm -C --defined-only "$jovlib" 2>/dev/null | awk '$2 == "T"' | cut -d' ' -f3- |
            grep -E "^$c::" | sort -u)
  if [[ -z "$members" ]]; then
    echo "the library defines no member of $c"
    status=1
  fi
  missing=$(comm -23 <(printf '%s\n' "$members" "vtable for $c" "typeinfo for $c" \
                        "typeinfo name for $c" | sort -u) <(echo "$exported"))
  if [[ -n "$missing" ]]; then
    echo "not exported from class $c:"
    echo "$missing"
    status=1
  fi
done
[[ $status -eq 0 ]] && echo "$(echo "$want" | wc -l) functions and the classes $(echo $classes) are exported"
exit $status
