#!/usr/bin/python3
"""A small web server for tests: serves the files of one folder over HTTP or HTTPS on
127.0.0.1 at a port the system picks, and prints "PORT <n>" once it listens.

Paths with special answers (each option may repeat):
  --redirect PATH   302 to /elsewhere
  --huge PATH       a 4 MiB body
  --status PATH=N   status N with a short body
  --cut PATH        the file's headers and half of its body, then the connection closes
  --drip PATH       headers announcing 1 MiB, then one byte of body a second until the
                    client goes (a service that is slow, not silent)
  --redirect-to PATH STATUS URL
                    STATUS (301, 302...) with Location URL, another server's address
A request log (method, path, User-Agent) goes to --log when given.
"""
import argparse
import http.server
import os
import ssl
import sys
import time


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--redirect", action="append", default=[])
    parser.add_argument("--huge", action="append", default=[])
    parser.add_argument("--status", action="append", default=[])
    parser.add_argument("--cut", action="append", default=[])
    parser.add_argument("--drip", action="append", default=[])
    parser.add_argument("--redirect-to", nargs=3, action="append", default=[],
                        metavar=("PATH", "STATUS", "URL"))
    parser.add_argument("--log")
    args = parser.parse_args()
    statuses = dict((p, int(n)) for p, n in (s.rsplit("=", 1) for s in args.status))
    redirects = dict((p, (int(n), url)) for p, n, url in args.redirect_to)

    class Handler(http.server.SimpleHTTPRequestHandler):
        def __init__(self, *a, **kw):
            super().__init__(*a, directory=args.root, **kw)

        def log_message(self, fmt, *a):
            pass

        def do_GET(self):
            if args.log:
                with open(args.log, "a", encoding="utf-8") as log:
                    log.write("%s %s %s\n" % (self.command, self.path,
                                              self.headers.get("User-Agent", "")))
            if self.path in args.redirect:
                self.send_response(302)
                self.send_header("Location", "/elsewhere")
                self.send_header("Content-Length", "9")
                self.end_headers()
                self.wfile.write(b"elsewhere")
                return
            if self.path in redirects:
                status, url = redirects[self.path]
                self.send_response(status)
                self.send_header("Location", url)
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            if self.path in args.drip:
                self.send_response(200)
                self.send_header("Content-Length", str(1024 * 1024))
                self.end_headers()
                self.wfile.flush()
                try:
                    for _ in range(1024 * 1024):
                        self.wfile.write(b"4")
                        self.wfile.flush()
                        time.sleep(1)
                except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
                    pass
                self.close_connection = True
                return
            if self.path in args.huge:
                body = b"41" * (2 * 1024 * 1024)
                self.send_response(200)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)
                return
            if self.path in args.cut:
                with open(os.path.join(args.root, self.path.lstrip("/")), "rb") as f:
                    body = f.read()
                self.send_response(200)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body[: len(body) // 2])
                self.wfile.flush()
                self.close_connection = True
                self.connection.shutdown(2)
                return
            if self.path in statuses:
                self.send_response(statuses[self.path])
                self.send_header("Content-Length", "4")
                self.end_headers()
                self.wfile.write(b"4142")
                return
            super().do_GET()

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print("PORT %d" % server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    sys.exit(main())
