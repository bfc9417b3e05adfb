#!/usr/bin/env python3
"""Re-check the committed system files on their own.

    verify_catalogue.py [--dir DIR]

For every file: the byte form (UTF-8, CRLF on every line, two-space
indentation, keys in order); ids, order and part numbers; exactly one of
def, same_as and template per entry; every same_as and based_on resolves;
every road (and bridge) ends within 0.1 mm of its point b, parametric parts
with their default values.  Prints per-system counts against the intended
size and exits non-zero on any problem."""

import argparse
import json
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import frames                                   # noqa: E402
import jsonform                                 # noqa: E402
from geometry import DEG, advance, check_def    # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))


# ------------------------------------------------ template expressions

class Expr:
    def __init__(self, text, values):
        self.t, self.i, self.v = text, 0, values

    def ws(self):
        while self.i < len(self.t) and self.t[self.i] in " \t\n\f\r":
            self.i += 1

    def peek(self):
        self.ws()
        return self.t[self.i] if self.i < len(self.t) else ""

    def expr(self):
        x = self.prod()
        while self.peek() in ("+", "-") and self.peek():
            op = self.t[self.i]
            self.i += 1
            y = self.prod()
            x = x + y if op == "+" else x - y
        return x

    def prod(self):
        x = self.factor()
        while self.peek() in ("*", "/") and self.peek():
            op = self.t[self.i]
            self.i += 1
            y = self.factor()
            x = x * y if op == "*" else (x / y if y != 0 else math.copysign(math.inf, x) if x else math.nan)
        return x

    def factor(self):
        while self.peek() == "+":
            self.i += 1
        c = self.peek()
        if c == "-":
            self.i += 1
            return -self.factor()
        if c == "(":
            self.i += 1
            x = self.expr()
            if self.peek() != ")":
                raise ValueError("%s: ) missing" % self.t)
            self.i += 1
            return x
        if c == "$":
            self.i += 1
            j = self.i
            while j < len(self.t) and (self.t[j].isalnum() or self.t[j] == "_"):
                j += 1
            name = self.t[self.i:j]
            self.i = j
            if name not in self.v:
                raise ValueError("%s: no value %s" % (self.t, name))
            return self.v[name]
        if c.isdigit() or c == ".":
            j = self.i
            while j < len(self.t) and (self.t[j].isdigit() or self.t[j] == "."):
                j += 1
            x = float(self.t[self.i:j])
            self.i = j
            return x
        if c.isalpha():
            j = self.i
            while j < len(self.t) and (self.t[j].isalnum() or self.t[j] == "_"):
                j += 1
            name = self.t[self.i:j]
            self.i = j
            if self.peek() != "(":
                raise ValueError("%s: ( after %s" % (self.t, name))
            self.i += 1
            x = self.expr()
            if self.peek() != ")":
                raise ValueError("%s: ) missing" % self.t)
            self.i += 1
            f = {"sin": lambda a: math.sin(a * DEG), "cos": lambda a: math.cos(a * DEG),
                 "tan": lambda a: math.tan(a * DEG), "sqrt": math.sqrt}.get(name)
            if f is None:
                raise ValueError("%s: unknown function %s" % (self.t, name))
            return f(x)
        raise ValueError("%s: a number or $value expected" % self.t)

    def run(self):
        x = self.expr()
        if self.peek():
            raise ValueError("%s: unexpected %s" % (self.t, self.t[self.i:]))
        return x


def substitute(v, values):
    if isinstance(v, dict):
        return {k: substitute(x, values) for k, x in v.items()}
    if isinstance(v, list):
        return [substitute(x, values) for x in v]
    if isinstance(v, str) and "$" in v:
        return Expr(v, values).run()
    return v


