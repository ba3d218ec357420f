#!/usr/bin/python3
"""A server that cannot be reached: it listens on 127.0.0.1 but never accepts, and fills
its own accept queue first, so that every further connection attempt hangs until the
client's connect time-out (as with a host that does not answer). Prints "PORT <n>"."""
import socket
import time

listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
listener.bind(("127.0.0.1", 0))
listener.listen(0)
port = listener.getsockname()[1]
held = []
for _ in range(3):
    filler = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    filler.setblocking(False)
    try:
        filler.connect(("127.0.0.1", port))
    except BlockingIOError:
        pass
    held.append(filler)
time.sleep(0.3)
print("PORT %d" % port, flush=True)
while True:
    time.sleep(60)
