#!/usr/bin/python3
"""A listener that runs a server program the way inetd does: it listens on 127.0.0.1 at a
port the system picks, prints "PORT <n>" once it listens, and for every connection it accepts
starts the program with that connection as its standard input and output.

  inetd_server.py [--env NAME=VALUE ...] -- PROGRAM [ARGUMENT ...]

The programs it started are ended with it (SIGTERM).
"""
import argparse
import os
import signal
import socket
import subprocess
import sys


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--env", action="append", default=[])
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    if not command:
        parser.error("no program")
    environment = dict(os.environ)
    for item in args.env:
        name, _, value = item.partition("=")
        environment[name] = value

    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    children = []

    def stop(*_):
        for child in children:
            if child.poll() is None:
                child.terminate()
        for child in children:
            try:
                child.wait(timeout=2)
            except subprocess.TimeoutExpired:
                child.kill()
        sys.exit(0)

    signal.signal(signal.SIGTERM, stop)
    print("PORT %d" % listener.getsockname()[1], flush=True)
    while True:
        connection, _ = listener.accept()
        children = [child for child in children if child.poll() is None]
        children.append(subprocess.Popen(command, stdin=connection, stdout=connection,
                                         env=environment, close_fds=True))
        connection.close()


if __name__ == "__main__":
    sys.exit(main())
