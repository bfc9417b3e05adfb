"""The shapes of the 52 built-in kit models.

Each design is a function of the kit record (its `size_mm`, `animation` and
`lamps`) that returns a mesh.Model in the kit frame: x along the length,
y along the width with the kit's front at -y, z up from the ground (rail top
for rail vehicles), centred on the footprint.  The models are plain block
models: their outer extents, with every moving part at angle 0, are exactly
the kit's size, which build_models.py checks.

Moving parts: a node turns about its pivot (the node origin).  "face" is
the axis square to the signal's face, positive angles raising an arm's free
end (seen from the front, counter-clockwise); "side" is the horizontal axis
in the face, positive angles tipping the top towards the front."""

import math

from mesh import Model

FACE = (0.0, -1.0, 0.0)
SIDE = (1.0, 0.0, 0.0)
AXES = {"face": FACE, "side": SIDE}

# Plain colours (linear RGB).
C = {
    "concrete": (0.55, 0.55, 0.52),
    "plaster": (0.85, 0.79, 0.64),
    "plaster_light": (0.9, 0.87, 0.8),
    "brick": (0.55, 0.24, 0.16),
    "roof_tiles": (0.45, 0.16, 0.12),
    "roof_slate": (0.28, 0.29, 0.32),
    "wood": (0.45, 0.3, 0.17),
    "wood_dark": (0.3, 0.2, 0.12),
    "window": (0.12, 0.16, 0.2),
    "door": (0.32, 0.2, 0.12),
    "black": (0.08, 0.08, 0.08),
    "steel": (0.35, 0.36, 0.38),
    "white": (0.92, 0.92, 0.9),
    "signal_red": (0.75, 0.08, 0.06),
    "signal_yellow": (0.95, 0.72, 0.08),
    "db_red": (0.6, 0.08, 0.06),
    "wheel_red": (0.55, 0.1, 0.08),
    "coach_green": (0.16, 0.3, 0.2),
    "wagon_brown": (0.4, 0.2, 0.13),
    "cream": (0.88, 0.82, 0.62),
    "roof_grey": (0.42, 0.42, 0.42),
    "post_yellow": (0.95, 0.75, 0.1),
    "bus_green": (0.2, 0.5, 0.25),
    "skin": (0.9, 0.7, 0.55),
    "coat_brown": (0.4, 0.3, 0.2),
    "uniform_blue": (0.1, 0.14, 0.3),
    "dress_red": (0.65, 0.15, 0.18),
    "trousers": (0.2, 0.2, 0.24),
    "shirt_light": (0.7, 0.75, 0.8),
    "hair": (0.25, 0.17, 0.1),
    "cow_white": (0.9, 0.88, 0.84),
    "cow_pink": (0.85, 0.6, 0.6),
    "beetle_blue": (0.3, 0.45, 0.65),
    "ponton_cream": (0.8, 0.75, 0.62),
    "blitz_green": (0.3, 0.34, 0.26),
    "tarp": (0.5, 0.47, 0.36),
    "grass_ballast": (0.45, 0.42, 0.38),
    "rail": (0.5, 0.42, 0.36),
}


class Kit:
    """A model under construction for one kit record."""

    def __init__(self, kit, name):
        self.kit = kit
        self.L, self.W, self.H = kit["size_mm"]
        self.model = Model(name)
        self.lamp_colour = {l["material"]: l["colour"] for l in kit.get("lamps", [])}
        self.body = self.node("body")

    def m(self, name):
        if name in self.lamp_colour:
            return self.model.material(name, self.lamp_colour[name])
        return self.model.material(name, C[name])

    def node(self, name, pivot=(0.0, 0.0, 0.0), axis_name=None):
        axis = AXES[axis_name] if axis_name else None
        n = self.model.node(name, pivot, axis, axis_name)
        n.kit = self
        return n


def arc(cu, cv, r, a0, a1, n):
    """Points of a circular arc in a plane, a0 to a1 degrees, n+1 points."""
    return [(cu + r * math.cos(math.radians(a0 + (a1 - a0) * i / n)),
             cv + r * math.sin(math.radians(a0 + (a1 - a0) * i / n))) for i in range(n + 1)]


def roof_arc(half, z0, z1, n=6):
    """Cross-section (y, z) of a carriage roof: flat bottom at z0, an arc
    from the sides at z0 to the crown at z1."""
    rise = z1 - z0
    # Circle through (±half, z0) and (0, z1).
    r = (half * half + rise * rise) / (2 * rise)
    cz = z1 - r
    a = math.degrees(math.atan2(z0 - cz, half))
    pts = arc(0.0, cz, r, a, 180 - a, n)
    pts[0] = (half, z0)
    pts[-1] = (-half, z0)
    return pts


def rotate_xz(p, deg):
    """(x, z) turned in the face plane the way a positive "face" angle turns."""
    t = math.radians(deg)
    return (p[0] * math.cos(t) - p[1] * math.sin(t), p[0] * math.sin(t) + p[1] * math.cos(t))


def lit_angle(kit, node, material):
    """The angle of `node` in the first aspect whose lamp shows `material`,
    judged from the kit's aspect names: a glass is in front of its lamp at
    the angle of the aspect it signals."""
    for a in kit.kit.get("animation", []):
        if a["node"] == node:
            angles = a["angles"]
            wanted = {"glass_red": ("Hp0",), "glass_green": ("Hp1",), "glass_yellow": ("Hp2",)}[material]
            for aspect in wanted:
                if aspect in angles:
                    return angles[aspect]
    return 0.0


# ---------------------------------------------------------------- buildings

def pitched_house(mesh, wall, roof, x0, x1, y0, y1, z0, eave, ridge,
                  gable_over, eave_over, t=1.5, along="x"):
    """Walls under a pitched roof whose outer edges are the given rectangle;
    the ridge runs along `along`.  The roof is a slab `t` thick; the gable
    walls fill the triangle under it."""
    if along == "x":
        a0, a1, b0, b1, axis = x0, x1, y0, y1, "x"
    else:
        a0, a1, b0, b1, axis = y0, y1, x0, x1, "y"
    bm, half = (b0 + b1) / 2, (b1 - b0) / 2
    slope = (ridge - eave) / half
    wb0, wb1 = b0 + eave_over, b1 - eave_over
    wall_top = eave - t + slope * eave_over
    if along == "x":
        mesh.box(wall, a0 + gable_over, a1 - gable_over, wb0, wb1, z0, wall_top)
    else:
        mesh.box(wall, wb0, wb1, a0 + gable_over, a1 - gable_over, z0, wall_top)
    mesh.prism(wall, axis, [(wb0, wall_top), (wb1, wall_top), (bm, ridge - t)],
               a0 + gable_over, a1 - gable_over)
    mesh.prism(roof, axis, [(b0, eave - t), (bm, ridge - t), (b1, eave - t),
                            (b1, eave), (bm, ridge), (b0, eave)], a0, a1)


