#!/usr/bin/env python3
"""Mail against a real SMTP server: starts aiosmtpd on a free loopback port,
runs the sending program, and checks the envelope, the body lines (dots
included) and the attachment as the server received them; then a mail of
accented texts whose attachments' names hold a quote and accents, read as a
mail program reads it (the email package's standard policy).

Usage: aiosmtpd_check.py PROGRAM WORKDIR   (exit 77 when aiosmtpd is missing)
"""
import email
import email.policy
import email.utils
import os
import socket
import subprocess
import sys

try:
    from aiosmtpd.controller import Controller
except ImportError:
    print("aiosmtpd is not installed")
    sys.exit(77)


class Keep:
    def __init__(self):
        self.envelopes = []

    async def handle_DATA(self, server, session, envelope):
        self.envelopes.append(envelope)
        return "250 OK"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def main(program, workdir):
    os.makedirs(workdir, exist_ok=True)
    attached = os.path.join(workdir, "a.txt")
    with open(attached, "wb") as f:
        f.write(b"attached\n")
    names = ['he said "hi".txt', "rapport d'\u00e9t\u00e9 \u00ab final \u00bb.txt"]
    for i, name in enumerate(names):
        with open(os.path.join(workdir, name), "wb") as f:
            f.write(b"file %d\n" % i)
    keep = Keep()
    port = free_port()
    controller = Controller(keep, hostname="127.0.0.1", port=port)
    controller.start()
    try:
        r = subprocess.run([program, str(port), attached] + [os.path.join(workdir, n) for n in names],
                           capture_output=True, text=True, timeout=120)
    finally:
        controller.stop()
    print(r.stdout, end="")
    if r.returncode != 0:
        sys.exit("FAIL: the program ended with %d: %s" % (r.returncode, r.stderr))
    if len(keep.envelopes) != 2:
        sys.exit("FAIL: %d mails arrived" % len(keep.envelopes))
    env = keep.envelopes[0]
    if env.mail_from != "plant@site.test" or env.rcpt_tos != ["ops@site.test", "boss@site.test"]:
        sys.exit("FAIL: envelope %r %r" % (env.mail_from, env.rcpt_tos))
    msg = email.message_from_bytes(env.content)
    if msg["Subject"] != "Dots" or not msg.is_multipart():
        sys.exit("FAIL: headers %r" % msg.items())
    text, attachment = msg.get_payload()
    lines = text.get_payload().splitlines()
    if lines != [".", ".x", "x"]:
        sys.exit("FAIL: body lines %r" % lines)
    if attachment.get_filename() != "a.txt" or attachment.get_payload(decode=True) != b"attached\n":
        sys.exit("FAIL: attachment %r" % attachment.items())

    raw = keep.envelopes[1].content
    if any(b >= 0x80 for b in raw):
        sys.exit("FAIL: 8-bit bytes in the mail: %r" % raw)
    msg = email.message_from_bytes(raw, policy=email.policy.default)
    if msg.defects:
        sys.exit("FAIL: defects %r" % msg.defects)
    if msg["Subject"] != "Temp\u00e9rature \u00e9lev\u00e9e : 95 \u00b0C":
        sys.exit("FAIL: subject %r" % msg["Subject"])
    sender = msg["From"].addresses[0]
    if sender.display_name != "Chaufferie \u00c9t\u00e9" or sender.addr_spec != "plant@site.test":
        sys.exit("FAIL: sender %r" % str(msg["From"]))
    parts = list(msg.iter_parts())
    if len(parts) != 3:
        sys.exit("FAIL: %d parts" % len(parts))
    text = parts[0].get_content()
    if text.splitlines() != ["Sonde n\u00b02 \u00e0 95 \u00b0C", ".", "fin"]:
        sys.exit("FAIL: body %r" % text)
    for i, (part, name) in enumerate(zip(parts[1:], names)):
        type_name = email.utils.collapse_rfc2231_value(part.get_param("name"))
        if part.get_filename() != name or type_name != name:
            sys.exit("FAIL: attachment names %r and %r, not %r" % (part.get_filename(), type_name, name))
        if part.get_content() != b"file %d\n" % i:
            sys.exit("FAIL: attachment %r" % part.get_content())
    print("ok")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
