#!/usr/bin/env bash
# Times the history scans beside their baselines, each pair run in turn in the
# same call (warm cache, median of RUNS runs; CPU time (user + system) and
# peak RSS from /usr/bin/time). The usage report and the conversation list
# spread their files over every core, so on a busy machine their wall time
# suffers more from other work than the one-thread baselines' does; the CPU
# column shows what they cost in all.
#   compute_usage_stats   vs ccusage 20.0.24 (daily --json --offline) and vs
#                         a plain loop that only reads every transcript
#   search_conversations  (a word found nowhere) vs rg -i -F -j1 -c
#   list_all_conversations vs the read loop
# and checks the usage totals against ccusage's. Last, the usage scan of each
# agent's conversations alone, in MB/s of the files it reads: Codex's scan
# against Claude's, in the same run.
#
# Usage: bench/history_bench.sh [BUILD_DIR]   (configured with -DNOLVI_BENCH=ON)
# Environment: STORE (default /tmp/nolvi-history-bench), RUNS (default 5).
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$repo/build}
bin=$build/bench/bench_history
store=${STORE:-/tmp/nolvi-history-bench}
runs=${RUNS:-5}
word=zqxjvbenchword

cmake --build "$build" --target bench_history -j2 >/dev/null
if [ ! -d "$store/home/.claude/projects" ]; then
  python3 "$repo/bench/gen_transcripts.py" --out "$store/home" --projects 40 \
    --sessions-per-project 50 --target-bytes 1G --seed 2 --codex
fi
# The scans read the transcripts directly inside each project directory; the
# baselines get the same files (hard links), without the sidechain folders.
if [ ! -d "$store/flat/.claude/projects" ]; then
  python3 - "$store" <<'EOF'
import os, sys
src, dst = sys.argv[1] + "/home/.claude/projects", sys.argv[1] + "/flat/.claude/projects"
for d in os.listdir(src):
    os.makedirs(os.path.join(dst, d), exist_ok=True)
    for f in os.listdir(os.path.join(src, d)):
        p = os.path.join(src, d, f)
        if f.endswith(".jsonl") and os.path.isfile(p):
            os.link(p, os.path.join(dst, d, f))
EOF
fi
# Bench-only tools: ripgrep from Debian, ccusage into the store's folder.
if ! command -v rg >/dev/null; then
  as_root=(); [ "$(id -u)" -eq 0 ] || as_root=(sudo)
  "${as_root[@]}" apt-get install -y -qq ripgrep >/dev/null
fi
ccusage=$store/ccusage/node_modules/.bin/ccusage
[ -x "$ccusage" ] || npm install --no-audit --no-fund --prefix "$store/ccusage" ccusage@20.0.24 >/dev/null

export HOME=$store/flat CLAUDE_CONFIG_DIR=$store/flat/.claude
python3 - "$bin" "$ccusage" "$store/flat/.claude/projects" "$word" "$runs" <<'EOF'
import json, os, statistics, subprocess, sys, tempfile
bench, ccusage, projects, word, runs = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4], int(sys.argv[5])

def timed(cmd):
    with tempfile.NamedTemporaryFile("r") as t:
        out = subprocess.run(["/usr/bin/time", "-o", t.name, "-f", "%e %M %U %S"] + cmd,
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout
        wall, rss, user, system = t.read().split()[-4:]
    return float(wall), int(rss) / 1024, out, float(user) + float(system)

def pair(a, b):
    timed(a), timed(b)  # warm-up
    ra, rb = [], []
    for _ in range(runs):
        ra.append(timed(a)); rb.append(timed(b))
    med = lambda rs: (statistics.median(r[0] for r in rs), max(r[1] for r in rs), statistics.median(r[3] for r in rs))
    ratio = statistics.median(x[0] / y[0] for x, y in zip(ra, rb))
    return med(ra), med(rb), ratio, ra[-1][2], rb[-1][2]

size = int(timed([bench, "read"])[2])
print(f"store: {projects} ({size / 1e6:.0f} MB in the transcripts the scans read); {runs} runs each")
print("load average before: %.2f %.2f %.2f\n" % os.getloadavg())
print(f"{'command':34} {'median s':>9} {'MB/s':>7} {'CPU s':>6} {'peak MB':>8}   {'baseline':30} {'median s':>9} {'MB/s':>7} {'CPU s':>6} {'peak MB':>8}  {'time ratio':>10}")
read = [bench, "read"]
rows = [
    ("compute_usage_stats", [bench, "usage"], "ccusage daily --json --offline", [ccusage, "daily", "--json", "--offline"]),
    ("compute_usage_stats", [bench, "usage"], "read every file (C++)", read),
    (f"search_conversations {word}", [bench, "search", word], f"rg -i -F -j1 -c {word}", ["rg", "-i", "-F", "-j1", "-c", word, projects]),
    ("list_all_conversations", [bench, "list"], "read every file (C++)", read),
]
outputs = {}
for name, a, bname, b in rows:
    (ta, ma, ca), (tb, mb, cb), ratio, oa, ob = pair(a, b)
    outputs[(name, bname)] = (oa, ob)
    print(f"{name:34} {ta:9.3f} {size / 1e6 / ta:7.0f} {ca:6.2f} {ma:8.1f}   {bname:30} {tb:9.3f} {size / 1e6 / tb:7.0f} {cb:6.2f} {mb:8.1f}  {ratio:10.2f}")

print("\nload average after: %.2f %.2f %.2f" % os.getloadavg())
ours, theirs = outputs[("compute_usage_stats", "ccusage daily --json --offline")]
ours, theirs = json.loads(ours), json.loads(theirs)["totals"]
pairs = [("input_tokens", "inputTokens"), ("output_tokens", "outputTokens"),
         ("cache_creation_tokens", "cacheCreationTokens"), ("cache_read_tokens", "cacheReadTokens")]
print("\ntoken totals, ours vs ccusage:")
for o, t in pairs:
    print(f"  {o:22} {ours[o]:>14,} {theirs[t]:>14,}  {'same' if ours[o] == theirs[t] else 'DIFFERENT'}")
print(f"  cost_usd {ours['cost_usd']:.2f} vs {theirs['totalCost']:.2f} (ccusage prices each model from its own table)")
EOF

# Each agent's usage scan on the whole store (the flat copy has no Codex files).
export HOME=$store/home CLAUDE_CONFIG_DIR=$store/home/.claude
python3 - "$bin" "$runs" <<'EOF'
import statistics, subprocess, sys, time
bench, runs = sys.argv[1], int(sys.argv[2])
def run(cmd):
    start = time.perf_counter()
    out = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, check=True).stdout
    return time.perf_counter() - start, out
sizes = {"claude": int(run([bench, "read"])[1]), "codex": int(run([bench, "read-codex"])[1])}
times = {a: [] for a in sizes}
for a in sizes:
    run([bench, "usage", a])  # warm-up
for _ in range(runs):
    for a in sizes:
        times[a].append(run([bench, "usage", a])[0])
print("\nusage scan by agent (median of %d, whole store):" % runs)
speed = {}
for a in sizes:
    t = statistics.median(times[a])
    speed[a] = sizes[a] / 1e6 / t
    print(f"  {a:7} {sizes[a] / 1e6:8.0f} MB  {t:7.3f} s  {speed[a]:7.0f} MB/s")
print(f"  codex MB/s / claude MB/s: {speed['codex'] / speed['claude']:.2f}")
EOF
