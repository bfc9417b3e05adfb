#!/usr/bin/env python3
"""Write the three built-in kit files (data/kits/faller.json, db.json,
maerklin.json) in the kit writer's form: two-space indentation, one member
per line, floats with a fractional part, no line break after the last brace.

Part numbers, categories, sizes, styles, radii, animations and lamps are
the catalogue's fixed values; names and notes are ours.  Outlines are the
rectangle of length × width around the kit's origin, the curved ramps a
band along their radius."""

import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.normpath(os.path.join(HERE, "..", "..", "cv-track-lib", "data", "kits"))


def rect(l, w):
    return [[-l / 2, -w / 2], [l / 2, -w / 2], [l / 2, w / 2], [-l / 2, w / 2]]


def curved_band(length, width, radius, steps=8):
    """Outline of a curved piece: the track centre runs on `radius` for
    `length` mm, symmetric about the origin, band `width` wide."""
    sweep = length / radius
    pts_out, pts_in = [], []
    for i in range(steps + 1):
        a = -sweep / 2 + sweep * i / steps
        for r, out in ((radius + width / 2, pts_out), (radius - width / 2, pts_in)):
            out.append([r * math.sin(a), radius - r * math.cos(a)])
    return [[round(x, 3), round(y, 3)] for x, y in pts_out + pts_in[::-1]]


def kit(part_no, name, name_en, category, size, footprint=None, **kw):
    k = {"part_no": part_no, "name": name, "name_en": name_en, "category": category,
         "size_mm": [float(v) for v in size],
         "footprint": footprint if footprint is not None else rect(size[0], size[1])}
    for key in ("style", "radius_mm", "model", "note", "url", "animation", "lamps"):
        if key in kw:
            k[key] = kw[key]
    return k


RED = [1.0, 0.12, 0.06]
GREEN = [0.15, 1.0, 0.45]
YELLOW = [1.0, 0.7, 0.1]


def anim(node, axis, **angles):
    return {"node": node, "axis": axis, "angles": {k: float(v) for k, v in sorted(angles.items())}}


def lamp(node, material, colour, name):
    return {"node": node, "material": material, "colour": colour, "lamp": name}


HP_LAMPS = [lamp("anim_arm1", "glass_red", RED, "lamp_main"),
            lamp("anim_arm1", "glass_green", GREEN, "lamp_main")]
VR_LAMPS = [lamp("anim_spec0", "glass_yellow", YELLOW, "lamp_distant0"),
            lamp("anim_spec1", "glass_yellow", YELLOW, "lamp_distant1"),
            lamp("lens0", "glass_green", GREEN, "lamp_distant0"),
            lamp("lens1", "glass_green", GREEN, "lamp_distant1")]

FALLER_URL = "https://www.faller.de/"
FALLER = [
    ("110099", "Bahnhof", "Station", "station", (240, 125, 135)),
    ("120099", "Güterschuppen", "Goods shed", "goods_shed", (81, 82, 59)),
    ("120204", "Bahnsteig", "Platform", "platform", (358, 55, 62)),
    ("130270", "Wohnhaus", "House", "house", (145, 103, 89)),
    ("130277", "Einfamilienhaus", "Small house", "house", (115, 87, 59)),
    ("131374", "Stadthaus", "Town house", "house", (121, 126, 95)),
    ("130952", "Fabrik", "Factory", "industry", (330, 250, 306)),
    ("191838", "Werkstatt", "Workshop", "industry", (116, 100, 57)),
]


def faller():
    kits = []
    for no, name, en, cat, size in FALLER:
        kits.append(kit(no, name, en, cat, size, model="faller/%s.glb" % no,
                        note="Outer size of the assembled kit; the model is a plain block of that size.",
                        url=FALLER_URL))
    return {"maker": "Faller", "scale": "H0", "kits": kits}


