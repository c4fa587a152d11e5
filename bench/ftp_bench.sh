#!/usr/bin/env bash
# Serves one 256 MiB file to 1, 8 and 32 concurrent curl clients, first from our FTP server
# (ftp_host) and then from vsftpd, both on 127.0.0.1 in the same run, and prints the throughput
# of each (the best of three runs) and their ratio. vsftpd runs with a temporary configuration
# of its own (anonymous, read-only, loopback only); `scripts/setup --bench` installs it, and the
# script runs as root.
#
# usage: bench/ftp_bench.sh [path/to/ftp_host]
set -euo pipefail

HOST_BIN=${1:-$(dirname "$0")/../build/tests/ftp/ftp_host}
VSFTPD=${VSFTPD:-/usr/sbin/vsftpd}
SIZE_MIB=256
ROUNDS=(1 8 32)

[[ -x $HOST_BIN ]] || { echo "ftp_bench: no ftp_host at $HOST_BIN" >&2; exit 2; }
[[ -x $VSFTPD ]] || { echo "ftp_bench: vsftpd is not installed" >&2; exit 2; }
command -v curl >/dev/null || { echo "ftp_bench: curl is missing" >&2; exit 2; }

WORK=$(mktemp -d /tmp/ftp_bench.XXXXXX)
chmod 755 "$WORK"
PIDS=()
cleanup() {
  for pid in "${PIDS[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$WORK"
}
trap cleanup EXIT

mkdir -p "$WORK/root" "$WORK/empty"
chmod 755 "$WORK/root"
chmod 555 "$WORK/empty"
head -c $((SIZE_MIB << 20)) /dev/urandom > "$WORK/root/package.bin"
chmod 644 "$WORK/root/package.bin"

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}

# Our server: an account without password, read and list rights.
"$HOST_BIN" --address 127.0.0.1 --port 0 --root "$WORK/root" --login anonymous --rights 9 \
  --data-ports 46000,2000 > "$WORK/host.out" 2> "$WORK/host.err" &
PIDS+=($!)
for _ in $(seq 50); do
  [[ -s $WORK/host.out ]] && break
  sleep 0.1
done
OUR_PORT=$(awk '/^port/ {print $2}' "$WORK/host.out")
[[ -n $OUR_PORT ]] || { echo "ftp_bench: ftp_host did not start" >&2; cat "$WORK/host.err" >&2; exit 1; }

# vsftpd: anonymous, read-only, listening on loopback only.
VS_PORT=$(free_port)
cat > "$WORK/vsftpd.conf" <<CONF
listen=YES
listen_ipv6=NO
listen_address=127.0.0.1
listen_port=$VS_PORT
background=NO
anonymous_enable=YES
no_anon_password=YES
anon_root=$WORK/root
local_enable=NO
write_enable=NO
pasv_enable=YES
pasv_address=127.0.0.1
pasv_min_port=48000
pasv_max_port=49999
connect_from_port_20=NO
max_clients=200
max_per_ip=200
xferlog_enable=NO
secure_chroot_dir=$WORK/empty
seccomp_sandbox=NO
CONF
"$VSFTPD" "$WORK/vsftpd.conf" > "$WORK/vsftpd.log" 2>&1 &
PIDS+=($!)
for _ in $(seq 50); do
  curl -s -o /dev/null --max-time 2 "ftp://127.0.0.1:$VS_PORT/" && break
  sleep 0.1
done

# Prints MiB/s of N clients downloading the file at once from a port; checks every copy's size.
run_clients() {
  local port=$1 n=$2 start end i failed=0
  local pids=()
  start=$(date +%s.%N)
  for i in $(seq "$n"); do
    curl -s --max-time 300 -o /dev/null -w '%{size_download}\n' \
      "ftp://127.0.0.1:$port/package.bin" > "$WORK/size.$i" &
    pids+=($!)
  done
  for pid in "${pids[@]}"; do
    wait "$pid" || failed=1
  done
  end=$(date +%s.%N)
  for i in $(seq "$n"); do
    [[ $(cat "$WORK/size.$i") == $((SIZE_MIB << 20)) ]] || failed=1
  done
  if ((failed)); then
    echo "FAILED"
  else
    awk -v n="$n" -v s="$SIZE_MIB" -v a="$start" -v b="$end" 'BEGIN { printf "%.0f", n * s / (b - a) }'
  fi
}

# The best of REPEAT alternating runs of each server, so a busy machine disturbs both alike.
REPEAT=${REPEAT:-3}
best() { sort -n | tail -1; }

printf '%-8s %16s %16s %8s\n' clients "ours MiB/s" "vsftpd MiB/s" ratio
for n in "${ROUNDS[@]}"; do
  ours_runs=()
  theirs_runs=()
  for _ in $(seq "$REPEAT"); do
    ours_runs+=("$(run_clients "$OUR_PORT" "$n")")
    theirs_runs+=("$(run_clients "$VS_PORT" "$n")")
  done
  if [[ " ${ours_runs[*]} ${theirs_runs[*]} " == *" FAILED "* ]]; then
    echo "ftp_bench: a download failed with $n clients" >&2
    exit 1
  fi
  ours=$(printf '%s\n' "${ours_runs[@]}" | best)
  theirs=$(printf '%s\n' "${theirs_runs[@]}" | best)
  ratio=$(awk -v a="$ours" -v b="$theirs" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }')
  printf '%-8s %16s %16s %8s\n' "$n" "$ours" "$theirs" "$ratio"
done
