#!/usr/bin/env python3
"""Build the built-in track-system files from XTrackCAD parameter files.

    build_catalogue.py [--xtp DIR] [--out DIR] [--report FILE]

Reads the parameter files named in SOURCES below (facts only: part numbers,
end points, segments), writes one <id>.json per system in the catalogue's
byte form, and prints what was left out and why.  Never a build or test
dependency: its output is committed."""

import argparse
import math
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import frames                      # noqa: E402
import jsonform                    # noqa: E402
import shapes                      # noqa: E402
import xtp                         # noqa: E402
from geometry import check_def     # noqa: E402
import derived                     # noqa: E402
import tables                      # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))

# system id -> parameter files, best first.
SOURCES = {
    "arnold-n": ["arnold.xtp"],
    "atlas-h0-code-100": ["HO-Atlas Code 100 Track.xtp"],
    "atlas-h0-code-83": ["atl83ho.xtp"],
    "atlas-n-code-80": ["N-Atlas Code 80 Track.xtp"],
    "bachmann-e-z-track-h0": ["HO-Bachmann EZ.xtp"],
    "fleischmann-h0-modellgleis": ["HO-fl-model.xtp"],
    "fleischmann-h0-profigleis": ["HO-fl-profi.xtp"],
    "fleischmann-n-ohne-bettung": ["flnpicco.xtp"],
    "roco-n": ["N-fl.xtp"],
    "hornby-00": ["OO-HornbyOO.xtp", "HO-HornbyHO.xtp"],
    "huebner-1": ["hubner1.xtp"],
    "kato-unitrack-n": ["N-Kato Track and Structures.xtp"],
    "kuehn-tt": ["TT-Kuehn.xtp"],
    "roco-tt": ["TT-Roco.xtp", "TT-Roco-Turntable.xtp"],
    "lenz-spur-0": ["O-Lenz.xtp"],
    "lgb": ["lgb.xtp"],
    "lionel-fastrack": ["O-LionelFasTrack.xtp"],
    "maerklin-h0-c": ["HO-Marklin C-Track.xtp", "mrklnhoc-de.xtp"],
    "maerklin-h0-k": ["HO-Marklin K-track.xtp"],
    "maerklin-h0-m": ["HO-Marklin M-Track.xtp", "mrkhomde.xtp"],
    "maerklin-spur-1": ["1-mrkln.xtp"],
    "maerklin-z": ["Z-mrklnz.xtp"],
    "mein-gleis": ["HO-Weinert-Code75.xtp"],
    "minitrains-h0e": ["HOn30_Minitrains.xtp"],
    "minitrix": ["N-MiniTrix Track.xtp"],
    "minitrix-betonschwellen": ["N-MiniTrix Code 60 Concrete Tie Track.xtp"],
    "peco-009-setrack": ["OO9-Peco.xtp"],
    "peco-h0-code-83-us": ["HO-Peco-Code83.xtp"],
    "peco-h0-finescale": ["HO-Peco-Code75Finescale.xtp"],
    "peco-h0-setrack": ["HO-Peco-Code100Setrack.xtp"],
    "peco-h0-streamline": ["HO-Peco-Code100Streamline.xtp"],
    "peco-h0m": ["pecohom.xtp"],
    "peco-hon3": ["hon3-peco.xtp"],
    "peco-n-finescale": ["N-PecoCode55Finescale.xtp"],
    "peco-n-setrack": ["N-PecoCode80Setrack.xtp"],
    "peco-n-streamline": ["N-PecoCode80Streamline.xtp"],
    "peco-0-streamline": ["O-Peco-Bullhead.xtp", "O-Peco-Code 143 FlatBottom.xtp"],
    "piko-a": ["HO-Piko-A.xtp"],
    "piko-a-bettung": ["HO-Piko-A Roadbed.xtp"],
    "piko-g": ["G-Piko.xtp"],
    "roco-geoline": ["RocoGeoLineHO.xtp"],
    "roco-line-h0": ["HO-Roco HO Code 83.xtp"],
    "rokuhan-z": ["Z-Rokuhan.xtp"],
    "tillig-h0-elite-code-83": ["TilligH0EliteCode83.xtp"],
    "tillig-h0e": ["TilligH0e.xtp"],
    "tillig-h0m": ["TilligH0m.xtp"],
    "tillig-tram-h0": ["HO-Tillig Luna Tramway.xtp"],
    "tillig-tt-bettungsgleis": ["TT-TilligAdvBeddingTrack.xtp"],
    "tillig-tt-modellgleis": ["TT-TilligAdvTT.xtp", "TilligTTModellGS.xtp"],
    "trix-express-h0": ["HO-TrixExpress Tracks.xtp"],
}

