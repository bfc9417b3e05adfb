#!/usr/bin/env python3
"""Reads the layout view document with Python's own JSON reader.

The document must parse, hold no NaN or Infinity, keep the keys of every
object in byte order (each once) and carry the keys a viewer relies on.
Usage: view_document_check.py <path to view_dump>
"""
import json
import subprocess
import sys


def pairs(items):
    keys = [k for k, _ in items]
    raw = [k.encode("utf-8") for k in keys]
    if raw != sorted(raw) or len(set(raw)) != len(raw):
        raise SystemExit("keys out of byte order: %s" % keys)
    return dict(items)


def refuse(name):
    raise SystemExit("not JSON: %s" % name)


def main():
    text = subprocess.run([sys.argv[1]], check=True, capture_output=True, text=True).stdout
    doc = json.loads(text, object_pairs_hook=pairs, parse_constant=refuse)
    for key in ("ballast", "blocks", "boards", "bounds", "buildings", "edges", "ends",
                "ir_beacons", "magnets", "name", "scale", "sections", "sensors", "signals",
                "tables", "turnouts", "unit"):
        if key not in doc:
            raise SystemExit("missing key %s" % key)
    if doc["unit"] != "mm" or doc["scale"] != 87:
        raise SystemExit("unit or scale wrong")
    if len(doc["edges"]) != 6 or any(len(e["points"]) != 2 for e in doc["edges"]):
        raise SystemExit("edges wrong")
    ids = [b["id"] for b in doc["buildings"]]
    if ids != ["station", "buffer n5"]:
        raise SystemExit("buildings wrong: %s" % ids)
    # the board reaches past the track everywhere but where the siding runs out below it
    if doc["bounds"]["min"][0] != -200 or doc["bounds"]["max"][:2] != [2200, 1200]:
        raise SystemExit("bounds wrong: %s" % doc["bounds"])
    print("ok")


if __name__ == "__main__":
    main()
