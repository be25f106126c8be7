#!/usr/bin/env python3
"""Synthetic Claude Code / Codex CLI transcript store (Python 3 stdlib, deterministic).

Writes a fake HOME:  OUT/.claude/projects/<encoded-cwd>/<session-uuid>.jsonl
(+ a few <session-uuid>/subagents/agent-<hex>.jsonl sidechains, some old-style top-level
agent-<8 hex>.jsonl ones, and the model calls of compactions in
<session-uuid>/subagents/model-calls/calls.jsonl.record) and, with --codex,
OUT/.codex/sessions/YYYY/MM/DD/rollout-YYYY-MM-DDTHH-MM-SS-<uuid>.jsonl.
Record shapes follow real files (see shared/fixtures/README.md): assistant replies are
streamed as one record per content block sharing message.id/requestId/usage; resumed
sessions replay earlier records (same ids) in a new file; Codex token_count events
carry cumulative totals and come in pairs; about half the Codex files are of the newer
kind that writes a token_usage_record (with a response_id) before each counter, and
some of those are forks of another thread, whose counters carry on from the parent's
totals without copying its records. Rare needle "QuokkaNeedle" (mixed case) is
planted in ~0.2% of user prompts for search tests.

  gen_transcripts.py --out /tmp/h --projects 20 --sessions-per-project 25 --target-bytes 100M --seed 1 --codex
Also: some malformed/torn lines, blank lines, CRLF files, sessions without cwd, file mtimes =
last record time; timestamps over --days (default 60) ending 2025-11-30.
"""
import argparse, datetime as dt, json, os, random, uuid


def project_dir_name(cwd):
    """Claude Code's own folder name for a working folder: every character other than an ASCII
    letter or digit becomes "-", one per UTF-16 code unit (it is computed in JavaScript)."""
    return "".join(c if c.isascii() and c.isalnum() else "-" * (2 if ord(c) > 0xFFFF else 1) for c in cwd)

WORDS = ("the a function test build error value file module config parser cache index "
         "query thread buffer render window session token cost model project refactor "
         "commit branch merge review bug fix update rename move delete create check "
         "café naïve façade über crème Zürich São Paulo Ελληνικά Привет мир "
         "日本語 テスト 中文 测试 한국어 ✅ 🚀 🎉 👍🏽 👨‍👩‍👧 🤖 ±µ°").split()
PROMPTS = ["Fix the failing test in {m}", "Refactor {m} to use the new config loader",
           "Why does {m} crash on startup?", "Add a CLI flag to {m} for verbose output",
           "Écris un test pour {m} s'il te plaît", "{m} のバグを直してください",
           "请解释 {m} 的作用", "Review the diff in {m} and commit 🚀"]
MODELS = {"opus": ["claude-opus-4-1-20250805", "claude-opus-4-20250514", "claude-opus-4-5-20251101"],
          "sonnet": ["claude-sonnet-4-5-20250929", "claude-sonnet-4-20250514", "claude-3-7-sonnet-20250219"],
          "haiku": ["claude-haiku-4-5-20251001", "claude-3-5-haiku-20241022"]}
CODEX_MODELS = ["gpt-5-codex", "gpt-5.1-codex-max", "gpt-5.1-codex", "gpt-5"]
TOOLS = ["Bash", "Read", "Edit", "Grep", "Glob", "Write", "TodoWrite"]


def parse_size(s):
    mult = {"K": 1 << 10, "M": 1 << 20, "G": 1 << 30}
    return int(float(s[:-1]) * mult[s[-1].upper()]) if s[-1].upper() in mult else int(s)


