
# Writes the Vidav hook entries of a remote machine's agents. The preamble above carries the host's values,
# each agent's hook command and the events the local installer's agent table gives Trae CLI and Hermes; every
# entry runs ~/.vidav/vidav-remote-hook.py. Each run first takes out what an earlier run wrote, so a
# configured machine stays as it is. One summary line goes to standard output.
#
# The agents' files are the user's: only the member or lines of ours change. JSON and JSONC keep every byte
# outside the one top-level member we own (comments, order, indentation, non-ASCII text); YAML and TOML are
# edited as lines, keeping the file's line ends and its final line end or lack of one. A link is followed and
# its target written. What cannot be placed that way is refused ("config unreadable") and nothing is written.

import shlex

HOOK_MARK = "vidav-remote-hook.py"
PLUGIN_MARK = "/.vidav/vidav-opencode-remote.js"
OPENCODE_SCHEMA = "https://opencode.ai/config.json"


class Unreadable(Exception):
    pass


def hook_command(source):
    """The agent's hook command, as the preamble gives it: quoted by the application's one shell quoting."""
    return hook_commands[source]


def present(folder, commands):
    if folder.is_dir():
        return True
    return any(shutil.which(command) for command in commands)


# --- Files


def write_text(path, text):
    """Writes `text` through a unique temporary file renamed over `path`, keeping the file's mode. A file that
    already holds `text` is left alone, so a second run changes nothing."""
    data = text.encode("utf-8")
    # A link (a dotfiles checkout, say) stays a link: its target is what gets written.
    path = pathlib.Path(os.path.realpath(path))
    try:
        if path.read_bytes() == data:
            return
    except FileNotFoundError:
        pass
    path.parent.mkdir(parents=True, exist_ok=True)
    try:
        mode = os.stat(path).st_mode & 0o7777
    except FileNotFoundError:
        mode = None
    import tempfile
    descriptor, temporary = tempfile.mkstemp(prefix="." + path.name + ".", suffix=".tmp", dir=str(path.parent))
    try:
        with os.fdopen(descriptor, "wb") as handle:
            handle.write(data)
        if mode is not None:
            os.chmod(temporary, mode)
        os.replace(temporary, path)
    except BaseException:
        try:
            os.unlink(temporary)
        except OSError:
            pass
        raise


def strip_comments(text):
    out = []
    i = 0
    n = len(text)
    in_string = False
    while i < n:
        c = text[i]
        if in_string:
            out.append(c)
            if c == "\\" and i + 1 < n:
                out.append(text[i + 1])
                i += 2
                continue
            if c == '"':
                in_string = False
            i += 1
            continue
        if c == '"':
            in_string = True
            out.append(c)
            i += 1
        elif text.startswith("//", i):
            end = text.find("\n", i)
            i = n if end < 0 else end
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            i = n if end < 0 else end + 2
        else:
            out.append(c)
            i += 1
    return "".join(out)


def read_exact(path):
    # Bytes, then text: reading as text would turn CRLF line ends into LF.
    return path.read_bytes().decode("utf-8")


def read_lines(path):
    """The file's lines without their ends, its line end, and whether its last line has one. A file that
    does not exist has no lines."""
    try:
        text = read_exact(path)
    except FileNotFoundError:
        return [], "\n", True
    lines = text.replace("\r\n", "\n").split("\n")
    if lines[-1] == "":
        lines.pop()
    return lines, line_end(text), text.endswith("\n") or not text


def write_lines(path, lines, nl, final):
    write_text(path, nl.join(lines) + (nl if final and lines else ""))


def read_json(path, lenient=False):
    """The file's text and its object; an absent file is empty text and an empty object."""
    try:
        text = read_exact(path)
    except FileNotFoundError:
        return "", {}
    except (OSError, UnicodeDecodeError):
        raise Unreadable()
    if not lenient and not text.strip():
        return text, {}
    try:
        value = json.loads(strip_comments(text))
    except ValueError:
        raise Unreadable()
    if not isinstance(value, dict):
        raise Unreadable()
    return text, value


