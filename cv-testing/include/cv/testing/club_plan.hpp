#pragma once
// Club plans for the benchmarks that time what a user waits for: an oval of
// Märklin C track (R2 curves) with a station on one side, eight passing
// loops and a stub siding (17 turnouts), laid piece by piece through the
// editor's own add-piece command so that every joint is joined as the
// editor joins it, the oval closing on its first piece. The oval is copied
// side by side; each copy stands on a board of its own with one hill (a
// contour and a height point), one pond, one forest and one road. Sections,
// gaps and blocks come from the editor's block proposal.
//
// One copy is 177 pieces (194 edges, 17 turnouts, 69 sections, 23 blocks,
// 87 gaps): 11 copies give 1,947 pieces and 2,134 edges, 57 give 10,089
// pieces and 11,058 edges. The plan is the same for the same options. Needs cv-edit and
// cv-track-lib (the built-in library's "Maerklin H0 C").

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <filesystem>
#include <limits>
#include <numbers>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cv/base/check.hpp"
#include "cv/edit/apply.hpp"
#include "cv/edit/command.hpp"
#include "cv/edit/extensions.hpp"
#include "cv/layout/file/layout_file.hpp"
#include "cv/layout/layout.hpp"
#include "cv/tracklib/library.hpp"

namespace cv::test {

struct ClubPlanOptions {
    int copies = 11;     // ovals side by side, each on its own board
    bool scenery = true; // false: the track, sections and blocks alone, no boards nor terrain
};

inline constexpr int kClubCopies2k = 11;  // 1,947 pieces
inline constexpr int kClubCopies10k = 57; // 10,089 pieces
inline constexpr int kClubPiecesPerCopy = 177;
inline constexpr int kClubTurnoutsPerCopy = 17;
inline constexpr double kClubCopyPitchMm = 1500; // from one copy's board to the next, in y

namespace club_detail {

inline constexpr std::string_view kSystem = "Maerklin H0 C";

// Places pieces of `system` through the editor's command, one edit scope
// for the whole plan, as a batch of pieces is placed.
struct Laying {
    Layout &l;
    const tracklib::Library &lib;
    std::string_view system;
    edit::Extensions ext;
    edit::EditScope scope;

    Laying(Layout &plan, const tracklib::Library &library, std::string_view of = kSystem)
        : l(plan), lib(library), system(of) {}

