# A small web server for the HTTP client and issue reporter tests. Binds
# 127.0.0.1 on a free port, prints the port, then records every request in
# the log file (one block per request, values escaped on one line) with its
# form fields parsed back by parse_qs or email.parser.
#   http_server.py <folder>: the log is <folder>/requests.log; the tracker's
#   list page is <folder>/list.html; a file <folder>/empty_<page> makes that
#   page answer with an empty body.
import email.parser
import email.policy
import os
import sys
from http.server import BaseHTTPRequestHandler, HTTPServer
from urllib.parse import parse_qs

folder = sys.argv[1]


def esc(value):
    if isinstance(value, bytes):
        value = value.decode("utf-8", "backslashreplace")
    return value.replace("%", "%25").replace("\r", "%0D").replace("\n", "%0A")


class Handler(BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def record(self, body):
        lines = ["REQUEST %s %s %s" % (self.command, self.path, self.request_version)]
        for name in ("User-Agent", "Accept", "Content-Type", "Cookie", "Authorization"):
            if name in self.headers:
                lines.append("HEADER %s: %s" % (name, esc(self.headers[name])))
        ctype = self.headers.get("Content-Type", "")
        if ctype.startswith("application/x-www-form-urlencoded"):
            lines.append("BODY " + esc(body))
            for name, values in parse_qs(body.decode(), keep_blank_values=True).items():
                for v in values:
                    lines.append("FIELD %s=%s" % (esc(name), esc(v)))
        elif ctype.startswith("multipart/form-data"):
            msg = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(
                b"Content-Type: " + ctype.encode() + b"\r\n\r\n" + body)
            lines.append("BOUNDARY " + esc(msg.get_boundary() or ""))
            lines.append("CLOSED %s" % body.endswith(b"--" + (msg.get_boundary() or "").encode() + b"--\r\n"))
            for part in msg.iter_parts():
                name = part.get_param("name", header="content-disposition")
                data = part.get_payload(decode=True) or b""
                if part.get_filename() is not None:
                    lines.append("FILE %s filename=%s type=%s data=%s" % (
                        esc(name), esc(part.get_filename()), part.get_content_type(), esc(data)))
                else:
                    lines.append("FIELD %s=%s" % (esc(name), esc(data)))
        elif body:
            lines.append("BODY " + esc(body))
        with open(os.path.join(folder, "requests.log"), "a") as log:
            log.write("\n".join(lines) + "\nEND\n")

    def answer(self, status, body, headers=()):
        self.send_response(status)
        for k, v in headers:
            self.send_header(k, v)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def serve(self):
        length = int(self.headers.get("Content-Length", "0") or 0)
        body = self.rfile.read(length) if length else b""
        self.record(body)
        page = self.path.split("?")[0].lstrip("/")
        if os.path.exists(os.path.join(folder, "empty_" + page)):
            return self.answer(200, b"")
        if page == "echo":
            return self.answer(200, b"hello")
        if page == "big":
            return self.answer(200, bytes(range(256)) * 800)
        if page == "redirect":
            return self.answer(302, b"moved", [("Location", "/echo")])
        if page == "setcookie":
            return self.answer(200, b"cookie set", [("Set-Cookie", "session=abc123; Path=/")])
        if page == "view_all_set.php":
            return self.answer(200, b"filter set", [("Set-Cookie", "tracker_filter=42; Path=/")])
        if page == "view_all_bug_page.php":
            try:
                with open(os.path.join(folder, "list.html"), "rb") as f:
                    return self.answer(200, f.read())
            except OSError:
                return self.answer(200, b"<html>no issues</html>")
        if page in ("bug_report.php", "bug_file_add.php"):
            return self.answer(200, b"<html>done</html>")
        return self.answer(404, b"not found")

    do_GET = serve
    do_POST = serve


server = HTTPServer(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