def skip_blank(text, i):
    """The index of the next character that is neither white space nor inside a comment."""
    n = len(text)
    while i < n:
        if text[i] in " \t\r\n":
            i += 1
        elif text.startswith("//", i):
            end = text.find("\n", i)
            i = n if end < 0 else end
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            if end < 0:
                raise Unreadable()
            i = end + 2
        else:
            break
    return i


def skip_string(text, i):
    i += 1
    while i < len(text):
        if text[i] == "\\":
            i += 2
        elif text[i] == '"':
            return i + 1
        else:
            i += 1
    raise Unreadable()


def skip_value(text, i):
    n = len(text)
    if i >= n:
        raise Unreadable()
    if text[i] == '"':
        return skip_string(text, i)
    if text[i] in "[{":
        depth = 0
        while i < n:
            c = text[i]
            if c == '"':
                i = skip_string(text, i)
                continue
            if text.startswith("//", i) or text.startswith("/*", i):
                i = skip_blank(text, i)
                continue
            if c in "[{":
                depth += 1
            elif c in "]}":
                depth -= 1
                if depth == 0:
                    return i + 1
            i += 1
        raise Unreadable()
    start = i
    while i < n and text[i] not in " \t\r\n,}]/":
        i += 1
    if i == start:
        raise Unreadable()
    return i


def top_level_members(text):
    """(body start, body end, [(key, key start, value start, value end)]) of the object the text holds."""
    i = skip_blank(text, 0)
    if i >= len(text) or text[i] != "{":
        raise Unreadable()
    body = i + 1
    members = []
    i = skip_blank(text, body)
    while i < len(text) and text[i] != "}":
        if text[i] != '"':
            raise Unreadable()
        end = skip_string(text, i)
        key = json.loads(text[i:end])
        colon = skip_blank(text, end)
        if colon >= len(text) or text[colon] != ":":
            raise Unreadable()
        start = skip_blank(text, colon + 1)
        stop = skip_value(text, start)
        members.append((key, i, start, stop))
        i = skip_blank(text, stop)
        if i < len(text) and text[i] == ",":
            i = skip_blank(text, i + 1)
    if i >= len(text):
        raise Unreadable()
    keys = [member[0] for member in members]
    if len(set(keys)) != len(keys):
        raise Unreadable()  # which of the two the agent reads is its own affair
    return body, i, members


def line_end(text):
    at = text.find("\n")
    return "\r\n" if at > 0 and text[at - 1] == "\r" else "\n"


def indent_before(text, at):
    start = text.rfind("\n", 0, at) + 1
    run = text[start:at]
    return run if not run.strip() else None


def set_member(text, key, value):
    """`text` with the top-level member `key` set to `value`; every byte outside that member is kept."""
    if not text.strip():
        text = "{}\n"
    body, close, members = top_level_members(text)
    nl = line_end(text)
    indent = None
    if members:
        indent = indent_before(text, members[0][1])
    if indent is None:
        indent = (indent_before(text, close) or "") + "  "
    written = json.dumps(value, indent=2, ensure_ascii=False).replace("\n", nl + indent)
    found = [member for member in members if member[0] == key]
    if found:
        _, _, start, stop = found[0]
        result = text[:start] + written + text[stop:]
    else:
        member = json.dumps(key, ensure_ascii=False) + ": " + written
        brace = indent_before(text, close) or ""
        if not members:
            head = text[:close].rstrip(" \t")
            if not head.endswith("\n"):
                head += nl
            result = head + indent + member + nl + brace + text[close:]
        else:
            last = members[-1][3]
            insertion = "," + nl + indent + member
            if "\n" not in text[last:close]:
                insertion += nl + brace
            result = text[:last] + insertion + text[last:]
    check_edit(text, result, key, value)
    return result


def delete_member(text, key):
    """`text` without the top-level member `key`."""
    body, close, members = top_level_members(text)
    index = next(i for i, member in enumerate(members) if member[0] == key)
    _, start, _, stop = members[index]
    if index + 1 < len(members):
        result = text[:start] + text[members[index + 1][1]:]
    elif index > 0:
        comma = text.rfind(",", members[index - 1][3], start)
        result = text[:comma] + text[stop:]
    else:
        result = text[:body] + text[close:]
    check_edit(text, result, key, None)
    return result


