# Judges one installed file against the user's file it started from, with the readers the agents use
# (json, tomllib, PyYAML). Usage: check.py <kind>[/removed] <before> <after> <marker>...
# An entry is ours when a string in it holds one of the markers; "/removed" expects none left. Prints "ok", or
# what broke.
import json
import sys
import tomllib

import yaml

kind, before_path, after_path, markers = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
kind, _, removed = kind.partition("/")
before_bytes = open(before_path, "rb").read()
after_bytes = open(after_path, "rb").read()
problems = []


def without_comments(text):
    out, i, quoted = [], 0, False
    while i < len(text):
        c = text[i]
        if quoted:
            out.append(c)
            if c == "\\":
                out.append(text[i + 1:i + 2])
                i += 1
            elif c == '"':
                quoted = False
        elif c == '"':
            quoted = True
            out.append(c)
        elif text.startswith("//", i):
            end = text.find("\n", i)
            i = len(text) if end < 0 else end
            continue
        elif text.startswith("/*", i):
            i = text.index("*/", i) + 2
            continue
        else:
            out.append(c)
        i += 1
    return "".join(out)


def load(data):
    text = data.decode("utf-8")
    if kind in ("json", "jsonc"):
        return json.loads(without_comments(text)) if text.strip() else {}
    if kind == "toml":
        return tomllib.loads(text)
    return yaml.safe_load(text) or {}


def holds_marker(value):
    if isinstance(value, str):
        return any(marker in value for marker in markers)
    if isinstance(value, dict):
        return any(holds_marker(item) for item in value.values())
    if isinstance(value, list):
        return any(holds_marker(item) for item in value)
    return False


def strip(value):
    """The value without our entries; members and lists left empty by that are dropped."""
    if isinstance(value, dict):
        out = {}
        for key, item in value.items():
            item = strip(item)
            if item == [] or item == {}:
                continue
            out[key] = item
        return out
    if isinstance(value, list):
        return [strip(item) for item in value if not holds_marker(item)]
    return value


try:
    before, after = load(before_bytes), load(after_bytes)
except Exception as error:  # the agent could not read the result
    print("does not load:", repr(error))
    sys.exit(1)

switch = False
if kind == "toml" and "hooks" not in before.get("features", {}) and after.get("features", {}).get("hooks"):
    del after["features"]["hooks"]  # Codex's hook switch, which the install turns on
    switch = True
if isinstance(after.get("hooks"), dict) and after["hooks"].get("enabled") is True and not isinstance(
        before.get("hooks"), dict):
    del after["hooks"]["enabled"]  # ZCode's hook switch
# Members an agent's format needs beside our entries: OpenCode's schema, Cursor's and Trae's version.
for member in ("$schema", "version"):
    if kind in ("json", "jsonc") and member in after and member not in before:
        del after[member]
if removed and (holds_marker(after) or switch):
    problems.append("an entry of ours is left")
if not removed and not holds_marker(after) and not switch:
    problems.append("no entry of ours")
# Order counts: dumps keeps each mapping's order.
left, right = json.dumps(strip(before), default=str), json.dumps(strip(after), default=str)
if left != right:
    problems.append("the user's values changed:\n  " + left + "\n  " + right)

# Comment lines and lines of non-ASCII text come through byte for byte and in order, their line ends too; a
# comma after the last member, where a new member follows, is no change.
def lines(data):
    return [line[:-2] + b"\r" if line.endswith(b",\r") else line.removesuffix(b",") for line in data.split(b"\n")]


after_lines = lines(after_bytes)
position = 0
for line in lines(before_bytes):
    text = line.strip()
    if not (text.startswith((b"#", b"//", b"/*")) or any(byte > 127 for byte in line)):
        continue
    try:
        position = after_lines.index(line, position) + 1
    except ValueError:
        problems.append("line lost or moved: " + repr(line))
if b"\r\n" in before_bytes and after_bytes.replace(b"\r\n", b"").count(b"\n"):
    problems.append("a line of the result ends in a bare line feed")

print("\n".join(problems) if problems else "ok")
sys.exit(1 if problems else 0)