def windows(mesh, mat, side, at, centres, width, z0, z1):
    for c in centres:
        mesh.panel(mat, side, c - width / 2, c + width / 2, z0, z1, at)


def station(k):
    b = k.body.mesh
    hx, hy = k.L / 2, k.W / 2
    b.box(k.m("concrete"), -hx, hx, -hy, hy, 0, 3)
    pitched_house(b, k.m("plaster"), k.m("roof_tiles"), -50, 50, -hy + 2.5, hy - 2.5, 3, 85, k.H, 5, 5, along="y")
    for sx in (-1, 1):
        x0, x1 = sorted((sx * 45, sx * hx))
        pitched_house(b, k.m("plaster"), k.m("roof_tiles"), x0, x1, -46, 46, 3, 55, 80, 1, 4)
    wy = -hy + 7.5 - 0.2
    b.panel(k.m("door"), "-y", -9, 9, 3, 32, wy)
    windows(b, k.m("window"), "-y", wy, (-30, 30), 12, 42, 62)
    windows(b, k.m("window"), "-y", -42.2, (-100, -80, -60, 60, 80, 100), 10, 14, 38)
    windows(b, k.m("window"), "+y", 42.2, (-100, -80, -60, 60, 80, 100), 10, 14, 38)
    b.panel(k.m("door"), "+y", -9, 9, 3, 32, hy - 7.5 + 0.2)
    b.panel(k.m("window"), "+x", -20, 20, 14, 40, hx - 1 + 0.2)


def goods_shed(k):
    b = k.body.mesh
    hx, hy = k.L / 2, k.W / 2
    b.box(k.m("concrete"), -hx, hx, -hy, hy, 0, 10)
    pitched_house(b, k.m("wood"), k.m("roof_slate"), -hx, hx, -hy, hy, 10, 44, k.H, 2.5, 14, along="x")
    # The long front wall stands 14 mm behind the ramp edge under the roof.
    b.panel(k.m("wood_dark"), "-y", -30, -6, 10, 36, -hy + 14 - 0.2)
    b.panel(k.m("wood_dark"), "-y", 6, 30, 10, 36, -hy + 14 - 0.2)
    b.panel(k.m("wood_dark"), "+x", -10, 10, 10, 34, hx - 2.5 + 0.2)


def platform(k):
    b = k.body.mesh
    hx, hy = k.L / 2, k.W / 2
    b.box(k.m("concrete"), -hx, hx, -hy, hy, 0, 10)
    b.panel(k.m("white"), "+z", -hx, hx, -hy + 2, -hy + 3, 10.05)
    for x in (-135, -45, 45, 135):
        b.box(k.m("steel"), x - 1, x + 1, -1, 1, 10, 54)
    b.box(k.m("steel"), -170, 170, -1.5, 1.5, 52, 54)
    b.box(k.m("roof_grey"), -170, 170, -22, 22, 54, 57)
    b.gable(k.m("roof_grey"), -170, 170, -22, 22, 57, k.H)


def house(k, eave, gable_over, eave_over, along="x", chimney=None):
    b = k.body.mesh
    hx, hy = k.L / 2, k.W / 2
    pitched_house(b, k.m("plaster"), k.m("roof_tiles"), -hx, hx, -hy, hy, 0, eave, k.H,
                  gable_over, eave_over, along=along)
    if along == "x":
        fy = -hy + eave_over - 0.2
        by = hy - eave_over + 0.2
    else:
        fy = -hy + gable_over - 0.2
        by = hy - gable_over + 0.2
    xs = [(-hx + 20) + i * ((k.L - 40) / 3) for i in range(4)]
    b.panel(k.m("door"), "-y", xs[1] - 5, xs[1] + 5, 0, 22, fy)
    windows(b, k.m("window"), "-y", fy, [xs[0], xs[2], xs[3]], 10, 10, 24)
    floors = 2 if eave > 50 else 1
    for f in range(1, floors + (1 if eave > 70 else 0)):
        windows(b, k.m("window"), "-y", fy, xs, 10, 10 + 24 * f, 24 + 24 * f)
    windows(b, k.m("window"), "+y", by, xs, 10, 10, 24)
    if chimney:
        cx, cy, top = chimney
        b.box(k.m("brick"), cx - 4, cx + 4, cy - 4, cy + 4, eave - 10, top)


def factory(k):
    b = k.body.mesh
    hx, hy = k.L / 2, k.W / 2
    pitched_house(b, k.m("brick"), k.m("roof_slate"), -hx, 90, -hy, hy, 0, 90, 130, 3, 4)
    pitched_house(b, k.m("brick"), k.m("roof_slate"), 92, hx, -hy, -30, 0, 55, 70, 3, 4, along="y")
    b.box(k.m("concrete"), 120, 150, 45, 75, 0, 20)
    b.cylinder(k.m("brick"), "z", 135, 60, 12, 20, k.H, n=16, r1=8)
    for row in (15, 50):
        windows(b, k.m("window"), "-y", -hy + 4 - 0.2, [-150 + 28 * i for i in range(9)], 16, row, row + 25)
    b.panel(k.m("door"), "-y", 105, 130, 0, 30, -hy + 3 - 0.2)
    windows(b, k.m("window"), "+x", hx - 4 + 0.2, (-110, -80, -50), 14, 15, 40)


def workshop(k):
    b = k.body.mesh
    hx, hy = k.L / 2, k.W / 2
    pitched_house(b, k.m("brick"), k.m("roof_slate"), -hx, hx, -hy, hy, 0, 38, k.H, 2, 4)
    fy = -hy + 4 - 0.2
    b.panel(k.m("wood_dark"), "-y", -40, -12, 0, 30, fy)
    b.panel(k.m("wood_dark"), "-y", 12, 40, 0, 30, fy)
    windows(b, k.m("window"), "+x", hx - 2 + 0.2, (-25, 0, 25), 12, 12, 28)


# ------------------------------------------------------------------ signals

def semaphore_arm(k, node, length, disc_r, lamp_rel, glasses):
    """A home-signal arm pointing +x from its pivot, with its spectacle of
    glasses on the far side of the pivot.  Each glass sits where it is in
    front of the lamp (at `lamp_rel` from the pivot) once the arm stands at
    the angle of the aspect it signals."""
    mesh = node.mesh
    mesh.cylinder(k.m("black"), "y", 0, 0, 1.2, -1.3, 0.0, n=8)
    mesh.box(k.m("signal_red"), 0, length - disc_r, -1.3, -0.8, -1.4, 1.4)
    mesh.cylinder(k.m("white"), "y", length - disc_r, 0, disc_r, -1.3, -0.8, n=12)
    mesh.disc(k.m("signal_red"), "y", length - disc_r, 0, disc_r * 0.55, -1.35, -1, n=12)
    mesh.prism(k.m("black"), "y", [(-3.8, -2.1), (-0.4, -2.1), (-0.4, 2.3), (-3.8, 2.3)], -1.3, -0.8)
    for material in glasses:
        gx, gz = rotate_xz(lamp_rel, -lit_angle(k, node.name, material))
        mesh.disc(k.m(material), "y", gx, gz, 0.9, -1.35, -1)


