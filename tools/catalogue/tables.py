"""Transfer tables whose movable bridge is listed as bridge paths: fixed
stall stubs become roads, each position of the bridge a bridge path."""

import math

from geometry import check_def, norm_deg
from jsonform import r4
from shapes import Refused, _chain, _route_segs, _transform


def transfer_table_with_bridges(entry, width_mm):
    ends = entry.ends
    if len(ends) < 4:
        raise Refused("transfer table without stalls")
    pts = [(x, y, h, True) for (x, y, h) in ends]

    def point_at(p):
        for i, q in enumerate(pts):
            if math.hypot(p[0] - q[0], p[1] - q[1]) < 0.05:
                return i
        pts.append((p[0], p[1], 0.0, False))
        return len(pts) - 1

    stubs, bridges = {}, []
    for name, routes in entry.paths:
        for route in routes:
            parts = []
            for i in route:
                segs = _route_segs(entry.allsegs, [i]) or _route_segs(entry.segs, [i])
                if segs is None:
                    raise Refused("transfer table path refers to a segment that is not track")
                a, b, s, _, h0, _ = _chain(segs)
                parts.append((abs(i), a, b, s[0], h0))
            for k, a, b, s, h0 in parts:
                ia, ib = point_at(a), point_at(b)
                if pts[ia][3] or pts[ib][3]:
                    if pts[ib][3]:
                        ia, ib = ib, ia
                    stubs[k] = (ia, ib)
                else:
                    bridges.append((name, k, ia, ib))
    if not stubs or not bridges:
        raise Refused("transfer table without stalls or bridge")
    origin = pts[0][:3]
    plist = _transform(pts, origin)
    points = [{"x": r4(x), "y": r4(y), "heading": r4(h), "connect": c} for x, y, h, c in plist]
    points[0].update({"x": 0.0, "y": 0.0, "heading": 180.0})

    def straight(a, b):
        pa, pb = points[a], points[b]
        ln = math.hypot(pb["x"] - pa["x"], pb["y"] - pa["y"])
        hd = math.degrees(math.atan2(pb["y"] - pa["y"], pb["x"] - pa["x"]))
        return ln, norm_deg(hd)

    # Inner points head along their stall, outward from the bridge.
    roads = []
    for n, (k, (a, b)) in enumerate(sorted(stubs.items(), key=lambda kv: kv[1][0]), 1):
        ln, hd = straight(a, b)
        points[b]["heading"] = r4(hd)
        roads.append({"name": "stall%d" % n, "a": a, "b": b,
                      "segs": [{"straight": {"len": r4(ln)}}]})
    for r in roads:
        ln, hd = straight(r["a"], r["b"])
        if abs(norm_deg(hd - (points[r["a"]]["heading"] + 180.0))) > 0.01:
            raise Refused("stall %s does not run along its end" % r["name"])
    # The first path is the bridge set straight through; the others are
    # named after the side whose stall they serve, nearest first.
    out = []
    side_count = {"left": 0, "right": 0}
    first = bridges[0]
    for name, k, a, b in bridges:
        ln, hd = straight(a, b)
        if (name, k) == (first[0], first[1]):
            bname = "through"
        else:
            near_stall = any(r["b"] == a or r["b"] == b for r in roads
                             if points[r["a"]]["x"] < 1.0)
            side = "left" if near_stall else "right"
            side_count[side] += 1
            bname = "%s%d" % (side, side_count[side])
        out.append({"name": bname, "a": a, "b": b, "segs": [{"straight": {"len": r4(ln)}}],
                    "start_heading": r4(hd)})
    d = {"kind": "transfer_table", "points": points, "roads": roads, "positions": [],
         "bridges": out, "bridge_width_mm": width_mm}
    p = check_def(d)
    if p:
        raise Refused(p)
    n = sum(1 for q in points if q["connect"])
    return d, "Transfer table, %d stalls, %d bridge positions" % (n, len(out))
