// The values of the shipped sets: NEM 102, 103, 104, 111, 112 and 113, the
// FREMO H0 module norm 2023-1, the Märklin C track radii, and the car
// system's estimates.

#include "checks/builtin_rules.hpp"

namespace cv::edit::drc::builtin {

// The raw string needs its delimiter json: several sources end in a bracket right before their
// closing quote, and that pair would end a plain raw string in the middle of the text. The radius
// rule without classes is the error, and those with classes warn at wider figures. These radii are
// multiples of the gauge, the G of the sources: on 16.5 mm track 21.5 G is about 355 mm and the
// main line's 35 G is 577.5 mm. Entries with "nem" set to true carry no figure of their own here.
const std::string_view kNem = R"json({
  "format_version": 1,
  "id": "nem",
  "name": "NEM recommended",
  "description": "The NEM standards' values (MOROP) for the plan's scale: smallest radii by track class and wagon group, narrow gauge by track class (NEM 111), track spacing (NEM 112), transition curves (NEM 113), clearance (NEM 102; narrow gauge NEM 104), the room beside the track (NEM 102 widened in curves by NEM 103). A scale NEM does not name takes the nearest size's values, scaled.",
  "rules": [
    {"kind": "min_radius", "severity": "error", "source": "NEM 111 §3.1, 2016 (2024 reprint) (smallest permitted; narrow gauge 15 G)", "per_group": [21.5, 25, 30], "in_gauges": true, "narrow": 15},
    {"kind": "min_radius", "severity": "warning", "source": "NEM 111 §3.1 (recommended, main lines of main railways)", "classes": ["main"], "per_group": [35, 40, 45], "in_gauges": true, "narrow": 30},
    {"kind": "min_radius", "severity": "warning", "source": "NEM 111 §3.1 (recommended, main lines of branch lines)", "classes": ["branch"], "per_group": [30, 35, 40], "in_gauges": true, "narrow": 25},
    {"kind": "min_radius", "severity": "warning", "source": "NEM 111 §3.1 (recommended, secondary tracks in stations)", "classes": ["station", "siding"], "per_group": [25, 30, 35], "in_gauges": true, "narrow": 20},
    {"kind": "track_spacing", "severity": "warning", "source": "NEM 112, 2024 (open line, in stations, wider in curves)", "curves_nem112": true, "nem": true},
    {"kind": "transition_curves", "severity": "note", "source": "NEM 113 §1, 2016 (recommended below 60 G)", "classes": ["main", "branch"], "value": 60, "in_gauges": true},
    {"kind": "clearance", "severity": "error", "source": "NEM 102, 2019 (HL4); narrow gauge NEM 104, 2007 (H)", "nem": true},
    {"kind": "lineside_clearance", "severity": "warning", "source": "NEM 102, 2019 (BL1; BL3 up to HL1), widened in curves by NEM 103, 2024; narrow gauge NEM 104, 2007", "nem": true},
    {"kind": "max_grade", "severity": "warning", "source": "own (NEM has no limit; common practice)", "value": 3.0},
    {"kind": "turnouts_level", "severity": "warning", "source": "own"},
    {"kind": "open_ends", "severity": "note", "source": "own"}
  ]
})json";

