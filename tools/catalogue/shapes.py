"""Turning one XTrackCAD entry into a part definition of the library.

Points come from the entry's end points.  Each road is built first from
nominal values (a length, a radius, an angle: the numbers a maker states),
accepted when it ends within 0.01 mm of its point; else from the entry's own
segment chain, accepted within 0.1 mm.  Anything else is refused with a
reason, never guessed."""

import math
import re

from geometry import DEG, advance, norm_deg, road_gap
from jsonform import r4
from xtp import seg_ends, title_numbers, title_radii

NOMINAL_TOL = 0.01
CHAIN_TOL = 0.1
JOIN_TOL = 1.0   # how far a path's end may lie from an end point and still be it
# How far a road may set off from, or arrive at, a connection point's heading:
# the library joins facing points within 0.5°, so a larger gap is a kink the
# joint cannot take up.
HEADING_TOL = 0.5


class Refused(Exception):
    pass


# ---------------------------------------------------------------- chains

def _oriented(seg, forward):
    """(start, end, library segment) for one xtp segment run one way."""
    a, b = seg_ends(seg)
    if seg["kind"] == "S":
        ln = math.hypot(b[0] - a[0], b[1] - a[1])
        s = {"straight": {"len": ln}}
    else:
        s = {"arc": {"radius": seg["r"], "sweep_deg": seg["a1"]}}
    if forward:
        return a, b, s
    if "arc" in s:
        s = {"arc": {"radius": s["arc"]["radius"], "sweep_deg": -s["arc"]["sweep_deg"]}}
    return b, a, s


def _tangent(seg, p, sweep):
    """Drawn heading of a segment at its end p, running with `sweep`'s sign."""
    c = seg["c"]
    phi = math.degrees(math.atan2(p[1] - c[1], p[0] - c[0]))
    return norm_deg(phi + (90.0 if sweep > 0 else -90.0))


def _heads(seg, a, b, s):
    """Drawn headings at the start and end of one oriented segment."""
    if "straight" in s:
        h = math.degrees(math.atan2(b[1] - a[1], b[0] - a[0]))
        return h, h
    w = s["arc"]["sweep_deg"]
    return _tangent(seg, a, w), _tangent(seg, b, w)


def _dist(p, q):
    return math.hypot(p[0] - q[0], p[1] - q[1])


def _route_segs(table, route):
    segs = []
    for i in route:
        k = abs(i) - 1
        if k < 0 or k >= len(table) or table[k] is None:
            return None
        segs.append(table[k])
    return segs


def chain_of(entry, route):
    """Orient the segments of one route into a chain.  Path indices count
    every segment line of the entry; a few entries count only the track
    segments, which is tried when the first reading does not connect.
    Returns (start, end, [library seg], largest gap between segments)."""
    best = None
    for table in (entry.allsegs, entry.segs):
        segs = _route_segs(table, route)
        if segs is None:
            continue
        c = _chain(segs)
        if best is None or c[3] < best[3]:
            best = c
        if c[3] < 0.01:
            break
    if best is None:
        raise Refused("path refers to a segment that is not track")
    return best


def _chain(segs):
    """(start, end, segments, largest gap, drawn start heading, drawn end
    heading) of segments laid end to end."""
    if len(segs) == 1:
        a, b, s = _oriented(segs[0], True)
        h0, h1 = _heads(segs[0], a, b, s)
        return a, b, [s], 0.0, h0, h1
    # Orient the first segment so that it meets the second.
    best = None
    for fwd in (True, False):
        a, b, s = _oriented(segs[0], fwd)
        n0, n1 = seg_ends(segs[1])
        g = min(_dist(b, n0), _dist(b, n1))
        if best is None or g < best[0]:
            best = (g, a, b, s)
    _, start, end, s = best
    h0, h1 = _heads(segs[0], start, end, s)
    out = [s]
    gap = 0.0
    for seg in segs[1:]:
        n0, n1 = seg_ends(seg)
        fwd = _dist(end, n0) <= _dist(end, n1)
        a, b, s = _oriented(seg, fwd)
        gap = max(gap, _dist(end, a))
        out.append(s)
        _, h1 = _heads(seg, a, b, s)
        end = b
    return start, end, out, gap, h0, h1


def reverse_chain(segs):
    out = []
    for s in reversed(segs):
        if "arc" in s:
            out.append({"arc": {"radius": s["arc"]["radius"], "sweep_deg": -s["arc"]["sweep_deg"]}})
        else:
            out.append(s)
    return out


