#!/usr/bin/env python3
"""Writes fuzz seeds that hold long lists (tens of thousands of entries), for runs with a large -max_len.

    python3 tools/make_long_list_fuzz_seeds.py OUT [COUNT]
COUNT entries per list (default 40000; 10000 keeps each seed under libFuzzer's 2 s timeout in the instrumented
build on a busy machine). OUT/state gets a host chunk and a preset text for the state fuzzer, OUT/library a library-state file and an
analysis-cache text for the library fuzzer; pass either folder as an extra corpus to its fuzz script."""
import os
import struct
import sys

out = sys.argv[1] if len(sys.argv) > 1 else "build-fuzz/long-seeds"
count = int(sys.argv[2]) if len(sys.argv) > 2 else 40000

library = "".join('<FOLDER path="/samples/f%d"/><HISTORY path="/samples/h%d.wav"/>' % (i // 2, i % 20000) for i in range(count))
library += "".join('<FAVOURITE path="/samples/fav%d.wav"/>' % i for i in range(count // 8))
state = ('<?xml version="1.0" encoding="UTF-8"?><PARAMETERS presetName="Long"><SAMPLE_LIBRARY>' + library
         + '<EXPORT_SETTINGS midiOutputChannel="4"/></SAMPLE_LIBRARY></PARAMETERS>').encode("utf-8")

library_state = ('<?xml version="1.0" encoding="UTF-8"?><TOLVANE_MERIDUNE_LIBRARY_STATE version="1">'
                 + "".join('<FOLDER path="/samples/f%d"/><FAVOURITE path="/samples/fav%d.wav"/>' % (i // 2, i) for i in range(count))
                 + '<EXPORT_SETTINGS midiOutputChannel="4"/></TOLVANE_MERIDUNE_LIBRARY_STATE>').encode("utf-8")
cache = ('<TOLVANE_MERIDUNE_SAMPLE_ANALYSIS_CACHE version="4">'
         + "".join('<ENTRY path="/samples/e%d.wav" size="%d" modified="1700000000000" duration="0.5" contentType="Kick"/>' % (i, i)
                   for i in range(count // 4))
         + '</TOLVANE_MERIDUNE_SAMPLE_ANALYSIS_CACHE>').encode("utf-8")

seeds = {
    ("state", "chunk-long-lists"): b"\0" + struct.pack("<II", 0x21324356, len(state)) + state + b"\0",
    ("state", "preset-long-lists"): b"\1" + state,
    ("library", "library-state-long-lists"): b"\0" + library_state,
    ("library", "cache-text-long-lists"): b"\2" + cache,
}

for (folder, name), data in seeds.items():
    assert len(data) <= 4 * 1024 * 1024, name
    os.makedirs(os.path.join(out, folder), exist_ok=True)
    with open(os.path.join(out, folder, name), "wb") as f:
        f.write(data)