// Two units stand side by side in the radius rules: the through main track's 2000 is a plain
// length, while the smallest permitted radii stay multiples of the gauge. A main line curve of
// 1500 mm falls short of the first but is well clear of 30 G, 495 mm on 16.5 mm track, so of these
// two it breaks the warning and not the error. Spacing and clearance are written out as 46, 52 and
// 57, so a change to the NEM values elsewhere does not reach them.
const std::string_view kFremoH0 = R"json({
  "format_version": 1,
  "id": "fremo-h0",
  "name": "FREMO H0",
  "description": "FREMO H0-Modulnorm, standard gauge, version 2023-1 (https://www.fremo-net.eu): turnout angle, radius of the through main track, straight between opposite curves, track away from the module side, end plate profiles; NEM where FREMO refers to it. The norm covers 2-rail layouts only.",
  "rules": [
    {"kind": "turnout_angle", "severity": "error", "source": "FREMO H0 2023-1, 4.1.5 (turnout angle at most 12°)", "value": 12},
    {"kind": "min_radius", "severity": "warning", "source": "FREMO H0 2023-1, 4.2.3 (through main track)", "classes": ["main", "branch"], "value": 2000},
    {"kind": "min_radius", "severity": "error", "source": "NEM 111 §3.1, 2016 (2024 reprint) (smallest permitted)", "per_group": [21.5, 25, 30], "in_gauges": true},
    {"kind": "straight_between_reverse_curves", "severity": "error", "source": "FREMO H0 2023-1, 4.2.5 (on every track, also between the diverging roads of two turnouts)", "value": 100},
    {"kind": "board_edge", "severity": "warning", "source": "FREMO H0 2023-1, 3.2.7 (closer only with a guard against falling; less in stations)", "classes": ["main", "branch"], "value": 100},
    {"kind": "track_spacing", "severity": "warning", "source": "FREMO H0 2023-1, 3.3.2 (double track 46 mm after NEM 112); NEM 112 in stations and curves", "value": 46, "station": 52, "curves_nem112": true},
    {"kind": "clearance", "severity": "error", "source": "FREMO H0 2023-1, 6.1.4 (NEM 102, 2019: H0 HL4 57 mm)", "value": 57},
    {"kind": "lineside_clearance", "severity": "warning", "source": "NEM 102, 2019 (BL1; BL3 up to HL1), widened in curves by NEM 103, 2024; narrow gauge NEM 104, 2007", "nem": true},
    {"kind": "turnouts_level", "severity": "warning", "source": "own (FREMO avoids superelevation, 4.2.6)"},
    {"kind": "turnouts_across_joints", "severity": "error", "source": "own (modules join in any order)"},
    {"kind": "end_plates", "severity": "error", "source": "FREMO H0 2023-1, 3.3 and 4.1.1 (profiles; track square to the end plate)"},
    {"kind": "open_ends", "severity": "warning", "source": "own"}
  ]
})json";

// The radii are plain lengths of one track system and do not grow or shrink with the gauge as the
// NEM set's do. A main line curve of 400 mm clears 360 but not 437.5, which makes it a warning and
// not an error; on a branch line the same curve breaks neither rule. The spacing and clearance
// figures are the same as in the FREMO set but are held separately, so an edit to one text leaves
// the other as it was.
const std::string_view kMaerklin3Rail = R"json({
  "format_version": 1,
  "id": "maerklin-3rail",
  "name": "Märklin / 3-rail club",
  "description": "For 3-rail layouts: the 3-rail systems' standard radii (Märklin C track R1 360 mm, R2 437.5 mm) instead of NEM 111's, NEM otherwise. The club's own numbers are still to come.",
  "rules": [
    {"kind": "min_radius", "severity": "error", "source": "Märklin C track R1", "value": 360},
    {"kind": "min_radius", "severity": "warning", "source": "Märklin C track R2 (main lines)", "classes": ["main"], "value": 437.5},
    {"kind": "track_spacing", "severity": "warning", "source": "NEM 112, 2024 (H0)", "value": 46, "station": 52, "curves_nem112": true},
    {"kind": "clearance", "severity": "error", "source": "NEM 102, 2019 (H0: HL4 57 mm)", "value": 57},
    {"kind": "lineside_clearance", "severity": "warning", "source": "NEM 102, 2019 (BL1; BL3 up to HL1), widened in curves by NEM 103, 2024; narrow gauge NEM 104, 2007", "nem": true},
    {"kind": "max_grade", "severity": "warning", "source": "own", "value": 3.0},
    {"kind": "turnouts_level", "severity": "warning", "source": "own"},
    {"kind": "open_ends", "severity": "note", "source": "own"}
  ]
})json";

// The radius and passing rules have no value, and the code in car_check gives that a meaning: the
// radius limit then comes from the truck that needs the widest turn, and the passing margin is 0.
// A value added to car_radius would replace the trucks' figure, both in the check and in
// guide_min_radius, and the reports would no longer name a truck. The grade rule has no such
// fallback: without a limit it finds nothing.
const std::string_view kCarSystem = R"json({
  "format_version": 1,
  "id": "car-system",
  "name": "Car system",
  "description": "A car system's guide (tape or wire), checked on every plan that has one, beside the plan's railway set: its curves against the trucks' smallest radius, its grades, and where two strips run too close for two trucks to pass (often meant: in a tight curve or before a junction one waits). A set of one's own with this id (the config folder's rules/) replaces it.",
  "rules": [
    {"kind": "car_radius", "severity": "warning", "source": "the trucks' smallest radius, measured on tape (car catalogue)"},
    {"kind": "car_grade", "severity": "warning", "source": "Viessmann 8018, estimated until measured", "value": 8.0},
    {"kind": "car_passing", "severity": "note", "source": "the trucks' bodies, swinging out in curves"}
  ]
})json";

} // namespace cv::edit::drc::builtin
