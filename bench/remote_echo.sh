#!/usr/bin/env bash
# Keystroke echo to a shell on another machine over ssh, against the local
# session host, in one run: an OpenSSH server of its own on the loopback (a
# host key, a client key, a home for the "remote" account), nolvi-host, its
# nolvi-host-files.so and nolvi-hook installed there, then `bench_host ... remote`.
#   bench/remote_echo.sh BUILD_DIR      (BUILD_DIR holds those three and bench/bench_host)
set -euo pipefail
build=$(cd "${1:?usage: bench/remote_echo.sh BUILD_DIR}" && pwd)
dir=$(mktemp -d)
# The machine's host keeps running with no client; it is ended here by its
# program's path, which is this run's own.
stop() {
  kill "$sshd" 2>/dev/null || true
  for exe in /proc/[0-9]*/exe; do
    [ "$(readlink "$exe" 2>/dev/null)" = "$dir/remote/.local/bin/nolvi-host" ] && kill "$(basename "$(dirname "$exe")")" 2>/dev/null
  done
  rm -rf "$dir"
}
trap stop EXIT
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
mkdir -p "$dir/remote/.local/bin" "$dir/remote/run" && chmod 700 "$dir/remote/run"
cp "$build/nolvi-host" "$build/nolvi-host-files.so" "$build/nolvi-hook" "$dir/remote/.local/bin/"
ssh-keygen -q -t ed25519 -N '' -f "$dir/host_key"
ssh-keygen -q -t ed25519 -N '' -f "$dir/client_key"
cat > "$dir/sshd_config" <<CONF
Port $port
ListenAddress 127.0.0.1
HostKey $dir/host_key
AuthorizedKeysFile $dir/client_key.pub
PidFile none
UsePAM no
StrictModes no
PasswordAuthentication no
KbdInteractiveAuthentication no
PermitRootLogin prohibit-password
SetEnv HOME=$dir/remote XDG_RUNTIME_DIR=$dir/remote/run
CONF
echo "[127.0.0.1]:$port $(cut -d' ' -f1,2 "$dir/host_key.pub")" > "$dir/known_hosts"
cat > "$dir/ssh_config" <<CONF
Host benchbox
  HostName 127.0.0.1
  Port $port
  User $(id -un)
  IdentityFile $dir/client_key
  IdentitiesOnly yes
  IdentityAgent none
  UserKnownHostsFile $dir/known_hosts
  GlobalKnownHostsFile /dev/null
CONF
[ "$(id -u)" -ne 0 ] || mkdir -p /run/sshd
/usr/sbin/sshd -D -f "$dir/sshd_config" -E "$dir/sshd.log" &
sshd=$!
for _ in $(seq 50); do (echo > /dev/tcp/127.0.0.1/"$port") 2>/dev/null && break; sleep 0.1; done
NOLVI_SSH_CONFIG="$dir/ssh_config" NOLVI_BENCH_MACHINE=benchbox "$build/bench/bench_host" "$build/nolvi-host" remote || echo "bench_host failed: $?" >&2
