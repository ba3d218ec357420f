#!/usr/bin/python3
"""An FTP server for tests (pyftpdlib) on 127.0.0.1 at a port the system picks; prints
"PORT <n>" once it listens. One user whose home is --root.

  --tls none|offer|require   explicit TLS (AUTH TLS) not at all, when the client asks, or always
  --no-mlsd                  a server that does not know MLSD
  --short-store              every stored file is cut to half its size after the upload
  --break-store              the data connection of an upload is closed after 64 KiB
  --log FILE                 every command, one a line (the password replaced by ***)
"""
import argparse
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import DTPHandler, FTPHandler
from pyftpdlib.servers import FTPServer


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--tls", choices=["none", "offer", "require"], default="none")
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--no-mlsd", action="store_true")
    parser.add_argument("--short-store", action="store_true")
    parser.add_argument("--break-store", action="store_true")
    parser.add_argument("--log")
    args = parser.parse_args()

    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, args.root, perm="elradfmwMT")

    base = FTPHandler
    if args.tls != "none":
        from pyftpdlib.handlers import TLS_FTPHandler
        base = TLS_FTPHandler

    class BreakingDTP(DTPHandler):
        def handle_read(self):
            super().handle_read()
            if self.tot_bytes_received >= 64 * 1024:
                self.socket.close()
                self.close()

    class Handler(base):
        def pre_process_command(self, line, cmd, arg):
            if args.log:
                shown = "PASS ***" if cmd == "PASS" else line
                with open(args.log, "a", encoding="utf-8") as log:
                    log.write(shown + "\n")
            return super().pre_process_command(line, cmd, arg)

        def on_file_received(self, path):
            if args.short_store:
                with open(path, "r+b") as stored:
                    stored.seek(0, 2)
                    stored.truncate(stored.tell() // 2)

    Handler.authorizer = authorizer
    Handler.auth_failed_timeout = 0
    Handler.banner = "test server ready"
    if args.tls != "none":
        Handler.certfile = args.cert
        Handler.keyfile = args.key
        Handler.tls_control_required = args.tls == "require"
        Handler.tls_data_required = args.tls == "require"
    if args.no_mlsd:
        Handler.proto_cmds = {k: v for k, v in base.proto_cmds.items() if k != "MLSD"}
    if args.break_store:
        Handler.dtp_handler = BreakingDTP

    server = FTPServer(("127.0.0.1", 0), Handler)
    print("PORT %d" % server.address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    sys.exit(main())
