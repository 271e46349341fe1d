"""Packs PNG images into one Windows .ico (PNG-compressed entries, which
Windows reads since Vista): make_ico.py OUT.ico IN.png..."""
import struct
import sys

out, images = sys.argv[1], sys.argv[2:]
data = [open(p, "rb").read() for p in images]
header = struct.pack("<HHH", 0, 1, len(data))
offset = 6 + 16 * len(data)
entries = b""
for blob in data:
    width, height = struct.unpack(">II", blob[16:24])  # the PNG's IHDR
    entries += struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, 1, 32, len(blob), offset)
    offset += len(blob)
with open(out, "wb") as f:
    f.write(header + entries + b"".join(data))
