#pragma once
// A hand-built import report, its text as `import --report` prints it, and
// the importer of the tests' build of the program, which reads a layout
// file as the plan and reports this report for it.

#include <string>

#include "cv/server/plan_loader.hpp"

namespace cv::program::test {

// Every field set; the open ends of object 7 lie apart in the list, and
// the headings need bringing into range.
inline server::ImportReport sample_report() {
    server::ImportReport r;
    r.format = "RailModeller";
    r.format_version = 7;
    r.objects = 12;
    r.pieces = 9;
    r.drawings = 2;
    r.parts = {{"DKW", 1}, {"24611", 1234}, {"24188", 5}};
    r.library_turnouts = 3;
    r.approximate = {{4, "R9"}};
    r.unknown = {{"S12", 8, "symbol (no track)"}, {"", 9, "empty"}};
    r.ends_total = 18;
    r.ends_connected = 14;
    r.open_ends = {
        {"e7", 7, 0, 100.04, -20.06, 270, std::nullopt},
        {"e3", 3, 1, 0, 0, -180, server::NearestEnd{"e7", 7, 12.346, 1.26}},
        {"e7", 7, 2, 300, 400, -190, std::nullopt},
        {"e12", 12, 0, -5, 5, 725, std::nullopt},
    };
    r.conflicts = {"two pieces at one place"};
    r.notes = {"heights guessed"};
    return r;
}

inline const std::string kSampleReportText =
    "RailModeller file v7, 12 objects\n"
    "track pieces: 9, drawings: 2\n"
    "parts:\n"
    "    5 \u00d7 24188\n"
    "  1234 \u00d7 24611\n"
    "    1 \u00d7 DKW\n"
    "turnouts from library: 3\n"
    "  APPROXIMATE (not in library, segments from origin): obj 4 R9\n"
    "  skipped: obj 8 S12 (symbol (no track))\n"
    "  skipped: obj 9  (empty)\n"
    "ends: 14 of 18 connected, 4 open\n"
    "  obj 3 e3:\n"
    "    end 1 at (0.0, 0.0) heading 180.0; nearest obj 7 e7 at 12.35 mm, "
    "angle error 1.3\u00b0\n"
    "  obj 7 e7:\n"
    "    end 0 at (100.0, -20.1) heading -90.0\n"
    "    end 2 at (300.0, 400.0) heading 170.0\n"
    "  obj 12 e12:\n"
    "    end 0 at (-5.0, 5.0) heading 5.0\n"
    "  CONFLICT: two pieces at one place\n"
    "  NOTE: heights guessed\n";

} // namespace cv::program::test