def home_signal(k, arms):
    b = k.body.mesh
    hx, hy = k.L / 2, k.W / 2
    mx = -9.5
    lamp_rel = (-2.6, -0.9)
    b.box(k.m("concrete"), -hx, -6.5, -hy, hy, 0, 3)
    b.box(k.m("steel"), mx - 1, mx + 1, -1, 1, 3, k.H - 3)
    b.box(k.m("steel"), mx - 1.5, mx + 1.5, -1.5, 1.5, k.H - 3, k.H)
    b.box(k.m("black"), mx - 0.5, mx + 0.5, 1, 2.5, 3, 80)  # ladder stile
    for name, z, length, disc_r, glasses in arms:
        b.box(k.m("black"), mx + lamp_rel[0] - 1, mx + lamp_rel[0] + 1, -2.7, -1.0,
              z + lamp_rel[1] - 1, z + lamp_rel[1] + 1)
        semaphore_arm(k, k.node(name, (mx, -2.0, z), "face"), length, disc_r, lamp_rel, glasses)


def signal_hp_1(k):
    home_signal(k, [("anim_arm1", 84, k.L / 2 + 9.5, 2.5, ("glass_red", "glass_green"))])


def signal_hp_2(k):
    home_signal(k, [("anim_arm1", 84, k.L / 2 + 9.5, 2.5, ("glass_red", "glass_green")),
                    ("anim_arm2", 60, 19.5, 2.0, ("glass_yellow",))])


def distant_signal(k, mx, disc_r, extra_arm):
    b = k.body.mesh
    hy = k.W / 2
    b.box(k.m("concrete"), mx - 3, mx + 3, -hy, hy, 0, 2)
    b.box(k.m("steel"), mx - 0.8, mx + 0.8, -0.8, 0.8, 2, k.H - 2)
    b.box(k.m("steel"), mx - 1, mx + 1, -1, 1, k.H - 2, k.H)
    disc = k.node("anim_disc", (mx, -2.0, 38), "side")
    disc.mesh.cylinder(k.m("black"), "y", 0, 0, disc_r, -0.9, -0.5, n=12)
    disc.mesh.disc(k.m("signal_yellow"), "y", 0, 0, disc_r - 0.7, -0.95, -1, n=12)
    disc.mesh.cylinder(k.m("black"), "y", 0, 0, 0.6, -0.5, 1.2, n=8)
    # Two lamps rising to the right; a filter arm ("spectacle") in front of
    # each holds the yellow glass and swings away to show the green lens.
    for i, (lx, lz) in enumerate(((mx - 2.2, 28.0), (mx + 2.2, 31.5))):
        b.box(k.m("black"), lx - 1.3, lx + 1.3, -2.2, -0.8, lz - 1.3, lz + 1.3)
        lens = k.node(f"lens{i}", (lx, -2.2, lz))
        lens.mesh.disc(k.m("glass_green"), "y", 0, 0, 0.8, -0.05, -1)
        spec = k.node(f"anim_spec{i}", (lx - 1.6, -2.4, lz - 1.6), "face")
        spec.mesh.prism(k.m("black"), "y", [(-0.3, 0.3), (0.3, -0.3), (1.9, 1.3), (1.3, 1.9)], -0.3, -0.1)
        spec.mesh.disc(k.m("glass_yellow"), "y", 1.6, 1.6, 0.8, -0.35, -1)
    if extra_arm:
        arm = k.node("anim_arm2", (mx, -2.0, 20), "face")
        arm.mesh.cylinder(k.m("black"), "y", 0, 0, 0.9, -1.0, 0.0, n=8)
        tip = k.L / 2 - mx
        arm.mesh.prism(k.m("signal_yellow"), "y",
                       [(0, -1.2), (tip - 2.5, -1.2), (tip, 0), (tip - 2.5, 1.2), (0, 1.2)], -1.0, -0.6)


def signal_vr_1(k):
    distant_signal(k, 0.0, k.L / 2, False)


def signal_vr_2(k):
    distant_signal(k, -5.5, k.L / 2 - 5.5, True)


def signal_sh(k):
    b = k.body.mesh
    hy = k.W / 2
    b.box(k.m("concrete"), -2.5, 2.5, -hy, hy, 0, 2)
    b.box(k.m("steel"), -1.5, 1.5, -0.6, hy, 2, 14)
    disc = k.node("anim_disc", (0.0, -0.6, k.H - 5), "face")
    disc.mesh.cylinder(k.m("white"), "y", 0, 0, 5, -0.8, -0.2, n=12)
    disc.mesh.box(k.m("black"), -4, 4, -1.2, -0.8, -0.9, 0.9)
    disc.mesh.cylinder(k.m("black"), "y", 0, 0, 0.6, -0.2, 0.0, n=8)


# ---------------------------------------------------------- rail vehicles

def running_gear(k, wheels, frame="black", wheel="black", beam="black", bl=5.5,
                 frame_half=None, frame_top=12.5):
    """Buffers, buffer beams, frame and wheelsets (x, radius) of a rail
    vehicle; the buffers end at ±L/2."""
    b = k.body.mesh
    hx = k.L / 2
    fe = hx - bl
    fh = frame_half if frame_half is not None else k.W / 2 - 3
    b.box(k.m(frame), -fe + 2, fe - 2, -fh, fh, 8.5, frame_top)
    for sx in (-1, 1):
        x0, x1 = sorted((sx * (fe - 2), sx * fe))
        b.box(k.m(beam), x0, x1, -14, 14, 9.5, 14.5)
        for y in (-10, 10):
            a0, a1 = sorted((sx * fe, sx * hx))
            b.cylinder(k.m("steel"), "x", y, 12.2, 1.8, a0, a1, n=8,
                       caps=(sx < 0, sx > 0))
    for x, r in wheels:
        b.cylinder(k.m(wheel), "y", x, r, r, -8.9, 8.9, n=8)