def check_edit(before, after, key, value):
    """The edit changed the one member and nothing else the agent reads; otherwise nothing is written."""
    try:
        old = json.loads(strip_comments(before))
        new = json.loads(strip_comments(after))
    except ValueError:
        raise Unreadable()
    old.pop(key, None)
    placed = new.pop(key, None)
    if old != new or list(old) != list(new) or (value is not None and placed != value):
        raise Unreadable()


# --- JSON hook lists


def command_words(command):
    try:
        return shlex.split(command)
    except ValueError:
        return command.split()


def command_is_ours(command, splits=1):
    """Whether one shell word of `command` is this script's hook file in a ~/.vidav folder. A user's line that
    only mentions the folder or the name, and the desktop installer's own commands, are not ours. A word that
    is itself a quoted command (`sh -c '...'`, a string as written in a file) is split again."""
    words = command_words(command)
    tail = "/.vidav/" + HOOK_MARK
    if any(word.lower().endswith(tail) and len(word) > len(tail) for word in words):
        return True
    return splits > 0 and any(
        any(c in word for c in " \t\"'") and command_is_ours(word, splits - 1) for word in words)


def entry_is_ours(entry):
    if not isinstance(entry, dict):
        return False
    commands = []
    hooks = entry.get("hooks")
    if isinstance(hooks, list):
        commands += [hook.get("command") for hook in hooks if isinstance(hook, dict)]
    commands += [entry.get("command"), entry.get("bash")]
    return any(isinstance(command, str) and command_is_ours(command) for command in commands)


def hooks_object(settings, key):
    value = settings.get(key)
    if value is None or value == {}:
        return {}
    if not isinstance(value, dict):
        raise Unreadable()
    return value


def remove_ours(hooks, keep=()):
    for event in list(hooks):
        if event in keep or not isinstance(hooks[event], list):
            continue
        rest = [entry for entry in hooks[event] if not entry_is_ours(entry)]
        if rest:
            hooks[event] = rest
        else:
            del hooks[event]


def check_lists(hooks, events):
    # A value the user wrote that is not a list is theirs: never replace it.
    for event in events:
        if event in hooks and not isinstance(hooks[event], list):
            raise Unreadable()


def append(hooks, event, groups):
    hooks[event] = list(hooks.get(event, [])) + groups


def group(command, timeout=60, matcher=None):
    entry = {}
    if matcher is not None:
        entry["matcher"] = matcher
    entry["hooks"] = [{"type": "command", "command": command, "timeout": timeout}]
    return entry


def claude_like(folder_name, commands, source, label):
    folder = home / folder_name
    if not present(folder, commands):
        return label + " skipped"
    path = folder / "settings.json"
    command = hook_command(source)
    plan = [
        ("UserPromptSubmit", [group(command)]),
        ("PermissionRequest", [group(command, 86400, "*")]),
        # A question waits for the user as long as a permission request does.
        ("Notification", [group(command, 86400, "*")]),
        ("Stop", [group(command)]),
        ("SessionStart", [group(command)]),
        ("SessionEnd", [group(command)]),
        ("PreCompact", [group(command, 60, "auto"), group(command, 60, "manual")]),
    ]
    try:
        text, settings = read_json(path)
        hooks = hooks_object(settings, "hooks")
        check_lists(hooks, [event for event, _ in plan])
        remove_ours(hooks)
        for event, groups in plan:
            append(hooks, event, groups)
        text = set_member(text, "hooks", hooks)
    except Unreadable:
        return label + " config unreadable"
    write_text(path, text)
    return label + " ok"


# --- Codex


def codex_home():
    value = os.environ.get("CODEX_HOME", "").strip()
    if value:
        if value.startswith("~"):
            value = str(home) + value[1:]
        return pathlib.Path(value)
    return home / ".codex"


