#!/usr/bin/env bash
# Usage: capture.sh [OUT_DIR]
# Starts one real `claude --bg` job (Claude Code 2.1.348 from npm, in PEERS_CACHE) under a fresh HOME and
# CLAUDE_CONFIG_DIR, offline, and keeps what it writes: its row of `claude agents --json` (agents.json), its
# job state file (state.json) and its session registry file (registry.json). The temporary folder becomes
# /home/dev/.claude and /home/dev/project in the copies. Then it stops the job, the daemon and the spare
# processes the daemon keeps, and removes the folder.
set -u
out=${1:-$(cd "$(dirname "$0")" && pwd)}
cache=${PEERS_CACHE:-/tmp/peers-cache}
claude=$cache/claude-code-2.1.348/node_modules/@anthropic-ai/claude-code/bin/claude.exe
if ! "$claude" --version >/dev/null 2>&1; then
  mkdir -p "$cache/claude-code-2.1.348" &&
    (cd "$cache/claude-code-2.1.348" && npm install --no-audit --no-fund --prefix . @anthropic-ai/claude-code@2.1.348 >/dev/null 2>&1)
fi
root=$(mktemp -d /tmp/claude-bg-capture.XXXXXX)
mkdir -p "$root/home" "$root/cfg" "$root/work"
# The job starts only in a folder the user trusted.
printf '{"projects":{"%s":{"hasTrustDialogAccepted":true}}}' "$root/work" > "$root/cfg/.claude.json"
run() { (cd "$root/work" && HOME="$root/home" CLAUDE_CONFIG_DIR="$root/cfg" DISABLE_TELEMETRY=1 \
  CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC=1 timeout 60 "$claude" "$@"); }
clean() { sed -e "s#$root/cfg#/home/dev/.claude#g" -e "s#$root/work#/home/dev/project#g" -e "s#$root#/home/dev#g"; }

job=$(run --bg "say hi" 2>&1 | sed -n 's/^backgrounded · //p')
status=1
if [ -n "$job" ]; then
  # The job registers and settles within seconds; wait for its state file to name a tempo.
  for _ in $(seq 100); do
    grep -q '"tempo"' "$root/cfg/jobs/$job/state.json" 2>/dev/null && ls "$root"/cfg/sessions/*.json >/dev/null 2>&1 && break
    sleep 0.1
  done
  run agents --json | clean > "$out/agents.json"
  clean < "$root/cfg/jobs/$job/state.json" > "$out/state.json"
  clean < "$(ls "$root"/cfg/sessions/*.json | head -n 1)" > "$out/registry.json"
  status=0
fi

# Stop the job, then the daemon; what the daemon leaves (its spare processes) goes by pid.
run stop "$job" >/dev/null 2>&1
run daemon stop --any >/dev/null 2>&1
for pidfile in "$root"/cfg/sessions/*.json; do
  [ -e "$pidfile" ] || continue
  pid=$(basename "$pidfile" .json)
  kill -9 "$pid" 2>/dev/null
done
supervisor=$(sed -n 's/.*"supervisorPid": *\([0-9]*\).*/\1/p' "$root/cfg/daemon.status.json" 2>/dev/null)
[ -n "$supervisor" ] && kill -9 "$supervisor" 2>/dev/null
for proc in /proc/[0-9]*; do
  if { tr '\0' '\n' < "$proc/environ"; } 2>/dev/null | grep -qx "CLAUDE_CONFIG_DIR=$root/cfg"; then
    kill -9 "${proc#/proc/}" 2>/dev/null
  fi
done
rm -rf "$root"
exit $status