def tank_loco(k, drivers, carriers, boiler, cab, bunker, chimney_x, dome_x):
    running_gear(k, [(x, 8.6) for x in drivers] + [(x, 4.9) for x in carriers],
                 frame="wheel_red", wheel="wheel_red", beam="wheel_red", frame_half=11)
    b = k.body.mesh
    hx, hy = k.L / 2, k.W / 2
    fe = hx - 5.5
    b.box(k.m("black"), -fe, fe, -hy, hy, 14.5, 15.5)
    b.cylinder(k.m("black"), "x", 0, 27, 9.5, boiler[0], boiler[1], n=12, caps=(False, True))
    b.cylinder(k.m("black"), "z", chimney_x, 0, 2.8, 35, k.H, n=8)
    b.cylinder(k.m("black"), "z", dome_x, 0, 3.5, 34, 41, n=8)
    for sy in (-1, 1):
        y0, y1 = sorted((sy * 10.5, sy * (hy - 0.5)))
        b.box(k.m("black"), cab[1], boiler[1] - 18, y0, y1, 15.5, 31)
    b.box(k.m("black"), cab[0], cab[1], -hy + 0.1, hy - 0.1, 15.5, k.H - 4)
    b.gable(k.m("roof_grey"), cab[0] - 1, cab[1] + 1, -hy + 0.5, hy - 0.5, k.H - 4, k.H - 1.2)
    b.box(k.m("black"), bunker[0], bunker[1], -hy + 2, hy - 2, 15.5, 36)
    for side, at in (("-y", -hy + 0.05), ("+y", hy - 0.05)):
        b.panel(k.m("window"), side, cab[0] + 4, cab[1] - 4, 30, 39, at)


def vehicle_br64(k):
    tank_loco(k, drivers=(-16, 0, 16), carriers=(-41, 43), boiler=(-12, 62),
              cab=(-40, -12), bunker=(-62, -40), chimney_x=52, dome_x=20)


def vehicle_br74(k):
    tank_loco(k, drivers=(-12, 4, 20), carriers=(43,), boiler=(-10, 60),
              cab=(-40, -10), bunker=(-60, -40), chimney_x=50, dome_x=18)


def vehicle_v100(k):
    axles = (-56.5, -31.5, 31.5, 56.5)
    running_gear(k, [(x, 5.2) for x in axles], frame_half=12)
    b = k.body.mesh
    hx, hy = k.L / 2, k.W / 2
    fe = hx - 5.5
    for cx in (-44, 44):
        b.box(k.m("black"), cx - 17, cx + 17, -10.5, 10.5, 4, 9)
    b.box(k.m("black"), -fe, fe, -hy, hy, 12.5, 14)
    b.box(k.m("db_red"), -12, fe - 3, -12, 12, 14, 40)
    b.box(k.m("db_red"), -fe + 3, -30, -12, 12, 14, 40)
    b.box(k.m("db_red"), -30, -12, -hy + 0.4, hy - 0.4, 14, 43)
    b.gable(k.m("roof_grey"), -31, -11, -hy, hy, 43, k.H)
    for side, at in (("-y", -hy + 0.35), ("+y", hy - 0.35)):
        b.panel(k.m("window"), side, -27, -15, 32, 40, at)
    b.panel(k.m("window"), "+x", -8, 8, 32, 40, -11.8)
    b.panel(k.m("white"), "+x", -9, 9, 22, 23, fe - 2.8)


def vehicle_koef2(k):
    running_gear(k, [(-14, 4.6), (14, 4.6)], frame="black", beam="signal_yellow", frame_half=10)
    b = k.body.mesh
    hx, hy = k.L / 2, k.W / 2
    fe = hx - 5.5
    b.box(k.m("black"), -fe, fe, -hy + 2, hy - 2, 12.5, 13.5)
    b.box(k.m("db_red"), 2, fe - 1, -9, 9, 13.5, 24)
    b.box(k.m("db_red"), -fe + 1, 2, -hy + 1.5, hy - 1.5, 13.5, 29)
    b.gable(k.m("roof_grey"), -fe, 3, -hy, hy, 29, k.H)
    for side, at in (("-y", -hy + 1.45), ("+y", hy - 1.45)):
        b.panel(k.m("window"), side, -fe + 5, -2, 20, 27, at)


def railbus(k, engine):
    running_gear(k, [(-34.5, 5.2), (34.5, 5.2)], frame_half=12)
    b = k.body.mesh
    hx, hy = k.L / 2, k.W / 2
    fe = hx - 5.5
    b.box(k.m("db_red"), -fe, fe, -hy + 0.1, hy - 0.1, 11, 24)
    b.box(k.m("cream"), -fe, fe, -hy + 0.1, hy - 0.1, 24, 31)
    b.prism(k.m("roof_grey"), "x", roof_arc(hy, 31, k.H), -fe, fe)
    for side, at in (("-y", -hy + 0.05), ("+y", hy - 0.05)):
        b.panel(k.m("window"), side, -fe + 12, fe - 12, 24.5, 30.5, at)
    for sx in (-1, 1):
        b.panel(k.m("window"), "+x" if sx > 0 else "-x", -12, 12, 24.5, 30.5, sx * (fe + 0.05))
    if engine:
        b.box(k.m("black"), -12, 12, -9, 9, 5, 8.5)


def vehicle_vt98(k):
    railbus(k, engine=True)


def vehicle_vs98(k):
    railbus(k, engine=False)


