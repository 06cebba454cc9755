#!/usr/bin/env python3
"""Memory of the service while 50 clients send it the largest bodies it allows, and bodies that try
to pass the limit: a chunked body of a megabyte, and a few kilobytes of gzip that inflate to 16 MiB.

usage: big_bodies.py PID PORT TOKEN JOB   (prints one line per kind of body)
"""
import gzip
import socket
import sys
import threading
import time

pid, port, token, job = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3], sys.argv[4]
CLIENTS, ROUNDS = 50, 10
LIMIT = 64 * 1024


def rss_kib():
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def message(size):
    # A message whose text fills the body up to `size` bytes.
    head, tail = b'{"body":"', b'"}'
    return head + b"x" * (size - len(head) - len(tail)) + tail


def chunked(body):
    out = b""
    for i in range(0, len(body), 16384):
        piece = body[i:i + 16384]
        out += b"%x\r\n" % len(piece) + piece + b"\r\n"
    return out + b"0\r\n\r\n"


KINDS = {
    "64 KiB bodies (the limit)": lambda: (b"Content-Length: %d\r\n" % LIMIT, message(LIMIT)),
    "1 MiB chunked bodies": lambda: (b"Transfer-Encoding: chunked\r\n", chunked(message(1 << 20))),
    "gzip bodies inflating to 16 MiB": lambda: (
        (lambda z: (b"Content-Encoding: gzip\r\nContent-Length: %d\r\n" % len(z), z))(gzip.compress(message(16 << 20)))),
}


def send(extra, body, statuses):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=30) as s:
            s.sendall(b"POST /api/v1/jobs/" + job.encode() + b"/messages HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                      b"Authorization: Bearer " + token.encode() + b"\r\nContent-Type: application/json\r\n"
                      b"Connection: close\r\n" + extra + b"\r\n" + body)
            answer = b""
            while not answer.endswith(b"\r\n\r\n") and b"\r\n\r\n" not in answer:
                chunk = s.recv(65536)
                if not chunk:
                    break
                answer += chunk
            statuses.append(answer[9:12].decode() if answer.startswith(b"HTTP/1.") else "none")
    except OSError as e:
        statuses.append(type(e).__name__)


for name, make in KINDS.items():
    extra, body = make()
    statuses = []
    before = rss_kib()
    peak = [before]
    done = threading.Event()

    def sample():
        while not done.is_set():
            peak[0] = max(peak[0], rss_kib())
            time.sleep(0.02)

    sampler = threading.Thread(target=sample)
    sampler.start()
    started = time.monotonic()
    clients = [threading.Thread(target=lambda: [send(extra, body, statuses) for _ in range(ROUNDS)])
               for _ in range(CLIENTS)]
    for c in clients:
        c.start()
    for c in clients:
        c.join()
    done.set()
    sampler.join()
    seconds = time.monotonic() - started
    counts = {k: statuses.count(k) for k in sorted(set(statuses))}
    print(f"{name:<34} {CLIENTS} clients x {ROUNDS}: RSS {before // 1024} MiB before, peak {peak[0] // 1024} MiB; "
          f"{seconds:.1f}s; answers {counts}")
