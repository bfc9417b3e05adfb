"""Relations between systems that follow from facts rather than from one
source entry: links to a part's home system, adapter profiles, systems that
share another's geometry, the Trix C numbering, and the parametric parts of
the car systems."""

import re

from jsonform import F


def _entry(it):
    e = {"part_no": it["part_no"], "aliases": it.get("aliases", []),
         "description": it.get("description", "")}
    if it.get("same_as"):
        e["same_as"] = it["same_as"]
    else:
        e["def"] = it["def"]
    if it.get("note"):
        e["note"] = it["note"]
    return e


def _geom_equal(d1, d2, tol=0.01):
    """Same kind, same points and same roads within tol."""
    if d1["kind"] != d2["kind"] or len(d1["points"]) != len(d2["points"]):
        return False
    for p, q in zip(d1["points"], d2["points"]):
        if abs(p["x"] - q["x"]) >= tol or abs(p["y"] - q["y"]) >= tol or p["connect"] != q["connect"]:
            return False
        if abs(((p["heading"] - q["heading"] + 180.0) % 360.0) - 180.0) >= tol:
            return False
    if len(d1["roads"]) != len(d2["roads"]):
        return False
    for r, s in zip(d1["roads"], d2["roads"]):
        if (r["a"], r["b"]) != (s["a"], s["b"]):
            return False
    return True


def _by_no(items):
    return {it["part_no"]: it for it in items if "def" in it or "same_as" in it}


def trix_number_for(maerklin_no):
    """Trix numbers its C track like Märklin, with 62 in place of 24."""
    return "62" + maerklin_no[2:] if maerklin_no.startswith("24") else None


# Märklin C parts whose Trix twin is a different piece (three-rail
# electrics and the adapters to other ranges) are not carried over.
TRIX_SKIP_WORDS = ("Uncoupling", "Contact", "Feeder", "Isolating", "Adapter")
TRIX_KINDS = ("track", "turnout", "crossing", "double_slip", "single_slip", "buffer")


def link_all(conv, transitions, homes, log):
    # Links to a home system named by the source.
    for sid, items in conv.items():
        for it in items:
            home = it.pop("link_to", None)
            if home is None:
                continue
            target = _by_no(conv.get(home, [])).get(it["part_no"])
            if target is None or "def" not in target:
                it["drop"] = True
                log.append((sid, it["part_no"], "belongs to %s, which lacks it" % home))
                continue
            it["same_as"] = "%s:%s" % (home, it["part_no"])
            it["description"] = target["description"]
        conv[sid] = [it for it in items if not it.get("drop")]
    # Adapter tracks carry the profiles they join.
    for no, (home, own, other) in transitions.items():
        for it in conv.get(home, []):
            if it["part_no"] == no and "def" in it:
                it["def"]["transition"] = [own, other]
                names = {"maerklin-k": "K track", "maerklin-m": "M track", "maerklin-c": "C track"}
                base = it["description"]
                if not base.startswith("Adapter"):
                    base = "Adapter " + base[0].lower() + base[1:]
                it["description"] = "%s to %s" % (base, names.get(other, other))
    # Parts with a home system: the others refer to it.
    for no, home in homes.items():
        if not any(h["part_no"] == no and "def" in h for h in conv.get(home, [])):
            continue
        for sid, items in conv.items():
            if sid == home:
                continue
            for it in items:
                if it["part_no"] == no and "def" in it:
                    del it["def"]
                    it["same_as"] = "%s:%s" % (home, no)
    # Kuehn TT is Roco TT's geometry under Kuehn numbers.
    roco = [it for it in conv.get("roco-tt", []) if "def" in it]
    for it in conv.get("kuehn-tt", []):
        if "def" not in it:
            continue
        match = [r for r in roco if _geom_equal(it["def"], r["def"])]
        if len(match) >= 1:
            del it["def"]
            it["same_as"] = "roco-tt:%s" % match[0]["part_no"]
            it["description"] = match[0]["description"]
        else:
            log.append(("kuehn-tt", it["part_no"], "no Roco TT part of the same geometry; own definition kept"))
    # Trix C: the Märklin C pieces under their Trix numbers.
    trix = []
    for it in conv.get("maerklin-h0-c", []):
        if "def" not in it:
            continue
        t = trix_number_for(it["part_no"])
        if t is None or it["def"]["kind"] not in TRIX_KINDS:
            continue
        if it["def"].get("transition") or any(it["description"].startswith(w) for w in TRIX_SKIP_WORDS):
            continue
        trix.append({"part_no": t, "description": it["description"],
                     "same_as": "maerklin-h0-c:%s" % it["part_no"]})
    conv["trix-h0-c"] = trix


# Short pieces whose joints are held tighter than their system's.
PART_JOINT_PLAY = {("maerklin-h0-m", "5208"): (0.2, 0.05), ("maerklin-h0-m", "5210"): (0.2, 0.05)}


def entries_for(sid, conv):
    if sid == "car-system-h0":
        return car_system_parts()
    if sid == "viessmann-carmotion-h0":
        return carmotion_parts()
    out = [_entry(it) for it in conv.get(sid, [])]
    for e in out:
        jp = PART_JOINT_PLAY.get((sid, e["part_no"]))
        if jp:
            e["joint_play"] = jp
    return out


# ------------------------------------------------------------ car system

def _p(name, lo, hi, default, unit, note=""):
    return {"name": name, "min": lo, "max": hi, "default": default, "unit": unit, "note": note}


def _straight(expr):
    return {"straight": {"len": expr}}


def _arc(r, w):
    return {"arc": {"radius": r, "sweep_deg": w}}


