"""Writing system files in the catalogue's byte form: two-space indentation,
CRLF line ends (the last line too), keys in the format's declaration order,
floats always with a decimal point, integers without, UTF-8 text."""

import json
import math

SYSTEM_KEYS = ["format_version", "id", "system", "known_as", "manufacturer",
               "scale", "gauge_mm", "bed_mm", "bedding", "rails", "profile",
               "based_on", "discontinued", "joint_play", "height_mm", "guide",
               "parts"]
ENTRY_KEYS = ["part_no", "aliases", "description", "same_as", "def", "note",
              "joint_play", "params", "template"]
DEF_KEYS = ["kind", "points", "roads", "positions", "transition", "max_len_mm",
            "extent", "bridges", "bridge_width_mm", "drive", "compose",
            "trailing", "switch_ms"]
DEF_ALWAYS = {"kind", "points", "roads"}
POINT_KEYS = ["x", "y", "heading", "connect"]
ROAD_KEYS = ["name", "a", "b", "segs", "start_heading"]
SUB_KEYS = ["name", "part", "def", "x", "y", "heading"]
PARAM_KEYS = ["name", "min", "max", "default", "unit", "note"]


def r4(v):
    """Round to 0.0001 and never keep a negative zero."""
    v = round(float(v), 4)
    return 0.0 if v == 0 else v


class F(float):
    """Marks a value that must be written as a float."""


def _f(v):
    return F(float(v))


def _ordered(d, keys, drop_empty=(), drop_none=()):
    out = {}
    for k in keys:
        if k not in d:
            continue
        v = d[k]
        if k in drop_none and v is None:
            continue
        if k in drop_empty and (v is None or v == [] or v == {} or v == "" or v is False):
            continue
        out[k] = v
    return out


def seg_out(s):
    if "straight" in s:
        return {"straight": {"len": _f(s["straight"]["len"])}}
    return {"arc": {"radius": _f(s["arc"]["radius"]),
                    "sweep_deg": _f(s["arc"]["sweep_deg"])}}


def road_out(r):
    o = {"name": r["name"], "a": int(r["a"]), "b": int(r["b"]),
         "segs": [seg_out(s) for s in r["segs"]]}
    if r.get("start_heading") is not None:
        o["start_heading"] = _f(r["start_heading"])
    return o


def def_out(d):
    o = {}
    for k in DEF_KEYS:
        v = d.get(k)
        if k in DEF_ALWAYS:
            v = v if v is not None else []
        elif v is None or v == []:
            continue
        if k == "points":
            v = [{"x": _f(p["x"]), "y": _f(p["y"]), "heading": _f(p["heading"]),
                  "connect": bool(p["connect"])} for p in v]
        elif k in ("roads", "bridges"):
            v = [road_out(r) for r in v]
        elif k == "positions":
            v = [{"name": p["name"], "roads": [int(i) for i in p["roads"]]} for p in v]
        elif k == "extent":
            v = [[_f(a), _f(b)] for a, b in v]
        elif k in ("max_len_mm", "bridge_width_mm"):
            v = _f(v)
        elif k == "compose":
            subs = []
            for s in v:
                so = {"name": s["name"]}
                if s.get("part") is not None:
                    so["part"] = s["part"]
                if s.get("def") is not None:
                    so["def"] = def_out(s["def"])
                so["x"] = _f(s.get("x", 0.0))
                so["y"] = _f(s.get("y", 0.0))
                so["heading"] = _f(s.get("heading", 0.0))
                subs.append(so)
            v = subs
        elif k == "switch_ms":
            v = int(v)
        o[k] = v
    return o


def entry_out(e):
    o = {"part_no": e["part_no"]}
    if e.get("aliases"):
        o["aliases"] = list(e["aliases"])
    if e.get("description"):
        o["description"] = e["description"]
    if e.get("same_as") is not None:
        o["same_as"] = e["same_as"]
    if e.get("def") is not None:
        o["def"] = def_out(e["def"])
    if e.get("note"):
        o["note"] = e["note"]
    if e.get("joint_play") is not None:
        o["joint_play"] = {"mm": _f(e["joint_play"][0]), "deg": _f(e["joint_play"][1])}
    if e.get("params"):
        ps = []
        for p in e["params"]:
            po = {"name": p["name"], "min": _f(p["min"]), "max": _f(p["max"]),
                  "default": _f(p["default"])}
            if p.get("unit"):
                po["unit"] = p["unit"]
            if p.get("note"):
                po["note"] = p["note"]
            ps.append(po)
        o["params"] = ps
    if e.get("template") is not None:
        o["template"] = e["template"]  # kept as written (strings, ints, floats)
    return o


def system_out(s):
    o = {"format_version": 1, "id": s["id"], "system": s["system"]}
    if s.get("known_as"):
        o["known_as"] = {k: list(v) for k, v in sorted(s["known_as"].items())}
    o["manufacturer"] = s["manufacturer"]
    if s.get("scale"):
        o["scale"] = s["scale"]
    o["gauge_mm"] = _f(s["gauge_mm"])
    o["bed_mm"] = _f(s["bed_mm"])
    if s.get("bedding"):
        o["bedding"] = True
    o["rails"] = int(s["rails"])
    o["profile"] = s["profile"]
    if s.get("based_on") is not None:
        o["based_on"] = s["based_on"]
    if s.get("discontinued") is not None:
        o["discontinued"] = s["discontinued"]
    if s.get("joint_play") is not None:
        o["joint_play"] = {"mm": _f(s["joint_play"][0]), "deg": _f(s["joint_play"][1])}
    if s.get("height_mm") is not None:
        o["height_mm"] = _f(s["height_mm"])
    if s.get("guide") is not None:
        o["guide"] = s["guide"]
    o["parts"] = [entry_out(e) for e in s["parts"]]
    return o


def _num(v):
    if isinstance(v, bool):
        return "true" if v else "false"
    if isinstance(v, int) and not isinstance(v, F):
        return str(v)
    v = float(v)
    if not math.isfinite(v):
        raise ValueError("non-finite number in catalogue")
    if v == 0:
        return "0.0"
    t = repr(v)
    if "e" in t or "E" in t:
        # Never exponent form: fixed notation, trailing zeros trimmed.
        t = ("%.10f" % v).rstrip("0")
        if t.endswith("."):
            t += "0"
    if "." not in t:
        t += ".0"
    return t


def dumps(value, indent=0):
    pad = "  " * indent
    pad1 = "  " * (indent + 1)
    if isinstance(value, dict):
        if not value:
            return "{}"
        items = ["%s%s: %s" % (pad1, json.dumps(k, ensure_ascii=False),
                                dumps(v, indent + 1)) for k, v in value.items()]
        return "{\n" + ",\n".join(items) + "\n" + pad + "}"
    if isinstance(value, list):
        if not value:
            return "[]"
        items = [pad1 + dumps(v, indent + 1) for v in value]
        return "[\n" + ",\n".join(items) + "\n" + pad + "]"
    if isinstance(value, str):
        return json.dumps(value, ensure_ascii=False)
    if value is None:
        return "null"
    return _num(value)


def system_text(s):
    """The complete file text, CRLF line ends."""
    return (dumps(system_out(s)) + "\n").replace("\n", "\r\n")
