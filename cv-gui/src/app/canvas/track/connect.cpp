/*
 * Joins open track ends, either directly across a small gap or through a connection of flex or set
 * pieces. A connection starts with `connect_setup`, which records both ends and solves for piece
 * combinations; changing an end solves again. The choice then becomes an edit command, which can
 * be previewed on a copy of the layout and is finally applied to the editor. The solver's
 * candidates live in the `ConnectSetup`, so they are only as current as the last `solve_connect`.
 */
#include "app/canvas/track/connect.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include <fmt/format.h>

#include "app/canvas/track/snap.hpp"
#include "app/core/editor.hpp"
#include "cv/edit/apply.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/i18n/numbers.hpp"
#include "cv/layout/geom.hpp"
#include "cv/layout/join.hpp"
#include "cv/layout/plan_edit.hpp"
#include "cv/layout/settings.hpp"

namespace cv::gui::tools {

namespace {

Pose pose_of(const EndPose &p) {
    return Pose{{p.x, p.y}, p.heading};
}

bool has_end(const NearGap &g, const EdgeEnd &e) {
    return g.first == e || g.second == e;
}

} // namespace

// `from_menu` changes only the wording of the status; the join is the same either way, and a
// failure's reason is shown in both.
void close_gap(Editor &ed, const plan_edit::Bridge &pair, bool from_menu) {
    auto done = ed.try_edit([&](Layout &l) { return join_ends(l, pair); });
    std::string &status = ed.core_state().status;
    if (from_menu)
        status = done.ok() ? i18n::tr("ctx-gap-joined")
                           : i18n::tr("ctx-gap-not-joined", {{"error", done.error()}});
    else
        status = done.ok() ? std::string("gap closed") : "cannot close gap: " + done.error();
}

void leave_gap_open(Editor &ed, const plan_edit::Bridge &pair) {
    (void)ed.edit_layout([&](Layout &l) { mark_gap_open(l, pair); });
}

void join_near_gap(Editor &ed) {
    const std::optional<EdgeEnd> &marked_end = ed.canvas_state().marked_end;
    const std::vector<NearGap> gaps = find_gaps(ed.layout());
    const Limits limits = ed.layout().settings.limits();
    const NearGap *taken = nullptr;
    // A gap at the marked end is taken first and without a tolerance check here, so an explicit
    // choice reaches the join, whose own result then decides.
    if (marked_end)
        for (const NearGap &g : gaps)
            if (has_end(g, *marked_end)) {
                taken = &g;
                break;
            }
    // Otherwise the first gap in list order that meets both limits is taken, not the narrowest
    // one. A gap close enough but too far off in angle is passed over.
    if (!taken)
        for (const NearGap &g : gaps)
            if (g.distance_mm <= limits.tolerance_mm && g.angle_deg <= limits.tolerance_deg) {
                taken = &g;
                break;
            }
    if (!taken) {
        ed.core_state().status = i18n::tr("status-nothing-to-join");
        return;
    }
    (void)ed.apply(edit::EditCommand{edit::Join{taken->first, taken->second}});
}

std::vector<EndHere> open_ends_here(const Layout &l, const EdgeEnd &end) {
    // Ends this close lie at one point: the pick cannot tell them apart.
    constexpr double kSamePointMm = 1;
    const std::vector<OpenEnd> open = open_end_poses(l);
    // The end asked about must itself be open; if it is not, the list is empty. When it is open it
    // appears in its own result, being at distance 0 from itself.
    const auto it = std::find_if(open.begin(), open.end(), [&](const OpenEnd &e) { return e.end == end; });
    std::vector<EndHere> out;
    if (it == open.end())
        return out;
    for (const OpenEnd &e : open)
        if (std::hypot(e.pos.x - it->pos.x, e.pos.y - it->pos.y) < kSamePointMm)
            if (const std::optional<EndPose> p = end_pose(l, e.end))
                out.push_back({e.end, p->z});
    return out;
}

void choose_connect_end(const Editor &ed, ConnectSetup &state, bool first, const EdgeEnd &end) {
    const std::vector<EndHere> &here = first ? state.a_here : state.b_here;
    EdgeEnd &mine = first ? state.a : state.b;
    const EdgeEnd &other = first ? state.b : state.a;
    // Refuses an end already used on either side, which would join it to itself, and one not in
    // the list gathered at setup. A refusal leaves the candidates and the error as they were.
    if (end == mine || end == other ||
        std::none_of(here.begin(), here.end(), [&](const EndHere &h) { return h.end == end; }))
        return;
    mine = end;
    // The old error belonged to the previous pair of ends, and so did the candidates, hence the
    // new solve.
    state.error.reset();
    solve_connect(ed, state);
}

ConnectSetup connect_setup(const Editor &ed, const EdgeEnd &a, const EdgeEnd &b) {
    ConnectSetup s;
    s.a = a;
    s.b = b;
    s.a_here = open_ends_here(ed.layout(), a);
    s.b_here = open_ends_here(ed.layout(), b);
    const std::string &palette_system = ed.palette_state().palette_system;
    s.system = !palette_system.empty() ? palette_system : ed.layout_systems().front();
    // The layout's minimum radius wins when it is above the default, so the proposed radius does
    // not start below the limit.
    s.radius_mm = std::max(ed.layout().settings.limits().min_radius_mm, kConnectRadiusMm);
    // Solving comes last because it reads the ends and the system set above.
    solve_connect(ed, s);
    return s;
}

void start_connect(Editor &ed, const EdgeEnd &a, const EdgeEnd &b) {
    ed.canvas_state().connect = connect_setup(ed, a, b);
}

void solve_connect(const Editor &ed, ConnectSetup &state) {
    const Layout &l = ed.layout();
    const std::optional<EndPose> a = end_pose(l, state.a);
    const std::optional<EndPose> b = end_pose(l, state.b);
    if (!a || !b)
        return;
    // Cleared on each solve, so switching `owned_only` off lifts the restriction and a changed
    // system does not keep the former one's parts.
    state.options.only.clear();
    if (state.owned_only) {
        // Stock counts only as a yes or no: a part owned once is allowed without passing on the
        // quantity. The search of the list keeps a part number that occurs in several inventory
        // items from being added twice.
        for (const edit::InventoryItem &item : ed.core_state().inventory.items)
            if (item.system == state.system && item.owned > 0 &&
                std::find(state.options.only.begin(), state.options.only.end(), item.part_no) ==
                    state.options.only.end())
                state.options.only.push_back(item.part_no);
        // An empty list means every part to the solver; owning none of the
        // system's parts must find nothing instead.
        if (state.options.only.empty()) {
            state.candidates.clear();
            state.solved = false;
            return;
        }
    }
    const Limits limits = l.settings.limits();
    edit::connect::SolveResult r =
        edit::connect::solve_pieces(ed.edit_session().library(), state.system, pose_of(*a), pose_of(*b),
                                    limits.tolerance_mm, limits.tolerance_deg, state.options);
    state.candidates = std::move(r.solutions);
    state.solved = r.budget_stop;
}

// Without a card, part and maximum length keep the command's defaults; the same holds for the
// radius while `use_radius` is off.
edit::EditCommand flex_connect_command(const ConnectSetup &state,
                                       const std::optional<FlexCard> &card) {
    edit::ConnectFlex how;
    if (card) {
        how.part_no = card->part;
        how.max_len_mm = card->length_mm;
    }
    if (state.use_radius)
        how.radius_mm = state.radius_mm;
    return edit::EditCommand{edit::Connect{state.a, state.b, edit::ConnectHow{std::move(how)}}};
}

// The command carries the index and the search settings, not the pieces themselves. The options go
// along as the last solve left them, including the list of owned parts, since the index was chosen
// from candidates found under them.
edit::EditCommand pieces_connect_command(const ConnectSetup &state, std::size_t index) {
    edit::ConnectPieces how;
    how.system = state.system;
    how.index = index;
    how.options = state.options;
    return edit::EditCommand{edit::Connect{state.a, state.b, edit::ConnectHow{std::move(how)}}};
}

std::string pieces_summary(const edit::connect::Solution &s) {
    std::vector<std::string> groups;
    // Merges only neighbouring equal parts, so the text keeps the laying order: A, A, B, A reads
    // "2 × A + B + A", not "3 × A + B". Each pass ends at the start of the next run, so j is
    // always beyond i.
    for (std::size_t i = 0; i < s.pieces.size();) {
        std::size_t j = i;
        while (j < s.pieces.size() && s.pieces[j].part_no == s.pieces[i].part_no)
            ++j;
        const std::size_t n = j - i;
        groups.push_back(n > 1 ? fmt::format("{} × {}", n, s.pieces[i].part_no)
                               : s.pieces[i].part_no);
        i = j;
    }
    return fmt::format("{}", fmt::join(groups, " + "));
}

std::string solution_fit_text(const edit::connect::Solution &s) {
    switch (s.fit) {
    case edit::connect::Fit::Exact:
        return i18n::tr("conn-exact");
    case edit::connect::Fit::WithinPlay:
        return i18n::tr("conn-within-play", {{"mm", i18n::fmt_decimal(s.distance_mm, 1)},
                                             {"play", i18n::fmt_decimal(s.play_mm, 1)}});
    case edit::connect::Fit::WithinTolerance:
        // Leaves the switch for the plain figures below, which show the remaining distance and
        // angle.
        break;
    }
    return fmt::format("{} mm, {}°", i18n::fmt_decimal(s.distance_mm, 1),
                       i18n::fmt_decimal(s.heading_diff_deg, 1));
}

std::vector<std::vector<Vec2>> connect_preview(const Editor &ed, const edit::EditCommand &command) {
    // The command runs on a copy, so a preview leaves the editor's layout untouched.
    Layout copy = ed.layout();
    std::set<std::string> before;
    for (const Edge &e : copy.edges)
        before.insert(e.id);
    auto done = edit::apply_command(copy, ed.edit_session().library(), ed.edit_session().extensions(),
                                     command);
    std::vector<std::vector<Vec2>> out;
    if (!done.ok())
        return out;
    // New track is recognised by an id absent before the command. An edge that keeps its id is not
    // drawn, even if the command altered it. A failed command gives an empty preview.
    for (const Edge &e : copy.edges)
        if (!before.contains(e.id))
            out.push_back(sample_points(e.geometry, kConnectPreviewStepMm));
    return out;
}

bool connect_commit(Editor &ed, ConnectSetup &state, edit::EditCommand command) {
    if (ed.apply(std::move(command)).ok())
        return true;
    // Copied at once after the failed apply, because the status is shared and a later action may
    // overwrite it, while the setup keeps its own message until an end is changed.
    state.error = ed.core_state().status;
    return false;
}

} // namespace cv::gui::tools
