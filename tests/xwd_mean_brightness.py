#!/usr/bin/env python3
"""Prints the mean brightness (0..255) of a 24/32-bit TrueColor XWD window dump."""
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
total = 0
for y in range(0, height, 2):
    row = data[start + y * bytes_per_line: start + y * bytes_per_line + 4 * width]
    for (pixel,) in struct.iter_unpack(order + "I", row[: 4 * (len(row) // 4)]):
        total += ((pixel >> 16) & 255) + ((pixel >> 8) & 255) + (pixel & 255)
print(total / (3 * width * ((height + 1) // 2)))
