#!/usr/bin/env python3
"""brvparts-send against inventory servers that misbehave, on loopback.

One small server plays every kind of broken server, chosen by the first part of
the address's path (http://127.0.0.1:PORT/KIND/ocsinventory). Each case runs
the sender with a bound of its own and checks its exit status and the one line
it prints. Then the device ids: two machines under one host name are two
devices, the same machine sent again keeps its id.

    broken_servers.py BRVPARTS_SEND SOURCE_DIR
Ends with "broken servers: N passed, M failed"; stops by itself.
"""
import json
import os
import re
import socket
import socketserver
import stat
import subprocess
import sys
import tempfile
import threading
import time
import zlib

SEND, SOURCE = sys.argv[1], sys.argv[2]
received_ids = []  # the DEVICEID of each report stored, in order


def reply(text):
    return zlib.compress(f"<?xml version='1.0'?><REPLY><RESPONSE>{text}</RESPONSE></REPLY>".encode())


def answer(status, body=b"", head=""):
    return f"HTTP/1.1 {status}\r\nContent-Length: {len(body)}\r\n{head}\r\n".encode() + body


class Handler(socketserver.BaseRequestHandler):
    def handle(self):
        s = self.request
        s.settimeout(30)
        data = b""
        while b"\r\n\r\n" not in data and len(data) < 65536:
            chunk = s.recv(4096)
            if not chunk or chunk[0] == 0x16:  # gone, or a TLS handshake: this server speaks none
                return
            data += chunk
        head, _, body = data.partition(b"\r\n\r\n")
        kind = head.split(b" ")[1].decode().split("/")[1]
        length = int(re.search(rb"(?i)content-length: *(\d+)", head).group(1))
        while len(body) < length:
            chunk = s.recv(65536)
            if not chunk:
                return
            body += chunk
        try:
            self.play(kind, s, head, body)
        except OSError:
            pass  # the sender went away, as it should

    def play(self, kind, s, head, body):
        if kind == "stored":
            # The report as the server takes it: announced by its length, named, compressed whole.
            assert re.search(rb"(?im)^user-agent: brvparts/", head) and b"chunked" not in head.lower()
            report = zlib.decompress(body).decode()
            received_ids.append(re.search(r"<DEVICEID>(.*)</DEVICEID>", report).group(1))
            s.sendall(answer("200 OK", reply("ACCOUNT_UPDATE")))
        elif kind == "reset":
            s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, b"\x01\x00\x00\x00\x00\x00\x00\x00")
        elif kind == "trickle":
            for byte in b"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n" + b"X-Slow: 1\r\n" * 20:
                s.sendall(bytes([byte]))
                time.sleep(0.05)
        elif kind in CANNED:  # "closed" sends nothing
            s.sendall(CANNED[kind])


# What the other kinds of server answer, whole.
CANNED = {
    "error": answer("200 OK", reply("ERROR: the database is down \x1b[31m")),
    "notHttp": b"this is no HTTP at all\r\n",
    "hugeHead": b"HTTP/1.1 200 OK\r\n" + (b"X-More: " + b"y" * 1000 + b"\r\n") * 300 + b"\r\n",
    "hugeHeader": b"HTTP/1.1 200 OK\r\nX-Huge: " + b"y" * 300000 + b"\r\n\r\n",
    "continues": b"HTTP/1.1 100 Continue\r\n\r\n" * 5000,
    "none": answer("404 Not Found"),
    "moved": answer("301 Moved Permanently", b"", "Location: https://ocs.example.org/ocsinventory\x1b[2J\r\n"),
    "html": answer("200 OK", b"<html>a web site</html>"),
    "noContent": b"HTTP/1.1 204 No Content\r\n\r\n",
    "badRequest": answer("400 Bad Request",
                         b"<html><head><title>x</title></head><body><h1>Bad\n\nRequest</h1></body></html>"),
    "failed": answer("500 Internal Server Error", b"<body>boom \x1b[31m\xff</body>"),
    "flood": answer("200 OK", b"x" * (2 << 20)),
}


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


server = Server(("127.0.0.1", 0), Handler)
port = server.server_address[1]
threading.Thread(target=server.serve_forever, daemon=True).start()
base = f"http://127.0.0.1:{port}"
with socket.socket() as unused:  # a port nothing listens on
    unused.bind(("127.0.0.1", 0))
    closed = unused.getsockname()[1]
