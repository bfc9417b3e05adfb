#!/usr/bin/env python3
"""Write the built-in car-catalogue files: data/cars/quessel.json (a
self-built IR transmitter) and data/cars/viessmann.json (the Viessmann
CarMotion profile, its IR module and three vehicles).  All lengths at 1:87."""

import json
import os

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.normpath(os.path.join(HERE, "..", "..", "cv-track-lib", "data", "cars"))

LED = {"range_mm": 100.0, "short_range_mm": 30.0, "cone_deg": 20.0, "lateral_mm": 12.0}


def state(name, *sends):
    return {"name": name, "ports": [name], "sends": [[{"cmd": c} for c in group] for group in sends]}


QUESSEL = {
    "profiles": [],
    "ir_modules": [{
        "id": "quessel",
        "name": {"de": "Quessel-IR-Sender", "en": "Quessel IR transmitter"},
        "profile": "viessmann",
        "output_prefix": "ch",
        "editable": True,
        "led": LED,
        "states": [state("red", ["stop"]), state("green", ["continue"])],
        "default_state": "red",
        "notes": "Self-built transmitter that sends the CarMotion stop and continue codes; "
                 "its addresses and states can be edited. Ranges are estimates.",
    }],
    "vehicles": [],
    "notes": "Built-in car data: a self-built IR transmitter for CarMotion vehicles.",
}


def seq(code, does, name_en, name_de, **kw):
    s = {"code": code, "does": does}
    for k in ("at_once", "function", "arg", "for_mm", "also", "label"):
        if k in kw:
            s[k] = kw[k]
    s["name"] = {"de": name_de, "en": name_en}
    return s


def cmd(i, does, note="", codes=None):
    c = {"id": i, "does": does}
    if codes:
        c["codes"] = codes
    if note:
        c["note"] = note
    return c


PROFILE = {
    "id": "viessmann",
    "name": "Viessmann CarMotion",
    "magnet_spacing_mm": 30.0,
    "magnet_spacing_unlike_mm": 20.0,
    "sequence_gap_mm": 50.0,
    "magnet_lateral_mm": 12.0,
    "sequences": [
        seq("N", "stop", "Stop", "Halt", at_once=True),
        seq("S", "brake", "Brake to crawl speed", "Bremsen auf Kriechgeschwindigkeit", at_once=True),
        seq("SN", "restore", "Cancel: indicators off, speed and lane back",
            "Aufheben: Blinker aus, Geschwindigkeit und Spur zurück"),
        seq("SS", "lane", "Change to the stopping lane, lane 0 (distance control)",
            "Wechsel auf die Haltespur, Spur 0 (Abstandssteuerung)", arg=0),
        seq("SNN", "function_on", "Indicate right for 30 cm, at most 30 km/h meanwhile",
            "30 cm rechts blinken, währenddessen höchstens 30 km/h",
            function="indicator_right", for_mm=300.0,
            also=[{"does": "speed_max", "arg": 30, "for_mm": 300.0}], label="indicate_right"),
        seq("SNS", "function_on", "Indicate left for 30 cm, at most 30 km/h meanwhile",
            "30 cm links blinken, währenddessen höchstens 30 km/h",
            function="indicator_left", for_mm=300.0,
            also=[{"does": "speed_max", "arg": 30, "for_mm": 300.0}], label="indicate_left"),
        seq("SSN", "speed_max", "At most 30 km/h", "Höchstens 30 km/h", arg=30),
        seq("SSS", "function_on", "High beam on", "Fernlicht ein", function="high_beam", label="high_beam"),
    ],
    "magnet_patterns": ["N", "S", "SN", "SS", "SNN", "SNS", "SSN", "SSS"],
    "lanes": 3,
    "default_lane": 1,
    "ir_commands": [
        cmd("stop", "ir_stop", "Stops the vehicle; sent twice, first at short range", 2),
        cmd("continue", "continue", "Releases a stop; sent twice, first at short range", 2),
        cmd("brake", "brake", "Brakes to crawl speed"),
        cmd("restore", "restore", "Cancels temporary settings"),
        cmd("speed", "speed", "Temporary speed in km/h"),
        cmd("speed_min", "speed_min", "Least speed in km/h"),
        cmd("speed_max", "speed_max", "Speed limit in km/h"),
        cmd("speed_default", "speed_default", "The vehicle's own speed in km/h"),
        cmd("function_on", "function_on", "Switches a function on, by number"),
        cmd("function_off", "function_off", "Switches a function off, by number"),
        cmd("function_on_permanent", "function_on", "Switches a function on for good"),
        cmd("function_off_permanent", "function_off", "Switches a function off for good"),
        cmd("lane", "lane", "Changes the lane"),
        cmd("magnet", "magnet", "Acts like the magnet pattern of that number"),
        cmd("macro", "not_simulated", "Runs a macro stored in the vehicle"),
        cmd("reverse", "not_simulated"),
        cmd("reverse_magnet", "not_simulated"),
        cmd("rolling_highway", "not_simulated"),
    ],
    "functions": [
        {"id": "lights", "name": {"de": "Licht", "en": "Lights"}},
        {"id": "high_beam", "name": {"de": "Fernlicht", "en": "High beam"}},
        {"id": "roof_beacons", "name": {"de": "Rundumleuchten", "en": "Roof beacons"}},
        {"id": "indicator_left", "name": {"de": "Links", "en": "Left"}},
        {"id": "indicator_right", "name": {"de": "Rechts", "en": "Right"}},
        {"id": "hazard", "name": {"de": "Warnblinker", "en": "Hazard"}},
        {"id": "universal_1", "name": {"de": "Aux 1", "en": "Aux 1"}},
        {"id": "universal_2", "name": {"de": "Aux 2", "en": "Aux 2"}},
        {"id": "siren", "sound": True, "name": {"de": "Sirene", "en": "Siren"}},
        {"id": "engine", "sound": True, "name": {"de": "Motor", "en": "Engine"}},
        {"id": "horn", "sound": True, "name": {"de": "Hupe", "en": "Horn"}},
        {"id": "shout", "sound": True, "name": {"de": "Ruf", "en": "Shout"}},
    ],
    "notes": "Magnet spacings and codes as the CarMotion system lays them; lane values "
             "for the distance control. Speeds in IR commands are prototype km/h.",
}

