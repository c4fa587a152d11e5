#!/usr/bin/env bash
# Compares the dynamic symbols that libOstrawick.so defines with the names it must export (a file
# of one name a line, made from the interface's list of entries).
set -euo pipefail
lib="$1"
names="$2"
want=$( (grep -E '^[A-Za-z0-9_]+$' "$names" || true) | sort)
have=$(nm -D --defined-only "$lib" | awk '$2 ~ /^[TtWwDdBbRrVv]$/ {print $3}' | sort)
if [[ -z "$want" ]]; then
  echo "the list of entries gives the library no names"
  exit 1
fi
if [[ "$want" != "$have" ]]; then
  echo "exported names differ from the list of entries:"
  diff <(echo "$want") <(echo "$have") || true
  exit 1
fi
echo "$(echo "$want" | wc -l) exported names match the list of entries"
