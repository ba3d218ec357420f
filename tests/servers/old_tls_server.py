#!/usr/bin/python3
"""An SMTP server that speaks only TLS 1.0 and 1.1, as an old mail server does: listens on
127.0.0.1 at a port the system picks and prints "PORT <n>" once it listens. Its handshakes
are those of OpenSSL itself (blocking sockets), so a client that wants a newer version gets
OpenSSL's own alert.

  --cert/--key     the server's certificate and key (PEM)
  --implicit-tls   TLS from the first byte; otherwise STARTTLS is offered after EHLO
  --log FILE       one line for every handshake: "TLSv1.1", or "failed: <OpenSSL's reason>"

After a handshake it takes a message for any recipient and keeps nothing.
"""
import argparse
import socket
import ssl
import sys
import threading
import warnings


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--implicit-tls", action="store_true")
    parser.add_argument("--log")
    args = parser.parse_args()

    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    # OpenSSL's security level 0 is what still lets it speak TLS 1.0 and 1.1.
    context.set_ciphers("DEFAULT:@SECLEVEL=0")
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)
        context.minimum_version = ssl.TLSVersion.TLSv1
        context.maximum_version = ssl.TLSVersion.TLSv1_1
    lock = threading.Lock()

    def log(line):
        if args.log:
            with lock, open(args.log, "a", encoding="utf-8") as out:
                out.write(line + "\n")

    def secure(connection):
        try:
            tls = context.wrap_socket(connection, server_side=True)
        except (ssl.SSLError, OSError) as error:
            log("failed: %s" % getattr(error, "reason", error))
            connection.close()
            return None
        log(tls.version())
        return tls

    def converse(connection, greet=True):
        reader = connection.makefile("rb")
        encrypted = isinstance(connection, ssl.SSLSocket)

        def say(text):
            connection.sendall(text.encode() + b"\r\n")

        # The greeting is not repeated after STARTTLS.
        if greet:
            say("220 localhost ESMTP old")
        in_data = False
        for raw in reader:
            line = raw.decode("latin-1").rstrip("\r\n")
            if in_data:
                if line == ".":
                    in_data = False
                    say("250 OK")
                continue
            verb = line.split(" ", 1)[0].upper()
            if verb == "EHLO":
                say("250-localhost")
                say("250 OK" if encrypted else "250 STARTTLS")
            elif verb == "STARTTLS" and not encrypted:
                say("220 Ready to start TLS")
                reader.close()
                tls = secure(connection)
                if tls is not None:
                    converse(tls, greet=False)
                return
            elif verb == "DATA":
                in_data = True
                say("354 End data with <CR><LF>.<CR><LF>")
            elif verb == "QUIT":
                say("221 Bye")
                return
            else:
                say("250 OK")

    def serve(connection):
        try:
            if args.implicit_tls:
                tls = secure(connection)
                if tls is not None:
                    converse(tls)
            else:
                converse(connection)
        except OSError:
            pass
        finally:
            connection.close()

    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    print("PORT %d" % listener.getsockname()[1], flush=True)
    while True:
        connection, _ = listener.accept()
        threading.Thread(target=serve, args=(connection,), daemon=True).start()


if __name__ == "__main__":
    sys.exit(main())