def replace_in_place(hooks, event, fresh):
    entries = hooks.get(event)
    entries = list(entries) if isinstance(entries, list) else []
    positions = [index for index, entry in enumerate(entries) if entry_is_ours(entry)]
    if not positions:
        hooks[event] = entries + fresh
        return
    first = positions[0]
    kept = [entry for index, entry in enumerate(entries) if index == first or index not in positions]
    at = kept.index(entries[first])
    hooks[event] = kept[:at] + fresh + kept[at + 1:]


def codex():
    folder = codex_home()
    if not present(folder, ["codex"]):
        return "Codex skipped"
    path = folder / "hooks.json"
    events = ["SessionStart", "UserPromptSubmit", "Stop"]
    try:
        text, settings = read_json(path)
        hooks = hooks_object(settings, "hooks")
        check_lists(hooks, events)
        remove_ours(hooks, keep=events)
        command = hook_command("codex")
        for event in events:
            replace_in_place(hooks, event, [group(command)])
        text = set_member(text, "hooks", hooks)
    except Unreadable:
        return "Codex config unreadable"
    write_text(path, text)
    codex_feature(folder / "config.toml")
    return "Codex ok"


def toml_continuations(lines):
    marks = []
    depth = 0
    triple = None
    for line in lines:
        marks.append(depth > 0 or triple is not None)
        i = 0
        n = len(line)
        while i < n:
            if triple is not None:
                end = line.find(triple, i)
                if end < 0:
                    break
                i = end + 3
                triple = None
                continue
            c = line[i]
            if c == "#":
                break
            if line.startswith('"""', i) or line.startswith("'''", i):
                triple = line[i:i + 3]
                i += 3
            elif c == '"':
                i += 1
                while i < n and line[i] != '"':
                    i += 2 if line[i] == "\\" else 1
                i += 1
            elif c == "'":
                end = line.find("'", i + 1)
                i = n if end < 0 else end + 1
            else:
                if c in "[{":
                    depth += 1
                elif c in "]}":
                    depth = max(0, depth - 1)
                i += 1
    return marks


def strip_toml_comment(text):
    quote = None
    i = 0
    while i < len(text):
        c = text[i]
        if quote:
            if c == "\\" and quote == '"':
                i += 2
                continue
            if c == quote:
                quote = None
        elif c in "\"'":
            quote = c
        elif c == "#":
            return text[:i]
        i += 1
    return text


def table_name(line):
    text = strip_toml_comment(line).strip()
    if not text.startswith("[") or not text.endswith("]") or text.startswith("[["):
        return None
    inside = text[1:-1]
    segments = []
    current = ""
    quote = None
    i = 0
    while i < len(inside):
        c = inside[i]
        if quote:
            if c == "\\" and quote == '"' and i + 1 < len(inside):
                current += inside[i + 1]
                i += 2
                continue
            if c == quote:
                quote = None
            else:
                current += c
        elif c in "\"'":
            quote = c
        elif c == ".":
            segments.append(current.strip())
            current = ""
        else:
            current += c
        i += 1
    segments.append(current.strip())
    if not inside.strip():
        return None
    return segments


ENABLED = re.compile(r"^\s*hooks\s*=\s*true\s*(#.*)?$")
DISABLED = re.compile(r"^\s*hooks\s*=\s*false\s*(#.*)?$")
LEGACY = re.compile(r"^\s*codex_hooks\s*=\s*(true|false)\s*(#.*)?$")
ANY_KEY = re.compile(r"""^\s*(hooks|codex_hooks|"hooks"|"codex_hooks"|'hooks'|'codex_hooks')\s*[=.]""")


