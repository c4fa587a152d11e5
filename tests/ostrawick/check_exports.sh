#!/usr/bin/env bash
# Compares the dynamic symbols that libOstrawick.so defines with the names of its export table.
set -euo pipefail
lib="$1"
list="$2"
want=$(sed -n 's/^OSTRAWICK_EXPORT(\([A-Za-z0-9_]*\),.*/\1/p' "$list" | sort)
have=$(nm -D --defined-only "$lib" | awk '$2 ~ /^[TtWwDdBbRrVv]$/ {print $3}' | sort)
if [[ -z "$want" ]]; then
  echo "the export table lists no names"
  exit 1
fi
if [[ "$want" != "$have" ]]; then
  echo "exported names differ from the export table:"
  diff <(echo "$want") <(echo "$have") || true
  exit 1
fi
echo "$(echo "$want" | wc -l) exported names match the export table"