DB = [
    # signals
    ("signal-hp-1", "Formhauptsignal, einflüglig", "Semaphore home signal, one arm", "signal", (27, 7, 103),
     [anim("anim_arm1", "face", Hp0=0, Hp1=45)], HP_LAMPS),
    ("signal-hp-2", "Formhauptsignal, zweiflüglig", "Semaphore home signal, two arms", "signal", (27, 7, 103),
     [anim("anim_arm1", "face", Hp0=0, Hp1=45, Hp2=45), anim("anim_arm2", "face", Hp0=90, Hp1=90, Hp2=45)],
     HP_LAMPS + [lamp("anim_arm2", "glass_yellow", YELLOW, "lamp_lower")]),
    ("signal-vr-1", "Formvorsignal", "Semaphore distant signal", "signal", (12, 6, 47),
     [anim("anim_disc", "side", Vr0=0, Vr1=90), anim("anim_spec0", "face", Vr0=0, Vr1=60),
      anim("anim_spec1", "face", Vr0=0, Vr1=60)], VR_LAMPS),
    ("signal-vr-2", "Formvorsignal mit Zusatzflügel", "Semaphore distant signal with extra arm", "signal",
     (22, 6, 47),
     [anim("anim_disc", "side", Vr0=0, Vr1=90, Vr2=0), anim("anim_arm2", "face", Vr0=-90, Vr1=-90, Vr2=-45),
      anim("anim_spec0", "face", Vr0=0, Vr1=60, Vr2=0), anim("anim_spec1", "face", Vr0=0, Vr1=60, Vr2=60)],
     VR_LAMPS),
    ("signal-sh", "Gleissperrsignal", "Shunting disc signal", "signal", (10, 3.6, 18),
     [anim("anim_disc", "face", Sh0=0, Sh1=45)], []),
    # vehicles
    ("vehicle-br64", "Tenderlok BR 64", "Tank locomotive class 64", "vehicle", (142.5, 36.4, 47.9)),
    ("vehicle-br74", "Tenderlok BR 74", "Tank locomotive class 74", "vehicle", (135.6, 36.4, 49)),
    ("vehicle-v100", "Diesellok V 100", "Diesel locomotive V 100", "vehicle", (139.1, 35.6, 46.8)),
    ("vehicle-koef2", "Kleinlok Köf II", "Shunting tractor Köf II", "vehicle", (74.1, 31, 31.3)),
    ("vehicle-vt98", "Schienenbus VT 98", "Railbus VT 98", "vehicle", (160.3, 35.1, 38.5)),
    ("vehicle-vs98", "Steuerwagen VS 98", "Railbus trailer VS 98", "vehicle", (160.3, 35.1, 38.5)),
    ("vehicle-donnerbuechse", "Personenwagen „Donnerbüchse“", "Passenger coach (Donnerbüchse)", "vehicle",
     (160, 35.6, 47.4)),
    ("vehicle-pwi", "Packwagen Pwi", "Luggage van Pwi", "vehicle", (160, 35.6, 50.1)),
    ("vehicle-g10", "Gedeckter Güterwagen G 10", "Covered goods wagon G 10", "vehicle", (106.9, 35, 44.6)),
    ("vehicle-omm", "Offener Güterwagen Omm", "Open goods wagon Omm", "vehicle", (120.7, 36.5, 36)),
    ("vehicle-rungenwagen", "Rungenwagen", "Stake wagon", "vehicle", (159.3, 34.6, 35.6)),
    ("vehicle-kesselwagen", "Kesselwagen", "Tank wagon", "vehicle", (112.6, 31, 48.5)),
    # details
    ("water-crane", "Wasserkran", "Water crane", "detail", (50.9, 14.9, 63.1)),
    ("street-lamp", "Straßenlaterne", "Street lamp", "detail", (6.9, 6.4, 59.9)),
    ("whistle-board", "Pfeiftafel", "Whistle board", "detail", (6.9, 2.3, 17.2)),
    ("km-post", "Kilometerstein", "Kilometre post", "detail", (4.8, 1.8, 13.8)),
    ("bench", "Sitzbank", "Bench", "detail", (23, 5.2, 10.3)),
    ("luggage-cart", "Gepäckkarren", "Luggage cart", "detail", (40.5, 11.5, 10.3)),
    ("fence", "Zaun", "Fence", "detail", (35.6, 1.5, 12.4)),
    ("crates", "Kisten", "Crates", "detail", (14.5, 7.1, 13.8)),
    ("oil-drums", "Ölfässer", "Oil drums", "detail", (25.8, 15.4, 10.1)),
    ("milk-cans", "Milchkannen", "Milk cans", "detail", (18.4, 8, 17)),
    ("station-sign", "Bahnhofsschild", "Station name board", "detail", (34.5, 1.8, 28.7)),
    ("phone-booth", "Telefonzelle", "Phone booth", "detail", (12.6, 12.8, 27.6)),
    ("platform-clock", "Bahnsteiguhr", "Platform clock", "detail", (6.9, 2.6, 37.9)),
    ("fuel-stand", "Tankstelle", "Fuel stand", "detail", (35.1, 35.2, 46)),
    ("draisine", "Draisine", "Draisine", "detail", (21.3, 17.5, 18.7)),
    ("bus-stop-sign", "Haltestellenschild", "Bus stop sign", "detail", (5.2, 2.8, 29)),
    ("bus-shelter", "Wartehäuschen", "Bus shelter", "detail", (38.2, 22.1, 27.6)),
    # figures
    ("figure-traveller", "Reisender", "Traveller", "figure", (6.9, 6.9, 21.4)),
    ("figure-woman", "Frau", "Woman", "figure", (6, 4.9, 19.1)),
    ("figure-railwayman", "Eisenbahner", "Railwayman", "figure", (6.3, 4.5, 20.6)),
    ("figure-sitting", "Sitzende Person", "Seated person", "figure", (6.4, 7.8, 21.4)),
    ("figure-child", "Kind", "Child", "figure", (4.7, 3.3, 15.2)),
    ("cow", "Kuh", "Cow", "figure", (33.1, 10.4, 16.5)),
    # road vehicles
    ("car-beetle", "VW Käfer", "VW Beetle", "road_vehicle", (47.6, 17.8, 17.2)),
    ("car-ponton", "Mercedes Ponton", "Mercedes Ponton", "road_vehicle", (53.3, 20.2, 17.5)),
    ("lorry-blitz", "Opel Blitz", "Opel Blitz lorry", "road_vehicle", (69.3, 24.8, 29.9)),
]


