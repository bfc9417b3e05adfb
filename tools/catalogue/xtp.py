"""Reading XTrackCAD parameter files (.xtp) for their facts: part numbers,
end points and the segments of each path.  Lengths in the files are inches;
angles are compass angles (0 = +y, clockwise).  Everything returned here is
already in the library's frame: millimetres, y flipped, headings in degrees
counter-clockwise from +x."""

import math
import re

from geometry import norm_deg

INCH = 25.4
DRAWING_TAG = re.compile(r"^[JLAFGYBQZMH][0-9]?$")


def read_text(path):
    raw = open(path, "rb").read()
    try:
        return raw.decode("utf-8")
    except UnicodeDecodeError:
        return raw.decode("latin-1")


def _split_fields(s):
    """Whitespace-separated fields; quoted strings keep inner blanks, and
    a doubled quote inside them is a literal quote."""
    out = []
    i, n = 0, len(s)
    while i < n:
        c = s[i]
        if c in " \t\r":
            i += 1
            continue
        if c == '"':
            j = i + 1
            buf = []
            while j < n:
                if s[j] == '"':
                    if j + 1 < n and s[j + 1] == '"':
                        buf.append('"')
                        j += 2
                        continue
                    break
                buf.append(s[j])
                j += 1
            out.append(("q", "".join(buf)))
            i = j + 1
        else:
            j = i
            while j < n and s[j] not in " \t\r":
                j += 1
            out.append(("w", s[i:j]))
            i = j
    return out


class Entry:
    """One TURNOUT block."""

    def __init__(self, scale, title, file, line):
        self.scale = scale
        self.title = title
        self.file = file
        self.line = line
        parts = title.split("\t")
        self.maker = parts[0].strip() if parts else ""
        self.desc = parts[1].strip() if len(parts) > 1 else ""
        self.number = parts[2].strip() if len(parts) > 2 else ""
        self.utype = None
        self.ends = []      # (x, y, heading) in mm / degrees, library frame
        self.segs = []      # dicts: kind "S" (p0, p1) or "C" (centre, r, a0, a1, p0, p1)
        self.paths = []     # (name, [route, ...]) with route = [signed index, ...]
        self.adjustable = None
        self.broken = None
        self.allsegs = []   # every segment line in order; None for drawing lines

    def __repr__(self):
        return "Entry(%s %s)" % (self.number, self.desc)


def _num(t):
    """A number field; a few files carry a dangling exponent mark ("-0.97e")."""
    try:
        return float(t)
    except ValueError:
        return float(t.rstrip("eE+-"))


def _pt(X, Y):
    return (INCH * X, -INCH * Y)


def parse(path):
    """All TURNOUT entries of one file."""
    entries = []
    cur = None
    for ln, line in enumerate(read_text(path).splitlines(), 1):
        s = line.strip()
        if not s or s.startswith("#"):
            continue
        f = _split_fields(s)
        tag = f[0][1]
        if tag == "TURNOUT":
            q = [v for k, v in f[1:] if k == "q"]
            w = [v for k, v in f[1:] if k == "w"]
            cur = Entry(w[0] if w else "", q[0] if q else "", path, ln)
            entries.append(cur)
            continue
        if tag in ("STRUCTURE", "CARPART", "CARPROTO", "CONTENTS", "SUBCONTENTS"):
            cur = None
            continue
        if cur is None:
            continue
        try:
            _line(cur, tag, f)
        except (ValueError, IndexError):
            cur.broken = "malformed %s line %d" % (tag, ln)
        if tag == "END":
            cur = None
    return entries


def _line(cur, tag, f):
    if True:
        if tag == "END":
            pass
        elif tag == "U":
            q = [v for k, v in f[1:] if k == "q"]
            cur.utype = q[0] if q else None
        elif tag == "E" or tag == "T":
            nums = [_num(v) for k, v in f[1:4]]
            x, y = _pt(nums[0], nums[1])
            cur.ends.append((x, y, norm_deg(nums[2] - 90.0)))
        elif tag == "P":
            name = f[1][1]
            idx = [int(_num(v)) for k, v in f[2:]]
            routes, r = [], []
            for i in idx:
                if i == 0:
                    if r:
                        routes.append(r)
                    r = []
                else:
                    r.append(i)
            if r:
                routes.append(r)
            cur.paths.append((name, routes))
        elif tag == "S":
            v = [_num(x) for k, x in f[1:]]
            # S colour width x0 y0 x1 y1
            cur.segs.append({"kind": "S", "p0": _pt(v[2], v[3]), "p1": _pt(v[4], v[5])})
            cur.allsegs.append(cur.segs[-1])
        elif tag == "C":
            v = [_num(x) for k, x in f[1:]]
            # C colour width R cx cy a0 a1
            R, cx, cy, a0, a1 = v[2], v[3], v[4], v[5], v[6]
            r = abs(R)

            def at(a):
                return _pt(cx + r * math.sin(math.radians(a)) , cy + r * math.cos(math.radians(a)))
            cur.segs.append({"kind": "C", "r": INCH * r, "a1": a1,
                             "pa": at(a0), "pb": at(a0 + a1), "R": R,
                             "c": _pt(cx, cy)})
            cur.allsegs.append(cur.segs[-1])
        elif tag == "X":
            cur.adjustable = [x for k, x in f[1:]]
        elif DRAWING_TAG.match(tag):
            # Drawing-only segment: counts in path indices of most entries.
            cur.allsegs.append(None)


def seg_ends(seg):
    if seg["kind"] == "S":
        return seg["p0"], seg["p1"]
    return seg["pa"], seg["pb"]


NUM_RE = re.compile(r"(\d+(?:[.,]\d+)?)")


def title_numbers(text):
    """Numbers that appear in a title (candidates for nominal values)."""
    out = []
    for m in NUM_RE.finditer(text):
        try:
            out.append(float(m.group(1).replace(",", ".")))
        except ValueError:
            pass
    return out


RADIUS_RE = re.compile(r"(?:\bR\d?\s*=\s*|\bR\s?|radius\s*)(\d{2,4}(?:[.,]\d+)?)|(\d{2,4}(?:[.,]\d+)?)\s*R\b",
                       re.I)


def title_radii(text):
    """Numbers a title marks as radii ("R2=437.5mm", "R424.6", "250R")."""
    out = []
    for m in RADIUS_RE.finditer(text):
        g = m.group(1) or m.group(2)
        out.append(float(g.replace(",", ".")))
    return out
