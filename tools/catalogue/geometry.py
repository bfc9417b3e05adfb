"""Pose arithmetic of library parts, as the track library computes it:
millimetres and degrees, a heading h points along (cos h, sin h), a positive
arc sweep increases the heading, a road starts at point `a` heading into the
part (the point's heading + 180) unless it gives its own start heading."""

import math

DEG = 0.017453292519943295
RAD = 57.29577951308232


def norm_deg(h):
    """Normalise a heading into (-180, 180]."""
    r = math.fmod(h, 360.0)
    if r <= -180.0:
        r += 360.0
    elif r > 180.0:
        r -= 360.0
    return r


def advance(seg, pose):
    """Pose at the end of one segment ({"straight": {...}} or {"arc": {...}})."""
    x, y, h = pose
    if "straight" in seg:
        ln = seg["straight"]["len"]
        return (x + ln * math.cos(h * DEG), y + ln * math.sin(h * DEG), h)
    r = seg["arc"]["radius"]
    w = seg["arc"]["sweep_deg"]
    s = 1.0 if math.copysign(1.0, w) > 0 else -1.0
    length = abs(w * math.pi / 180.0) * r
    cx = x + s * r * math.cos((h + 90.0) * DEG)
    cy = y + s * r * math.sin((h + 90.0) * DEG)
    h2 = h + s * (length / r) * RAD
    return (cx - s * r * math.cos((h2 + 90.0) * DEG),
            cy - s * r * math.sin((h2 + 90.0) * DEG), h2)


def road_start(d, road):
    p = d["points"][road["a"]]
    h = road.get("start_heading")
    if h is None:
        h = p["heading"] + 180.0
    return (p["x"], p["y"], h)


def end_pose(d, road):
    pose = road_start(d, road)
    for s in road["segs"]:
        pose = advance(s, pose)
    return pose


def road_gap(d, road):
    """Distance (mm) from where a road ends to its point b."""
    x, y, _ = end_pose(d, road)
    b = d["points"][road["b"]]
    return math.hypot(x - b["x"], y - b["y"])


def check_def(d):
    """The library's part check: None or the text of the first problem."""
    n = len(d.get("points", []))
    names = [r["name"] for r in d.get("roads", [])]
    for i, r in enumerate(d.get("roads", [])):
        if r["a"] >= n or r["b"] >= n:
            return "road %d (%s) refers to a missing point" % (i, r["name"])
        if names.count(r["name"]) != 1:
            return "road name %s used twice" % r["name"]
        if d["kind"] != "flex":
            g = road_gap(d, r)
            if not g <= 0.1:
                return "road %s ends %.3f mm from point %d" % (r["name"], g, r["b"])
    allnames = names + [r["name"] for r in d.get("bridges", [])]
    for i, r in enumerate(d.get("bridges", [])):
        if r["a"] >= n or r["b"] >= n:
            return "bridge %d (%s) refers to a missing point" % (i, r["name"])
        if allnames.count(r["name"]) != 1:
            return "bridge name %s used twice" % r["name"]
        g = road_gap(d, r)
        if not g <= 0.1:
            return "bridge %s ends %.3f mm from point %d" % (r["name"], g, r["b"])
    nr = len(d.get("roads", []))
    for p in d.get("positions", []):
        for ri in p["roads"]:
            if ri >= nr:
                return "position %s refers to missing road %d" % (p["name"], ri)
    if d["kind"] == "double_slip":
        drive = d.get("drive")
        if drive is None:
            return "double slip without drive"
        want = (["crossing", "turn"], 2) if drive == "single" else \
            (["straight", "turnout", "left", "right"], 1)
        have = [p["name"] for p in d.get("positions", [])]
        if have != want[0] or any(len(p["roads"]) != want[1] for p in d["positions"]):
            return "%s drive needs positions %s with %d road(s) each, has %s" % (
                drive.capitalize(), want[0], want[1], have)
    return None