scratch = tempfile.mkdtemp()
env = dict(os.environ, no_proxy="*", NO_PROXY="*", LC_ALL="C.UTF-8")
for name in ("http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"):
    env.pop(name, None)
passed = failed = 0


def check(what, ok, detail=""):
    global passed, failed
    if ok:
        passed += 1
    else:
        failed += 1
        print(f"FAILED: {what}\n  {detail}")


def send(*args, state="state", bound=20, proxy=None):
    began = time.monotonic()
    try:
        r = subprocess.run([SEND, "--state-dir", os.path.join(scratch, state), *args],
                           env=dict(env, http_proxy=proxy, no_proxy="", NO_PROXY="") if proxy else env,
                           capture_output=True, text=True, errors="replace", timeout=bound)
        return r.returncode, r.stdout, r.stderr, time.monotonic() - began
    except subprocess.TimeoutExpired:
        return None, "", "(did not end within %d s)" % bound, bound


laptop = os.path.join(SOURCE, "samples/laptop.json")
fifo = os.path.join(scratch, "fifo")
os.mkfifo(fifo)
big = os.path.join(scratch, "big.pem")
with open(big, "wb") as f:
    f.truncate(5 << 20)

# Each broken server (or file in place of the authorities): the status, what the
# one line on standard error says, and what it must never say.
cases = [
    # (name, arguments, status, words in the line, words never shown)
    ("a reply that says the report was not stored", [f"{base}/error"], 5,
     ["server refused the report", "ERROR: the database is down \\x1B[31m"], ["\x1b"]),
    ("a reply that is not HTTP", [f"{base}/notHttp"], 6, ["not HTTP"], []),
    ("300 KB of headers", [f"{base}/hugeHead"], 6, ["more than 64 KiB of headers"], ["cannot reach"]),
    ("one header of 300 KB", [f"{base}/hugeHeader"], 6, ["headers"], ["cannot reach"]),
    ("a flood of 100 Continue", [f"{base}/continues"], 6, ["more than 10 interim replies"], ["cannot reach"]),
    ("reset after the whole report", [f"{base}/reset"], 6, ["took the whole report", "may have been stored"], []),
    ("closed after the whole report", [f"{base}/closed"], 6, ["took the whole report", "may have been stored"], []),
    ("one byte every 50 ms", ["--timeout", "3", f"{base}/trickle"], 6,
     ["did not finish its answer within 3 s", "bytes of it arrived"], ["0 bytes"]),
    ("a redirect", [f"{base}/moved"], 6,
     ["301 Moved Permanently", "pointing to https://ocs.example.org/ocsinventory\\x1B[2J",
      "redirects are not followed"], ["\x1b"]),
    ("a web site", [f"{base}/html"], 6, ["no inventory server's reply"], []),
    ("204", [f"{base}/noContent"], 6, ["204 No Content, not 200"], []),
    ("400 with a page", [f"{base}/badRequest"], 5, ["refused the report: HTTP/1.1 400 Bad Request: Bad Request"], []),
    ("404", [f"{base}/none/x"], 5, ["refused the report: HTTP/1.1 404"], []),
    ("500 with controls", [f"{base}/failed"], 6, ["the server failed: HTTP/1.1 500 Internal Server Error: boom \\x1B[31m\\xFF"],
     ["\x1b"]),
    ("2 MiB of answer", [f"{base}/flood"], 6, ["more than 1 MiB"], []),
    ("a closed port", [f"http://127.0.0.1:{closed}/"], 3, ["cannot reach the server"], []),
    ("the password in a failure", [f"http://admin:S3cretPassw0rd@127.0.0.1:{port}/notHttp"], 6,
     ["http://admin:***@127.0.0.1"], ["S3cret"]),
    ("a scheme in capitals", [f"HTTPS://127.0.0.1:{port}/stored"], 4, ["no secure connection"], []),
    ("a FIFO as the authorities", ["--timeout", "20", "--cacert", fifo, f"https://127.0.0.1:{port}/"], 2,
     ["a FIFO, not a regular file"], []),
    ("a folder as the authorities", ["--cacert", scratch, f"https://127.0.0.1:{port}/"], 2, ["a folder"], []),
    ("5 MiB of authorities", ["--cacert", big, f"https://127.0.0.1:{port}/"], 2, ["larger than 4096 KiB"], []),
    ("missing authorities", ["--cacert", fifo + ".none", f"https://127.0.0.1:{port}/"], 2,
     ["cannot be read: No such file"], []),
    ("a password in a usage error", ["http://admin:S3cretPassw0rd@host/?query"], 2, ["admin:***@host"], ["S3cret"]),
]
# Proxies from the environment: named when the way fails, their passwords masked
# even where the library quotes them.
proxied = [
    ("an unreachable proxy", "http://user:Secr3t@127.0.0.1:1", [f"{base}/stored"], 3,
     ["or the proxy http://user:***@127.0.0.1:1 that http_proxy names"], ["Secr3t"]),
    ("a proxy the library cannot read", "http://user:Secr3t@[bad", [f"{base}/stored"], 3,
     ["Unsupported proxy syntax in 'http://user:***@[bad'"], ["Secr3t"]),
]
for name, proxy, args, status, words, never in proxied:
    cases.append((name, args, status, words, never, proxy))
