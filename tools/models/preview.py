"""Preview pictures of the kit models: a small software rasteriser (parallel
projection from the front right and above, one flat shade per triangle,
a depth buffer) and a PNG writer (8-bit RGBA, transparent background).

The view is the same for every kit, so previews of kits of one size compare
at a glance within one palette group; each picture is scaled to fill its
square."""

import math
import struct
import zlib

SIZE = 256
MARGIN = 10
# Seen from the kit's front (-y) and right (+x), from above.
AZIMUTH_DEG = 35.0
ELEVATION_DEG = 28.0
LIGHT = (-0.35, -0.75, 0.85)
AMBIENT = 0.42
DIFFUSE = 0.58


def _unit(v):
    n = math.sqrt(sum(c * c for c in v))
    return tuple(c / n for c in v)


def _cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def _camera():
    az, el = math.radians(AZIMUTH_DEG), math.radians(ELEVATION_DEG)
    toward_eye = (math.cos(el) * math.sin(az), -math.cos(el) * math.cos(az), math.sin(el))
    right = _unit(_cross((0.0, 0.0, 1.0), toward_eye))
    up = _cross(toward_eye, right)
    return right, up, toward_eye


def render(triangles, colours):
    """RGBA rows (list of bytearrays, top row first) of the triangles
    [(material, (p0, p1, p2))] with base colours by material."""
    right, up, eye = _camera()
    light = _unit(LIGHT)
    proj = []
    for mat, tri in triangles:
        proj.append((mat, tri, [(sum(p[i] * right[i] for i in range(3)),
                                 sum(p[i] * up[i] for i in range(3)),
                                 sum(p[i] * eye[i] for i in range(3))) for p in tri]))
    xs = [q[0] for _, _, s in proj for q in s]
    ys = [q[1] for _, _, s in proj for q in s]
    span = max(max(xs) - min(xs), max(ys) - min(ys), 1e-9)
    scale = (SIZE - 2 * MARGIN) / span
    cx, cy = (max(xs) + min(xs)) / 2, (max(ys) + min(ys)) / 2

    depth = [[-math.inf] * SIZE for _ in range(SIZE)]
    rows = [bytearray(4 * SIZE) for _ in range(SIZE)]
    for mat, tri, scr in proj:
        n = _cross(tuple(tri[1][i] - tri[0][i] for i in range(3)),
                   tuple(tri[2][i] - tri[0][i] for i in range(3)))
        length = math.sqrt(sum(c * c for c in n))
        if length < 1e-12:
            continue
        n = tuple(c / length for c in n)
        if sum(n[i] * eye[i] for i in range(3)) < 0:
            n = tuple(-c for c in n)  # shade both sides alike
        shade = AMBIENT + DIFFUSE * max(0.0, sum(n[i] * light[i] for i in range(3)))
        base = colours[mat]
        rgba = bytes([min(255, int(round(255 * min(1.0, c * shade)))) for c in base] + [255])
        pts = [(SIZE / 2 + (q[0] - cx) * scale, SIZE / 2 - (q[1] - cy) * scale, q[2]) for q in scr]
        _fill(pts, rgba, depth, rows)
    return rows


def _fill(pts, rgba, depth, rows):
    (x0, y0, z0), (x1, y1, z1), (x2, y2, z2) = pts
    area = (x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0)
    if abs(area) < 1e-9:
        return
    ymin = max(0, int(math.floor(min(y0, y1, y2))))
    ymax = min(SIZE - 1, int(math.ceil(max(y0, y1, y2))))
    # Depth is linear in screen x and y for a parallel projection.
    dzdx = ((z1 - z0) * (y2 - y0) - (z2 - z0) * (y1 - y0)) / area
    dzdy = ((z2 - z0) * (x1 - x0) - (z1 - z0) * (x2 - x0)) / area
    edges = ((x0, y0, x1, y1), (x1, y1, x2, y2), (x2, y2, x0, y0))
    for py in range(ymin, ymax + 1):
        yc = py + 0.5
        lo, hi = math.inf, -math.inf
        for ax, ay, bx, by in edges:
            if (ay <= yc < by) or (by <= yc < ay):
                x = ax + (yc - ay) * (bx - ax) / (by - ay)
                lo, hi = min(lo, x), max(hi, x)
        if lo > hi:
            continue
        xa = max(0, int(math.ceil(lo - 0.5)))
        xb = min(SIZE - 1, int(math.ceil(hi - 0.5)) - 1)
        drow, row = depth[py], rows[py]
        zrow = z0 + (xa + 0.5 - x0) * dzdx + (yc - y0) * dzdy
        for px in range(xa, xb + 1):
            if zrow > drow[px]:
                drow[px] = zrow
                row[4 * px:4 * px + 4] = rgba
            zrow += dzdx


def _chunk(kind, data):
    return (struct.pack(">I", len(data)) + kind + data
            + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))


def _paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def encode_png(rows):
    """PNG bytes of equal-length RGBA rows; each row takes the filter that
    leaves the smallest sum of byte magnitudes (the usual heuristic)."""
    height, width = len(rows), len(rows[0]) // 4
    raw = bytearray()
    prev = bytes(len(rows[0]))
    for row in rows:
        cands = []
        sub = bytearray(len(row))
        upf = bytearray(len(row))
        pae = bytearray(len(row))
        for i, v in enumerate(row):
            left = row[i - 4] if i >= 4 else 0
            upper = prev[i]
            ul = prev[i - 4] if i >= 4 else 0
            sub[i] = (v - left) & 255
            upf[i] = (v - upper) & 255
            pae[i] = (v - _paeth(left, upper, ul)) & 255
        for kind, data in ((0, bytes(row)), (1, sub), (2, upf), (4, pae)):
            cost = sum(b if b < 128 else 256 - b for b in data)
            cands.append((cost, kind, data))
        _, kind, data = min(cands, key=lambda c: (c[0], c[1]))
        raw.append(kind)
        raw += data
        prev = bytes(row)
    ihdr = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + _chunk(b"IHDR", ihdr)
            + _chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + _chunk(b"IEND", b""))
