#!/usr/bin/python3
"""Reads one received message (.eml) with Python's email package and prints what the tests
check as JSON: the decoded subject, sender and recipients, the content types, every leaf
part with its character set and decoded text, the longest line of the headers we write,
and the defects the parser found. With --text first, prints the message for a person instead
(the demo shows what its SMTP server received)."""
import email
import json
import sys
from email import policy, utils
from email.header import decode_header, make_header


def display_name(raw_from):
    """The display name of a From value as RFC 2047 reads it: white space between two
    encoded words is dropped. (The structured parser of policy.default puts a blank
    between them, which would hide a fault of ours behind one of its own.)"""
    name, _ = utils.parseaddr(" ".join(line.strip() for line in raw_from.splitlines()))
    return str(make_header(decode_header(name)))


def header_lines(raw, names):
    """The lines of the headers `names` as they were sent, folded lines apart."""
    head = raw.split(b"\r\n\r\n", 1)[0].decode("ascii", "replace").split("\r\n")
    lines, taking = [], False
    for line in head:
        if line[:1] in (" ", "\t"):
            if taking:
                lines.append(line)
            continue
        taking = line.split(":", 1)[0].lower() in names
        if taking:
            lines.append(line)
    return lines


def show(msg):
    for name in ("Date", "From", "To", "Subject"):
        print("%s: %s" % (name, msg[name]))
    for part in msg.walk():
        if not part.is_multipart():
            print("[%s]" % part.get_content_type())
            print(part.get_content())


def main():
    args = sys.argv[1:]
    text = args[:1] == ["--text"]
    with open(args[-1], "rb") as f:
        raw = f.read()
    msg = email.message_from_bytes(raw, policy=policy.default)
    if text:
        return show(msg)
    sender = msg["From"].addresses
    raw_from = dict((k.lower(), v) for k, v in msg.raw_items())["from"]
    ours = header_lines(raw, ("from", "to", "subject", "date", "message-id"))
    defects = [str(d) for d in msg.defects]
    for name in ("From", "To", "Subject"):
        defects += [name + ": " + str(d) for d in msg[name].defects]
    parts = []
    for part in msg.walk():
        if part.is_multipart():
            continue
        parts.append({
            "type": part.get_content_type(),
            "charset": part.get_content_charset(),
            "text": part.get_content(),
        })
    print(json.dumps({
        "subject": str(msg["Subject"]),
        "from_name": display_name(raw_from),
        "from_address": sender[0].addr_spec if sender else None,
        "from_count": len(sender),
        "to": [a.addr_spec for a in msg["To"].addresses],
        "type": msg.get_content_type(),
        "has_date": msg["Date"] is not None,
        "parts": parts,
        "longest_header_line": max(ours, key=len),
        "defects": defects,
    }))


if __name__ == "__main__":
    sys.exit(main())