IR8403 = {
    "id": "viessmann8403",
    "name": {"de": "IR Mini 8403", "en": "IR Mini 8403"},
    "profile": "viessmann",
    "max_outputs": 2,
    "output_prefix": "led",
    "supplied_outputs": 2,
    "outputs_copy_first": True,
    "led": LED,
    "states": [state("red", ["stop"]), state("green", ["continue"])],
    "default_state": "red",
    "presets": [
        {"id": "compact", "name": {"de": "Kompakter Stopp", "en": "Compact stop"},
         "states": [state("red", ["stop"]), state("green", ["continue"])],
         "note": "Both LEDs send the same codes."},
        {"id": "separate", "name": {"de": "Separates Abbremsen und Anhalten",
                                    "en": "Separate braking and stopping"},
         "separate": True,
         "states": [state("red", ["brake"], ["stop"]), state("green", ["continue"], ["continue"])],
         "note": "The first LED brakes, the second stops."},
    ],
    "notes": "Two LEDs on one module; ranges are estimates.",
}

COMMON = {
    "arm_mm": 12.0, "min_radius_mm": 80.0, "cruise_mm_s": 191.57, "max_mm_s": 255.43,
    "accel_mm_s2": 50.0, "decel_mm_s2": 50.0, "stop_decel_mm_s2": 700.0,
    "ir_stop_decel_mm_s2": 250.0, "brake_mm_s": 31.93, "brake_distance_mm": 150.0,
    "brake_release_mm": 500.0, "hall_behind_mm": 20.0, "hall_right_mm": 12.0,
    "hall_radius_mm": 5.0, "ir_fov_deg": 60.0, "distance_range_mm": 170.0,
    "rear_ir_cone_deg": 45.0, "follow_gap_mm": 100.0, "follow_min_gap_mm": 30.0,
    "follow_max_change_mm_s2": 250.0, "follow_overshoot": 0.2, "follow_decel_mm_s2": 150.0,
    "ir_stop_release_ms": 1000,
}
ORDER = ["id", "name", "model", "profile", "links", "arm_mm", "max_lock_deg", "min_radius_mm",
         "cruise_mm_s", "max_mm_s", "accel_mm_s2", "decel_mm_s2", "stop_decel_mm_s2",
         "ir_stop_decel_mm_s2", "brake_mm_s", "brake_distance_mm", "brake_release_mm",
         "hall_behind_mm", "hall_right_mm", "hall_radius_mm", "ir_fov_deg", "distance_range_mm",
         "rear_ir_cone_deg", "follow_gap_mm", "follow_min_gap_mm", "follow_max_change_mm_s2",
         "follow_overshoot", "follow_decel_mm_s2", "ir_stop_release_ms", "notes"]


def link(l, w, h, wb, fo, **kw):
    d = {"length_mm": float(l), "width_mm": float(w), "height_mm": float(h),
         "wheelbase_mm": float(wb), "front_overhang_mm": float(fo)}
    d.update(kw)
    return d


def vehicle(i, name, links, model=None, notes=""):
    v = dict(COMMON)
    v.update({"id": i, "name": name, "profile": "viessmann", "links": links, "notes": notes})
    if model:
        v["model"] = model
    return {k: v[k] for k in ORDER if k in v}


TRACTOR = link(82, 35, 37, 46, 16)
VIESSMANN = {
    "profiles": [PROFILE],
    "ir_modules": [IR8403],
    "vehicles": [
        vehicle("8018", "MAGIRUS DEUTZ 3-axle dump truck", [link(87, 32, 33, 52, 15)],
                {"maker": "viessmann", "part_no": "8018"},
                "Body sizes measured from the model; driving values estimated."),
        vehicle("8011", "MB Actros 3-axle tractor", [TRACTOR],
                notes="Body sizes measured from the model; driving values estimated."),
        vehicle("8011+8211", "MB Actros with Meiller tipper semi-trailer",
                [TRACTOR, link(98, 28, 38, 43, 24, max_bend_deg=80.0)],
                notes="Tractor 8011 with semi-trailer 8211; the bend limit is where the "
                      "trailer touches the tractor."),
    ],
    "notes": "Built-in car data for Viessmann CarMotion at 1:87.",
}


def write(name, data):
    os.makedirs(OUT, exist_ok=True)
    text = json.dumps(data, indent=2, ensure_ascii=False) + "\n"
    with open(os.path.join(OUT, name), "w", encoding="utf-8", newline="\n") as fh:
        fh.write(text)


if __name__ == "__main__":
    write("quessel.json", QUESSEL)
    write("viessmann.json", VIESSMANN)
