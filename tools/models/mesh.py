"""Solid shapes for the kit models, built in the kit's own frame: x along the
kit's length, y along its width, z up, millimetres, origin at the centre of
the footprint on the ground.  The glTF writer turns this frame into glTF's
y-up frame; nothing here knows about glTF.

Every shape is closed.  Flat faces get their own vertices so that their
normals stay sharp; the round sides of cylinders share vertices between
neighbouring faces and carry radial normals, so a viewer shades them round."""

import math


def _to3(axis, u, v, a):
    # Plane coordinates (u, v) of each sweep axis: (x, y) for z, (y, z) for
    # x, (x, z) for y.  The last is not right-handed; Mesh._tri fixes the
    # winding from the intended normal, so no shape depends on handedness.
    if axis == "z":
        return (u, v, a)
    if axis == "x":
        return (a, u, v)
    return (u, a, v)


def _sub(a, b):
    return (a[0] - b[0], a[1] - b[1], a[2] - b[2])


def _cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def _dot(a, b):
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]


def _unit(a):
    n = math.sqrt(_dot(a, a))
    return (a[0] / n, a[1] / n, a[2] / n)


def _c(t):
    """cos t, with exact zeros and ones at quarter turns so that round
    shapes reach exactly their radius along both plane directions."""
    v = math.cos(t)
    if abs(v) < 1e-12:
        return 0.0
    if abs(abs(v) - 1) < 1e-12:
        return math.copysign(1.0, v)
    return v


def signed_area(poly):
    s = 0.0
    for i, (u0, v0) in enumerate(poly):
        u1, v1 = poly[(i + 1) % len(poly)]
        s += u0 * v1 - u1 * v0
    return s / 2


def ear_clip(poly):
    """Triangles (index triples) of a simple counter-clockwise polygon."""
    idx = list(range(len(poly)))
    tris = []

    def inside(p, a, b, c):
        def side(p1, p2, q):
            return (p2[0] - p1[0]) * (q[1] - p1[1]) - (p2[1] - p1[1]) * (q[0] - p1[0])
        return side(a, b, p) >= 0 and side(b, c, p) >= 0 and side(c, a, p) >= 0

    guard = 0
    while len(idx) > 3:
        guard += 1
        if guard > 10000:
            raise ValueError("polygon cannot be triangulated (self-intersecting?)")
        for k in range(len(idx)):
            i0, i1, i2 = idx[k - 1], idx[k], idx[(k + 1) % len(idx)]
            a, b, c = poly[i0], poly[i1], poly[i2]
            cross = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0])
            if cross <= 1e-12:
                continue
            if any(inside(poly[j], a, b, c) for j in idx if j not in (i0, i1, i2)):
                continue
            tris.append((i0, i1, i2))
            del idx[k]
            break
    tris.append(tuple(idx))
    return tris