def turn_of(segs):
    return sum(s["arc"]["sweep_deg"] for s in segs if "arc" in s)


# ---------------------------------------------------------- nominal fits

def _snaps(v, extra=(), rel=0.02):
    """Candidate 'nominal' forms of a value: stated numbers near it first,
    then ever finer roundings."""
    out = []
    for t in extra:
        if abs(t - abs(v)) <= max(0.05, rel * abs(v)):
            out.append(math.copysign(t, v))
    for q in (1.0, 0.5, 0.1, 0.05, 0.01, 0.001, 0.0001):
        out.append(round(v / q) * q)
    seen, res = set(), []
    for c in out:
        c = r4(c)
        if c not in seen:
            seen.add(c)
            res.append(c)
    return res


def _end(start, segs):
    p = start
    for s in segs:
        p = advance(s, p)
    return p


def nominal_road(start, target, numbers, radii, own_radii=()):
    """Segments from nominal values that reach `target` (x, y, heading)
    from pose `start` within NOMINAL_TOL, or None."""
    x0, y0, h0 = start
    dx, dy = target[0] - x0, target[1] - y0
    c, s = math.cos(h0 * DEG), math.sin(h0 * DEG)
    u, v = dx * c + dy * s, -dx * s + dy * c
    th = norm_deg(target[2] - h0)

    def ok(segs):
        e = _end(start, segs)
        return math.hypot(e[0] - target[0], e[1] - target[1]) <= NOMINAL_TOL

    if abs(th) < 0.01 and abs(v) < NOMINAL_TOL:
        for ln in _snaps(u, numbers, rel=0.002):
            segs = [{"straight": {"len": ln}}]
            if ln > 0 and ok(segs):
                return segs
        return None
    if abs(th) < 0.5:
        return None
    sg = 1.0 if th > 0 else -1.0
    chord = math.hypot(u, v)
    # Angles: stated ones, else to 0.1 degree; radii: stated ones only.
    degs = [a for a in _snaps(th, numbers, rel=0.003) if abs(a - th) < 0.06][:3]
    degs = [a for a in degs if a in [math.copysign(n, th) for n in numbers] or abs(a * 10 - round(a * 10)) < 1e-9]
    r0 = chord / (2.0 * math.sin(abs(th) * DEG / 2.0))
    stated = sorted(set(r for r in list(numbers) + list(radii) if r >= 50.0))
    for a in degs:
        for r in [x for x in stated if abs(x - r0) <= 0.003 * r0 + 0.05]:
            segs = [{"arc": {"radius": r, "sweep_deg": a}}]
            if ok(segs):
                return segs
    # Arc then straight, or straight then arc, on a stated radius; then
    # straight, arc, straight on a radius the part's own title states.
    cands = stated
    for a in degs:
        ta = abs(a) * DEG
        for r in cands:
            ax, ay = r * math.sin(ta), sg * r * (1.0 - math.cos(ta))
            # arc first: remaining straight along the final heading
            ln = (u - ax) * math.cos(a * DEG) + (v - ay) * math.sin(a * DEG)
            if ln > 0.05:
                for l2 in _snaps(ln):
                    segs = [{"arc": {"radius": r, "sweep_deg": a}}, {"straight": {"len": l2}}]
                    if ok(segs):
                        return segs
            # straight first
            ln = u - ax
            if ln > 0.05 and abs(v - ay) < NOMINAL_TOL * 2:
                for l1 in _snaps(ln):
                    segs = [{"straight": {"len": l1}}, {"arc": {"radius": r, "sweep_deg": a}}]
                    if ok(segs):
                        return segs
    own = sorted(set(r for r in own_radii if r >= 50.0))
    for a in degs:
        ta = abs(a) * DEG
        for r in own:
            ax, ay = r * math.sin(ta), sg * r * (1.0 - math.cos(ta))
            # u = l1 + ax + l2 cos a ; v = ay + l2 sin a
            sa = math.sin(a * DEG)
            if abs(sa) < 1e-9:
                continue
            l2 = (v - ay) / sa
            l1 = u - ax - l2 * math.cos(a * DEG)
            if l1 > 0.05 and l2 > 0.05:
                for x1 in _snaps(l1):
                    for x2 in _snaps(l2):
                        segs = [{"straight": {"len": x1}}, {"arc": {"radius": r, "sweep_deg": a}},
                                {"straight": {"len": x2}}]
                        if ok(segs):
                            return segs
    return None