def codex_feature(path):
    try:
        lines, nl, final = read_lines(path)
    except (OSError, UnicodeDecodeError):
        return
    continuation = toml_continuations(lines)
    table = []
    header_index = None
    current = None
    for index, line in enumerate(lines):
        if not continuation[index] and line.strip().startswith("["):
            current = table_name(line)
            if current == ["features"] and header_index is None:
                header_index = index
            table.append(("header", current))
        else:
            table.append(("line", current))
    body = [i for i, (kind, name) in enumerate(table) if kind == "line" and name == ["features"]]
    unscoped = [i for i, (kind, name) in enumerate(table) if kind == "line" and name is None]
    enabled = next((i for i in body if ENABLED.match(lines[i])), None)
    disabled = next((i for i in body if DISABLED.match(lines[i])), None)
    legacy = [i for i in body if LEGACY.match(lines[i])]
    switch = enabled is not None or disabled is not None
    changed = False
    removed = set()
    for position, i in enumerate(legacy):
        changed = True
        if position == 0 and not switch:
            lines[i] = "hooks = true"
            switch = True
        else:
            removed.add(i)
    if disabled is not None and enabled is None:
        lines[disabled] = "hooks = true"
        changed = True
    add = not switch
    if add:
        if any(ANY_KEY.match(lines[i]) for i in body + unscoped):
            return
        changed = True
    if not changed:
        return
    out = []
    for i, line in enumerate(lines):
        if i in removed:
            continue
        out.append(line)
        if add and i == header_index:
            out.append("hooks = true")
    if add and header_index is None:
        if out and out[-1] != "":
            out.append("")
        out += ["[features]", "hooks = true"]
    write_lines(path, out, nl, final)


# --- YAML (Trae command-line tool, Hermes)


def normalise(command):
    text = " ".join(command.split())
    if text.startswith('"'):
        end = text.find('"', 1)
        if end > 0:
            rest = text[end + 1:].strip()
            text = text[1:end] + (" " + rest if rest else "")
    if text.startswith("~/"):
        text = str(home) + "/" + text[2:]
    return text


def yaml_scalar(value):
    value = value.strip()
    if len(value) >= 2 and value[0] == "'" and value[-1] == "'":
        return value[1:-1].replace("''", "'")
    if len(value) >= 2 and value[0] == '"' and value[-1] == '"':
        return value[1:-1].replace('\\"', '"').replace("\\\\", "\\")
    return value


def indent_of(line):
    return len(line) - len(line.lstrip(" "))


def yaml_quote(text):
    return text.replace("'", "''")


def top_level_key(line):
    return line and not line[0].isspace() and not line.startswith("#") and ":" in line


def hooks_line(line, values):
    if line != line.strip() or not line.startswith("hooks:"):
        return False
    return line[len("hooks:"):].split("#", 1)[0].strip() in values


def is_item_line(line):
    text = line.strip()
    return text.startswith("- type:") or text.startswith("- command:")


def item_end(lines, start):
    base = indent_of(lines[start])
    end = start + 1
    while end < len(lines):
        line = lines[end]
        if line.strip() and indent_of(line) <= base:
            break  # the next item, a comment beside it, or the end of the list
        end += 1
    return end


def trae_repair(lines):
    start = next((i for i, line in enumerate(lines) if line == line.strip() and line.startswith("hooks:")), None)
    if start is None:
        return lines
    end = start + 1
    while end < len(lines) and not (top_level_key(lines[end]) and not lines[end].startswith("hooks:")):
        end += 1
    items = [i for i in range(start + 1, end) if is_item_line(lines[i])]
    if not items:
        return lines
    smallest = min(indent_of(lines[i]) for i in items)
    for i in items:
        shift = indent_of(lines[i]) - smallest
        if shift <= 0:
            continue
        stop = min(item_end(lines, i), end)
        for j in range(i, stop):
            if lines[j][:shift] == " " * shift:
                lines[j] = lines[j][shift:]
    return lines