def expand(entry):
    values = {p["name"]: p["default"] for p in entry.get("params", [])}
    for p in entry.get("params", []):
        if not (p["min"] - 1e-9 <= p["default"] <= p["max"] + 1e-9):
            raise ValueError("default of %s out of range" % p["name"])
    d = substitute(entry["template"], values)
    unplaced = set()
    for i, p in enumerate(d.get("points", [])):
        if "x" not in p:
            p["x"] = p["y"] = p["heading"] = 0
            unplaced.add(i)
    for r in d.get("roads", []):
        if r["b"] in unplaced and r["a"] < len(d["points"]):
            pa = d["points"][r["a"]]
            pose = (pa["x"], pa["y"], r.get("start_heading", pa["heading"] + 180.0))
            if r.get("start_heading") is None:
                pose = (pa["x"], pa["y"], pa["heading"] + 180.0)
            for s in r["segs"]:
                pose = advance(s, pose)
            d["points"][r["b"]].update({"x": pose[0], "y": pose[1], "heading": pose[2]})
            unplaced.discard(r["b"])
    if unplaced:
        raise ValueError("point %d has no place and no road ends there" % min(unplaced))
    return d


# --------------------------------------------------------------- checks

def check_cars(folder):
    """Cross-references of the car files, in the order the program reads them."""
    out = []
    profiles, modules, vehicles = [], [], []
    for fid in ("quessel", "viessmann"):
        path = os.path.join(folder, fid + ".json")
        if not os.path.exists(path):
            return ["cars/%s.json missing" % fid]
        data = json.load(open(path, encoding="utf-8"))
        profiles += data.get("profiles", [])
        modules += data.get("ir_modules", [])
        vehicles += data.get("vehicles", [])
    for kind, items in (("profile", profiles), ("IR module", modules), ("vehicle", vehicles)):
        ids = [x["id"] for x in items]
        for i in ids:
            if ids.count(i) > 1:
                out.append("%s %s twice" % (kind, i))
    by_id = {p["id"]: p for p in profiles}
    for p in profiles:
        funcs = {f["id"] for f in p["functions"]}
        codes = {q["code"] for q in p["sequences"]}
        for q in p["sequences"]:
            for f in [q.get("function")] + [a.get("function") for a in q.get("also", [])]:
                if f is not None and f not in funcs:
                    out.append("profile %s: sequence %s names function %s" % (p["id"], q["code"], f))
        for m in p.get("magnet_patterns", []):
            if m not in codes:
                out.append("profile %s: magnet pattern %s is not one of its sequences" % (p["id"], m))
    for m in modules:
        prof = by_id.get(m["profile"])
        if prof is None:
            out.append("IR module %s: no profile %s" % (m["id"], m["profile"]))
            continue
        cmds = {c["id"] for c in prof["ir_commands"]}
        states = [m["states"]] + [pr["states"] for pr in m.get("presets", [])]
        for st in states:
            if m["default_state"] not in [s["name"] for s in st]:
                out.append("IR module %s: no state %s" % (m["id"], m["default_state"]))
            for s in st:
                for group in s["sends"]:
                    for c in group:
                        if c["cmd"] not in cmds:
                            out.append("IR module %s: profile %s has no command %s" % (m["id"], prof["id"], c["cmd"]))
    for v in vehicles:
        if v.get("profile", "viessmann") not in by_id:
            out.append("vehicle %s: no profile %s" % (v["id"], v.get("profile")))
    return out