def rounded_chain(segs):
    out = []
    for s in segs:
        if "straight" in s:
            if r4(s["straight"]["len"]) == 0.0:
                continue
            out.append({"straight": {"len": r4(s["straight"]["len"])}})
        else:
            out.append({"arc": {"radius": r4(s["arc"]["radius"]),
                                "sweep_deg": r4(s["arc"]["sweep_deg"])}})
    return out


# ---------------------------------------------------------------- parts

def _transform(points, origin):
    """Move and turn points so that `origin` (x, y, heading) becomes
    (0, 0) heading 180."""
    ox, oy, oh = origin
    rho = 180.0 - oh
    c, s = math.cos(rho * DEG), math.sin(rho * DEG)
    out = []
    for (x, y, h, conn) in points:
        px, py = x - ox, y - oy
        out.append((c * px - s * py, s * px + c * py, norm_deg(h + rho), conn))
    return out


class Route:
    def __init__(self, pos, start, end, segs, gap, h0=None, h1=None):
        self.h0 = h0            # drawn heading where the route starts
        self.h1 = h1            # drawn heading where it ends
        self.pos = pos          # position name of the source path
        self.start = start
        self.end = end
        self.segs = segs
        self.gap = gap
        self.a = None           # point indices (into the entry's point list)
        self.b = None


def routes_and_points(entry):
    """All routes with their end points mapped to the entry's end points
    (connect) or to inner points (not connect)."""
    pts = [(x, y, h, True) for (x, y, h) in entry.ends]
    routes = []
    for name, rs in entry.paths:
        for r in rs:
            st, en, segs, gap, h0, h1 = chain_of(entry, r)
            routes.append(Route(name, st, en, segs, gap, h0, h1))
    # Drop exact repeats (the same route listed under two positions).
    def key(rt):
        return (round(rt.start[0], 2), round(rt.start[1], 2), round(rt.end[0], 2), round(rt.end[1], 2))
    uniq = {}
    for rt in routes:
        k = key(rt)
        kr = (k[2], k[3], k[0], k[1])
        if k in uniq or kr in uniq:
            continue
        uniq[k] = rt
    routes = list(uniq.values())

    def find(p):
        best, bi = None, None
        for i, q in enumerate(pts):
            d = _dist(p, q)
            if d <= JOIN_TOL and (best is None or d < best):
                best, bi = d, i
        return bi

    for rt in routes:
        for end in ("start", "end"):
            p = getattr(rt, end)
            i = find(p)
            if i is None:
                pts.append((p[0], p[1], 0.0, False))
                i = len(pts) - 1
            setattr(rt, "a" if end == "start" else "b", i)
    return pts, routes


def _fmt(v):
    """Shortest text of a number, no trailing zeros ("437.5", "30")."""
    t = ("%.4f" % v).rstrip("0").rstrip(".")
    return "0" if t in ("-0", "") else t


def _crosses(p1, p2, q1, q2):
    def orient(a, b, c):
        return (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0])
    d1, d2 = orient(q1, q2, p1), orient(q1, q2, p2)
    d3, d4 = orient(p1, p2, q1), orient(p1, p2, q2)
    return d1 * d2 < 0 and d3 * d4 < 0


SPECIAL_WORDS = [
    (("adjust", "variable", "ausgleich"), "Adjustable"),
    (("uncoupl", "entkuppl", "decoupl"), "Uncoupling"),
    (("circuit", "schaltgleis", "contact", "kontakt"), "Contact"),
    (("feeder", "anschluss", "terminal", "power", "einspeis"), "Feeder"),
    (("isolat", "insulat", "trenn"), "Isolating"),
    (("rerail", "aufgleis"), "Rerailing"),
    (("adapter", "übergang", "uebergang", "transition"), "Adapter"),
    (("bridge", "brücke", "bruecke"), "Bridge"),
]


def special_word(title):
    t = title.lower()
    for keys, word in SPECIAL_WORDS:
        if any(k in t for k in keys):
            return word
    return None


def _is_straight(pts, r):
    """A route that ends on the line it starts along, heading the same way."""
    if abs(_net_turn(pts, r.a, r.b)) >= 0.05:
        return False
    a, b = pts[r.a], pts[r.b]
    h = (a[2] + 180.0) * DEG
    lateral = -(b[0] - a[0]) * math.sin(h) + (b[1] - a[1]) * math.cos(h)
    return abs(lateral) < 0.05