def db():
    kits = []
    for row in DB:
        no, name, en, cat, size = row[:5]
        extra = {"model": "db/%s.glb" % no,
                 "note": "Sizes at 1:87 from the prototype; the model is a simple block model."}
        if len(row) > 5:
            extra["animation"] = row[5]
            if row[6]:
                extra["lamps"] = row[6]
        kits.append(kit(no, name, en, cat, size, **extra))
    return {"maker": "DB", "scale": "H0", "kits": kits}


MAERKLIN_URL = "https://www.maerklin.de/"


def maerklin():
    note = "Sizes of the piece as sold."
    k = [
        kit("7262", "Fachwerkbrücke", "Truss bridge", "bridge", (180, 45, 45), style="truss",
            note=note, url=MAERKLIN_URL),
        kit("7263", "Bogenbrücke", "Arch bridge", "bridge", (360, 45, 117), style="arch",
            note=note, url=MAERKLIN_URL),
        kit("7267", "Rampenstück, gebogen", "Ramp piece, curved", "ramp", (188.5, 45, 6),
            curved_band(188.5, 45, 360.0), style="ramp", radius_mm=360.0, note=note, url=MAERKLIN_URL),
        kit("7268", "Rampenstück, gerade", "Ramp piece, straight", "ramp", (180, 45, 6), style="ramp",
            note=note, url=MAERKLIN_URL),
        kit("7569", "Rampenstück, gebogen", "Ramp piece, curved", "ramp", (222.3, 45, 6),
            curved_band(222.3, 45, 424.6), style="ramp", radius_mm=424.6, note=note, url=MAERKLIN_URL),
        kit("7250", "Brückenpfeiler 2,5 mm", "Pier 2.5 mm", "pier", (30, 20, 2.5), note=note, url=MAERKLIN_URL),
        kit("7251", "Brückenpfeiler 3 mm", "Pier 3 mm", "pier", (30, 20, 3), note=note, url=MAERKLIN_URL),
        kit("7252", "Brückenpfeiler 6 mm", "Pier 6 mm", "pier", (30, 20, 6), note=note, url=MAERKLIN_URL),
        kit("7253", "Brückenpfeiler 30 mm", "Pier 30 mm", "pier", (30, 20, 30), note=note, url=MAERKLIN_URL),
        kit("7391", "Prellbock", "Buffer stop", "buffer", (34, 38, 15.5), model="maerklin/7391.glb",
            note=note, url=MAERKLIN_URL),
    ]
    return {"maker": "Märklin", "scale": "H0", "kits": k}


# ------------------------------------------------------------- writer

KIT_KEYS = ["part_no", "name", "name_en", "category", "size_mm", "footprint", "style", "radius_mm",
            "model", "note", "url", "animation", "lamps", "made_from", "made_to", "successor", "made_for"]


def _num(v):
    if isinstance(v, int) and not isinstance(v, bool):
        v = float(v)
    t = repr(float(v))
    if t == "-0.0":
        t = "0.0"
    return t


def _dump(v, ind):
    pad, pad1 = "  " * ind, "  " * (ind + 1)
    if isinstance(v, dict):
        if not v:
            return "{}"
        return "{\n" + ",\n".join('%s"%s": %s' % (pad1, k, _dump(x, ind + 1)) for k, x in v.items()) + \
            "\n" + pad + "}"
    if isinstance(v, list):
        if not v:
            return "[]"
        return "[\n" + ",\n".join(pad1 + _dump(x, ind + 1) for x in v) + "\n" + pad + "]"
    if isinstance(v, str):
        import json
        return json.dumps(v, ensure_ascii=False)
    if isinstance(v, bool):
        return "true" if v else "false"
    return _num(v)


def write(name, data):
    data = {"maker": data["maker"], "scale": data["scale"],
            "kits": [{k: kt[k] for k in KIT_KEYS if k in kt} for kt in data["kits"]]}
    os.makedirs(OUT, exist_ok=True)
    with open(os.path.join(OUT, name), "w", encoding="utf-8", newline="\n") as fh:
        fh.write(_dump(data, 0))


if __name__ == "__main__":
    write("faller.json", faller())
    write("db.json", db())
    write("maerklin.json", maerklin())
