/*
 * Lays ribs and stringers over the chosen boards and stores them as frame profiles in the terrain.
 * `make_frame_grid` works on a copy of the terrain: it drops old frames if asked, appends the new
 * ones board by board through `make_profiles` and `line_profile`, matches the crossings, and
 * applies the result as one batch. The layout changes only at that last step, so each earlier
 * return leaves it as it was.
 */
#include "app/terrain/frame_grid.hpp"

#include <algorithm>

#include "app/canvas/view/sampling.hpp"
#include "app/core/editor.hpp"
#include "app/terrain/plan_caches.hpp"
#include "app/terrain/terrain_state.hpp"
#include "cv/base/utf8.hpp"
#include "cv/edit/command.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/layout/layout.hpp"
#include "cv/layout/polygon.hpp"
#include "cv/layout/terrain/outline.hpp"
#include "cv/layout/terrain/profile_points.hpp"

namespace cv::gui {

namespace {

double scale_factor(const Layout &l) {
    // Lengths are given for 1:87 and shrink or grow with the scale: at 1:160 the factor is
    // 0.54375, so 300 mm becomes about 163 mm. A scale below 1 counts as 1, which also rules out
    // dividing by zero.
    return 87.0 / std::max(l.settings.effective_scale(), 1.0);
}

} // namespace

FrameGridSettings default_frame_grid(const Layout &l) {
    const double k = scale_factor(l);
    FrameGridSettings s;
    if (l.boards.size() == 1)
        s.board = 0;
    s.ribs_mm = 300 * k;
    s.stringers_mm = 400 * k;
    return s;
}

std::string board_label(const Layout &l, std::size_t index) {
    if (index < l.boards.size() && !l.boards[index].name.empty())
        return l.boards[index].name;
    return i18n::tr("grid-board-n", {{"n", index + 1}});
}

bool frame_on_board(const Layout &l, const Profile &p, std::size_t index) {
    if (!p.frame || p.points.size() < 2 || index >= l.boards.size() || l.boards[index].outline.empty())
        return false;
    const std::vector<double> lengths = geom::cumulative_lengths(p.points);
    // The middle is measured along the line rather than taken from the middle point of the list,
    // so a frame reaching over two boards is judged by where half its length falls.
    const Vec2 mid = geom::point_at_distance(p.points, lengths, lengths.back() / 2).first;
    return outline_contains(l.boards[index].outline, mid);
}

std::vector<std::size_t> grid_boards(const Layout &l, const std::optional<std::size_t> &board) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < l.boards.size(); ++i)
        if ((!board || *board == i) && l.boards[i].outline.size() > 2)
            out.push_back(i);
    return out;
}

std::size_t frames_on_boards(const Layout &l, const std::vector<std::size_t> &boards) {
    if (!l.terrain)
        return 0;
    return static_cast<std::size_t>(std::count_if(l.terrain->profiles.begin(), l.terrain->profiles.end(),
                                                  [&](const Profile &p) {
                                                      return std::any_of(boards.begin(), boards.end(), [&](std::size_t b) {
                                                          return frame_on_board(l, p, b);
                                                      });
                                                  }));
}

