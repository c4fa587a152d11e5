#!/usr/bin/env bash
# Compares the dynamic symbols that a library defines with the names of its export list.
set -euo pipefail
lib="$1"
list="$2"
want=$(sed -n 's/^VYK_EXPORT(\([A-Za-z0-9_]*\)).*/\1/p' "$list" | sort)
have=$(nm -D --defined-only "$lib" | awk '$2 ~ /^[TtWwDdBbRrVv]$/ {print $3}' | sort)
if [[ "$want" != "$have" ]]; then
  echo "exported names differ from the export list:"
  diff <(echo "$want") <(echo "$have") || true
  exit 1
fi
echo "$(echo "$want" | wc -l) exported names match the export list"
