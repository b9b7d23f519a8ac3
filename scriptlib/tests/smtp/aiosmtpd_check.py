#!/usr/bin/env python3
"""Mail against a real SMTP server: starts aiosmtpd on a free loopback port,
runs the sending program, and checks the envelope, the body lines (dots
included) and the attachment as the server received them.

Usage: aiosmtpd_check.py PROGRAM WORKDIR   (exit 77 when aiosmtpd is missing)
"""
import email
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
    keep = Keep()
    port = free_port()
    controller = Controller(keep, hostname="127.0.0.1", port=port)
    controller.start()
    try:
        r = subprocess.run([program, str(port), attached], capture_output=True, text=True, timeout=120)
    finally:
        controller.stop()
    print(r.stdout, end="")
    if r.returncode != 0:
        sys.exit("FAIL: the program ended with %d: %s" % (r.returncode, r.stderr))
    if len(keep.envelopes) != 1:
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
    print("ok")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
