#!/usr/bin/python3
"""Accepts connections on 127.0.0.1 and never says a word: a server that hangs.
Prints "PORT <n>" once it listens."""
import socket
import time

listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
listener.bind(("127.0.0.1", 0))
listener.listen(16)
print("PORT %d" % listener.getsockname()[1], flush=True)
held = []
while True:
    connection, _ = listener.accept()
    held.append(connection)
