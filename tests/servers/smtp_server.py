#!/usr/bin/python3
"""An SMTP server for tests and the demo (aiosmtpd): listens on 127.0.0.1 at a port the
system picks and prints "PORT <n>" once it listens.

  --cert/--key           the server's certificate and key (PEM)
  --starttls             offer STARTTLS (needs --cert)
  --implicit-tls         TLS from the first byte (needs --cert)
  --tls12-only           offer no TLS version but 1.2
  --user/--password      require AUTH with exactly these credentials before MAIL
  --plain-auth-only      with --user/--password: announce AUTH PLAIN only (no LOGIN), and
                         take mail without a login as well
  --refuse ADDRESS       answer RCPT TO of this address with 550 (may repeat)
  --save FOLDER          store every accepted message as N.eml, with N.json beside it
                         holding the envelope, the TLS version and the AUTH mechanism

Only what a test needs to check is saved; the password is never written.
"""
import argparse
import asyncio
import json
import os
import signal
import ssl
import sys

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


class Handler:
    def __init__(self, folder, refused):
        self.folder = folder
        self.refused = set(a.lower() for a in refused)
        self.count = 0

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.lower() in self.refused:
            return "550 5.1.1 Mailbox unavailable"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        if self.folder:
            self.count += 1
            base = os.path.join(self.folder, str(self.count))
            with open(base + ".eml.part", "wb") as f:
                f.write(envelope.original_content)
            tls = server.transport.get_extra_info("ssl_object")
            info = {
                "mail_from": envelope.mail_from,
                "rcpt_tos": envelope.rcpt_tos,
                "tls": tls.version() if tls else None,
                "auth_mechanism": getattr(session, "mechanism", None),
                "auth_login": getattr(session, "login", None),
            }
            with open(base + ".json", "w", encoding="utf-8") as f:
                json.dump(info, f)
            # The message appears only when complete, so a reader never sees half of one.
            os.rename(base + ".eml.part", base + ".eml")
        return "250 Message accepted for delivery"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--starttls", action="store_true")
    parser.add_argument("--implicit-tls", action="store_true")
    parser.add_argument("--tls12-only", action="store_true")
    parser.add_argument("--user")
    parser.add_argument("--password")
    parser.add_argument("--plain-auth-only", action="store_true")
    parser.add_argument("--refuse", action="append", default=[])
    parser.add_argument("--save")
    args = parser.parse_args()

    context = None
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
        if args.tls12_only:
            context.minimum_version = ssl.TLSVersion.TLSv1_2
            context.maximum_version = ssl.TLSVersion.TLSv1_2

    def authenticator(server, session, envelope, mechanism, auth_data):
        ok = (isinstance(auth_data, LoginPassword)
              and auth_data.login == args.user.encode()
              and auth_data.password == args.password.encode())
        if ok:
            session.mechanism = mechanism
            session.login = auth_data.login.decode()
        # handled=False lets the server answer a failure with its own 535.
        return AuthResult(success=ok, handled=False)

    if args.save:
        os.makedirs(args.save, exist_ok=True)
    handler = Handler(args.save, args.refuse)
    auth = {}
    if args.user is not None:
        # With STARTTLS offered, AUTH waits for it; otherwise (implicit TLS or a plain
        # server) it is announced at once.
        auth = dict(authenticator=authenticator, auth_required=not args.plain_auth_only,
                    auth_require_tls=args.starttls)
        if args.plain_auth_only:
            auth["auth_exclude_mechanism"] = ["LOGIN"]

    def factory():
        return SMTP(handler, hostname="localhost",
                    tls_context=context if args.starttls else None, **auth)

    loop = asyncio.new_event_loop()
    asyncio.set_event_loop(loop)
    server = loop.run_until_complete(loop.create_server(
        factory, "127.0.0.1", 0, ssl=context if args.implicit_tls else None))
    print("PORT %d" % server.sockets[0].getsockname()[1], flush=True)
    loop.add_signal_handler(signal.SIGTERM, loop.stop)
    try:
        loop.run_forever()
    except KeyboardInterrupt:
        pass
    server.close()


if __name__ == "__main__":
    sys.exit(main())