def traecli():
    folder = home / ".trae"
    if not present(folder, ["traecli"]):
        return "Traecli skipped"
    path = folder / "traecli.yaml"
    try:
        lines, nl, final = read_lines(path)
    except (OSError, UnicodeDecodeError):
        return "Traecli read failed"
    # A "hooks" of another kind (a flow-style list, a mapping) has no place for our item's lines.
    for line in lines:
        if top_level_key(line) and line.split(":", 1)[0].strip() in ("hooks", "'hooks'", '"hooks"'):
            if not hooks_line(line, ("", "[]", "{}", "null", "~")):
                return "Traecli config unreadable"
    lines = trae_repair(lines)
    mine = normalise(hook_command("traecli"))
    index = 0
    while index < len(lines):
        text = lines[index].strip()
        if text == "- type: command" or text.startswith(("- type: command ", "- type: command\t",
                                                          "- type: command#")):
            end = item_end(lines, index)
            command = None
            for j in range(index, end):
                inner = lines[j].strip()
                if inner.startswith("command:"):
                    command = yaml_scalar(inner[len("command:"):])
            if command is not None and normalise(command) == mine:
                # Only the item's own lines: a comment beside it belongs to the user's item it stands by.
                while end > index + 1 and not lines[end - 1].strip():
                    end -= 1
                del lines[index:end]
                continue
        index += 1
    while len(lines) >= 2 and lines[-1] == "" and lines[-2] == "":
        lines.pop()
    escaped = yaml_quote(hook_command("traecli"))

    def item(indent):
        pad = " " * indent
        out = [pad + "- type: command", pad + "  command: '" + escaped + "'", pad + "  timeout: '86400s'",
               pad + "  matchers:"]
        out += [pad + "    - event: " + event for event in trae_events]
        return out

    at = next((i for i, line in enumerate(lines) if hooks_line(line, ("", "[]", "{}", "null", "~"))), None)
    if at is not None:
        below = [indent_of(lines[i]) for i in range(at + 1, len(lines)) if is_item_line(lines[i])]
        lines[at] = "hooks:"
        lines[at + 1:at + 1] = item(min(below) if below else 2)
    else:
        while lines and lines[-1] == "":
            lines.pop()
        if lines:
            lines.append("")
        lines += ["hooks:"] + item(2)
    write_lines(path, lines, nl, final)
    return "Traecli ok"




def hermes_item_end(lines, start, stop):
    """The line after the list item starting at `start`: its deeper lines, trailing blank lines not included."""
    base = indent_of(lines[start])
    end = start + 1
    last = start + 1
    while end < stop and (not lines[end].strip() or indent_of(lines[end]) > base):
        end += 1
        if lines[end - 1].strip():
            last = end
    return last


def hermes():
    folder = home / ".hermes"
    if not present(folder, ["hermes"]):
        return "Hermes skipped"
    path = folder / "config.yaml"
    try:
        lines, nl, final = read_lines(path)
    except (OSError, UnicodeDecodeError):
        return "Hermes read failed"
    mine = normalise(hook_command("hermes"))
    escaped = yaml_quote(hook_command("hermes"))

    def ours(pad):
        return [pad + "- command: '" + escaped + "'", pad + "  timeout: 5"]

    def value_of(line):
        return line.split(":", 1)[1].split("#", 1)[0].strip()

    starts = [i for i, line in enumerate(lines) if top_level_key(line) and line.split(":", 1)[0] == "hooks"]
    if len(starts) > 1:
        return "Hermes config unreadable"
    if not starts:
        if lines and lines[-1].strip():
            lines.append("")
        lines.append("hooks:")
        for event in hermes_events:
            lines += ["  " + event + ":"] + ours("    ")
        write_lines(path, lines, nl, final)
        return "Hermes ok"
    at = starts[0]
    # Only a block mapping of block lists takes our lines; a flow-style hooks value or event list is refused.
    if value_of(lines[at]) not in ("", "{}", "null", "~"):
        return "Hermes config unreadable"
    if value_of(lines[at]):
        lines[at] = "hooks:"

    def block_end():
        end = at + 1
        while end < len(lines) and not (lines[end].strip() and indent_of(lines[end]) == 0
                                        and not lines[end].startswith("#")):
            end += 1
        return end

    end = block_end()
    index = at + 1
    while index < end:
        text = lines[index].strip()
        if text.startswith("- ") or text == "-":
            stop = hermes_item_end(lines, index, end)
            command = None
            for entry in lines[index:stop]:
                inner = entry.strip()
                if inner.startswith("- "):
                    inner = inner[2:].lstrip()
                if inner.startswith("command:"):
                    command = yaml_scalar(inner[len("command:"):].split(" #", 1)[0])
                    break
            if command is not None and normalise(command) == mine:
                del lines[index:stop]
                end -= stop - index
                continue
            index = stop
            continue
        index += 1
    keys = [i for i in range(at + 1, end) if lines[i].strip() and not lines[i].strip().startswith(("#", "-"))]
    child = indent_of(lines[keys[0]]) if keys else 2
    for event in hermes_events:
        key = next((i for i in keys if indent_of(lines[i]) == child and ":" in lines[i]
                    and lines[i].split(":", 1)[0].strip() == event), None)
        if key is not None and value_of(lines[key]):
            return "Hermes config unreadable"
        if key is None:
            place = max([i + 1 for i in range(at, end) if lines[i].strip() and not lines[i].startswith("#")])
            added = [" " * child + event + ":"] + ours(" " * (child + 2))
        else:
            following = next((lines[i] for i in range(key + 1, end)
                              if lines[i].strip() and not lines[i].strip().startswith("#")), "")
            item = following.strip().startswith("-") and indent_of(following) >= child
            place = key + 1
            added = ours(" " * (indent_of(following) if item else child + 2))
        lines[place:place] = added
        end += len(added)
        keys = [i + len(added) if i >= place else i for i in keys]
        if key is None:
            keys.append(place)
    write_lines(path, lines, nl, final)
    return "Hermes ok"