class Mesh:
    """Triangles grouped by material name, in the order materials first
    appear (that order becomes the order of the glTF primitives)."""

    def __init__(self):
        self.groups = {}

    def _group(self, mat):
        return self.groups.setdefault(mat, ([], [], []))

    def _tri(self, mat, tri, facing):
        """Adds one triangle of the group's vertex indices, wound
        counter-clockwise when seen from the side `facing` points to."""
        pos, _, ind = self._group(mat)
        a, b, c = (pos[i] for i in tri)
        if _dot(_cross(_sub(b, a), _sub(c, a)), facing) < 0:
            tri = (tri[0], tri[2], tri[1])
        ind.extend(tri)

    def _add_verts(self, mat, points, normals):
        pos, nor, _ = self._group(mat)
        base = len(pos)
        pos.extend(points)
        nor.extend(normals)
        return base

    def face(self, mat, points, normal, tris=None):
        """A flat polygon of 3-D points with one normal; `tris` are index
        triples into `points` (a fan when not given)."""
        normal = _unit(normal)
        base = self._add_verts(mat, points, [normal] * len(points))
        if tris is None:
            tris = [(0, i, i + 1) for i in range(1, len(points) - 1)]
        for t in tris:
            self._tri(mat, (base + t[0], base + t[1], base + t[2]), normal)

    def prism(self, mat, axis, poly, a0, a1):
        """The polygon `poly` (plane coordinates of `axis`, see _to3) swept
        from a0 to a1 along the axis."""
        if signed_area(poly) < 0:
            poly = poly[::-1]
        tris = ear_clip(poly)
        axis_dir = _to3(axis, 0.0, 0.0, 1.0)
        for a, sign in ((a0, -1.0), (a1, 1.0)):
            pts = [_to3(axis, u, v, a) for u, v in poly]
            self.face(mat, pts, tuple(sign * c for c in axis_dir), tris)
        n = len(poly)
        for i in range(n):
            (u0, v0), (u1, v1) = poly[i], poly[(i + 1) % n]
            out = _to3(axis, v1 - v0, -(u1 - u0), 0.0)
            if _dot(out, out) == 0:
                continue
            pts = [_to3(axis, u0, v0, a0), _to3(axis, u1, v1, a0),
                   _to3(axis, u1, v1, a1), _to3(axis, u0, v0, a1)]
            self.face(mat, pts, out)

    def box(self, mat, x0, x1, y0, y1, z0, z1):
        self.prism(mat, "z", [(x0, y0), (x1, y0), (x1, y1), (x0, y1)], z0, z1)

    def panel(self, mat, side, a0, a1, b0, b1, at):
        """A one-sided flat patch (window, door, lettering) lying on the plane
        where the coordinate `side` names ("-x", "+x", "-y", "+y", "+z") equals
        `at`, facing that way; (a, b) run over the other two coordinates in
        x, y, z order."""
        sign = 1.0 if side[0] == "+" else -1.0
        axis = side[1]
        corners = [(a0, b0), (a1, b0), (a1, b1), (a0, b1)]
        if axis == "x":
            pts = [(at, a, b) for a, b in corners]
            normal = (sign, 0.0, 0.0)
        elif axis == "y":
            pts = [(a, at, b) for a, b in corners]
            normal = (0.0, sign, 0.0)
        else:
            pts = [(a, b, at) for a, b in corners]
            normal = (0.0, 0.0, sign)
        self.face(mat, pts, normal)

    def gable(self, mat, x0, x1, y0, y1, z0, z1, ridge="x"):
        """A pitched roof: a triangular prism whose ridge (height z1) runs
        along `ridge` over the middle of the rectangle."""
        if ridge == "x":
            ym = (y0 + y1) / 2
            self.prism(mat, "x", [(y0, z0), (y1, z0), (ym, z1)], x0, x1)
        else:
            xm = (x0 + x1) / 2
            self.prism(mat, "y", [(x0, z0), (x1, z0), (xm, z1)], y0, y1)

    def disc(self, mat, axis, cu, cv, r, at, facing, n=8):
        """A one-sided flat round patch (a glass, a dial) square to `axis` at
        axis coordinate `at`, seen from the side `facing` (+1 or -1)."""
        pts = [_to3(axis, cu + r * _c(2 * math.pi * k / n), cv + r * _c(2 * math.pi * k / n - math.pi / 2), at)
               for k in range(n)]
        self.face(mat, pts, tuple(facing * c for c in _to3(axis, 0.0, 0.0, 1.0)))

    def cylinder(self, mat, axis, cu, cv, r, a0, a1, n=12, r1=None, caps=(True, True)):
        """A round rod (a frustum when r1 differs from r) along `axis`
        centred on plane point (cu, cv).  n is a multiple of 4, so the
        outline reaches exactly ±r along both plane directions.  `caps` may
        leave out an end that is buried in another part."""
        r1 = r if r1 is None else r1
        ring = [(_c(2 * math.pi * k / n), _c(2 * math.pi * k / n - math.pi / 2)) for k in range(n)]
        axis_dir = _to3(axis, 0.0, 0.0, 1.0)
        for a, rr, sign, cap in ((a0, r, -1.0, caps[0]), (a1, r1, 1.0, caps[1])):
            if rr <= 0 or not cap:
                continue
            poly = [(cu + rr * c, cv + rr * s) for c, s in ring]
            pts = [_to3(axis, u, v, a) for u, v in poly]
            self.face(mat, pts, tuple(sign * c for c in axis_dir))
        length = a1 - a0
        slope = (r - r1) / length if length else 0.0
        points, normals = [], []
        for c, s in ring:
            nrm = _unit(_to3(axis, c, s, slope))
            points += [_to3(axis, cu + r * c, cv + r * s, a0), _to3(axis, cu + r1 * c, cv + r1 * s, a1)]
            normals += [nrm, nrm]
        base = self._add_verts(mat, points, normals)
        for k in range(n):
            i0, i1 = base + 2 * k, base + 2 * ((k + 1) % n)
            c = ((ring[k][0] + ring[(k + 1) % n][0]) / 2, (ring[k][1] + ring[(k + 1) % n][1]) / 2)
            out = _to3(axis, c[0], c[1], 0.0)
            self._tri(mat, (i0, i1, i1 + 1), out)
            self._tri(mat, (i0, i1 + 1, i0 + 1), out)


def rotate_point(p, axis, deg):
    """p turned by deg degrees about the unit vector axis (right hand)."""
    t = math.radians(deg)
    c, s = math.cos(t), math.sin(t)
    k = axis
    kxp = _cross(k, p)
    kdp = _dot(k, p)
    return tuple(p[i] * c + kxp[i] * s + k[i] * kdp * (1 - c) for i in range(3))


class Node:
    """A named part of a model.  `pivot` is the node's origin in its parent's
    frame (the point a moving part turns about); the mesh is given around it.
    `axis` is the unit vector an animated node turns about, in the kit frame."""

    def __init__(self, name, pivot=(0.0, 0.0, 0.0), axis=None, axis_name=None):
        self.name = name
        self.pivot = tuple(float(c) for c in pivot)
        self.axis = axis
        self.axis_name = axis_name
        self.mesh = Mesh()


class Model:
    def __init__(self, name):
        self.name = name
        self.nodes = []
        self.materials = {}

    def material(self, name, rgb):
        self.materials.setdefault(name, tuple(float(c) for c in rgb))
        return name

    def node(self, name, pivot=(0.0, 0.0, 0.0), axis=None, axis_name=None):
        n = Node(name, pivot, axis, axis_name)
        self.nodes.append(n)
        return n

    def world_triangles(self, angles=None):
        """(material, three points) of every triangle in the kit frame, with
        animated nodes turned by `angles` (node name → degrees)."""
        angles = angles or {}
        for node in self.nodes:
            deg = angles.get(node.name, 0.0)
            for mat, (pos, _, ind) in node.mesh.groups.items():
                pts = pos
                if deg and node.axis is not None:
                    pts = [rotate_point(p, node.axis, deg) for p in pos]
                pts = [(p[0] + node.pivot[0], p[1] + node.pivot[1], p[2] + node.pivot[2]) for p in pts]
                for i in range(0, len(ind), 3):
                    yield mat, (pts[ind[i]], pts[ind[i + 1]], pts[ind[i + 2]])

    def extents(self, angles=None):
        lo = [math.inf] * 3
        hi = [-math.inf] * 3
        for _, tri in self.world_triangles(angles):
            for p in tri:
                for i in range(3):
                    lo[i] = min(lo[i], p[i])
                    hi[i] = max(hi[i], p[i])
        return lo, hi