# Entries a source file holds for another system: (system, number pattern)
# -> that system's id.  Such entries become links to their home system.
FOREIGN = {
    "fleischmann-n-ohne-bettung": (re.compile(r"^22\d{3}$"), "roco-n"),
}

# Parts that adapt one track range to another: number -> (home system,
# own profile, other profile).
TRANSITIONS = {
    "24922": ("maerklin-h0-c", "maerklin-c", "maerklin-k"),
    "24951": ("maerklin-h0-c", "maerklin-c", "maerklin-m"),
    "2291": ("maerklin-h0-k", "maerklin-k", "maerklin-m"),
}


def _repair_end_sign(entry):
    """An end point written with the wrong sign of y: where its mirror image
    is exactly where one of the entry's arcs ends, the mirror is meant."""
    ends = [seg_end for seg in entry.segs for seg_end in xtp.seg_ends(seg)]
    fixed = []
    for (x, y, h) in entry.ends:
        near = min(math.hypot(x - p[0], y - p[1]) for p in ends)
        near_m = min(math.hypot(x - p[0], -y - p[1]) for p in ends)
        if near > 1.0 and near_m < 0.01:
            fixed.append((x, -y, h))
        else:
            fixed.append((x, y, h))
    entry.ends = fixed


# (system, part number) -> repair applied to the entry's points before fitting.
REPAIRS = {
    ("trix-express-h0", "84"): _repair_end_sign,
}

# Parts that a system's range shares with another one and whose source
# lists them elsewhere: system -> [(file, part number, builder)].
BORROW = {
    "maerklin-h0-k": [("HO-Marklin M-Track.xtp", "7294",
                       lambda e: tables.transfer_table_with_bridges(e, 60.0))],
}

# The one system that holds the definition of a part several ranges list;
# the others refer to it.
HOMES = {
    "24922": "maerklin-h0-c",
    "24951": "maerklin-h0-c",
    "2291": "maerklin-h0-k",
    "7294": "maerklin-h0-k",
}

PLACEHOLDER = re.compile(r"x{2,}", re.I)


def part_numbers(entry):
    """(part number, aliases) from the title's number field, or None for
    placeholders and assemblies."""
    text = entry.number.strip()
    if not text or not re.search(r"\d", text):
        return None
    if PLACEHOLDER.search(text):
        return None
    if "+" in text or "+" in entry.desc or re.match(r"^\s*\d+\s*[x×]\s*\d", entry.desc):
        return None
    pieces = [p.strip() for p in text.split("/") if p.strip()]
    first = pieces[0]
    # A part number is one or more words each holding a digit ("4214 000"),
    # at least two characters long; anything else is a title fragment.
    if len(first) < 2 or not all(re.search(r"\d", w) and re.fullmatch(r"[A-Za-z0-9.\-]+", w)
                                 for w in first.split()):
        return None
    aliases = []
    for p in pieces[1:]:
        if p.isdigit() and len(p) < len(first) and first[-len(p):].isdigit():
            p = first[:-len(p)] + p
        if not re.fullmatch(r"[A-Za-z0-9.\-]+( [A-Za-z0-9.\-]+)*", p) or not re.search(r"\d", p):
            continue
        if p != first and p not in aliases:
            aliases.append(p)
    return first, aliases


def system_radii(entries):
    radii = set()
    for e in entries:
        if len(e.segs) == 1 and e.segs[0]["kind"] == "C" and len(e.ends) == 2:
            radii.add(round(e.segs[0]["r"], 1))
        for n in xtp.title_numbers(e.desc):
            if 100 <= n <= 5000:
                radii.add(n)
    return sorted(radii)


def mirrored(d1, d2):
    """True when d2 is d1 mirrored (y -> -y)."""
    if d1["kind"] != d2["kind"] or len(d1["points"]) != len(d2["points"]):
        return False
    for p, q in zip(d1["points"], d2["points"]):
        if abs(p["x"] - q["x"]) > 0.05 or abs(p["y"] + q["y"]) > 0.05:
            return False
    return True


def same_points(d1, d2, tol=0.01):
    if d1["kind"] != d2["kind"] or len(d1["points"]) != len(d2["points"]):
        return False
    for p, q in zip(d1["points"], d2["points"]):
        if abs(p["x"] - q["x"]) > tol or abs(p["y"] - q["y"]) > tol:
            return False
        if abs(((p["heading"] - q["heading"] + 180) % 360) - 180) > tol:
            return False
    return True