# --- OpenCode


def plugin_is_ours(entry):
    return isinstance(entry, str) and PLUGIN_MARK in entry


def opencode():
    folder = home / ".config" / "opencode"
    if not present(folder, ["opencode"]):
        return "OpenCode skipped"
    plugin = home / ".vidav" / "vidav-opencode-remote.js"
    if not plugin.is_file():
        return "OpenCode plugin missing"
    target = folder / "opencode.jsonc"
    if not target.exists():
        target = folder / "opencode.json"
    try:
        text, config = read_json(target, lenient=True)
        plugins = config.get("plugin", [])
        if not isinstance(plugins, list):
            raise Unreadable()  # the user's own value: never replace it
        plugins = [entry for entry in plugins if not plugin_is_ours(entry)]
        plugins.append("file://" + str(plugin.resolve()))
        text = set_member(text, "plugin", plugins)
        if "$schema" not in config:
            text = set_member(text, "$schema", OPENCODE_SCHEMA)
    except Unreadable:
        return "OpenCode config unreadable"
    write_text(target, text)
    legacy = folder / "config.json"
    if legacy.exists():
        try:
            text, old = read_json(legacy, lenient=True)
            if isinstance(old.get("plugin"), list):
                rest = [entry for entry in old["plugin"] if not plugin_is_ours(entry)]
                if rest != old["plugin"]:
                    write_text(legacy, set_member(text, "plugin", rest) if rest else delete_member(text, "plugin"))
        except Unreadable:
            pass
    return "OpenCode ok"


# --- The user's own agents


def custom(agent):
    name = agent["name"]
    raw = agent["config_path"]
    if raw.startswith("~/"):
        raw = raw[2:].lstrip("/")
        if not raw:
            return name + " skipped"
    if not raw:
        return name + " skipped"
    path = home / raw
    if not present(path.parent, [agent["source"]]):
        return name + " skipped"
    key = agent["config_key"]
    events = [event for event, _ in agent["events"]]
    try:
        text, settings = read_json(path)
        hooks = hooks_object(settings, key)
        check_lists(hooks, events)
        remove_ours(hooks)
        command = hook_command(agent["source"])
        for event, timeout in agent["events"]:
            matcher = "*" if agent["format"] == "claude" else None
            append(hooks, event, [group(command, timeout, matcher)])
        text = set_member(text, key, hooks)
    except Unreadable:
        return name + " config unreadable"
    write_text(path, text)
    return name + " ok"


# Run as a program; imported, only the definitions above are read.
if __name__ == "__main__":
    parts = [
        claude_like(".claude", ["claude"], "claude", "Claude"),
        claude_like(".qoder", ["qodercli", "qoder"], "qoder", "Qoder"),
        hermes(),
        codex(),
        claude_like(".codebuddy", ["codebuddy"], "codebuddy", "CodeBuddy"),
        traecli(),
        opencode(),
    ]
    parts += [custom(agent) for agent in custom_clis]
    print(" \u00b7 ".join(parts))
