"""The loopback model server the app check points the app's local model provider at."""

import json
import select
import socket
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


class ModelServer:
    """An OpenAI-compatible chat server on 127.0.0.1, as a local Ollama serves it.

    mode "stream": answers each chat request with a stream of three chords; before each chord and
    before the end it waits for the check's go-ahead (release()), so the check decides when the
    next piece arrives. mode "silent": takes the request and never answers."""

    ANSWER_HEAD = ('{"key":"D","mode":"minor","bpm":84,"timeSignature":"4/4",'
                   '"analysis":"i iv v","description":"Three chords.","chords":[')
    CHORDS = [
        '{"symbol":"Dm","degree":"i","startBeat":0,"beats":4}',
        ',{"symbol":"Gm","degree":"iv","startBeat":4,"beats":4}',
        ',{"symbol":"A7","degree":"V7","startBeat":8,"beats":8}',
    ]
    ANSWER_TAIL = "]}"

    def __init__(self, mode):
        self.mode = mode
        self.requests = 0
        self.request_seen = threading.Event()
        self.closed_by_client = threading.Event()
        self.closed_at = None
        self.go = threading.Semaphore(0)
        self.stopping = threading.Event()
        server = self

        class Handler(BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.0"

            def log_message(self, *args):
                pass

            def do_GET(self):
                body = json.dumps({"object": "list", "data": [{"id": "test-model"}]}).encode()
                self.send_response(200)
                self.send_header("Content-Type", "application/json")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def do_POST(self):
                length = int(self.headers.get("Content-Length", "0"))
                self.rfile.read(length)
                server.requests += 1
                server.request_seen.set()
                if server.mode == "silent":
                    server.wait_for_client_close(self.connection, None)
                    return
                self.send_response(200)
                self.send_header("Content-Type", "text/event-stream")
                self.end_headers()
                pieces = [server.ANSWER_HEAD + server.CHORDS[0]] + server.CHORDS[1:] + \
                    [server.ANSWER_TAIL]
                for piece in pieces:
                    if not server.wait_for_client_close(self.connection, server.go):
                        return
                    self.send_event({"choices": [{"index": 0, "delta": {"content": piece}}]})
                self.send_event({"choices": [{"index": 0, "delta": {},
                                              "finish_reason": "stop"}]})
                self.wfile.write(b"data: [DONE]\n\n")
                self.wfile.flush()

            def send_event(self, payload):
                self.wfile.write(b"data: " + json.dumps(payload).encode() + b"\n\n")
                self.wfile.flush()

        self.httpd = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.httpd.daemon_threads = True
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    @property
    def url(self):
        return "http://127.0.0.1:%d" % self.httpd.server_address[1]

    def wait_for_client_close(self, connection, gate):
        """Waits for the gate (or forever without one); False when the client hung up first."""
        while not self.stopping.is_set():
            if gate is not None and gate.acquire(timeout=0.002):
                return True
            readable, _, _ = select.select([connection], [], [], 0 if gate else 0.002)
            if readable:
                try:
                    data = connection.recv(1, socket.MSG_PEEK)
                except OSError:
                    data = b""
                if not data:
                    self.closed_at = time.monotonic()
                    self.closed_by_client.set()
                    return False
        return False

    def release(self):
        self.go.release()

    def stop(self):
        self.stopping.set()
        self.httpd.shutdown()
        self.httpd.server_close()
