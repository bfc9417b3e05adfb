/*
 * Keeps two track systems as JSON text and turns them into one resolved library the first time
 * piece_library() is called. Each text is decoded into a SystemFile, the decoded files are
 * collected, and make_library from parts.hpp resolves them together; later calls hand back the
 * same object. Most parts state their geometry twice, as end points and as road segments, so a
 * changed length needs both edited: the turntable's bridge runs from x = -146.5 to 146.5, which is
 * its segment length of 293, and its stalls from 89.5 to 146.5, which is 57. Roads name their end
 * points by index in the part's list, so a point inserted in the middle shifts what the roads
 * after it refer to.
 */
#pragma once
// A small track library for placing pieces and turntables: straight, curve,
// turnout, buffer stop, flex, a part without connection points, a
// parametric curve and a turntable, in the system "Test" (joint play
// 0.5 mm / 0.5°) and the guide system "Guide".

#include <stdexcept>
#include <string_view>

#include "cv/json/codec.hpp"
#include "cv/testing/parts.hpp"
#include "cv/tracklib/library.hpp"
#include "cv/tracklib/system_file.hpp"

namespace cv::test {

// Curve "C30": radius 360 mm, 30° to the left, from (0, 0) to
// (180, 48.2308546376021). Turnout "W15": straight 200 mm, diverging
// radius 500 mm 15° to (129.40952255126037, 17.037086855465844).
inline constexpr std::string_view kTestSystem = R"({
  "format_version": 1, "id": "test", "system": "Test", "manufacturer": "Test", "gauge_mm": 16.5, "bed_mm": 40, "rails": 2, "profile": "c100",
  "joint_play": {"mm": 0.5, "deg": 0.5},
  "parts": [
    {"part_no": "S188", "def": {"kind": "track",
      "points": [{"x": 0, "y": 0, "heading": 180, "connect": true}, {"x": 188, "y": 0, "heading": 0, "connect": true}],
      "roads": [{"name": "straight", "a": 0, "b": 1, "segs": [{"straight": {"len": 188}}]}]}},
    {"part_no": "C30", "def": {"kind": "track",
      "points": [{"x": 0, "y": 0, "heading": 180, "connect": true},
                 {"x": 180, "y": 48.2308546376021, "heading": 30, "connect": true}],
      "roads": [{"name": "curve", "a": 0, "b": 1, "segs": [{"arc": {"radius": 360, "sweep_deg": 30}}]}]}},
    {"part_no": "W15", "def": {"kind": "turnout",
      "points": [{"x": 0, "y": 0, "heading": 180, "connect": true}, {"x": 200, "y": 0, "heading": 0, "connect": true},
                 {"x": 129.40952255126037, "y": 17.037086855465844, "heading": 15, "connect": true}],
      "roads": [{"name": "straight", "a": 0, "b": 1, "segs": [{"straight": {"len": 200}}]},
                {"name": "diverging", "a": 0, "b": 2, "segs": [{"arc": {"radius": 500, "sweep_deg": 15}}]}],
      "positions": [{"name": "straight", "roads": [0]}, {"name": "diverging", "roads": [1]}]}},
    {"part_no": "B50", "def": {"kind": "buffer",
      "points": [{"x": 0, "y": 0, "heading": 180, "connect": true}, {"x": 50, "y": 0, "heading": 0, "connect": false}],
      "roads": [{"name": "straight", "a": 0, "b": 1, "segs": [{"straight": {"len": 50}}]}]}},
    {"part_no": "F900", "def": {"kind": "flex", "max_len_mm": 900,
      "points": [{"x": 0, "y": 0, "heading": 180, "connect": true}, {"x": 900, "y": 0, "heading": 0, "connect": true}],
      "roads": [{"name": "straight", "a": 0, "b": 1, "segs": [{"straight": {"len": 900}}]}]}},
    {"part_no": "D10", "def": {"kind": "track",
      "points": [{"x": 0, "y": 0, "heading": 180, "connect": false}, {"x": 10, "y": 0, "heading": 0, "connect": false}],
      "roads": [{"name": "straight", "a": 0, "b": 1, "segs": [{"straight": {"len": 10}}]}]}},
    {"part_no": "VC", "def": {"kind": "track"},
      "params": [{"name": "angle", "min": 5, "max": 90, "default": 30, "unit": "deg"}],
      "template": {"kind": "track",
        "points": [{"x": 0, "y": 0, "heading": 180, "connect": true}, {"connect": true}],
        "roads": [{"name": "curve", "a": 0, "b": 1, "segs": [{"arc": {"radius": 360, "sweep_deg": "$angle"}}]}]}},
    {"part_no": "TT", "def": {"kind": "turntable",
      "points": [{"x": -146.5, "y": 0, "heading": 180, "connect": true}, {"x": 146.5, "y": 0, "heading": 0, "connect": true},
                 {"x": 89.5, "y": 0, "heading": 180, "connect": false}, {"x": 146.5, "y": 0, "heading": 0, "connect": true},
                 {"x": 0, "y": 89.5, "heading": 270, "connect": false}, {"x": 0, "y": 146.5, "heading": 90, "connect": true}],
      "roads": [{"name": "bridge", "a": 0, "b": 1, "segs": [{"straight": {"len": 293}}]},
                {"name": "stall1", "a": 2, "b": 3, "segs": [{"straight": {"len": 57}}]},
                {"name": "stall2", "a": 4, "b": 5, "segs": [{"straight": {"len": 57}}]}],
      "extent": [[-146.5, -29], [146.5, -29], [146.5, 29], [-146.5, 29]]}}
  ]
})";

// Differs from the test system in having gauge 0, no rails, a "guide" entry and no joint play of
// its own. Its one part runs from x = 0 to x = 100, matching the segment length of 100.
inline constexpr std::string_view kGuideSystem = R"({
  "format_version": 1, "id": "guide", "system": "Guide", "manufacturer": "Test", "gauge_mm": 0, "bed_mm": 20, "rails": 0, "profile": "wire", "guide": "wire",
  "parts": [
    {"part_no": "G100", "def": {"kind": "track",
      "points": [{"x": 0, "y": 0, "heading": 180, "connect": true}, {"x": 100, "y": 0, "heading": 0, "connect": true}],
      "roads": [{"name": "straight", "a": 0, "b": 1, "segs": [{"straight": {"len": 100}}]}]}}
  ]
})";

// The reference stays valid until the program's static objects are destroyed, and the tests of one
// process share the object, hence const.
inline const tracklib::Library &piece_library() {
    // The language runs this initializer once even when threads call together. If it throws, the
    // static stays uninitialized and the next call tries again.
    static const tracklib::Library lib = [] {
        std::vector<tracklib::SystemFile> files;
        for (std::string_view text : {kTestSystem, kGuideSystem}) {
            auto f = json::from_library_text<tracklib::SystemFile>(text);
            // Stops at the first text that does not decode, with the decoder's own message; a text
            // that decodes but does not resolve fails later, in make_library.
            if (!f.ok())
                throw std::runtime_error(f.error());
            // Moved out because f ends with this pass of the loop.
            files.push_back(std::move(*f));
        }
        // Both systems go into a single call, so that parts of either are found in the one
        // library.
        return make_library(std::move(files));
    }();
    return lib;
}

} // namespace cv::test
