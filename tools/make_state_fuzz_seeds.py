#!/usr/bin/env python3
"""Writes the seed inputs of the state fuzzer (tests/fuzz/seeds): small host chunks and preset texts.

The first byte of each input picks the reader: even = host chunk, odd = preset file text."""
import os
import struct
import sys

out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "tests", "fuzz", "seeds")
os.makedirs(out, exist_ok=True)

states = {
    "patterns": '<PARAMETERS presetName="Seed" tempoHalfEnabled="1" density="0.3">'
                '<PARAM id="pan_mode" value="2"/><PARAM id="tempo" value="96"/>'
                '<PATTERN_BANKS><BANK index="1" enabled="1" grid="1" macroDensity="0.4">'
                '<LANE index="2" s0="0.5" o0="0.1" rv0_0="0.3" ro0_0="-0.2"/><BASS s3="0.7" o3="0.1" n3="-5"/></BANK>'
                '</PATTERN_BANKS><SHADOW_PATTERN_BANKS><BANK index="1" grid="0"><LANE index="4" s1="0.9"/></BANK>'
                '</SHADOW_PATTERN_BANKS><SONG_ARRANGEMENT length="7" active="1" selectedLane="2" b0="1" b6="1"/>'
                '</PARAMETERS>',
    "legacy": '<PARAMETERS><PATTERN><LANE index="0" s0="1"/><LANE s4="0.5"/></PATTERN><BASS_PATTERN s0="1" n0="3"/></PARAMETERS>',
    "library": '<PARAMETERS><SAMPLE_LIBRARY><FOLDER path="/tmp/meridune-fuzz-kits"/>'
               '<ASSIGNMENT lane="3" path="/tmp/meridune-fuzz-kits/kick.wav" name="kick" category="Kick" detectedPitchMidi="36" detectedPitchConfidence="0.5"/>'
               '<BASS_ASSIGNMENT path="/tmp/meridune-fuzz-kits/sub.wav"/><FAVOURITE path="/tmp/a.wav"/><HISTORY path="/tmp/a.wav"/>'
               '<CONTENT_OVERRIDE path="/tmp/a.wav" type="Rim"/>'
               '<EXPORT_SETTINGS folder="/tmp" midiOutputEnabled="1" midiOutputMap="2" midiOutputChannel="4" customMidiNote3="60"/>'
               '</SAMPLE_LIBRARY></PARAMETERS>',
    "scenes": '<PARAMETERS><SCENES><SCENE index="1"><PARAMETERS presetName="A"><PARAM id="swing" value="0.3"/></PARAMETERS></SCENE>'
              '<SCENE><PARAMETERS/></SCENE></SCENES></PARAMETERS>',
}

for name, xml in states.items():
    text = ('<?xml version="1.0" encoding="UTF-8"?>' + xml).encode("utf-8")
    chunk = struct.pack("<II", 0x21324356, len(text)) + text + b"\0"
    with open(os.path.join(out, "chunk-" + name), "wb") as f:
        f.write(b"\0" + chunk)
    with open(os.path.join(out, "preset-" + name), "wb") as f:
        f.write(b"\1" + text)
