#!/usr/bin/env python3
"""Checks a firmware upload as a camera's web server would see it, with Python's own multipart
parser: the file holds the raw HTTP request (head and body) and the package must come out of it
byte for byte.

usage: multipart_check.py REQUEST_FILE PACKAGE_FILE
Prints "ok" and exits 0, or prints what is wrong and exits 1.
"""
import sys
from email import policy
from email.errors import CloseBoundaryNotFoundDefect
from email.parser import BytesParser


def check(request: bytes, package: bytes) -> str:
    line_end = request.find(b"\r\n")
    if line_end < 0:
        return "no request line"
    request_line = request[:line_end].decode("latin-1")
    method, _, rest = request_line.partition(" ")
    if method != "POST" or not rest.endswith(" HTTP/1.1"):
        return "unexpected request line: " + request_line
    message = BytesParser(policy=policy.compat32).parsebytes(request[line_end + 2:])
    head_end = request.find(b"\r\n\r\n")
    body = request[head_end + 4:]
    length = message.get("Content-Length")
    if length is None or int(length) != len(body):
        return "Content-Length %s does not count the %d body bytes" % (length, len(body))
    if not message.is_multipart() or message.get_content_type() != "multipart/form-data":
        return "not multipart/form-data: " + str(message.get_content_type())
    # The library ends the part with the boundary line without the final "--"; the parser notes
    # that, and nothing else may be wrong.
    other = [d for d in message.defects if not isinstance(d, CloseBoundaryNotFoundDefect)]
    if other:
        return "defects: %r" % other
    parts = message.get_payload()
    files = [p for p in parts if p.get_param("name", header="content-disposition") == "file"]
    if len(files) != 1:
        return "%d file parts" % len(files)
    rest = [p for p in parts if p is not files[0]]
    if any(p.get_payload(decode=True) for p in rest):
        return "a part other than the file carries data"
    part = files[0]
    if part.get_content_type() != "application/octet-stream":
        return "file part type " + part.get_content_type()
    if part.get_param("form-data", header="content-disposition") is None:
        return "file part is not form-data"
    if part.get_filename() != "vyk.pkg":
        return "file name %r" % part.get_filename()
    if part.get("Content-Transfer-Encoding", "").strip().lower() != "binary":
        return "transfer encoding %r" % part.get("Content-Transfer-Encoding")
    data = part.get_payload(decode=True)
    if data != package:
        for i, (a, b) in enumerate(zip(data, package)):
            if a != b:
                return "package differs at byte %d (%d and %d bytes)" % (i, len(data), len(package))
        return "package has %d bytes, expected %d" % (len(data), len(package))
    return "ok"


def main() -> int:
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    with open(sys.argv[1], "rb") as f:
        request = f.read()
    with open(sys.argv[2], "rb") as f:
        package = f.read()
    verdict = check(request, package)
    print(verdict)
    return 0 if verdict == "ok" else 1


if __name__ == "__main__":
    sys.exit(main())
