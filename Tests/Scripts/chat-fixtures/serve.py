#!/usr/bin/python3
"""Serves one page of this folder (page.html unless named) on 127.0.0.1 and exits when the page reports that
it has written its stores.

    serve.py [port] [page]

Prints the port on the first line, then the page's outcome. Gives up after ten minutes without one."""
import http.server
import os
import sys
import time
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
PAGE = sys.argv[2] if len(sys.argv) > 2 else "page.html"


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        url = urllib.parse.urlparse(self.path)
        if url.path == "/done":
            self.send_response(204)
            self.end_headers()
            outcome = urllib.parse.parse_qs(url.query).get("outcome", ["?"])[0]
            print(outcome, flush=True)
            self.server.outcome = outcome
            return
        if url.path not in ("/" + PAGE, "/store-writing.js"):
            self.send_response(404)
            self.end_headers()
            return
        with open(os.path.join(HERE, url.path[1:]), "rb") as page:
            body = page.read()
        self.send_response(200)
        kind = "text/javascript" if url.path.endswith(".js") else "text/html"
        self.send_header("Content-Type", kind + "; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


server = http.server.HTTPServer(("127.0.0.1", int(sys.argv[1]) if len(sys.argv) > 1 else 0), Handler)
server.outcome = None
print(server.server_address[1], flush=True)
# A page that never reports (Chromium stuck, or showing an error page) ends the wait after ten minutes; the
# largest store is written in well under one.
deadline = time.monotonic() + 600
while server.outcome is None:
    server.timeout = deadline - time.monotonic()
    if server.timeout <= 0:
        print("the page did not report within 600 s", flush=True)
        sys.exit(1)
    server.handle_request()
sys.exit(0 if server.outcome == "ok" else 1)
