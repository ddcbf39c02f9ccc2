#!/usr/bin/python3
"""Reads a kept support mail as a mail client would and unpacks its archives with the real tools.

Usage: mail_check.py REQUEST   where REQUEST holds "key=value" lines:
  eml       the message file
  workdir   folder for the decoded attachments and what they unpack to
  password  password of the suspect archives (names "suspect_*.zip")
  result    file written (atomically) with one tab-separated fact per line:
    defects N                       problems Python's parser found in the message
    header NAME VALUE               each top-level header, in order
    subject TEXT                    the Subject header decoded (encoded words and their charset)
    charset CS / encoding CTE       of the text part
    body LINE                       each decoded line of the text part
    attachment NAME SIZE TYPE       each attachment part, decoded
    unzip NAME RC MEMBERS           unzip -t (with -P for suspect archives), member list
    member NAME MEMBER PATH         each unpacked member's file
    nopass NAME RC                  unzip -t without a password (suspect archives)
    sevenzip NAME RC                7z t (with the password for suspect archives)
"""
import email
import email.header
import email.policy
import os
import subprocess
import sys


def read_request(path):
    req = {}
    with open(path, encoding="latin-1") as f:
        for line in f:
            line = line.rstrip("\r\n")
            if "=" in line:
                k, v = line.split("=", 1)
                req[k] = v
    return req


def run(args):
    return subprocess.run(args, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT).returncode


def main():
    req = read_request(sys.argv[1])
    out = []
    with open(req["eml"], "rb") as f:
        raw = f.read()
    msg = email.message_from_bytes(raw, policy=email.policy.compat32)
    defects = len(msg.defects)
    for k, v in msg.items():
        out.append(("header", k, v.replace("\r", "\\r").replace("\n", "\\n")))
    if msg["Subject"] is not None:
        out.append(("subject", str(email.header.make_header(
            email.header.decode_header(msg["Subject"])))))
    for part in msg.walk():
        defects += len(part.defects) if part is not msg else 0
        if part.is_multipart():
            continue
        disp = part.get_content_disposition()
        if disp == "attachment":
            name = part.get_filename()
            data = part.get_payload(decode=True)
            os.makedirs(req["workdir"], exist_ok=True)
            path = os.path.join(req["workdir"], name)
            with open(path, "wb") as f:
                f.write(data)
            out.append(("attachment", name, str(len(data)), part.get_content_type()))
            secret = name.startswith("suspect_")
            pw = ["-P", req.get("password", "")] if secret else []
            dest = os.path.join(req["workdir"], name + ".d")
            rc = run(["unzip", "-qq", "-o"] + pw + [path, "-d", dest])
            listing = subprocess.run(["unzip", "-Z1", path], stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL).stdout.decode("latin-1")
            members = [m for m in listing.splitlines() if m]
            out.append(("unzip", name, str(rc), ",".join(members)))
            for m in members:
                out.append(("member", name, m, os.path.join(dest, m)))
            if secret:
                out.append(("nopass", name, str(run(["unzip", "-t", path]))))
            seven = ["7z", "t", "-p" + req.get("password", "")] if secret else ["7z", "t"]
            out.append(("sevenzip", name, str(run(seven + [path]))))
        elif part.get_content_type() == "text/plain":
            out.append(("charset", part.get_content_charset() or ""))
            out.append(("encoding", part.get("Content-Transfer-Encoding", "")))
            text = part.get_payload(decode=True).decode(part.get_content_charset() or "latin-1")
            lines = text.replace("\r\n", "\n").split("\n")
            if lines and lines[-1] == "":
                lines.pop()
            for line in lines:
                out.append(("body", line))
    out.insert(0, ("defects", str(defects)))
    tmp = req["result"] + ".tmp"
    with open(tmp, "w", encoding="cp1252", errors="replace", newline="\n") as f:
        for fields in out:
            f.write("\t".join(fields) + "\n")
    os.replace(tmp, req["result"])


if __name__ == "__main__":
    main()
