#!/usr/bin/env python3
"""Prints the mean brightness (0..255) of a 24/32-bit TrueColor XWD window dump, or of the part x y width height
of it given after the file name."""
import struct
import sys

with open(sys.argv[1], "rb") as f:
    data = f.read()
fields = struct.unpack(">25I", data[:100])
header_size, width, height = fields[0], fields[4], fields[5]
byte_order, bits_per_pixel, bytes_per_line, ncolors = fields[7], fields[11], fields[12], fields[19]
if bits_per_pixel != 32:
    sys.exit("unsupported pixel size %d" % bits_per_pixel)
start = header_size + 12 * ncolors
order = "<" if byte_order == 0 else ">"
x0, y0, w, h = (int(v) for v in sys.argv[2:6]) if len(sys.argv) >= 6 else (0, 0, width, height)
x0, y0 = max(0, min(x0, width)), max(0, min(y0, height))
w, h = max(0, min(w, width - x0)), max(0, min(h, height - y0))
total = 0
rows = range(y0, y0 + h, 2)
for y in rows:
    row = data[start + y * bytes_per_line + 4 * x0: start + y * bytes_per_line + 4 * (x0 + w)]
    for (pixel,) in struct.iter_unpack(order + "I", row[: 4 * (len(row) // 4)]):
        total += ((pixel >> 16) & 255) + ((pixel >> 8) & 255) + (pixel & 255)
print(total / max(1, 3 * w * len(rows)))
