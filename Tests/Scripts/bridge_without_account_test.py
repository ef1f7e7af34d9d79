#!/usr/bin/env python3
"""The shipped bridge, run as a user id that the machine's password file does not know, forwards an event to a
real socket server of that user: with HOME set, and without it. A statically linked bridge that asked the C
library's name service for its account would need that library's shared modules at run time.

    bridge_without_account_test.py <vidav-bridge>

Taking another user id needs root; without it the test is skipped (exit 77).
"""
import json
import os
import pwd
import shutil
import socket
import subprocess
import sys
import tempfile
import traceback

SKIPPED = 77
PATIENCE_SECONDS = 20
EVENT = {"session_id": "no-account", "hook_event_name": "Stop"}


def unknown_user_id() -> int:
    for uid in range(61000, 62000):
        try:
            pwd.getpwuid(uid)
        except KeyError:
            return uid
    raise SystemExit("no free user id between 61000 and 62000")


def forward(bridge: str, folder: str, home: str | None) -> str | None:
    """Runs the bridge once against a listener at <folder>/hook.sock; what went wrong, or None."""
    path = os.path.join(folder, "hook.sock")
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as listener:
        listener.bind(path)
        listener.listen(1)
        listener.settimeout(PATIENCE_SECONDS)
        environment = {"VIDAV_SOCKET_PATH": path}
        if home is not None:
            environment["HOME"] = home
        child = subprocess.Popen([bridge, "--source", "claude"], stdin=subprocess.PIPE,
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=environment)
        child.stdin.write(json.dumps(EVENT).encode())
        child.stdin.close()
        request = b""
        try:
            connection, _ = listener.accept()
            with connection:
                connection.settimeout(PATIENCE_SECONDS)
                while chunk := connection.recv(65536):
                    request += chunk
                connection.sendall(b"{}")
        except socket.timeout:
            pass
        try:
            child.wait(PATIENCE_SECONDS)
        except subprocess.TimeoutExpired:
            child.kill()
            child.wait()
            return "the bridge did not exit"
        os.unlink(path)
        errors = child.stderr.read().decode(errors="replace")
        if child.returncode != 0 or errors:
            return f"the bridge exited with {child.returncode}: {errors!r}"
        if not request:
            return "no request reached the socket"
        sent = json.loads(request)
        if any(sent.get(key) != value for key, value in EVENT.items()):
            return f"the request lost the event: {request!r}"
    return None


def as_unknown_user(bridge: str, folder: str) -> int:
    try:
        pwd.getpwuid(os.getuid())
        print(f"user id {os.getuid()} has an entry in the password file")
        return 1
    except KeyError:
        pass
    home = os.path.join(folder, "home")
    os.mkdir(home, 0o700)
    failures = 0
    for label, given_home in (("HOME set", home), ("HOME unset", None)):
        problem = forward(bridge, folder, given_home)
        print(f"{label}: {problem or 'forwarded'}", flush=True)
        failures += problem is not None
    return 1 if failures else 0


def main() -> int:
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    if os.geteuid() != 0:
        print("skipped: taking another user id needs root")
        return SKIPPED
    uid = unknown_user_id()
    with tempfile.TemporaryDirectory(prefix="vidav-no-account-") as folder:
        # A copy the other user can reach wherever the build folder lies.
        bridge = os.path.join(folder, "vidav-bridge")
        shutil.copy(sys.argv[1], bridge)
        os.chown(folder, uid, uid)
        os.chmod(folder, 0o700)
        sys.stdout.flush()
        child = os.fork()
        if child == 0:
            status = 1
            try:
                os.setgroups([])
                os.setgid(uid)
                os.setuid(uid)
                status = as_unknown_user(bridge, folder)
            except BaseException:
                traceback.print_exc()
            sys.stdout.flush()
            os._exit(status)
        _, status = os.waitpid(child, 0)
        return os.waitstatus_to_exitcode(status)


if __name__ == "__main__":
    sys.exit(main())