namespace frame_grid {

Profile line_profile(const geom::GridLine &line, const std::vector<geom::GridLine> &all, double step_mm,
                     const HeightField *ground, double default_height, RunState &run) {
    std::vector<std::vector<Vec2>> crossing;
    // Lines of the same family are left out, which also keeps the line itself off its own list of
    // crossings.
    for (const geom::GridLine &g : all)
        if (g.family != line.family)
            crossing.push_back({g.start, g.end});
    Profile p;
    p.points = {line.start, line.end};
    for (const auto &[at, h] : terrain::profile_along(line.start, line.end, crossing, step_mm, ground, default_height))
        p.heights.push_back(ProfilePoint{at, h});
    // Needs `p.heights` already filled, as the clear distances are worked out from them.
    p.sampled = geom::distances_clear_of_crossings(line.start, line.end, crossing, p.heights);
    p.name = line.family == geom::GridFamily::rib ? std::to_string(line.index + 1)
                                                  : terrain::column_letters(line.index);
    // Counted before this piece is added to `run`, so the first piece gets 0 and no letter, the
    // second 1 and "b" (97 + 1), the third "c". The cap keeps the value within the Unicode range.
    const std::size_t earlier = static_cast<std::size_t>(
        std::count(run.begin(), run.end(), std::pair{line.family, line.index}));
    run.emplace_back(line.family, line.index);
    if (earlier > 0)
        utf8::append(p.name, static_cast<char32_t>(97 + std::min<std::size_t>(earlier, 0x10FFFF - 97)));
    p.frame = true;
    return p;
}

std::vector<Profile> make_profiles(const std::vector<Vec2> &outline, double ribs_mm, double stringers_mm,
                                   double step_mm, const HeightField *ground, double default_height) {
    const std::vector<geom::GridLine> lines = geom::polygon_grid_lines(outline, ribs_mm, stringers_mm);
    // Fresh for each outline, so the piece letters start again on the next board.
    RunState run;
    std::vector<Profile> out;
    for (const geom::GridLine &line : lines)
        out.push_back(line_profile(line, lines, step_mm, ground, default_height, run));
    return out;
}

} // namespace frame_grid

namespace ground {

bool make_frame_grid(TerrainState &ts, Editor &ed, const FrameGridSettings &s) {
    // Taken before old frames are removed from the copy, so the new frames follow the ground as it
    // stands with those frames still in it.
    const std::optional<HeightField> ground = ground_with_sculpt(ed.terrain_caches(), ed);
    const Layout &l = ed.layout();
    const double k = scale_factor(l);
    Terrain t = l.terrain ? *l.terrain : Terrain{};
    const std::vector<std::size_t> boards = grid_boards(l, s.board);
    // Nothing to lay a grid over: no step (an empty step would only puzzle).
    if (boards.empty())
        return false;
    if (s.replace)
        std::erase_if(t.profiles, [&](const Profile &p) {
            return std::any_of(boards.begin(), boards.end(), [&](std::size_t b) { return frame_on_board(l, p, b); });
        });
    // Read after the removal, as that shifts the indices; from here on, `first` marks where the
    // new frames begin.
    const std::size_t first = t.profiles.size();
    // Each board numbers its lines from the start, so in a layout of several boards the label goes
    // in front to tell them apart, as in "Board 1 2b", even when only one board is chosen.
    const bool named = boards.size() > 1 || l.boards.size() > 1;
    for (std::size_t b : boards) {
        const Board &board = l.boards[b];
        for (Profile &p : frame_grid::make_profiles(board.outline, s.ribs_mm, s.stringers_mm, 200 * k,
                                                    ground ? &*ground : nullptr, board.z_mm)) {
            if (named)
                p.name = board_label(l, b) + " " + p.name;
            t.profiles.push_back(std::move(p));
        }
    }
    if (l.terrain ? t == *l.terrain : t == Terrain{})
        return false;
    // Waits until the frames of all chosen boards are in `t`, so each call also finds the ones
    // added after its own.
    for (std::size_t i = first; i < t.profiles.size(); ++i)
        terrain::match_profile_crossings(t, i, k);
    edit::SetTerrain set;
    // Fills only the `Terrain` part of the command; `t` is moved from and must not be read after
    // this.
    static_cast<Terrain &>(set) = std::move(t);
    edit::Batch batch;
    batch.name = i18n::tr("grid-title");
    batch.commands.push_back(edit::EditCommand(std::move(set)));
    if (!ed.apply(edit::EditCommand(std::move(batch))).ok())
        return false;
    // The applied layout is asked whether a new frame exists, and the first one becomes the
    // strip's profile. If the run only removed frames, the choice stays as it was.
    if (ed.layout().terrain && ed.layout().terrain->profiles.size() > first)
        ts.strip_profile = first;
    return true;
}

} // namespace ground

} // namespace cv::gui
