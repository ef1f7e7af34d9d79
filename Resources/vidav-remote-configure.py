
# The remote half of a remote host's install; python3 is all it needs. It only reads and writes bytes: every
# edit of an agent's file is computed by the application's own installer. The preamble above says what to do:
# with `request`, read the folders, commands and files the application asks about and print them as one JSON
# object; with `prepared`, write the bytes the application computed from that reading and print the labels of
# the files that changed in between, as a JSON list.
#
# The agents' files are the user's. A file is written only when it still holds the bytes that were read, so
# an edit made in between is never lost. A link (a dotfiles checkout, say) is
# followed and its target written.

import base64


def codex_home():
    value = os.environ.get("CODEX_HOME", "").strip()
    if value:
        if value.startswith("~"):
            value = str(home) + value[1:]
        return pathlib.Path(value)
    return home / ".codex"


def resolve(name):
    """A name of the application's: "$CODEX_HOME" and what lies under it, else a path under the home (an
    absolute one stands for itself)."""
    if name == "$CODEX_HOME":
        return codex_home()
    if name.startswith("$CODEX_HOME/"):
        return codex_home() / name[len("$CODEX_HOME/"):]
    return home / name


# --- Reading


def read_file(path):
    entry = {"real": os.path.realpath(path), "isFile": path.is_file()}
    try:
        entry["bytes"] = base64.b64encode(path.read_bytes()).decode("ascii")
    except FileNotFoundError:
        entry["bytes"] = None
    except OSError as error:
        entry["error"] = error.strerror or str(error)
    return entry


def read(asked):
    return {
        "folders": {name: resolve(name).is_dir() for name in asked["folders"]},
        "commands": {name: bool(shutil.which(name)) for name in asked["commands"]},
        "files": {name: read_file(resolve(name)) for name in asked["files"]},
    }


# --- Files


def current_bytes(path):
    try:
        return pathlib.Path(os.path.realpath(path)).read_bytes()
    except FileNotFoundError:
        return None


def write_bytes(path, data):
    """Writes `data` through a unique temporary file renamed over `path`, keeping the file's mode. A file that
    already holds `data` is left alone, so a second run changes nothing."""
    path = pathlib.Path(os.path.realpath(path))
    if current_bytes(path) == data:
        return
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
            handle.flush()
            os.fsync(handle.fileno())
        if mode is not None:
            os.chmod(temporary, mode)
        os.replace(temporary, path)
    except BaseException:
        try:
            os.unlink(temporary)
        except OSError:
            pass
        raise


def write_prepared(files):
    """Writes each computed file that still holds what was read; the labels of those that changed since."""
    changed = set()
    for entry in files:
        path = resolve(entry["name"])
        was = None if entry["was"] is None else base64.b64decode(entry["was"])
        if current_bytes(path) != was:
            changed.add(entry["label"])
    for entry in files:
        if entry["label"] not in changed:
            write_bytes(resolve(entry["name"]), base64.b64decode(entry["bytes"]))
    return changed


# Run as a program; imported, only the definitions above are read.
if __name__ == "__main__":
    if request is not None:
        print(json.dumps(read(request)))
    else:
        print(json.dumps(sorted(write_prepared(prepared["files"]))))
