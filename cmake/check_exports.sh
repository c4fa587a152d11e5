#!/usr/bin/env bash
# Compares what a built library or program exports with its export tables.
#   check_exports.sh <binary> [--members-from <archive>] <names-file>...
# A names file holds one exported name a line, or "class <name>" for a class.
#
# The functions and data the binary defines in its dynamic symbol table must be exactly the
# names of the files. With classes, names of C++ symbols are left out of that comparison (the
# members of an exported class bring library templates with them); instead every member the
# archive defines for each class, its virtual table and its type information must be exported.
set -euo pipefail
binary="$1"
shift
archive=""
if [[ "${1:-}" == "--members-from" ]]; then
  archive="$2"
  shift 2
fi

want=$(cat "$@" | grep -E '^[A-Za-z0-9_]+$' | sort || true)
classes=$(cat "$@" | sed -n 's/^class \([A-Za-z0-9_]*\)$/\1/p')
if [[ -z "$want" ]]; then
  echo "the export tables give no names"
  exit 1
fi

# Defined functions and data, without the markers the linker puts into every executable.
have=$(nm -D --defined-only "$binary" |
       awk '$2 ~ /^[TtWwDdBbRrVv]$/ && $3 !~ /^(__bss_start|_edata|_end)$/ {print $3}')
if [[ -n "$classes" ]]; then
  have=$(echo "$have" | grep -v '^_Z' || true)
fi
have=$(echo "$have" | sort)
if [[ "$want" != "$have" ]]; then
  echo "exported names differ from the export tables (< tables, > binary):"
  diff <(echo "$want") <(echo "$have") || true
  exit 1
fi

status=0
if [[ -n "$classes" ]]; then
  if [[ -z "$archive" ]]; then
    echo "the tables export classes; --members-from names the archive that defines them"
    exit 1
  fi
  exported=$(nm -DC --defined-only "$binary" | cut -d' ' -f3- | sort -u)
  for c in $classes; do
    members=$(nm -C --defined-only "$archive" 2>/dev/null | awk '$2 == "T"' | cut -d' ' -f3- |
              grep -E "^$c::" | sort -u || true)
    if [[ -z "$members" ]]; then
      echo "the archive defines no member of $c"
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
fi
if [[ $status -eq 0 ]]; then
  echo "$(echo "$want" | wc -l) exported names match the export tables${classes:+, with the classes $(echo $classes)}"
fi
exit $status