for name, args, status, words, never, *proxy in cases:
    code, out, err, took = send("--snapshot", laptop, *args, proxy=(proxy or [None])[0])
    check(name + ": status", code == status, f"status {code}, expected {status}: {err!r}")
    check(name + ": one line", err.count("\n") == 1 and out == "", repr(err + out))
    for w in words:
        check(f"{name}: says {w!r}", w in err, repr(err))
    for w in never:
        check(f"{name}: never {w!r}", w not in err + out, repr(err + out))
    check(name + ": bounded", took < 10, f"{took:.1f} s")

# Stored: the password masked on standard output too, the scheme in any case.
for url in (f"http://admin:S3cretPassw0rd@127.0.0.1:{port}/stored", f"HTTP://127.0.0.1:{port}/stored"):
    code, out, err, _ = send("--snapshot", laptop, url)
    check(f"stored via {url}", code == 0 and "ACCOUNT_UPDATE" in out and "S3cret" not in out + err, out + err)
check("the password masked when stored", "http://admin:***@127.0.0.1" in send("--snapshot", laptop, f"http://admin:pw@127.0.0.1:{port}/stored")[1])

# Device ids: two machines captured under one host name are two devices; the
# same machine again (another file, later, a part changed) keeps its id.
with open(laptop) as f:
    sample = json.load(f)


def machine(file, serial, disk="S3TNNX0K812345", adapters=True):
    doc = json.loads(json.dumps(sample))
    doc["classes"]["Brovik_ComputerSystem"] = [{"Name": "debian", "SerialNumber": serial}]
    for d in doc["classes"]["Brovik_DiskDrive"]:
        d["SerialNO"] = disk
    if not adapters:
        doc["classes"]["Win32_NetworkAdapter"] = []
    path = os.path.join(scratch, file)
    with open(path, "w") as f:
        json.dump(doc, f)
    return path


received_ids.clear()
for path in (machine("aaa.json", "SERIAL-AAA"), machine("bbb.json", "SERIAL-BBB"),
             machine("again.json", "SERIAL-AAA", disk="CHANGED"), laptop, laptop):
    code, out, err, _ = send("--snapshot", path, f"{base}/stored", state="ids")
    check(f"{path} stored", code == 0, err)
check("five reports stored", len(received_ids) == 5, received_ids)
if len(received_ids) == 5:
    aaa, bbb, again, lap1, lap2 = received_ids
    check("two machines named debian are two devices", aaa != bbb and aaa.startswith("debian-"), received_ids)
    check("the same machine again keeps its id", again == aaa, received_ids)
    check("a machine known by its adapters keeps its id", lap1 == lap2 and lap1 not in (aaa, bbb), received_ids)
# Nothing that tells machines apart: a new id each time, and a warning.
nothing = machine("nothing.json", None, disk=None, adapters=False)
received_ids.clear()
for _ in range(2):
    code, out, err, _ = send("--snapshot", nothing, f"{base}/stored", state="ids")
    check("an unknown machine is sent with a warning", code == 0 and "nothing tells this machine" in err, err)
check("an unknown machine gets a new id each time", len(set(received_ids)) == 2, received_ids)

server.shutdown()
print(f"broken servers: {passed} passed, {failed} failed")
sys.exit(1 if failed else 0)
