"""A loopback SMTP server for Kivora's mail tests (aiosmtpd).

Prints "PORT <n>" once it listens, then writes each message it receives to OUT/<n>.json, decoded
with Python's own mail parser: envelope, headers, body text, attachments (name and bytes), whether
the session ran over TLS, and every AUTH attempt. Runs until it is terminated.

  smtp_server.py OUT [--cert CERT --key KEY] [--implicit] [--auth USER:PASSWORD] [--refuse]
"""
import argparse
import base64
import email
import email.policy
import json
import os
import signal
import socket
import ssl
import sys
import threading
import warnings

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword


def decoded(value):
    return None if value is None else str(value)


class Handler:
    def __init__(self, out, log, refuse):
        self.out = out
        self.log = log
        self.refuse = refuse
        self.count = 0

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if self.refuse:
            return "550 5.1.1 Kivora test: recipient refused"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        raw = envelope.original_content
        msg = email.message_from_bytes(raw, policy=email.policy.default)
        raw_msg = email.message_from_bytes(raw, policy=email.policy.compat32)
        body = None
        body_charset = None
        attachments = []
        for part in msg.walk():
            if part.get_content_maintype() == "multipart":
                continue
            if not part.is_attachment() and part.get_content_type() == "text/plain":
                body = part.get_content()
                body_charset = part.get_content_charset()
            else:
                attachments.append({
                    "name": part.get_filename(),
                    "bytes": base64.b64encode(part.get_payload(decode=True)).decode(),
                })
        self.count += 1
        record = {
            "mail_from": envelope.mail_from,
            "rcpt_tos": envelope.rcpt_tos,
            "tls": session.ssl is not None,
            "auth": self.log,
            "subject": decoded(msg["Subject"]),
            "subject_raw": raw_msg["Subject"],
            "from": decoded(msg["From"]),
            "to": decoded(msg["To"]),
            "cc": decoded(msg["Cc"]),
            "bcc": msg["Bcc"],
            "body": body,
            "body_charset": body_charset,
            "body_is_7bit": all(b < 0x80 for b in raw),
            "attachments": attachments,
        }
        path = os.path.join(self.out, "%d.json" % self.count)
        with open(path + ".part", "w", encoding="utf-8") as f:
            json.dump(record, f, ensure_ascii=False)
        os.replace(path + ".part", path)
        return "250 Message accepted"


def main():
    warnings.filterwarnings("ignore")
    parser = argparse.ArgumentParser()
    parser.add_argument("out")
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--implicit", action="store_true")
    parser.add_argument("--auth")
    parser.add_argument("--refuse", action="store_true")
    args = parser.parse_args()

    log = []

    def authenticator(server, session, envelope, mechanism, auth_data):
        user = auth_data.login.decode() if isinstance(auth_data, LoginPassword) else None
        password = auth_data.password.decode() if isinstance(auth_data, LoginPassword) else None
        ok = args.auth is not None and "%s:%s" % (user, password) == args.auth
        log.append({"mechanism": mechanism, "user": user, "tls": session.ssl is not None, "ok": ok})
        return AuthResult(success=ok)

    context = None
    if args.cert:
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(args.cert, args.key)

    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        port = s.getsockname()[1]

    kwargs = dict(hostname="127.0.0.1", port=port, authenticator=authenticator,
                  auth_require_tls=False, auth_exclude_mechanism=["CRAM-MD5"])
    if context is not None and args.implicit:
        kwargs["ssl_context"] = context
        # The controller's start-up check speaks plain TCP; with implicit TLS it only connects.
        kwargs["ready_timeout"] = 10.0
    elif context is not None:
        kwargs["tls_context"] = context
        kwargs["require_starttls"] = False
    controller = Controller(Handler(args.out, log, args.refuse), **kwargs)
    controller.start()
    print("PORT %d" % port, flush=True)
    done = threading.Event()
    signal.signal(signal.SIGTERM, lambda *a: done.set())
    done.wait()
    controller.stop()


if __name__ == "__main__":
    main()
