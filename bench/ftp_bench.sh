#!/usr/bin/env bash
# Serves one file to 1, 8 and 32 concurrent curl clients from our FTP server (ftp_host) and from
# vsftpd, both on 127.0.0.1 in the same run. Every copy's checksum is compared with the file's.
# Each round runs REPEAT times, alternating which server goes first so a busy machine disturbs
# both alike, and prints the medians: throughput (MiB/s over all clients) and the server's CPU
# time per GiB served (counted by perf over the server and every process it forks), with our
# figure divided by vsftpd's. vsftpd runs with a temporary configuration of its own (anonymous,
# read-only, loopback only); `scripts/setup --bench` installs it and perf, and the script runs
# as root.
#
# usage: bench/ftp_bench.sh [path/to/ftp_host]
#   SIZE_MIB (default 1024), REPEAT (default 5) and CLIENTS (default "1 8 32") change the run.
set -euo pipefail

HOST_BIN=${1:-$(dirname "$0")/../build/tests/ftp/ftp_host}
VSFTPD=${VSFTPD:-/usr/sbin/vsftpd}
SIZE_MIB=${SIZE_MIB:-1024}
REPEAT=${REPEAT:-5}
read -r -a ROUNDS <<< "${CLIENTS:-1 8 32}"

[[ -x $HOST_BIN ]] || { echo "ftp_bench: no ftp_host at $HOST_BIN" >&2; exit 2; }
[[ -x $VSFTPD ]] || { echo "ftp_bench: vsftpd is not installed (scripts/setup --bench)" >&2; exit 2; }
command -v curl >/dev/null || { echo "ftp_bench: curl is missing" >&2; exit 2; }
command -v perf >/dev/null || { echo "ftp_bench: perf is missing (scripts/setup --bench)" >&2; exit 2; }

WORK=$(mktemp -d /tmp/ftp_bench.XXXXXX)
chmod 755 "$WORK"
cleanup() {
  if [[ -n ${SERVER_PERF:-} ]] && kill -0 "$SERVER_PERF" 2>/dev/null; then
    kill "$(pgrep -P "$SERVER_PERF")" 2>/dev/null || true
    wait "$SERVER_PERF" 2>/dev/null || true
  fi
  rm -rf "$WORK"
}
trap cleanup EXIT

mkdir -p "$WORK/root" "$WORK/empty"
chmod 755 "$WORK/root"
chmod 555 "$WORK/empty"
head -c $((SIZE_MIB << 20)) /dev/urandom > "$WORK/root/package.bin"
chmod 644 "$WORK/root/package.bin"
EXPECTED=$(cksum < "$WORK/root/package.bin")

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}

# Each run starts the server afresh under `perf stat`, which counts the CPU time of the server
# and of every process it forks (vsftpd runs two per session), and stops it once its sessions
# have ended; the count is the server's CPU for that run.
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

SERVER_PERF=""  # pid of the perf process of the running server
SERVER_PORT=""
start_server() {
  local kind=$1
  rm -f "$WORK/cpu.txt" "$WORK/server.out"
  if [[ $kind == ours ]]; then
    # An account without password, read and list rights, no limit per address.
    perf stat -x, -e task-clock -o "$WORK/cpu.txt" -- "$HOST_BIN" --address 127.0.0.1 \
      --port 0 --root "$WORK/root" --login anonymous --rights 9 --data-ports 46000,2000 \
      --max-per-address 0 > "$WORK/server.out" 2> "$WORK/server.err" &
    SERVER_PERF=$!
    for _ in $(seq 100); do
      [[ -s $WORK/server.out ]] && break
      sleep 0.05
    done
    SERVER_PORT=$(awk '/^port/ {print $2}' "$WORK/server.out")
  else
    perf stat -x, -e task-clock -o "$WORK/cpu.txt" -- "$VSFTPD" "$WORK/vsftpd.conf" \
      > "$WORK/server.out" 2>&1 &
    SERVER_PERF=$!
    SERVER_PORT=$VS_PORT
    for _ in $(seq 100); do
      curl -s -o /dev/null --max-time 2 "ftp://127.0.0.1:$VS_PORT/" && break
      sleep 0.05
    done
  fi
  [[ -n $SERVER_PORT ]] || { echo "ftp_bench: $kind server did not start" >&2; cat "$WORK/server.err" >&2; exit 1; }
}
# Stops the server; SERVER_CPU is then its CPU milliseconds.
stop_server() {
  local server
  server=$(pgrep -P "$SERVER_PERF")
  # vsftpd's session processes (same command line) end on their own after QUIT; waiting for
  # them puts their time into the count.
  for _ in $(seq 500); do
    (($(pgrep -c -f -- "^$VSFTPD $WORK/vsftpd.conf" || true) <= 1)) && break
    sleep 0.01
  done
  kill "$server" 2>/dev/null || true
  wait "$SERVER_PERF" || true
  SERVER_PERF=""
  SERVER_CPU=$(awk -F, '$3 == "task-clock" { printf "%.0f\n", $1 }' "$WORK/cpu.txt")
}

