#!/usr/bin/env python3
# Vidav remote hook: takes an agent's hook payload on a remote machine and hands it to the Vidav panel through
# the ssh-forwarded socket, tagged with the host's id and name. Permission requests and questions wait for the
# user's decision and print it for the agent. Failures stay quiet: an agent must never stall on the panel.
#
# On a shared machine another user can bind the socket's name while the forward is down, so the hook talks
# only to a socket of its own user: the file must be a socket owned by this uid, and the process that
# accepted the connection must run as this uid. Anything else gets nothing, and the agent falls back to
# asking in its own terminal.
#
# When the network under the forward goes away (a laptop asleep, another Wi-Fi), the remote sshd keeps the
# forward's listener for as long as it believes the connection alive: it takes a connection there and never
# answers. A request that waits for the user first asks the socket a plain request, as the application's own
# look at the path does; with no reply within a few seconds nobody is there and the agent asks by itself.
import json
import os
import socket
import stat
import struct
import sys

BLOCKING_EVENTS = {"PermissionRequest"}
# How long a listener may take to answer the plain request before the forward counts as dead.
ANSWER_SECONDS = 3


def is_blocking(payload):
    event = payload.get("hook_event_name")
    if event in BLOCKING_EVENTS:
        return True
    return event == "Notification" and isinstance(payload.get("question"), str)


def owned_socket(path):
    try:
        info = os.lstat(path)
    except OSError:
        return False
    return stat.S_ISSOCK(info.st_mode) and info.st_uid == os.getuid()


def peer_uid(client):
    if hasattr(socket, "SO_PEERCRED"):
        pid_uid_gid = client.getsockopt(socket.SOL_SOCKET, socket.SO_PEERCRED, struct.calcsize("3i"))
        return struct.unpack("3i", pid_uid_gid)[1]
    if sys.platform == "darwin" or "bsd" in sys.platform:
        # LOCAL_PEERCRED (SOL_LOCAL 0, option 1): struct xucred begins with its version and the uid.
        xucred = client.getsockopt(0, 1, 76)
        return struct.unpack("=Ii", xucred[:8])[1]
    return None


def connected(socket_path, timeout):
    """A connection to the socket whose listener runs as this uid, or None."""
    client = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    try:
        client.settimeout(timeout)
        client.connect(socket_path)
        # The name may have changed hands since the check: the listener itself must be ours.
        if peer_uid(client) == os.getuid():
            return client
    except (OSError, struct.error):
        pass
    client.close()
    return None


def someone_answers(socket_path):
    """Whether a hook server answers a plain request at the socket: the hook server answers it at once with a
    JSON object, a listener left from a dead forward never."""
    client = connected(socket_path, ANSWER_SECONDS)
    if client is None:
        return False
    try:
        client.sendall(b"{}")
        client.shutdown(socket.SHUT_WR)
        reply = client.recv(64)
    except OSError:
        return False
    finally:
        client.close()
    return reply.startswith(b"{")


def main():
    socket_path = os.environ.get("VIDAV_SOCKET_PATH") or "/tmp/vidav-%d.sock" % os.getuid()
    try:
        payload = json.loads(sys.stdin.buffer.read().decode("utf-8"))
    except (ValueError, UnicodeDecodeError):
        return 0
    if not isinstance(payload, dict):
        return 0
    source = os.environ.get("VIDAV_SOURCE")
    if source:
        payload["_source"] = source
    payload["_remote_host_id"] = os.environ.get("VIDAV_REMOTE_HOST_ID", "")
    payload["_remote_host_name"] = os.environ.get("VIDAV_REMOTE_HOST_NAME", "")
    payload["_ppid"] = 0
    blocking = is_blocking(payload)
    if not owned_socket(socket_path):
        return 0
    if blocking and not someone_answers(socket_path):
        return 0

    client = connected(socket_path, 3 if blocking else 1)
    if client is None:
        return 0
    try:
        client.sendall(json.dumps(payload, ensure_ascii=False).encode("utf-8"))
        # The half-close marks the end of the request.
        client.shutdown(socket.SHUT_WR)
        # The user may take as long as they need to decide.
        client.settimeout(None if blocking else 2)
        reply = bytearray()
        while True:
            chunk = client.recv(65536)
            if not chunk:
                break
            reply.extend(chunk)
    except OSError:
        return 0
    finally:
        client.close()
    if blocking and reply:
        sys.stdout.buffer.write(bytes(reply))
        sys.stdout.buffer.flush()
    return 0


if __name__ == "__main__":
    sys.exit(main())
