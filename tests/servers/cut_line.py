#!/usr/bin/python3
"""A line that breaks once: forwards each connection on 127.0.0.1 to --to PORT, and cuts the
first one (both ways) once --cut-after bytes went from the client to the server; later
connections pass whole. Each connection's bytes from the client are written to --log as
"<connection> <bytes>" when it ends. Prints "PORT <n>" once it listens."""
import argparse
import socket
import threading

parser = argparse.ArgumentParser()
parser.add_argument("--to", type=int, required=True)
parser.add_argument("--cut-after", type=int, required=True)
parser.add_argument("--log", required=True)
args = parser.parse_args()

listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
listener.bind(("127.0.0.1", 0))
listener.listen(16)
print("PORT %d" % listener.getsockname()[1], flush=True)


log_lock = threading.Lock()


def pipe(source, target, limit, number=None):
    moved = 0
    try:
        while True:
            data = source.recv(65536)
            if not data:
                break
            if limit is not None and moved + len(data) >= limit:
                target.sendall(data[: limit - moved])
                moved = limit
                break
            target.sendall(data)
            moved += len(data)
    except OSError:
        pass
    for s in (source, target):
        try:
            s.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        s.close()
    if number is not None:
        with log_lock, open(args.log, "a") as log:
            log.write("%d %d\n" % (number, moved))


connections = 0
while True:
    client, _ = listener.accept()
    server = socket.create_connection(("127.0.0.1", args.to))
    connections += 1
    limit = args.cut_after if connections == 1 else None
    threading.Thread(target=pipe, args=(client, server, limit, connections), daemon=True).start()
    threading.Thread(target=pipe, args=(server, client, None), daemon=True).start()
