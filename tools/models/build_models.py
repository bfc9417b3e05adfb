#!/usr/bin/env python3
"""Write the 52 built-in kit models (glTF 2.0 binary) and their PNG previews.

    python3 tools/models/build_models.py [--out DIR]

Reads the three built-in kit files (cv-track-lib/data/kits/faller.json,
db.json, maerklin.json) and writes, for each kit `model` name N, the files
N.glb and N.png under cv-track-lib/data/kits/models/ (where the build embeds
them; the built-in model table names an entry by N without ".glb").

The list of built-in models below is the catalogue's: 8 Faller, 43 DB and
one Märklin model, with their sizes.  Kit files that disagree with it (a
missing or extra model name, an unsafe name, another size) are reported and
the list is followed.  Standard library only; the output is the same on
every run."""

import argparse
import json
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import designs  # noqa: E402
import glb  # noqa: E402
import preview  # noqa: E402

DATA = os.path.normpath(os.path.join(HERE, "..", "..", "cv-track-lib", "data"))
KIT_FILES = ("faller", "db", "maerklin")

# The built-in models and their kits' sizes (length, width, height in mm).
BUILTIN_MODELS = [
    ("faller/110099", (240, 125, 135)), ("faller/120099", (81, 82, 59)),
    ("faller/120204", (358, 55, 62)), ("faller/130270", (145, 103, 89)),
    ("faller/130277", (115, 87, 59)), ("faller/131374", (121, 126, 95)),
    ("faller/130952", (330, 250, 306)), ("faller/191838", (116, 100, 57)),
    ("db/signal-hp-1", (27, 7, 103)), ("db/signal-hp-2", (27, 7, 103)),
    ("db/signal-vr-1", (12, 6, 47)), ("db/signal-vr-2", (22, 6, 47)),
    ("db/signal-sh", (10, 3.6, 18)),
    ("db/vehicle-br64", (142.5, 36.4, 47.9)), ("db/vehicle-br74", (135.6, 36.4, 49)),
    ("db/vehicle-v100", (139.1, 35.6, 46.8)), ("db/vehicle-koef2", (74.1, 31, 31.3)),
    ("db/vehicle-vt98", (160.3, 35.1, 38.5)), ("db/vehicle-vs98", (160.3, 35.1, 38.5)),
    ("db/vehicle-donnerbuechse", (160, 35.6, 47.4)), ("db/vehicle-pwi", (160, 35.6, 50.1)),
    ("db/vehicle-g10", (106.9, 35, 44.6)), ("db/vehicle-omm", (120.7, 36.5, 36)),
    ("db/vehicle-rungenwagen", (159.3, 34.6, 35.6)), ("db/vehicle-kesselwagen", (112.6, 31, 48.5)),
    ("db/water-crane", (50.9, 14.9, 63.1)), ("db/street-lamp", (6.9, 6.4, 59.9)),
    ("db/whistle-board", (6.9, 2.3, 17.2)), ("db/km-post", (4.8, 1.8, 13.8)),
    ("db/bench", (23, 5.2, 10.3)), ("db/luggage-cart", (40.5, 11.5, 10.3)),
    ("db/fence", (35.6, 1.5, 12.4)), ("db/crates", (14.5, 7.1, 13.8)),
    ("db/oil-drums", (25.8, 15.4, 10.1)), ("db/milk-cans", (18.4, 8, 17)),
    ("db/station-sign", (34.5, 1.8, 28.7)), ("db/phone-booth", (12.6, 12.8, 27.6)),
    ("db/platform-clock", (6.9, 2.6, 37.9)), ("db/fuel-stand", (35.1, 35.2, 46)),
    ("db/draisine", (21.3, 17.5, 18.7)), ("db/bus-stop-sign", (5.2, 2.8, 29)),
    ("db/bus-shelter", (38.2, 22.1, 27.6)),
    ("db/figure-traveller", (6.9, 6.9, 21.4)), ("db/figure-woman", (6, 4.9, 19.1)),
    ("db/figure-railwayman", (6.3, 4.5, 20.6)), ("db/figure-sitting", (6.4, 7.8, 21.4)),
    ("db/figure-child", (4.7, 3.3, 15.2)), ("db/cow", (33.1, 10.4, 16.5)),
    ("db/car-beetle", (47.6, 17.8, 17.2)), ("db/car-ponton", (53.3, 20.2, 17.5)),
    ("db/lorry-blitz", (69.3, 24.8, 29.9)),
    ("maerklin/7391", (34, 38, 15.5)),
]

