#pragma once
// A small writer of RailModeller part-library files for the tests: the
// container, entries with their tag mask, numbers in the stored forms,
// texts scrambled with a test key, drawing elements placed by the pose of
// their end a, and the drawing of a catalogue part as RailModeller would
// draw it (slip curves as single arcs between their connection ends).

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cv/testing/rm_test_key.hpp"
#include "cv/tracklib/geometry.hpp"
#include "cv/tracklib/library.hpp"
#include "cv/tracklib/part_def.hpp"
#include "cv/tracklib/rm_library.hpp"

namespace cv::tracklib::rmlib::test {

inline std::string be16(std::uint16_t v) {
    return {static_cast<char>(v >> 8), static_cast<char>(v & 0xFF)};
}

inline std::string be32(std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    return {static_cast<char>(u >> 24), static_cast<char>((u >> 16) & 0xFF),
            static_cast<char>((u >> 8) & 0xFF), static_cast<char>(u & 0xFF)};
}

// The 8-byte form: an integer and ten-millionths, both with the sign of v.
inline std::string fixed_number(double v) {
    const double whole = std::trunc(v);
    auto frac = static_cast<std::int64_t>(std::llround((v - whole) * 1e7));
    auto i = static_cast<std::int64_t>(whole);
    if (frac >= 10000000 || frac <= -10000000) {
        i += frac > 0 ? 1 : -1;
        frac += frac > 0 ? -10000000 : 10000000;
    }
    return be32(static_cast<std::int32_t>(i)) + be32(static_cast<std::int32_t>(frac));
}

inline std::string scrambled(std::string_view plain, std::uint16_t raw_tag, const TextKey &key) {
    auto meet = [&](std::uint8_t a, std::uint8_t b) -> std::uint8_t {
        switch (key.combine) {
        case KeyCombine::Xor:
            return static_cast<std::uint8_t>(a ^ b);
        case KeyCombine::Add:
            return static_cast<std::uint8_t>(a + b);
        case KeyCombine::Subtract:
            return static_cast<std::uint8_t>(a - b);
        }
        return a;
    };
    std::uint8_t k = meet(static_cast<std::uint8_t>(raw_tag & 0xFF), key.start);
    std::string out;
    for (char c : plain) {
        out += static_cast<char>(meet(static_cast<std::uint8_t>(c), k));
        k = static_cast<std::uint8_t>(k + key.step);
    }
    return out;
}

// One part record as the tests describe it.
struct PartRecord {
    std::string number;
    std::string maker = "Märklin";
    std::string library = "Maerklin H0 C";
    std::string description; // the "name#en" property, when not empty
    std::vector<RmElement> elements;
};

class LibraryWriter {
  public:
    explicit LibraryWriter(std::uint16_t mask = 0x3C5A, TextKey key = kTestKey)
        : mask_(mask), key_(key) {
        out_ = std::string("RSet\0\0\0\x01", 8);
    }

    void marker() { out_ += std::string("RCig\0\0\0\0", 8); }
    void entry(std::uint16_t tag, std::string_view payload) {
        out_ += be16(static_cast<std::uint16_t>(tag ^ mask_)) +
                be16(static_cast<std::uint16_t>(payload.size()));
        out_ += payload;
    }
    void text(std::uint16_t tag, std::string_view s) {
        entry(tag, scrambled(s, static_cast<std::uint16_t>(tag ^ mask_), key_));
    }
    void number(std::uint16_t tag, double v) { entry(tag, fixed_number(v)); }
    void flag(std::uint16_t tag, bool v) { entry(tag, std::string(1, v ? '\1' : '\0')); }

    void element(const RmElement &e) {
        if (e.flex)
            number(300, 6);
        number(300, e.kind == ElementKind::Straight  ? 1
                    : e.kind == ElementKind::Arc     ? 2
                    : e.kind == ElementKind::Polygon ? 3
                                                     : 9);
        number(301, e.x);
        number(302, e.y);
        number(303, e.track_width);
        number(304, e.rotation);
        flag(305, e.connect_a);
        flag(306, e.connect_b);
        number(307, e.bed_width);
        number(311, e.length);
        number(312, e.radius);
        number(313, e.sweep);
        number(314, e.flex_length);
        for (Vec2 p : e.outline) {
            number(319, p.x);
            number(320, p.y);
        }
    }

    // The number first: its tag gives the mask away to the reader.
    void part(const PartRecord &p) {
        marker();
        text(207, p.number);
        text(209, p.maker);
        text(210, p.library);
        if (!p.description.empty()) {
            text(801, "name#en");
            text(802, p.description);
        }
        for (const RmElement &e : p.elements)
            element(e);
    }