def _toes(routes, pts):
    ends = {}
    for rt in routes:
        for p in {rt.a, rt.b}:
            ends[p] = ends.get(p, 0) + 1
    return [p for p, c in ends.items() if c == len(routes) and pts[p][3]]


class Built:
    def __init__(self, d, desc, info):
        self.d = d
        self.desc = desc
        self.info = info    # how roads were made: "nominal"/"chain" per road


def _net_turn(pts, a, b):
    return norm_deg(pts[b][2] - (pts[a][2] + 180.0))


def build(entry, radii, repair=None):
    """Part definition and our description for one entry, or Refused."""
    if entry.broken:
        raise Refused(entry.broken)
    if repair:
        repair(entry)
    if not entry.paths or not entry.segs:
        raise Refused("no paths")
    pts, routes = routes_and_points(entry)
    nconn = sum(1 for p in pts if p[3])
    title = entry.desc + " " + (entry.utype or "")
    low = title.lower()
    numbers = [n for n in title_numbers(entry.desc) if n > 0]
    own_radii = title_radii(entry.desc)

    def orient_from(rt, p):
        if rt.a == p:
            return rt
        r2 = Route(rt.pos, rt.end, rt.start, reverse_chain(rt.segs), rt.gap,
                   norm_deg(rt.h1 + 180.0), norm_deg(rt.h0 + 180.0))
        r2.a, r2.b = rt.b, rt.a
        return r2

    kind = None
    order = None        # point indices in final order
    roads = []          # (name, route oriented a->b)
    positions = []
    desc = None
    extra = {}

    conn_ends = lambda rt: pts[rt.a][3] + pts[rt.b][3]

    table = None
    if nconn >= 4 and len(routes) >= 2:
        if "turntable" in low or "drehscheibe" in low:
            table = "turntable"
        elif "transfer" in low or "schiebeb" in low or "traverser" in low:
            table = "transfer_table"
    if table == "turntable":
        # The bridge is the longest track; every track as long as it is a
        # diameter of the same pit (an entry with two pits is refused).
        def length(rt):
            return _dist(rt.start, rt.end)
        routes.sort(key=lambda rt: -length(rt))
        longest = length(routes[0])
        mids = [((rt.start[0] + rt.end[0]) / 2, (rt.start[1] + rt.end[1]) / 2)
                for rt in routes if length(rt) > longest - 0.5]
        if max(_dist(m, mids[0]) for m in mids) > 1.0:
            raise Refused("turntable tracks do not share one centre")
    if table:
        if not routes or nconn < 2:
            raise Refused("%s without tracks" % table)
        r0 = routes[0]
        if not pts[r0.a][3]:
            r0 = orient_from(r0, r0.b)
        if not pts[r0.a][3]:
            raise Refused("%s bridge has no connection point" % table)
        kind = table
        order = [r0.a] + ([r0.b] if pts[r0.b][3] else [])
        order += [i for i in range(len(pts)) if pts[i][3] and i not in order]
        roads = [("track1", r0)] + [("track%d" % (k + 2), rt) for k, rt in enumerate(routes[1:])]
        if table == "turntable":
            cx = sum(p[0] for p in pts if p[3]) / nconn
            cy = sum(p[1] for p in pts if p[3]) / nconn
            ring = sorted((p for p in pts if p[3]), key=lambda p: math.atan2(p[1] - cy, p[0] - cx))
            extra["extent"] = [(p[0], p[1]) for p in ring]
    elif len(routes) == 1 and nconn == 2 and conn_ends(routes[0]) == 2:
        rt = routes[0]
        if turn_of(rt.segs) > 0.0001:
            rt = orient_from(rt, rt.b)
        kind = "track"
        order = [rt.a, rt.b]
        roads = [("track", rt)]
    elif len(routes) == 2 and nconn == 2 and len(_toes(routes, pts)) == 1 and \
            sorted(pts[p][3] for rt in routes for p in (rt.a, rt.b) if p != _toes(routes, pts)[0]) == [False, True]:
        # Catch point: the diverging leg ends inside the part.
        t = _toes(routes, pts)[0]
        rs = [orient_from(rt, t) for rt in routes]
        if not pts[rs[0].b][3]:
            rs.reverse()
        if not _is_straight(pts, rs[0]):
            raise Refused("catch point without a straight track")
        kind = "turnout"
        order = [t, rs[0].b, rs[1].b]
        roads = [("straight", rs[0]), ("diverging", rs[1])]
        positions = [("straight", [0]), ("turnout", [1])]
        extra["style"] = "catch"
    elif len(routes) == 1 and nconn == 1 and conn_ends(routes[0]) == 1:
        rt = routes[0]
        e = rt.a if pts[rt.a][3] else rt.b
        rt = orient_from(rt, e)
        kind = "buffer"
        order = [rt.a, rt.b]
        roads = [("straight", rt)]
    elif len(routes) in (2, 3) and nconn == len(routes) + 1 and _toes(routes, pts):
        toes = _toes(routes, pts)
        if len(toes) != 1:
            raise Refused("switch without a common toe")
        t = toes[0]
        rs = [orient_from(rt, t) for rt in routes]
        if len(set(r.b for r in rs)) != len(rs) or not all(pts[r.b][3] for r in rs):
            raise Refused("switch legs do not end at distinct end points")
        turns = [_net_turn(pts, r.a, r.b) for r in rs]
        order = [t] + [r.b for r in rs]
        kind = "turnout"
        if len(rs) == 2:
            straight = [i for i in range(2) if abs(turns[i]) < 0.05 and not any("arc" in s for s in rs[i].segs)]
            if len(straight) == 1:
                i = straight[0]
                j = 1 - i
                roads = [("straight", rs[i]), ("diverging", rs[j])]
                order = [t, rs[i].b, rs[j].b]
                positions = [("straight", [0]), ("turnout", [1])]
                extra["hand"] = "Left" if turns[j] < 0 else "Right"
                extra["style"] = "turnout"
            elif turns[0] * turns[1] > 0:
                def curv(r):
                    ln = sum(s["straight"]["len"] if "straight" in s else
                             abs(s["arc"]["sweep_deg"]) * DEG * s["arc"]["radius"] for s in r.segs)
                    return abs(_net_turn(pts, r.a, r.b)) / max(ln, 1e-9)
                o, i_ = (0, 1) if curv(rs[0]) < curv(rs[1]) else (1, 0)
                roads = [("outer", rs[o]), ("inner", rs[i_])]
                order = [t, rs[o].b, rs[i_].b]
                positions = [("straight", [0]), ("turnout", [1])]
                extra["hand"] = "Left" if turns[o] < 0 else "Right"
                extra["style"] = "curved"
            elif turns[0] * turns[1] < 0:
                l, r = (0, 1) if turns[0] < 0 else (1, 0)
                roads = [("left", rs[l]), ("right", rs[r])]
                order = [t, rs[l].b, rs[r].b]
                positions = [("left", [0]), ("right", [1])]
                extra["style"] = "wye"
            else:
                raise Refused("two straight legs")
        else:
            st = [i for i in range(3) if abs(turns[i]) < 0.05]
            lf = [i for i in range(3) if turns[i] <= -0.05]
            rg = [i for i in range(3) if turns[i] >= 0.05]
            if len(st) != 1 or len(lf) != 1 or len(rg) != 1:
                raise Refused("three-way legs are not straight, left and right")
            roads = [("straight", rs[st[0]]), ("left", rs[lf[0]]), ("right", rs[rg[0]])]
            order = [t, rs[st[0]].b, rs[lf[0]].b, rs[rg[0]].b]
            positions = [("straight", [0]), ("left", [1]), ("right", [2])]
            extra["style"] = "three-way"
    elif nconn == 4 and len(routes) in (2, 3, 4) and all(conn_ends(r) == 2 for r in routes):
        straight = [r for r in routes if _is_straight(pts, r)]
        others = [r for r in routes if r not in straight]
        if len(routes) == 2:
            if len({routes[0].a, routes[0].b, routes[1].a, routes[1].b}) != 4:
                raise Refused("crossing routes share an end")
            r1, r2 = routes
            if _crosses(pts[r1.a], pts[r1.b], pts[r2.a], pts[r2.b]):
                kind = "crossing"
                order = [r1.a, r1.b, r2.a, r2.b]
            else:
                # Two tracks side by side: double track.
                kind = "track"
                if _dist(pts[r2.a], pts[r1.a]) > _dist(pts[r2.b], pts[r1.a]):
                    r2 = orient_from(r2, r2.b)
                if turn_of(r1.segs) > 0.0001:
                    r1, r2 = orient_from(r1, r1.b), orient_from(r2, r2.b)
                order = [r1.a, r1.b, r2.a, r2.b]
                extra["double"] = True
            roads = [("track1", r1), ("track2", r2)]
        else:
            if len(straight) != 2:
                raise Refused("%d routes, %d of them straight" % (len(routes), len(straight)))
            s1, s2 = straight
            cross = _crosses(pts[s1.a], pts[s1.b], pts[s2.a], pts[s2.b])
            if cross:
                # slip: curves join the two tracks on opposite sides
                if not others:
                    raise Refused("slip without curves")
                c0 = others[0]
                p0, p1 = s1.a, s1.b
                # the curve from point 0's side fixes which end of s2 is point 3
                ends0 = {c0.a, c0.b}
                if p0 in ends0:
                    p3 = (ends0 - {p0}).pop()
                    cur_names = ["curve2"]
                elif p1 in ends0:
                    p2 = (ends0 - {p1}).pop()
                    p3 = s2.a if s2.b == p2 else s2.b
                    cur_names = ["curve1"]
                else:
                    raise Refused("slip curve does not join both tracks")
                if p3 not in (s2.a, s2.b):
                    raise Refused("slip curve does not join both tracks")
                p2 = s2.a if s2.b == p3 else s2.b
                s2o = orient_from(s2, p2)
                curves = {}
                for c in others:
                    e = {c.a, c.b}
                    if e == {p2, p1}:
                        curves["curve1"] = orient_from(c, p2)
                    elif e == {p0, p3}:
                        curves["curve2"] = orient_from(c, p0)
                    else:
                        raise Refused("slip curve does not join both tracks")
                order = [p0, p1, p2, p3]
                roads = [("straight1", s1), ("straight2", s2o)]
                for nm in ("curve1", "curve2"):
                    if nm in curves:
                        roads.append((nm, curves[nm]))
                if len(curves) == 2:
                    kind = "double_slip"
                    extra["drive"] = "single"
                    positions = [("crossing", [0, 1]), ("turn", [2, 3])]
                else:
                    kind = "single_slip"
                    positions = [("crossing", [0, 1]), ("turn", [2])]
            else:
                # crossover: two parallel tracks and diagonals between them
                p0, p1 = s1.a, s1.b
                d1 = _dist(pts[s2.a], pts[p0])
                d2 = _dist(pts[s2.b], pts[p0])
                s2o = s2 if d1 < d2 else orient_from(s2, s2.b)
                order = [p0, p1, s2o.a, s2o.b]
                roads = [("straight1", s1), ("straight2", s2o)]
                for k, c in enumerate(others, 1):
                    a = c.a if c.a in (p0, s2o.a) else c.b
                    roads.append(("cross%d" % k, orient_from(c, a)))
                kind = "crossover"
                positions = [("straight", [0, 1]), ("turnout", list(range(2, len(roads))))]
    else:
        raise Refused("%d end points and %d routes do not make a known piece" % (nconn, len(routes)))

    # Final point list: ordered points first, then any other inner points.
    used = list(order)
    for name, rt in roads:
        for p in (rt.a, rt.b):
            if p not in used:
                used.append(p)
    idx = {p: i for i, p in enumerate(used)}
    plist = [pts[p] for p in used]
    if not plist[0][3]:
        raise Refused("first point is not a connection point")
    rho = 180.0 - plist[0][2]
    if "extent" in extra:
        ext = _transform([(x, y, 0.0, False) for x, y in extra["extent"]], plist[0][:3])
        extra["extent"] = [(r4(x), r4(y)) for x, y, _, _ in ext]
    plist = _transform(plist, plist[0][:3])
    points = [{"x": r4(x), "y": r4(y), "heading": r4(h), "connect": c} for (x, y, h, c) in plist]
    points[0]["x"] = points[0]["y"] = 0.0
    points[0]["heading"] = 180.0

    d = {"kind": kind, "points": points, "roads": [], "positions": []}
    info = []
    for name, rt in roads:
        a, b = idx[rt.a], idx[rt.b]
        pa = points[a]
        start = (pa["x"], pa["y"], pa["heading"] + 180.0)
        chain = rt.segs
        if not points[b]["connect"]:
            e = _end(start, chain)
            points[b]["heading"] = r4(norm_deg(e[2]))
        target = (points[b]["x"], points[b]["y"], points[b]["heading"])
        segs = nominal_road(start, target, numbers, radii, own_radii)
        how = "nominal"
        sh = None
        if segs is None:
            segs = rounded_chain(chain)
            how = "chain"
            g = road_gap(d, {"name": name, "a": a, "b": b, "segs": segs})
            if not g <= CHAIN_TOL and abs(norm_deg(rt.h0 + rho - start[2])) > 0.0001:
                # The source's chain sets off at its own drawn heading.
                sh = r4(norm_deg(rt.h0 + rho))
                g = road_gap(d, {"name": name, "a": a, "b": b, "segs": segs, "start_heading": sh})
                how = "chain with its drawn start heading"
            if not g <= CHAIN_TOL:
                raise Refused("road %s: source chain ends %.3f mm from its point" % (name, g))
        if sh is not None and pa["connect"] and abs(norm_deg(sh - start[2])) > HEADING_TOL:
            raise Refused("road %s sets off %.2f° off the heading of its start point"
                          % (name, abs(norm_deg(sh - start[2]))))
        if points[b]["connect"]:
            eh = _end(tuple(start) if sh is None else (start[0], start[1], sh), segs)[2]
            if abs(norm_deg(eh - points[b]["heading"])) > HEADING_TOL:
                raise Refused("road %s arrives %.2f° off the heading of its end point"
                              % (name, abs(norm_deg(eh - points[b]["heading"]))))
        if name == "track":
            if len(segs) == 1:
                name = "straight" if "straight" in segs[0] else "curve"
        road = {"name": name, "a": a, "b": b, "segs": segs}
        if sh is not None:
            road["start_heading"] = sh
        d["roads"].append(road)
        info.append(how)
    if kind == "track" and re.search(r"flex(?!steg)", entry.desc, re.I) and \
            len(d["roads"]) == 1 and d["roads"][0]["name"] == "straight":
        return _flex(d, entry)
    if kind == "track" and re.search(r"bumper|buffer|prellbock", entry.desc, re.I):
        raise Refused("buffer stop drawn with two open ends")
    d["positions"] = [{"name": n, "roads": r} for n, r in positions]
    if "drive" in extra:
        d["drive"] = extra["drive"]
    if "extent" in extra:
        d["extent"] = extra["extent"]
    extra["how"] = info
    return Built(d, describe(d, extra, entry), info)