class Gen:
    def __init__(self, a):
        self.a, self.r = a, random.Random(a.seed)
        r = self.r
        self.words = lambda n: " ".join(r.choice(WORDS) for _ in range(n))
        # Pools keep generation fast: big bodies are sampled, ids/timestamps stay unique.
        self.paras = [self.words(r.randint(8, 120)) for _ in range(1500)]
        self.code = ["\n".join(f"{i:4d}\t" + r.choice(["def ", "int ", "if (", "return ", "// "]) +
                               self.words(r.randint(2, 10)) for i in range(1, r.randint(5, 300)))
                     for _ in range(400)]
        self.end = dt.datetime(2025, 11, 30, 23, 0, tzinfo=dt.timezone.utc)
        self.written = 0

    def uid(self):
        return str(uuid.UUID(int=self.r.getrandbits(128), version=4))

    def hexid(self, n):
        return "".join(self.r.choice("0123456789abcdef") for _ in range(n))

    def b58(self, n):
        return "".join(self.r.choice("123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz") for _ in range(n))

    @staticmethod
    def ts(t):
        return t.strftime("%Y-%m-%dT%H:%M:%S.") + f"{t.microsecond // 1000:03d}Z"

    def text(self, lo=1, hi=4):
        s = "\n\n".join(self.r.choice(self.paras) for _ in range(self.r.randint(lo, hi)))
        if self.r.random() < 0.002:
            s += " " + self.r.choice(["QuokkaNeedle", "quokkaneedle", "QUOKKANEEDLE"]) + " 🦘"
        return s

    def write(self, path, lines, mtime):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        r, nl = self.r, ("\r\n" if self.r.random() < 0.02 else "\n")
        if r.random() < 0.03:                       # stray blank lines
            for _ in range(r.randint(1, 3)):
                lines.insert(r.randrange(len(lines) + 1), "")
        if r.random() < 0.01 and len(lines) > 2:    # malformed line mid-file
            k = r.randrange(1, len(lines))
            lines.insert(k, lines[k][: len(lines[k]) // 2] or "{not json")
        data = nl.join(lines) + nl
        if r.random() < 0.005:                      # torn final write, no newline
            data += lines[-1][: max(1, len(lines[-1]) // 3)]
        with open(path, "w", encoding="utf-8", newline="") as f:
            f.write(data)
        os.utime(path, (mtime.timestamp(), mtime.timestamp()))
        self.written += len(data.encode("utf-8"))

    # ---------------------------------------------------------------- Claude Code
    def claude_session(self, pdir, cwd, quota, t, replay=None, agent=None):
        r, sid = self.r, (agent[0] if agent else self.uid())
        fam = r.choices(["opus", "sonnet", "haiku"], [3, 6, 1])[0] if not agent else "haiku"
        model, ver, branch = r.choice(MODELS[fam]), f"{r.choice([1, 2])}.0.{r.randint(20, 99)}", r.choice(["main", "master", "feat/x"])
        base = {"parentUuid": None, "isSidechain": bool(agent), "userType": "external",
                "cwd": cwd, "sessionId": sid, "version": ver, "gitBranch": branch}
        if cwd is None:
            del base["cwd"]
        if agent:
            base.update(agentId=agent[1], slug="humble-doodling-wolf")
        lines, size, parent, calls = [], 0, None, []

        def emit(rec):
            nonlocal size, parent
            rec = {**base, "parentUuid": parent, **rec} if rec["type"] not in ("summary", "file-history-snapshot") else rec
            parent = rec.get("uuid", parent)
            s = json.dumps(rec, ensure_ascii=False, separators=(",", ":"))
            lines.append(s)
            size += len(s) + 1

        if replay:                                  # resumed session: earlier records, same ids
            lines.extend(replay)
            size += sum(len(x) + 1 for x in replay)
        elif not agent and r.random() < 0.3:
            for _ in range(r.randint(1, 2)):
                emit({"type": "summary", "summary": self.words(5), "leafUuid": self.uid()})
        first = True
        while size < quota:
            t += dt.timedelta(seconds=r.randint(5, 900))
            u = self.uid()
            if not agent:
                emit({"type": "file-history-snapshot", "messageId": u, "snapshot": {"messageId": u,
                      "trackedFileBackups": {}, "timestamp": self.ts(t)}, "isSnapshotUpdate": False})
            if first and not agent and r.random() < 0.3:
                emit({"type": "user", "message": {"role": "user", "content": "Caveat: The messages below were generated by the user while running local commands."},
                      "isMeta": True, "uuid": self.uid(), "timestamp": self.ts(t)})
                emit({"type": "user", "message": {"role": "user", "content": "<command-name>/model</command-name>\n<command-args></command-args>"},
                      "uuid": self.uid(), "timestamp": self.ts(t)})
            prompt = r.choice(PROMPTS).format(m=f"src/{r.choice(WORDS)}_{r.randint(1, 999)}.cpp") + "\n" + self.text(0, 1)
            content = prompt if r.random() < 0.7 else [{"type": "text", "text": prompt}]
            emit({"type": "user", "message": {"role": "user", "content": content}, "uuid": u, "timestamp": self.ts(t)})
            first = False
            for _ in range(r.randint(1, 6)):        # assistant steps within one turn
                if size >= quota:
                    break
                t += dt.timedelta(seconds=r.randint(1, 40))
                mid, req = "msg_01" + self.b58(22), "req_011C" + self.b58(20)
                m = "<synthetic>" if r.random() < 0.003 else model
                blocks = ([{"type": "thinking", "thinking": self.text(1, 2), "signature": self.b58(200)}] if r.random() < 0.3 else [])
                blocks += [{"type": "text", "text": self.text(1, 3)}] if r.random() < 0.8 else []
                tools = [{"type": "tool_use", "id": "toolu_01" + self.b58(22), "name": r.choice(TOOLS),
                          "input": {"command": self.words(6), "description": self.words(4)}} for _ in range(r.choices([0, 1, 2, 3], [3, 5, 2, 1])[0])]
                blocks = (blocks + tools) or [{"type": "text", "text": "Done."}]
                inp, cc, cr, out = r.randint(1, 9), r.randint(0, 20000), r.randint(0, 150000), r.randint(20, 3000)
                if r.random() < 0.02:               # a long-context request
                    cr = r.randint(200000, 900000)
                cc1h = cc if r.random() < 0.2 else 0  # some sessions keep their cache for an hour
                for i, b in enumerate(blocks):     # one record per block, usage repeated
                    usage = {"input_tokens": inp, "cache_creation_input_tokens": cc, "cache_read_input_tokens": cr,
                             "cache_creation": {"ephemeral_5m_input_tokens": cc - cc1h, "ephemeral_1h_input_tokens": cc1h},
                             "output_tokens": out if i == len(blocks) - 1 else r.randint(1, 8), "service_tier": "standard"}
                    if m == "<synthetic>":
                        usage = {k: 0 for k in ("input_tokens", "output_tokens", "cache_creation_input_tokens", "cache_read_input_tokens")}
                    emit({"message": {"model": m, "id": mid, "type": "message", "role": "assistant", "content": [b],
                                      "stop_reason": None, "stop_sequence": None, "usage": usage},
                          "requestId": req, "type": "assistant", "uuid": self.uid(), "timestamp": self.ts(t)})
                    t += dt.timedelta(milliseconds=r.randint(50, 900))
                for tu in tools:                    # results dominate real file sizes
                    body = r.choice(self.code) if tu["name"] in ("Read", "Edit", "Write") else self.text(1, 6)
                    res = ({"stdout": body, "stderr": "", "interrupted": False, "isImage": False} if tu["name"] == "Bash"
                           else {"type": "text", "file": {"filePath": f"{cwd or '/tmp'}/src/x.cpp", "content": body, "numLines": body.count("\n") + 1}})
                    emit({"type": "user", "message": {"role": "user", "content": [{"tool_use_id": tu["id"], "type": "tool_result", "content": body, "is_error": r.random() < 0.05}]},
                          "uuid": self.uid(), "timestamp": self.ts(t), "toolUseResult": res})
                if tools and not agent and r.random() < 0.02:
                    # Claude Code 2.0 wrote subagents beside the sessions, 2.1 in the session's folder.
                    old = r.random() < 0.3
                    sub = self.claude_session(pdir if old else os.path.join(pdir, sid, "subagents"), cwd, quota // 8, t,
                                              agent=(sid, self.hexid(8 if old else 17)))
                    size += sum(len(x) + 1 for x in sub)  # sidechain bytes count against this session
            if r.random() < 0.01 and not agent:
                calls.extend(self.compaction_calls(base, model, t))
                emit({"type": "system", "subtype": "compact_boundary",
                      "content": "Conversation compacted", "level": "info", "uuid": self.uid(), "timestamp": self.ts(t)})
        name = f"agent-{agent[1]}.jsonl" if agent else f"{sid}.jsonl"
        self.write(os.path.join(pdir, name), lines, t)
        if calls:
            self.write(os.path.join(pdir, sid, "subagents", "model-calls", "calls.jsonl.record"), calls, t)
        return lines

    def compaction_calls(self, base, model, t):
        """The model calls of one compaction, as Claude Code 2.1 records them: attachments with the
        request (`sent`, with the model) and the answer (`came`: requestId and usage, no message id)."""
        r, out = self.r, []
        for _ in range(r.randint(1, 2)):
            rec = {**base, "isSidechain": True, "agentId": "model-calls", "type": "attachment"}
            usage = {"input_tokens": r.randint(1, 9), "cache_creation_input_tokens": r.randint(0, 20000),
                     "cache_read_input_tokens": r.randint(0, 150000), "output_tokens": r.randint(500, 4000),
                     "cache_creation": {"ephemeral_1h_input_tokens": 0, "ephemeral_5m_input_tokens": 0}, "service_tier": "standard"}
            usage["cache_creation"]["ephemeral_5m_input_tokens"] = usage["cache_creation_input_tokens"]
            out.append(json.dumps({**rec, "attachment": {"type": "model_call", "source": "compact", "sent": {"model": model}},
                                   "uuid": self.uid(), "timestamp": self.ts(t)}, ensure_ascii=False, separators=(",", ":")))
            out.append(json.dumps({**rec, "attachment": {"type": "model_call", "source": "compact",
                                                          "came": {"requestId": "req_011C" + self.b58(20), "isAnswered": True, "usage": usage}},
                                   "uuid": self.uid(), "timestamp": self.ts(t)}, ensure_ascii=False, separators=(",", ":")))
        return out

    def claude(self, quota_total):
        a, r = self.a, self.r
        n = a.projects * a.sessions_per_project
        w = [min(r.paretovariate(1.1), 200) for _ in range(n)]
        quotas = [int(quota_total * x / sum(w)) for x in w]
        planned, start = 0, self.written           # carry overshoot forward so the total tracks the target
        for p in range(a.projects):
            cwd = (f"/home/dev/{r.choice(['work', 'src', 'code'])}/{r.choice(WORDS[:40])}-{p}"
                   + (".app" if p % 7 == 0 else "") + ("_v2" if p % 5 == 0 else "") + (" copy" if p % 11 == 0 else ""))
            pdir = os.path.join(a.out, ".claude", "projects", project_dir_name(cwd))
            prev = None
            for s in range(a.sessions_per_project):
                planned += quotas[p * a.sessions_per_project + s]
                q = max(2000, planned - (self.written - start))
                t = self.end - dt.timedelta(days=r.uniform(0, a.days))
                replay = prev[: len(prev) // 2] if prev and r.random() < 0.05 else None
                prev = self.claude_session(pdir, None if r.random() < 0.01 else cwd, q, t, replay=replay)

    # ---------------------------------------------------------------- Codex CLI
    def codex(self, quota_total, nfiles):
        r = self.r
        base0, per, planned = self.written, quota_total / nfiles, 0
        parent = None  # (id, cwd, totals) of the last newer-kind thread, which a fork may continue
        for i in range(nfiles):
            t, sid, cwd = self.end - dt.timedelta(days=r.uniform(0, self.a.days)), self.uid(), f"/home/dev/code/{r.choice(WORDS[:40])}"
            planned += per * r.uniform(0.2, 1.8)
            quota, size, lines, tot = max(2000, int(planned - (self.written - base0))), 0, [], [0, 0, 0, 0]
            newer = r.random() < 0.5
            fork = newer and parent is not None and r.random() < 0.3
            meta_extra = {}
            if fork:
                meta_extra = {"forked_from_id": parent[0], "history_mode": "paginated"}
                cwd, tot = parent[1], list(parent[2])

            def emit(typ, payload):
                nonlocal size
                s = json.dumps({"timestamp": self.ts(t), "type": typ, "payload": payload}, ensure_ascii=False, separators=(",", ":"))
                lines.append(s)
                size += len(s) + 1
            emit("session_meta", {"id": sid, "timestamp": self.ts(t), "cwd": cwd, "originator": "codex_cli_rs",
                                  "cli_version": "0.177.3" if newer else f"0.{r.randint(40, 77)}.0",
                                  "instructions": None, "source": "cli", "model_provider": "openai", **meta_extra})
            emit("response_item", {"type": "message", "role": "user", "content": [{"type": "input_text", "text": f"<environment_context>\n  <cwd>{cwd}</cwd>\n  <shell>zsh</shell>\n</environment_context>"}]})
            model = r.choice(CODEX_MODELS)
            while size < quota:
                t += dt.timedelta(seconds=r.randint(10, 600))
                p = r.choice(PROMPTS).format(m=f"lib/{r.choice(WORDS)}.rs") + " " + self.text(0, 1)
                emit("response_item", {"type": "message", "role": "user", "content": [{"type": "input_text", "text": p}]})
                emit("event_msg", {"type": "user_message", "message": p, "images": []})
                emit("turn_context", {"cwd": cwd, "approval_policy": "on-request", "sandbox_policy": {"type": "workspace-write", "network_access": False},
                                      "model": model, "effort": "high", "summary": "auto"})
                for _ in range(r.randint(1, 5)):
                    t += dt.timedelta(seconds=r.randint(1, 30))
                    emit("event_msg", {"type": "agent_reasoning", "text": self.words(12)})
                    emit("response_item", {"type": "reasoning", "summary": [{"type": "summary_text", "text": self.words(12)}], "content": None, "encrypted_content": "gAAAAA" + self.b58(r.randint(400, 3000))})
                    cid = "call_" + self.b58(24)
                    emit("response_item", {"type": "function_call", "name": "shell", "arguments": json.dumps({"command": ["bash", "-lc", self.words(5)], "workdir": cwd}), "call_id": cid})
                    emit("response_item", {"type": "function_call_output", "call_id": cid, "output": json.dumps({"output": r.choice(self.code), "metadata": {"exit_code": 0, "duration_seconds": 0.1}}, ensure_ascii=False)})
                    last = [r.randint(2000, 200000), 0, r.randint(10, 3000), r.randint(0, 1500)]
                    last[1] = int(last[0] * r.uniform(0.5, 0.98))
                    tot = [x + y for x, y in zip(tot, last)]
                    keys = ("input_tokens", "cached_input_tokens", "output_tokens", "reasoning_output_tokens")
                    info = {"total_token_usage": {**dict(zip(keys, tot)), "total_tokens": tot[0] + tot[2]},
                            "last_token_usage": {**dict(zip(keys, last)), "total_tokens": last[0] + last[2]}, "model_context_window": 272000}
                    if newer:
                        usage = {"input_tokens": last[0], "cached_input_tokens": last[1], "cache_write_input_tokens": 0,
                                 "output_tokens": last[2], "reasoning_output_tokens": last[3], "total_tokens": last[0] + last[2]}
                        emit("token_usage_record", {"thread_id": sid, "turn_id": self.uid(), "response_id": "resp_" + self.b58(24),
                                                    "model": model, "usage": usage, "thread_token_usage": info["total_token_usage"]})
                    for _ in range(1 if newer else 2):  # older rollouts repeat each token_count
                        emit("event_msg", {"type": "token_count", "info": info, "rate_limits": {"primary": {"used_percent": 1.0, "window_minutes": 300}}})
                msg = self.text(1, 2)
                emit("event_msg", {"type": "agent_message", "message": msg})
                emit("response_item", {"type": "message", "role": "assistant", "content": [{"type": "output_text", "text": msg}]})
            if newer:
                parent = (sid, cwd, tot)
            start = dt.datetime.strptime(json.loads(lines[0])["timestamp"], "%Y-%m-%dT%H:%M:%S.%fZ")
            d = os.path.join(self.a.out, ".codex", "sessions", start.strftime("%Y/%m/%d"))
            self.write(os.path.join(d, f"rollout-{start.strftime('%Y-%m-%dT%H-%M-%S')}-{sid}.jsonl"), lines, t)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--out", required=True, help="fake HOME to create")
    ap.add_argument("--projects", type=int, default=10)
    ap.add_argument("--sessions-per-project", type=int, default=20)
    ap.add_argument("--target-bytes", default="50M", help="total size, e.g. 100M, 1G")
    ap.add_argument("--days", type=float, default=60)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--codex", action="store_true", help="also build ~/.codex/sessions")
    ap.add_argument("--codex-share", type=float, default=0.2, help="fraction of bytes for Codex")
    a = ap.parse_args()
    g, total = Gen(a), parse_size(a.target_bytes)
    g.claude(int(total * (1 - a.codex_share)) if a.codex else total)
    if a.codex:
        g.codex(int(total * a.codex_share), max(1, a.projects * a.sessions_per_project // 4))
    print(f"wrote {g.written / 1e6:.1f} MB under {a.out}")


if __name__ == "__main__":
    main()
