#!/usr/bin/python3
"""An FTP server for tests (pyftpdlib) on 127.0.0.1 (or --host, "::1" for IPv6) at a port
the system picks; prints "PORT <n>" once it listens. One user whose home is --root.

  --tls none|offer|require   explicit TLS (AUTH TLS) not at all, when the client asks, or always
  --no-mlsd                  a server that does not know MLSD
  --short-store              every stored file is cut to half its size after the upload
  --break-store              the data connection of an upload is cut half a second into it
  --log FILE                 every command, one a line (the password replaced by ***)
"""
import argparse
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import DTPHandler, FTPHandler, ThrottledDTPHandler
from pyftpdlib.log import logger
from pyftpdlib.servers import FTPServer


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--host", default="127.0.0.1")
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
    dtp = DTPHandler
    if args.tls != "none":
        from pyftpdlib.handlers import TLS_DTPHandler, TLS_FTPHandler
        base = TLS_FTPHandler

        class PatientTlsDTP(TLS_DTPHandler):
            # A client may start the data channel's TLS handshake before it sends the
            # transfer command; pyftpdlib would take that first read for a hang-up.
            def readable(self):
                if self._ssl_accepting and not self._initialized:
                    return True
                return super().readable()

        dtp = PatientTlsDTP

    class SlowDTP(ThrottledDTPHandler, dtp):
        read_limit = 100 * 1024

    class Handler(base):
        def pre_process_command(self, line, cmd, arg):
            if args.log:
                shown = "PASS ***" if cmd == "PASS" else line
                with open(args.log, "a", encoding="utf-8") as log:
                    log.write(shown + "\n")
            return super().pre_process_command(line, cmd, arg)

        def ftp_STOR(self, file, mode="w"):
            result = super().ftp_STOR(file, mode)
            if args.break_store:
                self.ioloop.call_later(0.5, self.break_transfer)
            return result

        def break_transfer(self):
            channel = self.data_channel
            if channel is not None:
                channel._resp = ("426 Connection closed; transfer aborted.", logger.debug)
                channel.close()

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
        # With TLS 1.3 the server's session tickets can still sit unread on the client's
        # data socket when the client closes it after an upload; the reset that follows
        # makes pyftpdlib drop the file's tail now and then. The client sees that (the size
        # in the listing differs) but the tests need a server that keeps what it was sent.
        from OpenSSL import SSL
        Handler.ssl_options = Handler.ssl_options | SSL.OP_NO_TLSv1_3
    if args.no_mlsd:
        Handler.proto_cmds = {k: v for k, v in base.proto_cmds.items() if k != "MLSD"}
    # A slow data connection, so that the upload is surely under way when it is cut.
    Handler.dtp_handler = SlowDTP if args.break_store else dtp

    server = FTPServer((args.host, 0), Handler)
    print("PORT %d" % server.address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    sys.exit(main())