def coach(k, colour, roof_top, axles, body_half_len, lookout=None):
    running_gear(k, [(x, 5.75) for x in axles])
    b = k.body.mesh
    hx, hy = k.L / 2, k.W / 2
    fe = hx - 5.5
    b.box(k.m(colour), -body_half_len, body_half_len, -hy + 0.1, hy - 0.1, 12.5, 37)
    b.prism(k.m("roof_grey"), "x", roof_arc(hy, 37, roof_top), -body_half_len, body_half_len)
    if body_half_len < fe:
        for sx in (-1, 1):
            x0, x1 = sorted((sx * body_half_len, sx * fe))
            b.box(k.m("black"), x0, x1, -hy + 3, hy - 3, 12.5, 13.5)
    n = int(body_half_len * 2 // 14)
    xs = [-body_half_len + 7 + 14 * i + (body_half_len * 2 - 14 * n) / 2 for i in range(n)]
    for side, at in (("-y", -hy + 0.05), ("+y", hy - 0.05)):
        windows(b, k.m("window"), side, at, xs, 8, 24, 33)
    if lookout:
        b.box(k.m(colour), -10, 10, -12, 12, roof_top - 6, lookout - 3)
        b.prism(k.m("roof_grey"), "x", roof_arc(12.5, lookout - 3, lookout, 4), -11, 11)
        for side, at in (("-y", -12.05), ("+y", 12.05)):
            b.panel(k.m("window"), side, -7, 7, roof_top - 3, lookout - 4, at)


def vehicle_donnerbuechse(k):
    coach(k, "coach_green", k.H, (-43, 43), 62)


def vehicle_pwi(k):
    coach(k, "coach_green", 45, (-40, 40), 70, lookout=k.H)


def vehicle_g10(k):
    running_gear(k, [(-25, 5.75), (25, 5.75)], beam="black")
    b = k.body.mesh
    hx, hy = k.L / 2, k.W / 2
    b.box(k.m("wagon_brown"), -47, 47, -hy + 1.5, hy - 1.5, 12.5, 38)
    b.prism(k.m("roof_grey"), "x", roof_arc(hy, 38, k.H), -48, 48)
    for side, at in (("-y", -hy + 1.45), ("+y", hy - 1.45)):
        b.panel(k.m("wood_dark"), side, -9, 9, 13, 36, at)


def vehicle_omm(k):
    running_gear(k, [(-30, 5.75), (30, 5.75)])
    b = k.body.mesh
    hy = k.W / 2
    hx = k.L / 2 - 5.5 - 1.0
    b.box(k.m("wood_dark"), -hx, hx, -hy, hy, 12.5, 14)
    for sy in (-1, 1):
        y0, y1 = sorted((sy * hy, sy * (hy - 1)))
        b.box(k.m("wagon_brown"), -hx, hx, y0, y1, 14, k.H)
    for sx in (-1, 1):
        x0, x1 = sorted((sx * hx, sx * (hx - 1)))
        b.box(k.m("wagon_brown"), x0, x1, -hy + 1, hy - 1, 14, k.H)


def vehicle_rungenwagen(k):
    running_gear(k, [(-40, 5.75), (40, 5.75)])
    b = k.body.mesh
    hy = k.W / 2
    hx = k.L / 2 - 5.5 - 1.0
    b.box(k.m("wood"), -hx, hx, -hy, hy, 12.5, 14.5)
    for x in (-55, -18, 18, 55):
        for sy in (-1, 1):
            y0, y1 = sorted((sy * hy, sy * (hy - 0.9)))
            b.box(k.m("black"), x - 0.45, x + 0.45, y0, y1, 14.5, k.H)


def vehicle_kesselwagen(k):
    running_gear(k, [(-28, 5.75), (28, 5.75)])
    b = k.body.mesh
    hx, hy = k.L / 2, k.W / 2
    fe = hx - 5.5
    b.box(k.m("black"), -fe, fe, -hy, hy, 12.5, 13.5)
    for x in (-30, 30):
        b.box(k.m("black"), x - 2, x + 2, -10, 10, 13.5, 20)
    b.cylinder(k.m("black"), "x", 0, 30, 13, -46, 46, n=12)
    b.cylinder(k.m("black"), "z", 0, 0, 5, 40, k.H, n=12)


# ------------------------------------------------------------------ details

def water_crane(k):
    b = k.body.mesh
    hx, hy = k.L / 2, k.W / 2
    cx = -hx + 5
    b.box(k.m("concrete"), -hx, -hx + 10, -hy, hy, 0, 2)
    b.cylinder(k.m("black"), "z", cx, 0, 3, 2, 56, n=12)
    b.cylinder(k.m("black"), "x", 0, 57, 2, cx, hx - 1, n=8)
    b.cylinder(k.m("black"), "z", hx - 2, 0, 1.2, 44, 57, n=8)
    b.box(k.m("black"), hx - 2, hx, -1, 1, 55, 59)
    b.cylinder(k.m("steel"), "z", cx, 0, 2, 59, 61, n=8)
    b.box(k.m("black"), cx - 1.5, cx + 1.5, -1.5, 1.5, 61, k.H)


def street_lamp(k):
    b = k.body.mesh
    hx, hy = k.L / 2, k.W / 2
    b.box(k.m("black"), -2, 2, -2, 2, 0, 3)
    b.cylinder(k.m("black"), "z", 0, 0, 0.8, 3, k.H - 6, n=8)
    b.box(k.m("black"), -hx, hx, -hy, hy, k.H - 6, k.H - 5)
    b.box(k.m("cream"), -hx + 0.8, hx - 0.8, -hy + 0.8, hy - 0.8, k.H - 5, k.H - 1.5)
    b.gable(k.m("black"), -hx, hx, -hy, hy, k.H - 1.5, k.H)


def whistle_board(k):
    b = k.body.mesh
    hx, hy = k.L / 2, k.W / 2
    for x in (-2, 2):
        b.box(k.m("black"), x - 0.4, x + 0.4, -hy + 0.4, hy, 0, k.H - 1)
    b.box(k.m("white"), -hx, hx, -hy + 0.02, -hy + 0.4, k.H - 7, k.H)
    b.panel(k.m("black"), "-y", -1.5, 1.5, k.H - 5.5, k.H - 1.5, -hy)


def km_post(k):
    b = k.body.mesh
    hx, hy = k.L / 2, k.W / 2
    b.box(k.m("white"), -hx, hx, -hy + 0.02, hy, 0, k.H - 1.2)
    b.gable(k.m("white"), -hx, hx, -hy + 0.02, hy, k.H - 1.2, k.H, ridge="x")
    b.panel(k.m("black"), "-y", -1.8, 1.8, k.H - 5, k.H - 2.5, -hy)
    b.panel(k.m("black"), "-y", -1.8, 1.8, k.H - 8, k.H - 5.8, -hy)


def bench(k):
    b = k.body.mesh
    hx, hy = k.L / 2, k.W / 2
    b.box(k.m("wood"), -hx, hx, -hy, hy - 0.8, 4.4, 5.2)
    b.box(k.m("wood"), -hx, hx, hy - 0.8, hy, 5.2, k.H)
    for x in (-hx + 1.5, hx - 1.5):
        b.box(k.m("black"), x - 0.5, x + 0.5, -hy + 0.5, hy - 0.8, 0, 4.4)
        b.box(k.m("black"), x - 0.5, x + 0.5, hy - 0.8, hy, 0, 5.2)


def luggage_cart(k):
    b = k.body.mesh
    hx, hy = k.L / 2, k.W / 2
    body_x1 = hx - 10
    b.box(k.m("wood"), -hx, body_x1, -hy + 0.5, hy - 0.5, 3.5, 5)
    for sy in (-1, 1):
        y0, y1 = sorted((sy * (hy - 0.5), sy * (hy - 1.3)))
        b.box(k.m("wood_dark"), -hx, body_x1, y0, y1, 5, 8)
    b.box(k.m("black"), -hx, -hx + 0.8, -hy + 0.5, hy - 0.5, 5, k.H)
    b.box(k.m("black"), body_x1, hx, -0.4, 0.4, 3.8, 4.6)
    for x in (-hx + 5, body_x1 - 5):
        for sy in (-1, 1):
            y0, y1 = sorted((sy * (hy - 1.2), sy * hy))
            b.cylinder(k.m("black"), "y", x, 2.5, 2.5, y0, y1, n=8)


def fence(k):
    b = k.body.mesh
    hx, hy = k.L / 2, k.W / 2
    n = 6
    for i in range(n):
        x = -hx + 0.5 + i * (k.L - 1) / (n - 1)
        b.box(k.m("wood_dark"), x - 0.5, x + 0.5, -hy, hy, 0, k.H)
    for z in (4, 9.5):
        b.box(k.m("wood"), -hx, hx, -hy + 0.25, hy - 0.25, z, z + 1.2)


def crates(k):
    b = k.body.mesh
    hx, hy = k.L / 2, k.W / 2
    b.box(k.m("wood"), -hx, -0.2, -hy, hy, 0, 7)
    b.box(k.m("wood_dark"), 0.2, hx, -hy, hy - 1, 0, 6)
    b.box(k.m("wood"), -5, 2.5, -hy + 0.6, hy - 0.8, 7, k.H)


def oil_drums(k):
    b = k.body.mesh
    hx, hy = k.L / 2, k.W / 2
    r = 3.2
    for x in (-hx + r, -hx + 3 * r + 0.1, hx - 3 * r - 0.1, hx - r):
        b.cylinder(k.m("db_red"), "z", x, -hy + r, r, 0, k.H, n=12)
    for x in (-4, 4):
        b.cylinder(k.m("steel"), "z", x, hy - r, r, 0, k.H, n=12)


def milk_cans(k):
    b = k.body.mesh
    hx, hy = k.L / 2, k.W / 2
    b.box(k.m("wood"), -hx, hx, -hy, hy, 6.5, 8)
    for x in (-hx + 1, hx - 1):
        b.box(k.m("wood_dark"), x - 0.6, x + 0.6, -hy + 0.6, hy - 0.6, 0, 6.5)
    for x in (-6.9, -2.3, 2.3, 6.9):
        b.cylinder(k.m("steel"), "z", x, 0, 2.1, 8, 15.5, n=8)
        b.cylinder(k.m("steel"), "z", x, 0, 1.3, 15.5, k.H, n=8)


def station_sign(k):
    b = k.body.mesh
    hx, hy = k.L / 2, k.W / 2
    for x in (-14, 14):
        b.box(k.m("black"), x - 0.5, x + 0.5, -hy + 0.7, hy, 0, k.H - 1)
    b.box(k.m("white"), -hx, hx, -hy + 0.02, -hy + 0.7, k.H - 8.5, k.H)
    b.panel(k.m("black"), "-y", -12, 12, k.H - 6, k.H - 2.5, -hy)


def phone_booth(k):
    b = k.body.mesh
    hx, hy = k.L / 2, k.W / 2
    b.box(k.m("post_yellow"), -hx + 0.2, hx - 0.2, -hy + 0.2, hy - 0.2, 0, k.H - 1.6)
    b.box(k.m("post_yellow"), -hx, hx, -hy, hy, k.H - 1.6, k.H)
    b.panel(k.m("window"), "-y", -hx + 1.5, hx - 1.5, 4, k.H - 4, -hy + 0.15)
    b.panel(k.m("window"), "+x", -hy + 1.5, hy - 1.5, 8, k.H - 4, hx - 0.15)
    b.panel(k.m("window"), "-x", -hy + 1.5, hy - 1.5, 8, k.H - 4, -hx + 0.15)


def platform_clock(k):
    b = k.body.mesh
    hx, hy = k.L / 2, k.W / 2
    cz = k.H - hx
    b.cylinder(k.m("black"), "z", 0, 0, 1.2, 0, 2, n=8)
    b.cylinder(k.m("black"), "z", 0, 0, 0.7, 2, cz - hx + 0.5, n=8)
    b.cylinder(k.m("black"), "y", 0, cz, hx, -1.0, 1.0, n=16)
    for sy in (-1, 1):
        y0, y1 = sorted((sy * 1.0, sy * 1.2))
        b.cylinder(k.m("white"), "y", 0, cz, hx - 0.5, y0, y1, n=16)
        y0, y1 = sorted((sy * 1.2, sy * hy))
        b.box(k.m("black"), -0.2, 0.2, y0, y1, cz, cz + 2.4)
        b.box(k.m("black"), 0, 1.8, y0, y1, cz - 0.2, cz + 0.2)


def fuel_stand(k):
    b = k.body.mesh
    hx, hy = k.L / 2, k.W / 2
    b.box(k.m("concrete"), -hx, hx, -hy, hy, 0, 1.5)
    b.box(k.m("white"), -6, 6, -4, 4, 1.5, 22)
    b.box(k.m("coach_green"), -6.2, 6.2, -4.2, 4.2, 16, 22)
    b.panel(k.m("window"), "-y", -3, 3, 17, 21, -4.25)
    for x in (-hx + 2, hx - 2):
        for y in (-hy + 2, hy - 2):
            b.box(k.m("steel"), x - 1, x + 1, y - 1, y + 1, 1.5, k.H - 3)
    b.box(k.m("roof_grey"), -hx, hx, -hy, hy, k.H - 3, k.H)
    b.cylinder(k.m("black"), "z", 8, 0, 0.6, 10, 30, n=8)
    b.box(k.m("black"), 6, 8.6, -0.6, 0.6, 12, 13.2)


def draisine(k):
    b = k.body.mesh
    hx, hy = k.L / 2, k.W / 2
    b.box(k.m("signal_yellow"), -hx, hx, -hy, hy, 3.5, 5)
    for x in (-6.5, 6.5):
        for sy in (-1, 1):
            y0, y1 = sorted((sy * 7.2, sy * 8.4))
            b.cylinder(k.m("black"), "y", x, 2.6, 2.6, y0, y1, n=8)
    b.box(k.m("db_red"), 2, hx - 1, -5, 5, 5, 10)
    b.box(k.m("wood"), -hx + 1, 1, -hy + 1, hy - 1, 5, 9)
    for x in (-hx + 1.5, 1.5):
        b.box(k.m("black"), x - 0.4, x + 0.4, -0.4, 0.4, 9, k.H - 1)
    b.box(k.m("signal_yellow"), -hx + 0.5, 3, -hy + 1.5, hy - 1.5, k.H - 1, k.H)


def bus_stop_sign(k):
    b = k.body.mesh
    hx, hy = k.L / 2, k.W / 2
    r = hx
    b.box(k.m("concrete"), -hy, hy, -hy, hy, 0, 1.5)
    b.cylinder(k.m("steel"), "z", 0, 0, 0.5, 1.5, k.H - 2 * r, n=8)
    b.cylinder(k.m("post_yellow"), "y", 0, k.H - r, r, -0.3, 0.3, n=16)
    b.cylinder(k.m("bus_green"), "y", 0, k.H - r, r * 0.7, -0.4, 0.4, n=16)
    b.box(k.m("white"), -1.2, 1.2, -0.9, -0.5, 14, 19)


def bus_shelter(k):
    b = k.body.mesh
    hx, hy = k.L / 2, k.W / 2
    top = k.H - 2
    b.box(k.m("window"), -hx + 1, hx - 1, hy - 2, hy - 1, 0, top)
    for x in (-hx + 1, hx - 1):
        x0, x1 = sorted((x, x - (1 if x > 0 else -1)))
        b.box(k.m("window"), x0, x1, -hy + 6, hy - 2, 0, top)
        b.box(k.m("steel"), x0, x1, -hy + 5, -hy + 6, 0, top)
    b.box(k.m("wood"), -hx + 4, hx - 4, hy - 7, hy - 2, 4, 5)
    b.prism(k.m("roof_grey"), "x", [(-hy, top + 0.6), (hy, top), (hy, k.H - 0.6), (-hy, k.H)], -hx, hx)


# ------------------------------------------------------------------ figures

def person(b, k, x, y, h, coat, legs, reach, hat=None, skirt_r=None):
    """A standing figure facing -y, centred on (x, y), h tall, its arms
    hanging so that it is 2 * reach wide; a skirt of radius skirt_r at the
    hem replaces the trousers."""
    s = h / 20.0
    torso = 1.4 * s
    if skirt_r:
        b.cylinder(k.m(coat), "z", x, y, skirt_r, 0.6 * s, 10.5 * s, n=12, r1=1.5 * s)
        for lx in (-0.8 * s, 0.8 * s):
            b.box(k.m(legs), x + lx - 0.5 * s, x + lx + 0.5 * s, y - 0.5 * s, y + 0.5 * s, 0, 0.6 * s)
    else:
        for lx in (-0.9 * s, 0.9 * s):
            b.box(k.m(legs), x + lx - 0.8 * s, x + lx + 0.8 * s, y - 0.9 * s, y + 0.9 * s, 0, 9.5 * s)
    b.box(k.m(coat), x - torso, x + torso, y - 1.3 * s, y + 1.3 * s, 9.5 * s, 16.5 * s)
    for sx in (-1, 1):
        x0, x1 = sorted((x + sx * torso, x + sx * reach))
        b.box(k.m(coat), x0, x1, y - 0.7 * s, y + 0.7 * s, 9.8 * s, 16.3 * s)
    b.cylinder(k.m("skin"), "z", x, y, 1.3 * s, 16.5 * s, (18.6 if hat else 20.0) * s, n=8)
    if hat:
        b.cylinder(k.m(hat), "z", x, y, 1.6 * s, 18.6 * s, 19.2 * s, n=8)
        b.cylinder(k.m(hat), "z", x, y, 1.2 * s, 19.2 * s, 20.0 * s, n=8)


def figure_traveller(k):
    b = k.body.mesh
    hx, hy = k.L / 2, k.W / 2
    reach = 2.3 * k.H / 20.0
    person(b, k, -hx + reach, 0, k.H, "coat_brown", "trousers", reach, hat="black")
    b.box(k.m("wood_dark"), -hx + 2 * reach + 0.1, hx, -hy, hy, 0, 4.5)


def figure_woman(k):
    b = k.body.mesh
    hx, hy = k.L / 2, k.W / 2
    person(b, k, 0, 0, k.H, "dress_red", "skin", hx, skirt_r=hy)
    b.box(k.m("black"), hx - 1.0, hx, -0.8, 0.8, 6.5, 9.5)


def figure_railwayman(k):
    b = k.body.mesh
    hx, hy = k.L / 2, k.W / 2
    s = k.H / 20.0
    reach = 2.3 * s
    x = -hx + reach
    person(b, k, x, 0, k.H, "uniform_blue", "uniform_blue", reach, hat="uniform_blue")
    # The signalling disc ("Kelle") held out in the right hand, a bag behind.
    b.box(k.m("black"), x + reach, hx - 1.1, -hy + 0.6, -hy + 1.0, 12.8 * s, 13.4 * s)
    b.cylinder(k.m("white"), "y", hx - 1.1, 13.1 * s, 1.1, -hy, -hy + 0.6, n=12)
    b.box(k.m("coat_brown"), x - 1.0, x + 1.0, 1.3 * s, hy, 10 * s, 13 * s)


def figure_sitting(k):
    b = k.body.mesh
    hx, hy = k.L / 2, k.W / 2
    seat = 11.0
    b.box(k.m("wood_dark"), -hx, hx, -0.5, hy, 0, seat - 4)
    b.box(k.m("wood"), -hx + 0.4, hx - 0.4, -0.2, hy - 0.3, seat - 4, seat)
    s = (k.H - seat) / 10.5
    for lx in (-0.9 * s, 0.9 * s):
        b.box(k.m("trousers"), lx - 0.8 * s, lx + 0.8 * s, -hy + 1.6, 0.8, seat, seat + 1.6 * s)
        b.box(k.m("trousers"), lx - 0.8 * s, lx + 0.8 * s, -hy, -hy + 1.6, 2.0, seat + 1.6 * s)
        b.box(k.m("black"), lx - 0.8 * s, lx + 0.8 * s, -hy, -hy + 2.2, 0, 2.0)
    b.box(k.m("shirt_light"), -1.6 * s, 1.6 * s, -0.5, 2.1, seat + 1.6 * s, seat + 7.5 * s)
    for sx in (-1, 1):
        x0, x1 = sorted((sx * 1.6 * s, sx * 2.4 * s))
        b.box(k.m("shirt_light"), x0, x1, -1.8, 1.6, seat + 2.5 * s, seat + 7.3 * s)
    b.cylinder(k.m("skin"), "z", 0, 0.7, 1.3 * s, seat + 7.5 * s, k.H - 0.5, n=8)
    b.cylinder(k.m("hair"), "z", 0, 0.7, 1.35 * s, k.H - 0.5, k.H, n=8)


def figure_child(k):
    b = k.body.mesh
    hx, hy = k.L / 2, k.W / 2
    s = k.H / 20.0
    y = -hy + 1.3 * s
    person(b, k, 0, y, k.H, "signal_yellow", "trousers", hx)
    b.box(k.m("wagon_brown"), -1.2 * s, 1.2 * s, y + 1.3 * s, hy, 10.5 * s, 15.5 * s)


def cow(k):
    b = k.body.mesh
    hx, hy = k.L / 2, k.W / 2
    body0, body1 = -hx + 2.5, hx - 7.5
    b.box(k.m("cow_white"), body0, body1, -3.8, 3.8, 7, 14.5)
    for side, at in (("-y", -3.81), ("+y", 3.81)):
        b.panel(k.m("black"), side, body0 + 4, body0 + 10, 9.5, 13.5, at)
        b.panel(k.m("black"), side, body1 - 7, body1 - 3, 8, 12.5, at)
    b.panel(k.m("black"), "+z", body0 + 6, body0 + 12, -3.8, 3.8, 14.51)
    for x in (body0 + 1.5, body1 - 1.5):
        for y in (-2.2, 2.2):
            b.box(k.m("cow_white"), x - 0.9, x + 0.9, y - 0.9, y + 0.9, 0, 7)
    b.box(k.m("cow_pink"), body0 + 3, body0 + 6, -1.5, 1.5, 5.5, 7)
    b.box(k.m("cow_white"), body1, hx, -2.2, 2.2, 10.5, 15.3)
    b.box(k.m("black"), body1 + 1.5, body1 + 2.3, -hy, hy, 15.3, k.H)
    b.box(k.m("cow_white"), -hx, body0, -0.4, 0.4, 6, 14)


# ------------------------------------------------------------ road vehicles

def motor_car(k, colour, profile, glass, wheel_x, wheel_r, body_half):
    b = k.body.mesh
    hy = k.W / 2
    b.prism(k.m(colour), "y", profile, -body_half, body_half)
    b.prism(k.m("window"), "y", glass, -body_half - 0.1, body_half + 0.1)
    for x in wheel_x:
        for sy in (-1, 1):
            y0, y1 = sorted((sy * (hy - 2.4), sy * hy))
            b.cylinder(k.m("black"), "y", x, wheel_r, wheel_r, y0, y1, n=12)


def car_beetle(k):
    hx = k.L / 2
    profile = [(-hx, 3.5), (hx, 3.5), (hx - 0.2, 7.5), (20, 10.5), (10, 11.5), (5, 16.2),
               (-3, k.H), (-10, 16.5), (-18, 12.5), (-hx + 0.6, 8.5)]
    glass = [(9, 12.0), (4.6, 15.6), (-3, 16.6), (-9.6, 16.0), (-15, 12.5)]
    motor_car(k, "beetle_blue", profile, glass, (-15, 15), 3.7, k.W / 2 - 0.9)


def car_ponton(k):
    hx = k.L / 2
    profile = [(-hx, 4), (hx, 4), (hx, 9), (24, 10.5), (12, 10.8), (7, 16.8), (-1, k.H),
               (-9, 17.3), (-14, 11.5), (-25, 10.8), (-hx, 9)]
    glass = [(10.5, 11.3), (6.5, 16.2), (-1, 16.9), (-8.5, 16.7), (-12.8, 11.4)]
    motor_car(k, "ponton_cream", profile, glass, (-16.5, 16.5), 3.7, k.W / 2 - 0.9)


def lorry_blitz(k):
    b = k.body.mesh
    hx, hy = k.L / 2, k.W / 2
    b.box(k.m("black"), -hx + 1, hx - 2, -7, 7, 5, 8)
    b.box(k.m("blitz_green"), 22, hx, -6.5, 6.5, 8, 17)
    b.box(k.m("blitz_green"), 9, 22, -10.5, 10.5, 8, 23)
    b.box(k.m("roof_grey"), 8.5, 22.5, -11, 11, 23, 24)
    b.panel(k.m("window"), "+x", -9, 9, 16, 22, 22.05)
    for side, at in (("-y", -10.55), ("+y", 10.55)):
        b.panel(k.m("window"), side, 12, 20, 15, 22, at)
    b.box(k.m("wood"), -hx, 8, -hy, hy, 9, 13)
    tarp = [(-hy + 0.4, 13), (hy - 0.4, 13)] + roof_arc(hy - 0.4, 25, k.H, 6)
    b.prism(k.m("tarp"), "x", tarp, -hx + 0.5, 7.5)
    for x in (-20, 27):
        for sy in (-1, 1):
            y0, y1 = sorted((sy * (hy - 3), sy * (hy - 0.4)))
            b.cylinder(k.m("black"), "y", x, 4.6, 4.6, y0, y1, n=12)


# -------------------------------------------------------------- Märklin

def buffer_stop(k):
    b = k.body.mesh
    hx, hy = k.L / 2, k.W / 2
    b.prism(k.m("grass_ballast"), "x", [(-hy, 0), (hy, 0), (hy - 4, 5.5), (-hy + 4, 5.5)], -hx, hx)
    for y in (-8.25, 8.25):
        b.box(k.m("rail"), -hx, hx - 4, y - 0.6, y + 0.6, 5.5, 7.5)
        b.prism(k.m("steel"), "y", [(hx - 14, 7.5), (hx - 1, 7.5), (hx - 1, 13)], y - 0.6, y + 0.6)
    b.box(k.m("signal_red"), hx - 3, hx - 1, -12, 12, 8, 13)
    for y in (-8.25, 8.25):
        b.cylinder(k.m("black"), "x", y, 10.5, 1.5, hx - 6, hx - 3, n=8)
    b.box(k.m("white"), hx - 2, hx, -3, 3, 13, k.H)
    b.box(k.m("black"), hx - 2.05, hx, -1.5, 1.5, 13.8, k.H - 0.8)


DESIGNS = {
    "faller/110099": station,
    "faller/120099": goods_shed,
    "faller/120204": platform,
    "faller/130270": lambda k: house(k, 52, 4.5, 5.5, chimney=(30, 14, 82)),
    "faller/130277": lambda k: house(k, 34, 4, 4, along="y"),
    "faller/131374": lambda k: house(k, 74, 3, 4, chimney=(-35, -20, 84)),
    "faller/130952": factory,
    "faller/191838": workshop,
    "db/signal-hp-1": signal_hp_1,
    "db/signal-hp-2": signal_hp_2,
    "db/signal-vr-1": signal_vr_1,
    "db/signal-vr-2": signal_vr_2,
    "db/signal-sh": signal_sh,
    "db/vehicle-br64": vehicle_br64,
    "db/vehicle-br74": vehicle_br74,
    "db/vehicle-v100": vehicle_v100,
    "db/vehicle-koef2": vehicle_koef2,
    "db/vehicle-vt98": vehicle_vt98,
    "db/vehicle-vs98": vehicle_vs98,
    "db/vehicle-donnerbuechse": vehicle_donnerbuechse,
    "db/vehicle-pwi": vehicle_pwi,
    "db/vehicle-g10": vehicle_g10,
    "db/vehicle-omm": vehicle_omm,
    "db/vehicle-rungenwagen": vehicle_rungenwagen,
    "db/vehicle-kesselwagen": vehicle_kesselwagen,
    "db/water-crane": water_crane,
    "db/street-lamp": street_lamp,
    "db/whistle-board": whistle_board,
    "db/km-post": km_post,
    "db/bench": bench,
    "db/luggage-cart": luggage_cart,
    "db/fence": fence,
    "db/crates": crates,
    "db/oil-drums": oil_drums,
    "db/milk-cans": milk_cans,
    "db/station-sign": station_sign,
    "db/phone-booth": phone_booth,
    "db/platform-clock": platform_clock,
    "db/fuel-stand": fuel_stand,
    "db/draisine": draisine,
    "db/bus-stop-sign": bus_stop_sign,
    "db/bus-shelter": bus_shelter,
    "db/figure-traveller": figure_traveller,
    "db/figure-woman": figure_woman,
    "db/figure-railwayman": figure_railwayman,
    "db/figure-sitting": figure_sitting,
    "db/figure-child": figure_child,
    "db/cow": cow,
    "db/car-beetle": car_beetle,
    "db/car-ponton": car_ponton,
    "db/lorry-blitz": lorry_blitz,
    "maerklin/7391": buffer_stop,
}


def build(name, kit):
    """The model of the built-in model `name` for its kit record."""
    k = Kit(kit, name.rsplit("/", 1)[-1])
    DESIGNS[name](k)
    return k.model