def _fork(sign):
    sweep = "-$angle" if sign < 0 else "$angle"
    return {
        "kind": "turnout",
        "points": [{"x": F(0.0), "y": F(0.0), "heading": F(180.0), "connect": True},
                   {"connect": True}, {"connect": True}],
        "roads": [{"name": "straight", "a": 0, "b": 1, "segs": [_straight("$length")]},
                  {"name": "diverging", "a": 0, "b": 2, "segs": [_arc("$radius", sweep)]}],
        "positions": [{"name": "straight", "roads": [0]}, {"name": "turnout", "roads": [1]}],
        "trailing": "merge",
    }


def car_system_parts():
    fork_params = [_p("angle", 5.0, 45.0, 30.0, "deg", "angle of the branch"),
                   _p("radius", 70.0, 1000.0, 300.0, "mm", "radius of the branch"),
                   _p("length", 20.0, 500.0, 150.0, "mm", "length of the straight tape")]
    fork3 = {
        "kind": "turnout",
        "points": [{"x": F(0.0), "y": F(0.0), "heading": F(180.0), "connect": True},
                   {"connect": True}, {"connect": True}, {"connect": True}],
        "roads": [{"name": "straight", "a": 0, "b": 1, "segs": [_straight("$length")]},
                  {"name": "left", "a": 0, "b": 2, "segs": [_arc("$radius", "-$left")]},
                  {"name": "right", "a": 0, "b": 3, "segs": [_arc("$radius", "$right")]}],
        "positions": [{"name": "straight", "roads": [0]}, {"name": "left", "roads": [1]},
                      {"name": "right", "roads": [2]}],
        "trailing": "merge",
    }
    crossing = {
        "kind": "crossing",
        "points": [{"x": F(0.0), "y": F(0.0), "heading": F(180.0), "connect": True},
                   {"connect": True},
                   {"x": "$arm - $arm * cos($angle)", "y": "-$arm * sin($angle)",
                    "heading": "$angle - 180", "connect": True},
                   {"connect": True}],
        "roads": [{"name": "tape1", "a": 0, "b": 1, "segs": [_straight("2 * $arm")]},
                  {"name": "tape2", "a": 2, "b": 3, "segs": [_straight("2 * $arm")]}],
    }
    return [
        {"part_no": "fork-L", "description": "Fork left (cut tape, merges)",
         "params": fork_params, "template": _fork(-1)},
        {"part_no": "fork-R", "description": "Fork right (cut tape, merges)",
         "params": fork_params, "template": _fork(+1)},
        {"part_no": "fork-3", "description": "Three-way fork (cut tape, merges)",
         "params": [_p("left", 5.0, 45.0, 30.0, "deg", "angle of the left branch"),
                    _p("right", 5.0, 45.0, 30.0, "deg", "angle of the right branch"),
                    _p("radius", 70.0, 1000.0, 300.0, "mm", "radius of both branches"),
                    _p("length", 20.0, 500.0, 150.0, "mm", "length of the straight tape")],
         "template": fork3},
        {"part_no": "crossing", "description": "Tape crossing",
         "params": [_p("angle", 15.0, 90.0, 90.0, "deg", "angle between the tapes"),
                    _p("arm", 10.0, 200.0, 40.0, "mm", "tape length on each side of the centre")],
         "template": crossing},
        {"part_no": "tape", "description": "Guide tape",
         "def": {"kind": "flex", "points": [], "roads": [], "max_len_mm": 1000.0}},
        {"part_no": "wire", "description": "Guide wire",
         "def": {"kind": "flex", "points": [], "roads": [], "max_len_mm": 1000.0}},
    ]


def _housing():
    """Ring of twelve points around the servo housing."""
    ring = []
    for a in range(0, 360, 30):
        ring.append(["$tongue/2 + ($tongue*0.75) * cos(%d)" % a,
                     "($tongue*0.75) * sin(%d)" % a])
    return ring


def _junction(left, right):
    pts = [{"x": F(0.0), "y": F(0.0), "heading": F(180.0), "connect": True}, {"connect": True}]
    roads = [{"name": "straight", "a": 0, "b": 1, "segs": [_straight("$tongue")]}]
    positions = [{"name": "straight", "roads": [0]}]
    if left:
        pts.append({"connect": True})
        roads.append({"name": "left", "a": 0, "b": len(pts) - 1,
                      "segs": [_straight("$tongue")], "start_heading": "-$left"})
        positions.append({"name": "left", "roads": [len(roads) - 1]})
    if right:
        pts.append({"connect": True})
        roads.append({"name": "right", "a": 0, "b": len(pts) - 1,
                      "segs": [_straight("$tongue")], "start_heading": "$right"})
        positions.append({"name": "right", "roads": [len(roads) - 1]})
    return {"kind": "turnout", "points": pts, "roads": roads, "positions": positions,
            "extent": _housing()}


def carmotion_parts():
    tongue = _p("tongue", 10.0, 40.0, 17.0, "mm", "length of the moving tongue")
    left = _p("left", 5.0, 45.0, 20.0, "deg", "angle of the left exit")
    right = _p("right", 5.0, 45.0, 20.0, "deg", "angle of the right exit")
    return [
        {"part_no": "8448", "description": "Servo junction, left and right",
         "params": [tongue, left, right], "template": _junction(True, True)},
        {"part_no": "8448-L", "description": "Servo junction, left",
         "params": [tongue, left], "template": _junction(True, False)},
        {"part_no": "8448-R", "description": "Servo junction, right",
         "params": [tongue, right], "template": _junction(False, True)},
    ]