    const std::string &bytes() const { return out_; }

  private:
    std::uint16_t mask_;
    TextKey key_;
    std::string out_;
};

inline std::string library_file(const std::vector<PartRecord> &parts) {
    LibraryWriter w;
    for (const PartRecord &p : parts)
        w.part(p);
    return w.bytes();
}

// Rail pieces placed by their end a, boxes as RailModeller stores them.
inline RmElement straight_element(Pose a, double len, bool connect_a = true, bool connect_b = true,
                                  double bed = 40, double track = 16.5) {
    RmElement e;
    e.kind = ElementKind::Straight;
    e.track_width = track;
    e.bed_width = bed;
    e.rotation = a.heading;
    e.length = len;
    e.connect_a = connect_a;
    e.connect_b = connect_b;
    const Vec2 centre = a.pos + (len / 2) * dir(a.heading);
    e.x = centre.x - len / 2;
    e.y = centre.y - bed / 2;
    return e;
}

inline RmElement arc_element(Pose a, double radius, double sweep, bool connect_a = true,
                             bool connect_b = true, double bed = 40, double track = 16.5) {
    RmElement e;
    e.kind = ElementKind::Arc;
    e.track_width = track;
    e.bed_width = bed;
    e.rotation = a.heading;
    e.radius = radius;
    e.sweep = sweep;
    e.connect_a = connect_a;
    e.connect_b = connect_b;
    const Pose o{{0, 0}, a.heading};
    const Pose end = seg_advance(SegArc{radius, sweep}, o);
    double min_x = std::numeric_limits<double>::infinity(), min_y = min_x;
    for (const Pose &p : {o, end})
        for (double side : {-bed / 2, bed / 2}) {
            const Vec2 q = p.pos + side * dir(p.heading + 90);
            min_x = std::min(min_x, q.x);
            min_y = std::min(min_y, q.y);
        }
    e.x = a.pos.x + min_x;
    e.y = a.pos.y + min_y;
    return e;
}

inline RmElement outline_element(std::vector<Vec2> points, Vec2 corner = {}) {
    RmElement e;
    e.kind = ElementKind::Polygon;
    e.x = corner.x;
    e.y = corner.y;
    e.outline = std::move(points);
    return e;
}

// A part of the built-in Märklin H0 C system with its definition; the
// program stops when there is none, as the catalogue is part of the build.
inline const PartDef &catalogue_part(std::string_view part_no) {
    static const std::vector<SystemFile> all = Library::parse_builtin();
    for (const SystemFile &s : all)
        if (s.id == "maerklin-h0-c")
            for (const PartEntry &e : s.parts)
                if (e.part_no == part_no && e.def)
                    return *e.def;
    std::abort();
}

// A catalogue part drawn as RailModeller draws it, moved by `at` (turned
// about the part's origin, then shifted): one element per road, a road of
// several segments (a slip's curve) as one arc of its radius between its
// end points.
inline std::vector<RmElement> drawing_of(const PartDef &def, Pose at = {}) {
    auto place = [&](Pose p) {
        const Vec2 d = dir(at.heading);
        return Pose{
            {at.pos.x + d.x * p.pos.x - d.y * p.pos.y, at.pos.y + d.y * p.pos.x + d.x * p.pos.y},
            p.heading + at.heading};
    };
    std::vector<RmElement> out;
    for (const Road &r : def.roads) {
        const Pose start = *road_start_pose(def, r);
        const bool ca = def.points[r.a].connect, cb = def.points[r.b].connect;
        if (r.segs.size() == 1) {
            if (const auto *st = std::get_if<SegStraight>(&r.segs[0]))
                out.push_back(straight_element(place(start), st->len, ca, cb));
            else {
                const auto &arc = std::get<SegArc>(r.segs[0]);
                out.push_back(arc_element(place(start), arc.radius, arc.sweep_deg, ca, cb));
            }
            continue;
        }
        SegArc arc{};
        for (const Seg &s : r.segs)
            if (const auto *a = std::get_if<SegArc>(&s))
                arc = *a;
        const Vec2 b{def.points[r.b].x, def.points[r.b].y};
        const Vec2 chord = b - start.pos;
        const double sweep = std::copysign(
            2 * std::asin(chord.length() / (2 * arc.radius)) * kRadToDeg, arc.sweep_deg);
        const double heading = heading_of(chord) - sweep / 2;
        out.push_back(arc_element(place(Pose{start.pos, heading}), arc.radius, sweep, ca, cb));
    }
    return out;
}

} // namespace cv::tracklib::rmlib::test