    std::vector<std::string> piece(std::string_view part, std::optional<EdgeEnd> at, std::size_t port,
                                   std::optional<Pose> pose = std::nullopt) {
        edit::AddPiece c;
        c.system = std::string(system);
        c.part_no = std::string(part);
        c.at = std::move(at);
        c.port = port;
        c.pose = pose;
        auto r = edit::apply_command(l, lib, ext, edit::EditCommand{c}, scope);
        CV_CHECK(r.ok(), "club plan: placing " + std::string(part) + ": " +
                             (r.ok() ? std::string() : std::string(r.error())));
        return r->changed;
    }
    // A plain piece onward from `end`: its far end.
    EdgeEnd on(std::string_view part, const EdgeEnd &end) { return {piece(part, end, 0).front(), End::B}; }
    // The same piece laid the other way round, turning the other way.
    EdgeEnd back(std::string_view part, const EdgeEnd &end) {
        return {piece(part, end, 1).front(), End::A};
    }
    EdgeEnd run(std::string_view part, EdgeEnd end, int n) {
        for (int i = 0; i < n; ++i)
            end = on(part, end);
        return end;
    }
};

inline std::vector<Vec2> ellipse(Vec2 c, double rx, double ry, int n) {
    std::vector<Vec2> out;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * std::numbers::pi * i / n;
        out.push_back({c.x + rx * std::cos(a), c.y + ry * std::sin(a)});
    }
    return out;
}

inline std::vector<Vec2> rect(double x0, double y0, double x1, double y1) {
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

// One oval from (0, y) heading along +x: the station side first, then the
// far curve, the plain side and the near curve, which meets the first piece.
inline void lay_oval(Laying &lay, double y) {
    constexpr int kLoops = 8;
    constexpr int kLoopStraights = 3;
    EdgeEnd end{lay.piece("24188", std::nullopt, 0, Pose{{0, y}, 0}).front(), End::B};
    end = lay.on("24188", end);
    for (int k = 0; k < kLoops; ++k) {
        // A passing loop: a turnout off the main, a counter curve onto the
        // parallel track 77.5 mm inside, and back into a turnout of the other
        // hand on the main; the loop's last curve meets that turnout's branch
        // 0.15 mm off, within the joints' play.
        auto out = lay.piece("24611", end, 0);
        EdgeEnd main{out[0], End::B};
        EdgeEnd loop{out[1], End::B};
        main = lay.on("24172", main);
        main = lay.run("24188", main, kLoopStraights);
        main = lay.on("24172", main);
        auto in = lay.piece("24612", main, 1);
        end = EdgeEnd{in[0], End::A};
        loop = lay.back("24224", loop);
        loop = lay.run("24188", loop, kLoopStraights);
        (void)lay.back("24224", loop); // meets the second turnout's branch
    }
    // A stub siding ending at a buffer stop, outside the oval: the far curve
    // that follows would cross it inside.
    auto stub = lay.piece("24612", end, 0);
    end = EdgeEnd{stub[0], End::B};
    EdgeEnd siding = lay.on("24224", EdgeEnd{stub[1], End::B});
    siding = lay.run("24188", siding, 5);
    (void)lay.piece("24977", siding, 0);
    end = lay.run("24230", end, 6);
    // The plain side, as long as the station side.
    end = lay.on("24188", end);
    for (int k = 0; k < kLoops; ++k) {
        end = lay.on("24172", end);
        end = lay.run("24188", end, 5);
        end = lay.on("24172", end);
    }
    end = lay.run("24188", end, 2);
    (void)lay.run("24230", end, 6);
}

// The board under one copy and its scenery; `lo`, `hi` bound the copy's track.
inline void board_with_scenery(Layout &l, int copy, Vec2 lo, Vec2 hi) {
    const double mid_y = (lo.y + hi.y) / 2;
    const double x0 = lo.x - 300, x1 = hi.x + 300;
    Board b;
    b.name = "Board " + std::to_string(copy + 1);
    b.outline = rect(x0, mid_y - kClubCopyPitchMm / 2, x1, mid_y + kClubCopyPitchMm / 2);
    l.boards.push_back(std::move(b));

    // Inside the oval, clear of the loops 77.5 mm in from the station side.
    const double w = hi.x - lo.x;
    const double in_lo = mid_y - 250, in_hi = mid_y + 250;
    Terrain &t = *l.terrain;
    Contour hill;
    hill.points = ellipse({lo.x + 0.22 * w, mid_y}, 800, 230, 16);
    hill.height_mm = 60;
    t.contours.push_back(std::move(hill));
    t.points.push_back(HeightPoint{lo.x + 0.22 * w, mid_y, 110});
    Water pond;
    pond.outline = ellipse({lo.x + 0.48 * w, mid_y}, 450, 200, 12);
    pond.level_mm = -5;
    pond.depth_mm = 15;
    t.waters.push_back(std::move(pond));
    Forest f;
    f.outline = rect(lo.x + 0.62 * w, in_lo, lo.x + 0.82 * w, in_hi);
    f.per_m2 = 40;
    f.mix = {{TreeKind::spruce, 3}, {TreeKind::beech, 1}};
    f.min_mm = 60;
    f.max_mm = 160;
    f.seed = static_cast<u64>(copy + 1);
    t.forests.push_back(std::move(f));
    // Along the board's outer edge, clear of the curves.
    Road r;
    const double ry = hi.y + 180 > mid_y + kClubCopyPitchMm / 2 - 60 ? lo.y - 180 : hi.y + 180;
    r.points = {{x0 + 100, ry}, {(x0 + x1) / 2, ry}, {x1 - 100, ry}};
    r.width_mm = 60;
    t.roads.push_back(std::move(r));
}

} // namespace club_detail

// The plan `o` describes, from the process's track library.
inline Layout club_plan(const ClubPlanOptions &o = {}) {
    const tracklib::Library &lib = tracklib::Library::global();
    Layout l;
    l.name = "club " + std::to_string(o.copies) + (o.scenery ? "" : " bare");
    std::vector<std::pair<Vec2, Vec2>> bounds;
    {
        club_detail::Laying lay(l, lib);
        for (int c = 0; c < o.copies; ++c) {
            const std::size_t first = l.nodes.size();
            club_detail::lay_oval(lay, kClubCopyPitchMm * c);
            Vec2 lo{std::numeric_limits<double>::max(), std::numeric_limits<double>::max()};
            Vec2 hi{-lo.x, -lo.y};
            for (std::size_t i = first; i < l.nodes.size(); ++i) {
                lo = {std::min(lo.x, l.nodes[i].pos.x), std::min(lo.y, l.nodes[i].pos.y)};
                hi = {std::max(hi.x, l.nodes[i].pos.x), std::max(hi.y, l.nodes[i].pos.y)};
            }
            bounds.emplace_back(lo, hi);
        }
        // Any command other than a piece settles what the scope kept.
        auto blocks = edit::apply_command(l, lib, lay.ext, edit::EditCommand{edit::ProposeBlocks{}}, lay.scope);
        CV_CHECK(blocks.ok(), "club plan: proposing blocks: " +
                                  (blocks.ok() ? std::string() : std::string(blocks.error())));
    }
    if (o.scenery) {
        l.terrain = Terrain{};
        for (std::size_t c = 0; c < bounds.size(); ++c)
            club_detail::board_with_scenery(l, static_cast<int>(c), bounds[c].first, bounds[c].second);
    }
    return l;
}

// The plan written into `dir` as "club-<copies>[-bare].cv-layout.json"; the path.
inline std::filesystem::path write_club_plan(const std::filesystem::path &dir, const ClubPlanOptions &o = {}) {
    const std::filesystem::path p =
        dir / ("club-" + std::to_string(o.copies) + (o.scenery ? "" : "-bare") + ".cv-layout.json");
    auto saved = save_layout_file(p, club_plan(o));
    CV_CHECK(saved.ok(), "club plan: writing " + p.string());
    return p;
}

} // namespace cv::test
