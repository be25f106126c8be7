#!/usr/bin/env python3
"""A loopback HTTPS server for the updater's tests.

    https_server.py <cert.pem> <key.pem> <root folder> <port file>

Serves the files of <root> under several paths, each with one behaviour:
  /files/NAME          the file, whole
  /truncated/NAME      announces the whole length, sends half, then closes
  /oversend/NAME       announces half the length, sends the whole file
  /redirect/NAME       302 to /files/NAME over https
  /redirect-http/NAME  302 to /files/NAME over plain http
Writes the chosen port to <port file> once it listens.
"""
import http.server
import os
import ssl
import sys


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        _, kind, name = (self.path.split("/", 2) + ["", ""])[:3]
        path = os.path.join(self.server.root, os.path.basename(name))
        if kind in ("redirect", "redirect-http"):
            scheme = "https" if kind == "redirect" else "http"
            self.send_response(302)
            self.send_header("Location", f"{scheme}://127.0.0.1:{self.server.server_port}/files/{name}")
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if not os.path.isfile(path):
            self.send_error(404)
            return
        with open(path, "rb") as f:
            body = f.read()
        announced = len(body) // 2 if kind == "oversend" else len(body)
        sent = body[: len(body) // 2] if kind == "truncated" else body
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(announced))
        if kind in ("truncated", "oversend"):
            self.send_header("Connection", "close")
            self.close_connection = True
        self.end_headers()
        self.wfile.write(sent)


def main():
    cert, key, root, port_file = sys.argv[1:5]
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.root = root
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    with open(port_file + ".tmp", "w") as f:
        f.write(str(server.server_port))
    os.rename(port_file + ".tmp", port_file)
    server.serve_forever()


if __name__ == "__main__":
    main()
