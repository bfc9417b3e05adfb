#pragma once
// Small track systems for the template and combination tests.

#include <cmath>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "cv/testing/parts.hpp"
#include "cv/tracklib/library.hpp"

namespace cv::edit::test {

using cv::test::make_library;

inline tracklib::PartEntry straight(std::string no, double len, std::string description = "Straight") {
    return cv::test::part(std::move(no), std::move(description), len);
}

// Turns toward increasing heading when laid from point 0.
inline tracklib::PartEntry curve(std::string no, double radius, double sweep) {
    tracklib::PartEntry e;
    e.part_no = std::move(no);
    e.description = "Curve";
    const double t = sweep * std::numbers::pi / 180.0;
    tracklib::PartDef d;
    d.points = {{0, 0, 180, true}, {radius * std::sin(t), radius * (1 - std::cos(t)), sweep, true}};
    d.roads = {{"curve", 0, 1, {tracklib::SegArc{radius, sweep}}, std::nullopt}};
    e.def = d;
    return e;
}

// A turnout of a straight road and a diverging arc; `right` bends toward +y.
inline tracklib::PartEntry turnout(std::string no, double len, double radius, double angle, bool right) {
    tracklib::PartEntry e = straight(std::move(no), len, "Turnout");
    tracklib::PartDef &d = *e.def;
    d.kind = tracklib::PartKind::Turnout;
    const double t = angle * std::numbers::pi / 180.0;
    const double side = right ? 1.0 : -1.0;
    d.points.push_back({radius * std::sin(t), side * radius * (1 - std::cos(t)), side * angle, true});
    d.roads.push_back({"diverging", 0, 2, {tracklib::SegArc{radius, side * angle}}, std::nullopt});
    return e;
}

inline tracklib::PartEntry buffer(std::string no, std::string description, std::string note = "") {
    tracklib::PartEntry e;
    e.part_no = std::move(no);
    e.description = std::move(description);
    e.note = std::move(note);
    tracklib::PartDef d;
    d.kind = tracklib::PartKind::Buffer;
    d.points = {{0, 0, 180, true}, {50, 0, 0, false}};
    d.roads = {{"straight", 0, 1, {tracklib::SegStraight{50}}, std::nullopt}};
    e.def = d;
    return e;
}

// Gauge 16.5 mm.
inline tracklib::SystemFile system_file(std::string id, std::string name, std::vector<tracklib::PartEntry> parts,
                                        double bed = 40) {
    tracklib::SystemFile f = cv::test::system_file(std::move(id), std::move(name), std::move(parts));
    f.bed_mm = bed;
    return f;
}

// "Test": curves R360, R437.5 and R515 of 30°, straights of 188.3, 171.7 and
// 64.3 mm, a right and a left turnout of 188.3 mm (R437.5, 30°), a buffer.
inline const tracklib::Library &template_library() {
    static const tracklib::Library lib = make_library({system_file(
        "test", "Test",
        {straight("s188", 188.3), straight("s171", 171.7), straight("s64", 64.3), curve("r1", 360, 30),
         curve("r2", 437.5, 30), curve("r3", 515, 30), turnout("wr", 188.3, 437.5, 30, true),
         turnout("wl", 188.3, 437.5, 30, false), buffer("b1", "Buffer stop")})});
    return lib;
}

} // namespace cv::edit::test