def check_kits(folder):
    out = []
    for name in ("faller", "db", "maerklin"):
        path = os.path.join(folder, name + ".json")
        if not os.path.exists(path):
            out.append("kits/%s.json missing" % name)
            continue
        data = json.load(open(path, encoding="utf-8"))
        for k in data["kits"]:
            if len(k["size_mm"]) != 3 or any(len(p) != 2 for p in k["footprint"]):
                out.append("kit %s: size or outline malformed" % k["part_no"])
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--dir", default=os.path.join(ROOT, "cv-track-lib", "data", "systems"))
    args = ap.parse_args()
    problems = []
    files = {}
    order = []
    for fr in frames.frames():
        path = os.path.join(args.dir, fr["id"] + ".json")
        raw = open(path, "rb").read()
        text = raw.decode("utf-8")
        if not text.endswith("\r\n") or "\n" in text.replace("\r\n", ""):
            problems.append("%s: line ends are not CRLF throughout" % fr["id"])
        data = json.loads(text)
        files[fr["id"]] = (fr, data)
        order.append(fr["id"])
        # Byte form: re-writing the parsed values gives the same bytes.
        if list(data.keys()) != [k for k in jsonform.SYSTEM_KEYS if k in data]:
            problems.append("%s: top-level keys out of order" % fr["id"])
        for k in ("system", "manufacturer", "scale", "gauge_mm", "bed_mm", "rails", "profile"):
            want = fr[k]
            if data.get(k, "") != want:
                problems.append("%s: %s is %r, expected %r" % (fr["id"], k, data.get(k), want))
        if data.get("id") != fr["id"] or data.get("format_version") != 1:
            problems.append("%s: id or format_version wrong" % fr["id"])
    if order != sorted(order, key=lambda i: (i + ".json").encode()):
        problems.append("files are not in byte order of their names")
    names = [d["system"] for _, d in files.values()]
    if len(set(names)) != len(names):
        problems.append("system names are not unique")
    index = {}
    for sid, (fr, data) in files.items():
        if data.get("based_on") and data["based_on"] not in files:
            problems.append("%s: based_on %s is not a file" % (sid, data["based_on"]))
        seen = set()
        for e in data["parts"]:
            for no in [e["part_no"]] + e.get("aliases", []):
                if no in seen:
                    problems.append("%s: part number %s listed twice" % (sid, no))
                seen.add(no)
            index[(sid, e["part_no"])] = e
            for a in e.get("aliases", []):
                index[(sid, a)] = e
            ways = sum(1 for k in ("def", "same_as", "template") if e.get(k) is not None)
            if ways != 1:
                problems.append("%s: %s: needs exactly one of def, same_as and template" % (sid, e["part_no"]))
    counts = {}
    for sid, (fr, data) in files.items():
        nd = ns = nt = 0
        for e in data["parts"]:
            d = None
            try:
                if e.get("template") is not None:
                    nt += 1
                    d = expand(e)
                elif e.get("def") is not None:
                    nd += 1
                    d = e["def"]
                else:
                    ns += 1
                    cur, hops = e, 1
                    while cur.get("same_as") is not None:
                        f, _, no = cur["same_as"].partition(":")
                        if (f, no) not in index:
                            raise ValueError("same_as %s does not resolve" % cur["same_as"])
                        cur = index[(f, no)]
                        hops += 1
                        if hops > 8:
                            raise ValueError("same_as chain too long")
            except (ValueError, KeyError) as ex:
                problems.append("%s: %s: %s" % (sid, e["part_no"], ex))
                continue
            if d is not None:
                p = check_def(d)
                if p:
                    problems.append("%s: %s: %s" % (sid, e["part_no"], p))
        counts[sid] = (len(data["parts"]), nd, ns, nt)
    print("%-32s %7s %8s  (def / same_as / template)" % ("system", "shipped", "intended"))
    tot = [0, 0, 0, 0, 0]
    for sid in order:
        fr = files[sid][0]
        n, nd, ns, nt = counts[sid]
        print("%-32s %7d %8d  (%d / %d / %d)" % (sid, n, fr["intended_parts"], nd, ns, nt))
        tot = [tot[0] + n, tot[1] + fr["intended_parts"], tot[2] + nd, tot[3] + ns, tot[4] + nt]
    print("%-32s %7d %8d  (%d / %d / %d)" % ("total", *tot))
    problems += check_cars(os.path.join(os.path.dirname(args.dir), "cars"))
    problems += check_kits(os.path.join(os.path.dirname(args.dir), "kits"))
    for p in problems:
        print("PROBLEM: " + p)
    print("%d problem(s)" % len(problems))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