def _flex(d, entry):
    """Flexible track: no fixed shape, one piece as sold is as long as the
    source draws it, when the maker's stated length agrees."""
    ln = d["roads"][0]["segs"][0]["straight"]["len"]
    for m in re.finditer(r"(\d+(?:[.,]\d+)?)\s*(mm|in\b|\"|cm)", entry.desc):
        v = float(m.group(1).replace(",", "."))
        v *= {"mm": 1.0, "cm": 10.0}.get(m.group(2), 25.4)
        if abs(v - ln) > 1.0:
            raise Refused("flex track stated as %s mm but drawn %s mm" % (_fmt(v), _fmt(ln)))
    out = {"kind": "flex", "points": [], "roads": [], "max_len_mm": ln}
    return Built(out, "Flexible track %s mm" % _fmt(ln), ["nominal"])


def _road_len(r):
    return sum(s["straight"]["len"] if "straight" in s else
               abs(s["arc"]["sweep_deg"]) * DEG * s["arc"]["radius"] for s in r["segs"])


def _radius_of(r, nominal=True):
    """The radius a description names: the road's main arc when its shape
    is the maker's; none for a designer's curve fit."""
    arcs = [s["arc"] for s in r["segs"] if "arc" in s]
    if not arcs or not nominal:
        return None
    return max(arcs, key=lambda a: abs(a["sweep_deg"]))["radius"]


