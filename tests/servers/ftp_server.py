#!/usr/bin/python3
"""An FTP server for tests (pyftpdlib) on 127.0.0.1 (or --host, "::1" for IPv6) at a port
the system picks; prints "PORT <n>" once it listens. One user whose home is --root.

  --tls none|offer|require   explicit TLS (AUTH TLS) not at all, when the client asks, or always
  --no-mlsd                  a server that does not know MLSD
  --nlst-needs-argument      NLST without a name is refused ("500 NLST requires an argument",
                             as Twisted's server does)
  --short-store              every stored file is cut to half its size after the upload
  --short-store-final        the same, but only files whose name does not end in ".part"
  --break-store              the data connection of an upload is cut half a second into it
  --read-limit BYTES         an upload's data are read at most BYTES a second (a slow line)
  --log FILE                 every command, one a line (the password replaced by ***)
  --perm PERMS               the user's rights as pyftpdlib spells them (default elradfmwMT;
                             "elrw" stores but neither renames nor deletes)

Faults made on purpose, each for the first N times (counted over all connections):
  --cut-stores N --cut-at BYTES   the data connection of a STOR is closed (426) once the
                                  file holds BYTES bytes
  --refuse-greeting N             a connection is greeted with 421 and closed
  --answer CMD:CODE:N             CMD is answered with CODE (and nothing else is done)
  --reset-at CMD:N                the control connection is reset when CMD arrives
  --silent-at CMD:N               CMD gets no reply at all
  --refuse-rename-onto-existing   RNTO is answered 553 while the target exists (always)
  --lose-rename-reply N           RNTO renames, then the connection closes without a reply
  --rename-copies                 RNTO copies the file and keeps the old name too (answers 250)
  --rename-loses-file             RNTO removes the file and answers 250
Server-side checksums:
  --checksums HASH,XSHA256,XSHA1,XMD5,XCRC   the commands offered (HASH with SHA-256,
                                             SHA-1 and MD5)
  --checksum-lies N               the first N checksums are of other bytes
"""
import argparse
import hashlib
import os
import shutil
import socket
import struct
import sys
import zlib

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
    parser.add_argument("--nlst-needs-argument", action="store_true")
    parser.add_argument("--short-store", action="store_true")
    parser.add_argument("--short-store-final", action="store_true")
    parser.add_argument("--break-store", action="store_true")
    parser.add_argument("--read-limit", type=int, default=0)
    parser.add_argument("--log")
    parser.add_argument("--perm", default="elradfmwMT")
    parser.add_argument("--cut-stores", type=int, default=0)
    parser.add_argument("--cut-at", type=int, default=0)
    parser.add_argument("--refuse-greeting", type=int, default=0)
    parser.add_argument("--answer", action="append", default=[])
    parser.add_argument("--reset-at", action="append", default=[])
    parser.add_argument("--silent-at", action="append", default=[])
    parser.add_argument("--refuse-rename-onto-existing", action="store_true")
    parser.add_argument("--lose-rename-reply", type=int, default=0)
    parser.add_argument("--rename-copies", action="store_true")
    parser.add_argument("--rename-loses-file", action="store_true")
    parser.add_argument("--checksums", default="")
    parser.add_argument("--checksum-lies", type=int, default=0)
    args = parser.parse_args()

    # What is left of each counted fault.
    left = {"cut": args.cut_stores, "greeting": args.refuse_greeting,
            "rename": args.lose_rename_reply, "lies": args.checksum_lies}
    answers = {}
    for item in args.answer:
        cmd, code, times = item.split(":")
        answers[cmd.upper()] = [code, int(times)]
    resets = {}
    for item in args.reset_at:
        cmd, times = item.split(":")
        resets[cmd.upper()] = int(times)
    silences = {}
    for item in args.silent_at:
        cmd, times = item.split(":")
        silences[cmd.upper()] = int(times)
    checksums = [c for c in args.checksums.upper().split(",") if c]

    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, args.root, perm=args.perm)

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

    class CuttingDTP(dtp):
        # Closes the data connection of a store once the file holds --cut-at bytes.
        cutting = False

        def handle_read(self):
            super().handle_read()
            if self.cutting and self.file_obj is not None and not self._closed:
                self.file_obj.flush()
                if self.file_obj.tell() >= args.cut_at:
                    self._resp = ("426 Connection closed; transfer aborted.", logger.debug)
                    self.close()

        handle_read_event = handle_read  # what the I/O loop calls

    def digest(path, algorithm):
        with open(path, "rb") as f:
            data = f.read()
        if left["lies"] > 0:
            left["lies"] -= 1
            data = data + b"x"
        if algorithm == "CRC32":
            return "%08x" % (zlib.crc32(data) & 0xFFFFFFFF)
        return hashlib.new({"SHA-256": "sha256", "SHA-1": "sha1", "MD5": "md5"}[algorithm],
                           data).hexdigest()

    class Handler(base):
        hash_algorithm = "SHA-256"

        def __init__(self, *a, **kw):
            super().__init__(*a, **kw)
            if "HASH" in checksums:
                self._extra_feats.append("HASH SHA-256*;SHA-1;MD5")
            for c in checksums:
                if c != "HASH":
                    self._extra_feats.append(c)

        def handle(self):
            if left["greeting"] > 0:
                left["greeting"] -= 1
                self.respond("421 Too many users, try again later.")
                self.close_when_done()
                return
            super().handle()

        def pre_process_command(self, line, cmd, arg):
            if args.log:
                shown = "PASS ***" if cmd == "PASS" else line
                with open(args.log, "a", encoding="utf-8") as log:
                    log.write(shown + "\n")
            if resets.get(cmd, 0) > 0:
                resets[cmd] -= 1
                # A reset, not an orderly close: the client's next read fails at once.
                self.socket.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER,
                                       struct.pack("ii", 1, 0))
                self.close()
                return
            if silences.get(cmd, 0) > 0:
                silences[cmd] -= 1
                return
            if args.nlst_needs_argument and cmd == "NLST" and not arg:
                self.respond("500 NLST requires an argument")
                return
            if cmd in answers and answers[cmd][1] > 0:
                answers[cmd][1] -= 1
                self.respond("%s Fault made by the test server." % answers[cmd][0])
                return
            return super().pre_process_command(line, cmd, arg)

        def ftp_STOR(self, file, mode="w"):
            result = super().ftp_STOR(file, mode)
            if args.break_store:
                self.ioloop.call_later(0.5, self.break_transfer)
            return result

        def on_incomplete_file_received(self, path):
            pass  # pyftpdlib keeps what arrived; a client continues from there

        def ftp_RNTO(self, path):
            if args.refuse_rename_onto_existing and self._rnfr and self.fs.lexists(path):
                self._rnfr = None
                self.respond("553 Requested action not taken: file exists.")
                return
            if (args.rename_copies or args.rename_loses_file) and self._rnfr:
                source, self._rnfr = self._rnfr, None
                if args.rename_copies:
                    shutil.copyfile(source, path)
                else:
                    os.remove(source)
                self.respond("250 Renaming ok.")
                return
            if left["rename"] > 0 and self._rnfr:
                left["rename"] -= 1
                self.fs.rename(self._rnfr, path)
                self._rnfr = None
                self.close()
                return
            return super().ftp_RNTO(path)

        def ftp_OPTS(self, line):
            parts = line.split(" ")
            if parts[0].upper() == "HASH" and "HASH" in checksums:
                if len(parts) == 2 and parts[1].upper() in ("SHA-256", "SHA-1", "MD5"):
                    self.hash_algorithm = parts[1].upper()
                    self.respond("200 " + self.hash_algorithm)
                else:
                    self.respond("501 Unknown algorithm.")
                return
            return super().ftp_OPTS(line)

        def checksum(self, path, algorithm, named):
            if not self.fs.isfile(path):
                self.respond("550 No such file.")
                return
            value = digest(path, algorithm)
            if named:
                size = self.fs.getsize(path)
                self.respond("213 %s 0-%d %s %s" % (algorithm, size, value,
                                                    self.fs.fs2ftp(path).split("/")[-1]))
            else:
                self.respond("213 " + value)

        def ftp_HASH(self, path):
            self.checksum(path, self.hash_algorithm, True)

        def ftp_XSHA256(self, path):
            self.checksum(path, "SHA-256", False)

        def ftp_XSHA1(self, path):
            self.checksum(path, "SHA-1", False)

        def ftp_XMD5(self, path):
            self.checksum(path, "MD5", False)

        def ftp_XCRC(self, path):
            self.checksum(path, "CRC32", False)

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
            if args.short_store or (args.short_store_final and not path.endswith(".part")):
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
    commands = dict(base.proto_cmds)
    if args.no_mlsd:
        commands = {k: v for k, v in commands.items() if k not in ("MLSD", "MLST")}
    for c in checksums:
        commands[c] = dict(perm="l", auth=True, arg=True, help="Syntax: %s <SP> file-name" % c)
    Handler.proto_cmds = commands
    # A slow data connection, so that the upload is surely under way when it is cut.
    Handler.dtp_handler = SlowDTP if args.break_store else dtp
    if args.read_limit:
        class ThrottledDTP(ThrottledDTPHandler, dtp):
            read_limit = args.read_limit

        Handler.dtp_handler = ThrottledDTP
    if args.cut_stores:
        Handler.dtp_handler = CuttingDTP

        original_stor = Handler.ftp_STOR

        def counted_stor(self, file, mode="w"):
            CuttingDTP.cutting = left["cut"] > 0
            if left["cut"] > 0:
                left["cut"] -= 1
            return original_stor(self, file, mode)

        Handler.ftp_STOR = counted_stor

    server = FTPServer((args.host, 0), Handler)
    print("PORT %d" % server.address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    sys.exit(main())