def convert_system(sid, xtp_dir, log):
    """Entries converted from the system's source files, in file order."""
    files = SOURCES.get(sid, [])
    all_entries = []
    for f in files:
        all_entries.append((f, xtp.parse(os.path.join(xtp_dir, f))))
    radii = system_radii([e for _, es in all_entries for e in es])
    out = []
    have = {}
    foreign = FOREIGN.get(sid)
    for fi, (fname, entries) in enumerate(all_entries):
        this_file = []
        for e in entries:
            nums = part_numbers(e)
            if nums is None:
                log.append((sid, e.number or "?", "placeholder, assembly or no number"))
                continue
            no, aliases = nums
            if fi > 0 and no in have:
                continue   # a later file only adds parts the better one lacks
            if foreign and foreign[0].match(no):
                this_file.append({"part_no": no, "aliases": aliases,
                                  "link_to": foreign[1], "src": e})
                continue
            try:
                b = shapes.build(e, radii, REPAIRS.get((sid, no)))
            except shapes.Refused as ex:
                this_file.append({"part_no": no, "refused": str(ex), "src": e})
                continue
            problem = check_def(b.d)
            if problem:
                this_file.append({"part_no": no, "refused": problem, "src": e})
                continue
            this_file.append({"part_no": no, "aliases": aliases, "description": b.desc,
                              "def": b.d, "src": e, "how": b.info})
        # Numbers used twice in one file.
        byno = {}
        for it in this_file:
            byno.setdefault(it["part_no"], []).append(it)
        for no, items in byno.items():
            if len(items) == 1:
                continue
            good = [i for i in items if "def" in i]
            if len(good) == len(items) and all(same_points(good[0]["def"], g["def"]) for g in good[1:]):
                for g in items[1:]:
                    g["drop"] = "repeat of an identical entry"
            elif len(good) == 2 == len(items) and mirrored(good[0]["def"], good[1]["def"]) \
                    and good[0]["def"]["kind"] == "turnout":
                for g in good:
                    hand = "L" if g["description"].startswith("Left") else "R"
                    g["part_no"] = "%s (%s)" % (no, hand)
                if good[0]["part_no"] == good[1]["part_no"]:
                    for g in items:
                        g["drop"] = "number used for two shapes"
            elif all(g.get("aliases") for g in items) and \
                    len(set(g["aliases"][0] for g in items)) == len(items):
                # A shared leading number (a set or a kit) with each piece's
                # own number after it: the piece's own number is the part.
                for g in items:
                    g["part_no"] = g["aliases"][0]
                    g["aliases"] = g["aliases"][1:]
            else:
                for g in items:
                    g["drop"] = "number used for %d different entries" % len(items)
        for it in this_file:
            if "drop" in it:
                log.append((sid, it["part_no"], it["drop"]))
                continue
            if "refused" in it:
                log.append((sid, it["part_no"], it["refused"]))
                continue
            if it["part_no"] in have:
                continue
            have[it["part_no"]] = it
            out.append(it)
    for fname, no, builder in BORROW.get(sid, []):
        for e in xtp.parse(os.path.join(xtp_dir, fname)):
            if e.number.strip() != no or no in have:
                continue
            try:
                d, desc = builder(e)
            except shapes.Refused as ex:
                log.append((sid, no, str(ex)))
                continue
            it = {"part_no": no, "aliases": [], "description": desc, "def": d, "src": e}
            have[no] = it
            out.append(it)
    # Aliases must not collide with numbers or other aliases.
    taken = set(it["part_no"] for it in out)
    for it in out:
        keep = []
        for a in it.get("aliases", []):
            if a in taken:
                continue
            taken.add(a)
            keep.append(a)
        it["aliases"] = keep
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--xtp", default="/work/shared/data/xtp")
    ap.add_argument("--out", default=os.path.join(ROOT, "cv-track-lib", "data", "systems"))
    ap.add_argument("--report", default=None)
    args = ap.parse_args()

    log = []
    systems = []
    converted = {}
    for fr in frames.frames():
        converted[fr["id"]] = convert_system(fr["id"], args.xtp, log)
    derived.link_all(converted, TRANSITIONS, HOMES, log)
    for fr in frames.frames():
        s = dict(fr)
        s["parts"] = derived.entries_for(fr["id"], converted)
        systems.append(s)
    os.makedirs(args.out, exist_ok=True)
    for s in systems:
        with open(os.path.join(args.out, s["id"] + ".json"), "wb") as fh:
            fh.write(jsonform.system_text(s).encode("utf-8"))
    lines = []
    seen = set()
    for sid, no, why in log:
        if (sid, no, why) in seen:
            continue
        seen.add((sid, no, why))
        lines.append("%s\t%s\t%s" % (sid, no, why))
    text = "\n".join(lines) + "\n"
    if args.report:
        open(args.report, "w").write(text)
    else:
        sys.stdout.write(text)
    total = sum(len(s["parts"]) for s in systems)
    print("systems %d, part entries %d" % (len(systems), total), file=sys.stderr)


if __name__ == "__main__":
    main()
