"""Codex's shared app-server as a client of its control socket meets it, and no further: a WebSocket server on
a Unix socket that answers "initialize" with a result, takes "initialized", lists no loaded thread and refuses
every other request with an error. It appends "open", each message's method and "closed" to LOG, one a line,
and creates READY once it listens.

    codex_control_socket.py SOCKET LOG READY
"""
import asyncio
import json
import os
import sys

import websockets

path, log, ready = sys.argv[1:4]


def record(text):
    with open(log, "a") as out:
        out.write(text + "\n")


async def handler(ws, *rest):
    record("open")
    try:
        async for text in ws:
            message = json.loads(text)
            method = message.get("method")
            record(method or "reply")
            if "id" not in message or method is None:
                continue
            if method == "initialize":
                result = {"userAgent": "control-socket-stand-in"}
            elif method == "thread/loaded/list":
                result = {"data": [], "nextCursor": None}
            else:
                await ws.send(json.dumps({"id": message["id"],
                                          "error": {"code": -32601, "message": "not offered here"}}))
                continue
            await ws.send(json.dumps({"id": message["id"], "result": result}))
    except websockets.ConnectionClosed:
        pass
    finally:
        record("closed")


async def main():
    # As Codex makes it: a folder only its user may enter, a socket only its user may use.
    os.makedirs(os.path.dirname(path), mode=0o700, exist_ok=True)
    async with websockets.unix_serve(handler, path):
        os.chmod(path, 0o600)
        open(ready, "w").close()
        await asyncio.Future()


asyncio.run(main())
