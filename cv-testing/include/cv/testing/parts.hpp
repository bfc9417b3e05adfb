#pragma once
// Track systems for tests: straight parts, system files and a small library
// resolved from them, and the built-in library.

#include <stdexcept>
#include <string>
#include <vector>

#include "cv/tracklib/library.hpp"
#include "cv/tracklib/system_file.hpp"

namespace cv::test {

inline const tracklib::Library &library() {
    return tracklib::Library::global();
}

// A straight part of `len` mm.
inline tracklib::PartEntry part(std::string no, std::string description = "", double len = 188) {
    tracklib::PartEntry e;
    e.part_no = std::move(no);
    e.description = std::move(description);
    tracklib::PartDef d;
    d.points = {{0, 0, 180, true}, {len, 0, 0, true}};
    d.roads = {{"straight", 0, 1, {tracklib::SegStraight{len}}, std::nullopt}};
    e.def = d;
    return e;
}

inline tracklib::SystemFile system_file(std::string id, std::string name,
                                        std::vector<tracklib::PartEntry> parts, double gauge = 16.5,
                                        bool bedding = false) {
    tracklib::SystemFile f;
    f.format_version = 1;
    f.id = std::move(id);
    f.system = std::move(name);
    f.gauge_mm = gauge;
    f.bedding = bedding;
    f.parts = std::move(parts);
    return f;
}

// The library of `files`; a test's own files that do not resolve throw.
inline tracklib::Library make_library(std::vector<tracklib::SystemFile> files) {
    auto r = tracklib::Library::resolve(std::move(files));
    if (!r.ok())
        throw std::runtime_error(r.error().text());
    return std::move(*r);
}

// "Open" (no bed): 2200 straight, F900 flex of 900 mm pieces, old 2199 the
// same as 2200; "Bedded": 2200 and 2201; "Narrow" (9 mm): n1.
inline const tracklib::Library &small_library() {
    static const tracklib::Library lib = [] {
        tracklib::PartEntry flex = part("F900", "Flex 900");
        flex.def->max_len_mm = 900;
        tracklib::PartEntry old = part("2199", "old straight");
        old.same_as = "open:2200";
        old.def.reset();
        return make_library({
            system_file("open", "Open", {part("2200", "Straight; 188 mm"), flex, old}),
            system_file("bedded", "Bedded",
                        {part("2200", "Bedded straight"), part("2201", "Bedded short")}, 16.5,
                        true),
            system_file("narrow", "Narrow", {part("n1", "Narrow straight")}, 9),
        });
    }();
    return lib;
}

} // namespace cv::test