# One run: N clients download the file at once from a freshly started server. RESULT is then
# "MiB/s CPU-ms-per-GiB", or FAILED when a download failed or a copy's checksum differs.
run_clients() {
  local kind=$1 n=$2 start end i p failed=0
  local pids=()
  start_server "$kind"
  start=$(date +%s.%N)
  for i in $(seq "$n"); do
    (
      set -o pipefail
      curl -s --max-time 600 -o - "ftp://127.0.0.1:$SERVER_PORT/package.bin" | cksum > "$WORK/sum.$i"
    ) &
    pids+=($!)
  done
  for p in "${pids[@]}"; do
    wait "$p" || failed=1
  done
  end=$(date +%s.%N)
  stop_server
  for i in $(seq "$n"); do
    [[ $(cat "$WORK/sum.$i") == "$EXPECTED" ]] || failed=1
  done
  if ((failed)) || [[ -z $SERVER_CPU ]]; then
    RESULT=FAILED
  else
    RESULT=$(awk -v n="$n" -v s="$SIZE_MIB" -v a="$start" -v b="$end" -v c="$SERVER_CPU" \
      'BEGIN { printf "%.0f %.0f", n * s / (b - a), c / (n * s / 1024) }')
  fi
}

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }

echo "file ${SIZE_MIB} MiB, ${REPEAT} runs per round, medians; CPU = server CPU ms per GiB served"
printf '%-8s %11s %11s %7s   %11s %11s %7s\n' clients "ours MiB/s" "vsftpd" ratio "ours CPU" "vsftpd" ratio
for n in "${ROUNDS[@]}"; do
  ours_rate=() ours_cpu=() theirs_rate=() theirs_cpu=()
  for r in $(seq "$REPEAT"); do
    if ((r % 2)); then
      run_clients ours "$n"
      ours=$RESULT
      run_clients vsftpd "$n"
      theirs=$RESULT
    else
      run_clients vsftpd "$n"
      theirs=$RESULT
      run_clients ours "$n"
      ours=$RESULT
    fi
    if [[ $ours == FAILED || $theirs == FAILED ]]; then
      echo "ftp_bench: a download failed or a copy differs with $n clients (ours: $ours, vsftpd: $theirs)" >&2
      exit 1
    fi
    ours_rate+=("${ours% *}") ours_cpu+=("${ours#* }")
    theirs_rate+=("${theirs% *}") theirs_cpu+=("${theirs#* }")
  done
  a=$(printf '%s\n' "${ours_rate[@]}" | median)
  b=$(printf '%s\n' "${theirs_rate[@]}" | median)
  c=$(printf '%s\n' "${ours_cpu[@]}" | median)
  d=$(printf '%s\n' "${theirs_cpu[@]}" | median)
  printf '%-8s %11s %11s %7s   %11s %11s %7s\n' "$n" "$a" "$b" "$(ratio "$a" "$b")" "$c" "$d" "$(ratio "$c" "$d")"
done