def _angle(d, r):
    """Turn of a road from its point a to its point b, to 0.01°."""
    p, q = d["points"][r["a"]], d["points"][r["b"]]
    return round(abs(norm_deg(q["heading"] - (p["heading"] + 180.0))), 2)


def describe(d, extra, entry):
    k = d["kind"]
    roads = d["roads"]
    how = extra.get("how", ["nominal"] * len(roads))
    nominal = [h == "nominal" for h in how]
    special = special_word(entry.desc)
    if k == "track" and extra.get("double"):
        r = roads[0]
        if all("straight" in sg for rd in roads for sg in rd["segs"]) and len(roads[0]["segs"]) == 1:
            return "Double track straight %s mm" % _fmt(_road_len(r))
        arcs = [rd["segs"][0]["arc"] for rd in roads if len(rd["segs"]) == 1 and "arc" in rd["segs"][0]]
        if len(arcs) == 2 and all(nominal):
            return "Double track curve R%s/R%s %s°" % (_fmt(min(a["radius"] for a in arcs)),
                                                     _fmt(max(a["radius"] for a in arcs)),
                                                     _fmt(abs(arcs[0]["sweep_deg"])))
        return "Double track %s mm" % _fmt(_road_len(r))
    if k == "track":
        r = roads[0]
        if r["name"] == "straight":
            base = "Straight %s mm" % _fmt(r["segs"][0]["straight"]["len"])
        elif r["name"] == "curve":
            a = r["segs"][0]["arc"]
            rad = a["radius"] if nominal[0] else round(a["radius"], 1)
            base = "Curve R%s %s°" % (_fmt(rad), _fmt(abs(a["sweep_deg"])))
        else:
            base = "Track %s mm" % _fmt(_road_len(r))
        if special:
            base = special + " " + base[0].lower() + base[1:]
        return base
    if k == "buffer":
        return "Buffer stop %s mm" % _fmt(_road_len(roads[0]))
    if k == "turnout":
        st = extra.get("style")
        if st == "turnout":
            dv = roads[1]
            rad = _radius_of(dv, nominal[1])
            s = "%s turnout" % extra["hand"]
            if rad:
                s += " R%s" % _fmt(rad)
            return s + " %s°" % _fmt(_angle(d, dv))
        if st == "catch":
            pb = d["points"][roads[1]["b"]]
            return "%s catch point %s mm" % ("Right" if pb["y"] > 0 else "Left", _fmt(_road_len(roads[0])))
        if st == "curved":
            ri, ro = _radius_of(roads[1], nominal[1]), _radius_of(roads[0], nominal[0])
            radii = "R%s/R%s " % (_fmt(ri), _fmt(ro)) if ri and ro and ri != ro else \
                ("R%s " % _fmt(ri) if ri and ri == ro else "")
            return "%s curved turnout %s%s°" % (extra["hand"], radii, _fmt(_angle(d, roads[1])))
        if st == "wye":
            return "Wye turnout %s°/%s°" % (_fmt(_angle(d, roads[0])), _fmt(_angle(d, roads[1])))
        rad = _radius_of(roads[1], nominal[1])
        return "Three-way turnout" + (" R%s" % _fmt(rad) if rad else "") + \
            " %s°" % _fmt(_angle(d, roads[1]))
    pts = d["points"]
    if k == "turntable":
        return "Turntable %s mm, %d tracks" % (_fmt(_road_len(roads[0])), sum(1 for p in pts if p["connect"]))
    if k == "transfer_table":
        return "Transfer table, %d tracks" % sum(1 for p in pts if p["connect"])
    h1 = math.atan2(pts[1]["y"] - pts[0]["y"], pts[1]["x"] - pts[0]["x"]) * 57.29577951308232
    h2 = math.atan2(pts[3]["y"] - pts[2]["y"], pts[3]["x"] - pts[2]["x"]) * 57.29577951308232
    ang = abs(norm_deg(h2 - h1))
    if ang > 90:
        ang = 180 - ang
    ang = round(ang, 1)
    if k == "crossing":
        return "Crossing %s° %s mm" % (_fmt(ang), _fmt(_road_len(roads[0])))
    if k == "double_slip":
        return "Double slip %s°" % _fmt(ang)
    if k == "single_slip":
        return "Single slip %s°" % _fmt(ang)
    if k == "crossover":
        if len(roads) == 4:
            return "Double crossover %s mm" % _fmt(_road_len(roads[0]))
        # Hand as seen from the diagonal's own toe: +y lies to the right.
        dg = roads[2]
        pa, pb = pts[dg["a"]], pts[dg["b"]]
        h = (pa["heading"] + 180.0) * DEG
        lateral = -(pb["x"] - pa["x"]) * math.sin(h) + (pb["y"] - pa["y"]) * math.cos(h)
        side = "Right" if lateral > 0 else "Left"
        return "%s crossover %s mm" % (side, _fmt(_road_len(roads[0])))
    return k.capitalize()