SAFE_NAME = re.compile(r"^[a-z0-9][a-z0-9_-]*(/[a-z0-9][a-z0-9_-]*)*\.glb$")
SIZE_TOLERANCE_MM = 1e-4


def model_problem(name):
    """Why a kit's `model` value cannot be a built-in model file name, or
    None: it must be a plain relative path of lower-case words ending in
    ".glb", so that it can never leave the models directory."""
    if not isinstance(name, str):
        return "is not a text"
    if not SAFE_NAME.match(name):
        return "is not a plain relative name of lower-case words ending in .glb"
    return None


def read_kits(data):
    """{model name without .glb: kit record} and the problems found."""
    found, problems = {}, []
    for f in KIT_FILES:
        path = os.path.join(data, "kits", f + ".json")
        with open(path, encoding="utf-8") as fh:
            doc = json.load(fh)
        for kit in doc["kits"]:
            model = kit.get("model")
            if model is None:
                continue
            why = model_problem(model)
            if why:
                problems.append(f"{f}.json kit {kit['part_no']}: model {model!r} {why}")
                continue
            stem = model[:-4]
            if stem in found:
                problems.append(f"{f}.json kit {kit['part_no']}: model {model!r} is named twice")
                continue
            found[stem] = kit
    return found, problems


def first_aspect_angles(kit):
    """The node angles of the kit's first aspect (in key order), so that a
    signal's preview shows a real aspect rather than the modelling pose."""
    angles = {}
    for a in kit.get("animation", []):
        if a["angles"]:
            angles[a["node"]] = a["angles"][sorted(a["angles"])[0]]
    return angles


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--data", default=DATA, help="cv-track-lib/data directory")
    ap.add_argument("--out", default=None, help="output directory (default DATA/kits/models)")
    args = ap.parse_args()
    out = args.out or os.path.join(args.data, "kits", "models")

    kits, problems = read_kits(args.data)
    expected = dict(BUILTIN_MODELS)
    for stem in sorted(set(kits) - set(expected)):
        problems.append(f"model {stem}.glb of kit {kits[stem]['part_no']} is not a built-in model; not written")
    for stem in sorted(set(expected) - set(kits)):
        problems.append(f"built-in model {stem}.glb is named by no kit; written from the built-in list")

    total, largest, failures = 0, (0, ""), []
    for stem, size in BUILTIN_MODELS:
        kit = dict(kits.get(stem, {}))
        if kit and any(abs(a - b) > 1e-9 for a, b in zip(kit["size_mm"], size)):
            problems.append(f"kit {kit['part_no']}: size_mm {kit['size_mm']} differs from the built-in "
                            f"size {list(size)}; the model follows the latter")
        kit["size_mm"] = [float(v) for v in size]
        model = designs.build(stem, kit)
        lo, hi = model.extents()
        want_lo = (-size[0] / 2, -size[1] / 2, 0.0)
        want_hi = (size[0] / 2, size[1] / 2, float(size[2]))
        if any(abs(a - b) > SIZE_TOLERANCE_MM for a, b in zip(lo + hi, want_lo + want_hi)):
            failures.append(f"{stem}: extents {[round(v, 4) for v in lo]} .. {[round(v, 4) for v in hi]}, "
                            f"want {list(want_lo)} .. {list(want_hi)}")
            continue
        glb_bytes = glb.build_glb(model)
        rows = preview.render(list(model.world_triangles(first_aspect_angles(kit))), model.materials)
        png_bytes = preview.encode_png(rows)
        path = os.path.join(out, stem)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        for ext, data in ((".glb", glb_bytes), (".png", png_bytes)):
            with open(path + ext, "wb") as fh:
                fh.write(data)
        total += len(glb_bytes) + len(png_bytes)
        largest = max(largest, (len(glb_bytes), stem + ".glb"), (len(png_bytes), stem + ".png"))

    for p in problems:
        print("note:", p)
    for f in failures:
        print("error:", f)
    print(f"{len(BUILTIN_MODELS) - len(failures)} models written to {out}, {total} bytes; "
          f"largest file {largest[1]} {largest[0]} bytes")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
