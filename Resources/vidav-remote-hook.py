#!/usr/bin/env python3
# Vidav remote hook: takes an agent's hook payload on a remote machine and hands it to the Vidav panel through
# the ssh-forwarded socket, tagged with the host's id and name. Permission requests and questions wait for the
# user's decision and print it for the agent. Failures stay quiet: an agent must never stall on the panel.
import json
import os
import socket
import sys

BLOCKING_EVENTS = {"PermissionRequest"}


def is_blocking(payload):
    event = payload.get("hook_event_name")
    if event in BLOCKING_EVENTS:
        return True
    return event == "Notification" and isinstance(payload.get("question"), str)


def main():
    socket_path = os.environ.get("VIDAV_SOCKET_PATH") or "/tmp/vidav.sock"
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

    client = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    try:
        client.settimeout(3 if blocking else 1)
        client.connect(socket_path)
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
