#!/usr/bin/env python3
"""Usage: extract_fixture.py SOURCE.jsonl DEST.jsonl HOME_DIR WORK_DIR
Copies an agent's transcript or rollout line by line, as the agent wrote it but for three things: the home and
work folders are renamed to /home/dev and /home/dev/project (also in their dash-encoded form); Claude Code's "api-request-blob" records (the
system prompt sent to the model) are left out; and texts over 2,000 characters (Codex's base instructions and
developer messages) are cut to their first 200 characters followed by " [cut]". Every line stays one JSON object
on one line."""
import json, sys

src, dest, home, work = sys.argv[1:5]
# Claude Code names a project's folder by its path with every "/" and "." written as "-".
encoded = {work.replace("/", "-").replace(".", "-"): "-home-dev-project"}

def cut(value):
    if isinstance(value, str):
        value = value.replace(work, "/home/dev/project").replace(home, "/home/dev")
        for old, new in encoded.items():
            value = value.replace(old, new)
        return value if len(value) <= 2000 else value[:200] + " [cut]"
    if isinstance(value, list):
        return [cut(v) for v in value]
    if isinstance(value, dict):
        return {k: cut(v) for k, v in value.items()}
    return value

with open(src) as f, open(dest, "w") as out:
    for line in f:
        record = json.loads(line)
        if record.get("type") == "api-request-blob":
            continue
        out.write(json.dumps(cut(record), ensure_ascii=False, separators=(",", ":")) + "\n")
