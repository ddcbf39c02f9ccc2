#!/usr/bin/python3
"""The mail server of the support tests: a real SMTP server (aiosmtpd) on loopback.

Usage: smtp_peer.py CONFIG   where CONFIG holds "key=value" lines:
  mode     ok | reject-mail | reject-rcpt | drop-mail | slow-data, or one that misbehaves after
           the mail is accepted: close-after-data (250, then the connection closed at once),
           quit-554 (QUIT answered 554); or silent (takes connections, never greets)
  maildir  folder where every received message is kept as NAME-N.eml
  name     prefix of the kept files
  ready    file written with the port once the server listens
  log      file that gets one line per MAIL, RCPT and kept message
  stop     the server ends when this file appears (or after `lifetime` seconds)
"""
import asyncio
import os
import socket
import sys
import time

from aiosmtpd.controller import Controller


def read_config(path):
    cfg = {"mode": "ok", "lifetime": "240"}
    with open(path) as f:
        for line in f:
            line = line.rstrip("\r\n")
            if "=" in line:
                k, v = line.split("=", 1)
                cfg[k] = v
    return cfg


class Handler:
    def __init__(self, cfg):
        self.cfg = cfg
        self.mode = cfg["mode"]
        self.count = 0

    def log(self, text):
        with open(self.cfg["log"], "a") as f:
            f.write(text + "\n")

    async def handle_MAIL(self, server, session, envelope, address, mail_options):
        self.log("MAIL " + address)
        if self.mode == "reject-mail":
            return "550 5.7.1 Sender refused"
        if self.mode == "drop-mail":
            server.transport.abort()
            return "250 OK"
        envelope.mail_from = address
        return "250 OK"

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        self.log("RCPT " + address)
        if self.mode == "reject-rcpt":
            return "550 5.1.1 No such mailbox"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        if self.mode == "slow-data":
            self.log("DATA held")
            await asyncio.sleep(60)
            return "451 4.3.0 Too late"
        self.count += 1
        os.makedirs(self.cfg["maildir"], exist_ok=True)
        path = os.path.join(self.cfg["maildir"], "%s-%d.eml" % (self.cfg["name"], self.count))
        with open(path, "wb") as f:
            f.write(envelope.original_content)
        self.log("DATA " + path)
        if self.mode == "close-after-data":
            # The acceptance goes out, then the connection ends before any QUIT is read.
            server.transport.write(b"250 OK: queued\r\n")
            server.transport.close()
            self.log("CLOSED")
        return "250 OK: queued"

    async def handle_QUIT(self, server, session, envelope):
        self.log("QUIT")
        if self.mode == "quit-554":
            return "554 5.0.0 Transaction failed"
        return "221 Bye"


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def silent(cfg):
    """Listens, lets the system take the connections, and never says a word."""
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    s.listen(8)
    return s


def main():
    cfg = read_config(sys.argv[1])
    if cfg["mode"] == "silent":
        listener = silent(cfg)
        tmp = cfg["ready"] + ".tmp"
        with open(tmp, "w") as f:
            f.write(str(listener.getsockname()[1]))
        os.replace(tmp, cfg["ready"])
        end = time.time() + int(cfg["lifetime"])
        while time.time() < end and not os.path.exists(cfg["stop"]):
            time.sleep(0.05)
        listener.close()
        return
    port = free_port()
    controller = Controller(Handler(cfg), hostname="127.0.0.1", port=port,
                            server_hostname="mail.test", ready_timeout=20)
    controller.start()
    tmp = cfg["ready"] + ".tmp"
    with open(tmp, "w") as f:
        f.write(str(port))
    os.replace(tmp, cfg["ready"])
    end = time.time() + int(cfg["lifetime"])
    try:
        while time.time() < end and not os.path.exists(cfg["stop"]):
            time.sleep(0.05)
    finally:
        controller.stop()


if __name__ == "__main__":
    main()
