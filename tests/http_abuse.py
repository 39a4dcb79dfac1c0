#!/usr/bin/env python3
"""Bad clients of the HTTP endpoint, bounded in count and time, loopback only.

    http_abuse.py PORT SECONDS [SEED]

For SECONDS, at the same time:
  - slowloris: more connections than the endpoint serves, each sending one
    byte of a request head every half second;
  - stalled readers: connections that ask for /metrics and / many times
    over and never read;
  - a fuzzer: at most FUZZ_REQUESTS requests of random methods, paths,
    versions, headers, lengths and plain garbage from FUZZ_WORKERS clients,
    one connection each, the head of every answer awaited with a time limit.
Then one GET /health must be answered. Prints a summary as JSON; exits 0
when every fuzzed request got an answer or a close within its limit and the
endpoint still answers, 1 otherwise.
"""
import json
import random
import socket
import sys
import threading
import time

HOST = "127.0.0.1"  # loopback only
SLOW_CONNECTIONS = 40
STALLED_CONNECTIONS = 8
STALLED_REQUESTS = 40
FUZZ_REQUESTS = 400
FUZZ_WORKERS = 6
FUZZ_LATER = 6.0  # most fuzz clients start once the slow ones were cut off
FUZZ_EARLY = 20  # requests of each of the two that meet the slow ones
ANSWER_LIMIT = 10.0  # seconds a fuzzed request may take to be answered or closed


def connect(port, timeout=5.0):
    s = socket.create_connection((HOST, port), timeout=timeout)
    s.settimeout(timeout)
    return s


def slowloris(port, until, counts):
    sockets = []
    for _ in range(SLOW_CONNECTIONS):
        try:
            sockets.append(connect(port))
        except OSError:
            counts["slow_refused"] += 1
    head = b"GET / HTTP/1.1\r\nHost: x\r\nX-Slow: " + b"a" * 4096
    position = 0
    while time.monotonic() < until and sockets:
        for s in list(sockets):
            try:
                s.send(head[position % len(head):position % len(head) + 1])
            except OSError:
                counts["slow_closed_by_server"] += 1
                sockets.remove(s)
        position += 1
        time.sleep(0.5)
    for s in sockets:
        s.close()


def stalled(port, until, counts):
    sockets = []
    for i in range(STALLED_CONNECTIONS):
        try:
            s = connect(port)
            s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
            path = b"/metrics" if i % 2 else b"/"
            s.sendall((b"GET " + path + b" HTTP/1.1\r\nHost: x\r\n\r\n") * STALLED_REQUESTS)
            sockets.append(s)
        except OSError:
            counts["stalled_refused"] += 1
    while time.monotonic() < until:
        time.sleep(0.2)
    for s in sockets:
        s.close()


def fuzz_request(rng):
    kind = rng.randrange(8)
    if kind == 0:
        return bytes(rng.randrange(256) for _ in range(rng.randrange(1, 600)))
    method = rng.choice([b"GET", b"HEAD", b"POST", b"PUT", b"DELETE", b"OPTIONS", b"TRACE",
                         b"CONNECT", b"PATCH", b"get", b"G\x00T", b"XYZ" * 30])
    path = rng.choice([b"/", b"/metrics", b"/health", b"/index.html", b"/nothing", b"*",
                       b"/%00", b"/..%2f..%2fetc/passwd", b"/metrics?" + b"q=" * 50,
                       b"/" + b"a" * rng.randrange(1, 20000), b"http://x/metrics", b""])
    version = rng.choice([b"HTTP/1.1", b"HTTP/1.0", b"HTTP/2.0", b"HTTP/9", b"", b"HTTP/1.1 x"])
    headers = b"Host: x\r\n"
    if kind == 1:
        headers += b"X-Big: " + b"b" * rng.randrange(1, 30000) + b"\r\n"
    if kind == 2:
        headers += b"Content-Length: " + str(rng.randrange(0, 10 ** 9)).encode() + b"\r\n"
    if kind == 3:
        headers += b"Transfer-Encoding: chunked\r\n"
    if kind == 4:
        headers += b"".join(b"H%d: v\r\n" % i for i in range(rng.randrange(1, 300)))
    body = b"x" * rng.randrange(0, 2000) if kind in (2, 3) else b""
    return method + b" " + path + b" " + version + b"\r\n" + headers + b"\r\n" + body


def fuzzer(port, until, seed, counts, worst, left, lock, delay, own_limit):
    rng = random.Random(seed)
    time.sleep(delay)
    for _ in range(own_limit):
        if time.monotonic() >= until:
            break
        with lock:
            if left[0] == 0:
                break
            left[0] -= 1
        request = fuzz_request(rng)
        started = time.monotonic()
        try:
            s = connect(port, ANSWER_LIMIT)
        except OSError:
            with lock:
                counts["fuzz_connect_refused"] += 1
            continue
        answer = b""
        try:
            s.sendall(request)
            # The head of the answer, or the server's close, ends the wait.
            while b"\r\n\r\n" not in answer:
                got = s.recv(65536)
                if not got:
                    break
                answer += got
        except socket.timeout:
            with lock:
                counts["fuzz_unanswered"] += 1
        except OSError:
            pass  # reset by the server: a bounded end too
        finally:
            s.close()
        status = answer[9:12].decode("latin-1") if answer.startswith(b"HTTP/1.") else "closed"
        with lock:
            worst[0] = max(worst[0], time.monotonic() - started)
            counts["fuzz_status_" + status] = counts.get("fuzz_status_" + status, 0) + 1
            counts["fuzz_requests"] += 1


def health(port):
    s = connect(port, 5.0)
    s.sendall(b"GET /health HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
    answer = b""
    try:
        while b"\r\n\r\n" not in answer:
            got = s.recv(4096)
            if not got:
                break
            answer += got
    finally:
        s.close()
    return answer.split(b"\r\n", 1)[0].decode("latin-1")


def main():
    port = int(sys.argv[1])
    seconds = float(sys.argv[2])
    seed = int(sys.argv[3]) if len(sys.argv) > 3 else 1
    until = time.monotonic() + seconds
    counts = {"slow_refused": 0, "slow_closed_by_server": 0, "stalled_refused": 0,
              "fuzz_connect_refused": 0, "fuzz_unanswered": 0, "fuzz_requests": 0}
    worst = [0.0]
    left = [FUZZ_REQUESTS]
    lock = threading.Lock()
    threads = [threading.Thread(target=slowloris, args=(port, until, counts)),
               threading.Thread(target=stalled, args=(port, until, counts))]
    threads += [threading.Thread(target=fuzzer,
                                 args=(port, until, seed * 100 + n, counts, worst, left, lock,
                                       0 if n < 2 else FUZZ_LATER,
                                       FUZZ_EARLY if n < 2 else FUZZ_REQUESTS))
                for n in range(FUZZ_WORKERS)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(seconds + 60)
    time.sleep(1.0)  # the closed connections leave
    counts["health_after"] = health(port)
    counts["fuzz_worst_seconds"] = round(worst[0], 2)
    print(json.dumps(counts, sort_keys=True))
    ok = counts["fuzz_unanswered"] == 0 and counts["health_after"].startswith("HTTP/1.1 ")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
