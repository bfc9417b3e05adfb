// The templates and track tools on every track system of the built-in
// catalogue, sent as the edit commands the MCP server and the editor's menus
// send, on the board a new plan gets and on a large one. Each either lays
// track that the layout's own checks pass with no error and no open end the
// tool did not mean, or refuses with a reason listed below.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "cv/edit/findings.hpp"
#include "cv/edit/session.hpp"
#include "cv/json/parse.hpp"
#include "cv/json/write.hpp"
#include "cv/layout/nem.hpp"
#include "cv/layout/runs.hpp"
#include "cv/layout/terrain/grade.hpp"
#include "cv/tracklib/scales.hpp"
#include "ops/templates.hpp"

namespace cv::edit {
namespace {

const tracklib::Library &lib() { return tracklib::Library::global(); }

struct BoardSize {
    const char *name;
    double width, depth;
};
constexpr BoardSize kBoards[] = {{"2440 × 1220", 2440, 1220}, {"3400 × 1500", 3400, 1500}};

// Refusals that are right: what the system lacks for the tool on that board
// ("" for both). "oval" stands for every oval and for Connect, which needs
// one to cut.
struct Refusal {
    const char *system, *tool, *board, *message;
};
const Refusal kRefusals[] = {
    {"Huebner 1", "oval", "2440 × 1220",
     "no Huebner 1 curve fits a board 1220 mm deep"},
    {"Huebner 1", "oval", "3400 × 1500",
     "no Huebner 1 curve fits a board 1500 mm deep"},
    {"Huebner 1", "helix", "2440 × 1220",
     "no Huebner 1 curve fits a helix on a board 2440 × 1220 mm"},
    {"Huebner 1", "helix", "3400 × 1500",
     "no Huebner 1 curve fits a helix on a board 3400 × 1500 mm"},
    {"LGB", "oval", "2440 × 1220",
     "no LGB curve fits a board 1220 mm deep"},
    {"LGB", "helix", "2440 × 1220",
     "no LGB curve fits a helix on a board 2440 × 1220 mm"},
    {"LGB", "helix", "3400 × 1500",
     "no LGB curve that fits the board is wide enough for a helix rising 334 mm a turn within 4.0 %: the widest, R600, climbs 8.86 %"},
    {"Lenz Spur 0", "oval", "2440 × 1220",
     "no Lenz Spur 0 curve fits a board 1220 mm deep"},
    {"Lenz Spur 0", "oval", "3400 × 1500",
     "no Lenz Spur 0 curve fits a board 1500 mm deep"},
    {"Lenz Spur 0", "helix", "2440 × 1220",
     "no Lenz Spur 0 curve fits a helix on a board 2440 × 1220 mm"},
    {"Lenz Spur 0", "helix", "3400 × 1500",
     "no Lenz Spur 0 curve fits a helix on a board 3400 × 1500 mm"},
    {"Lionel FasTrack", "helix", "2440 × 1220",
     "no Lionel FasTrack curve that fits the board is wide enough for a helix rising 179 mm a turn within 4.0 %: the widest, R457, climbs 6.23 %"},
    {"Lionel FasTrack", "helix", "3400 × 1500",
     "no Lionel FasTrack curve that fits the board is wide enough for a helix rising 179 mm a turn within 4.0 %: the widest, R610, climbs 4.67 %"},
    {"Maerklin Spur 1", "oval", "2440 × 1220",
     "no Maerklin Spur 1 curve fits a board 1220 mm deep"},
    {"Maerklin Spur 1", "helix", "2440 × 1220",
     "no Maerklin Spur 1 curve fits a helix on a board 2440 × 1220 mm"},
    {"Maerklin Spur 1", "helix", "3400 × 1500",
     "no Maerklin Spur 1 curve that fits the board is wide enough for a helix rising 242 mm a turn within 4.0 %: the widest, R600, climbs 6.42 %"},
    {"Minitrains H0e", "helix", "",
     "no Minitrains H0e curve that fits the board is wide enough for a helix rising 104 mm a turn within 4.0 %: the widest, R215, climbs 7.75 %"},
    {"Piko G", "oval", "2440 × 1220",
     "no Piko G curve fits a board 1220 mm deep"},
    {"Piko G", "helix", "2440 × 1220",
     "no Piko G curve fits a helix on a board 2440 × 1220 mm"},
    {"Piko G", "helix", "3400 × 1500",
     "no Piko G curve that fits the board is wide enough for a helix rising 334 mm a turn within 4.0 %: the widest, R600, climbs 8.86 %"},
    {"Tillig Tram H0", "helix", "",
     "no Tillig Tram H0 curve that fits the board is wide enough for a helix rising 104 mm a turn within 4.0 %: the widest, R250, climbs 6.62 %"},
    {"Trix Express H0", "helix", "",
     "no Trix Express H0 curve that fits the board is wide enough for a helix rising 104 mm a turn within 4.0 %: the widest, R402, climbs 4.12 %"},
};

// Systems of flex track and turnouts only: no template can be laid from
// their sectional pieces.
const char *const kNoSectionalCurves[] = {
    "Mein Gleis",
    "Peco 0 Streamline",
    "Peco 00-9 Setrack",
    "Peco H0 Code 83 US",
    "Peco H0 Finescale",
    "Peco H0 Streamline",
    "Peco HOn3 Code 70",
    "Peco N Finescale",
    "Peco N Streamline",
    "Tillig H0e",
    "Tillig H0m",
};

// Every system with track, turnouts or flex of its own or of the system it
// is based on; a car system's guides are no track.
std::vector<std::string> track_systems() {
    std::vector<std::string> out;
    auto guided = [](const tracklib::SystemFile &s) {
        if (s.guide)
            return true;
        for (const tracklib::SystemFile &base : lib().systems())
            if (s.based_on == base.id && base.guide)
                return true;
        return false;
    };
    for (const tracklib::SystemFile &s : lib().systems()) {
        if (guided(s))
            continue;
        const bool track = std::any_of(s.parts.begin(), s.parts.end(), [&](const tracklib::PartEntry &e) {
            auto found = lib().find_part(s.system, e.part_no);
            return found && found->def &&
                   (found->def->kind == tracklib::PartKind::Track || found->def->kind == tracklib::PartKind::Turnout ||
                    found->def->kind == tracklib::PartKind::Flex);
        });
        if (track)
            out.push_back(s.system);
    }
    return out;
}

// As a new plan is made: at its system's scale.
Layout new_plan(const std::string &system, const BoardSize &board) {
    Layout l;
    l.boards.push_back(Board::rectangle("Board", board.width, board.depth));
    l.settings.systems = {system};
    if (const tracklib::SystemFile *s = lib().system(system))
        l.settings.scale = tracklib::scale_ratio(*s);
    return l;
}

json::Value parse(const std::string &text) {
    auto v = json::parse(text);
    if (!v.ok())
        throw std::runtime_error(v.error() + ": " + text);
    return std::move(*v);
}

std::string json_string(std::string_view s) { return json::to_text(json::Value(std::string(s)), false); }

// What a tool left: its refusal, or the errors and the open ends beyond
// those it meant.
struct Verdict {
    std::string refusal;
    std::vector<std::string> faults;
    std::vector<std::string> warnings; // the keys of the tool's warnings
};

std::size_t open_ends(const EditSession &s) {
    json::Value v = s.run_query("open_ends", json::Value());
    const json::Value *list = v.is_object() ? v.find("open_ends") : nullptr;
    return list && list->is_array() ? list->as_array().size() : 0;
}

void check(const EditSession &s, std::size_t meant_open, Verdict &v) {
    json::Value problems = s.run_query("problems", json::Value());
    if (const json::Value *list = problems.is_object() ? problems.find("problems") : nullptr; list && list->is_array())
        for (const json::Value &p : list->as_array())
            if (const json::Value *sev = p.find("severity"); sev && sev->is_string() && sev->as_string() == "Error")
                v.faults.push_back(json::to_text(p, false));
    const std::size_t open = open_ends(s);
    if (open != meant_open)
        v.faults.push_back(fmt::format("{} open ends, {} meant", open, meant_open));
}

Result<EditOutcome> send(EditSession &s, const std::string &command) { return s.apply_json(parse(command)); }

Verdict run_template(const std::string &system, const BoardSize &board, const std::string &generator,
                     const std::string &params, std::size_t meant_open) {
    EditSession s(lib(), new_plan(system, board));
    Verdict v;
    auto r = send(s, fmt::format(R"({{"op":"apply_template","generator":"{}","params":{}}})", generator, params));
    if (!r.ok()) {
        v.refusal = r.error();
        return v;
    }
    for (const EditWarning &w : r->warnings)
        v.warnings.push_back(w.key);
    check(s, meant_open, v);
    return v;
}

// The helix's parameters with the defaults it takes on the new plan, as
// the editor's helix window and a client's plan summary offer them.
std::string plan_helix_defaults(const std::string &system, const BoardSize &board) {
    json::Object o;
    for (const TemplateParam &p : templates::helix_params(new_plan(system, board), lib(), system))
        if (!p.default_value.is_null())
            o.push_back({p.key, p.default_value});
    return json::to_text(json::Value(std::move(o)), false);
}

std::size_t buffered_open_ends(const std::string &system, std::size_t sidings) {
    return templates::buffer_part(lib(), system) ? 0 : sidings;
}

// The system's own spacing, else the one its scale's tables give: what the
// checks take for track beside track.
double parallel_spacing(const std::string &system) {
    const std::optional<double> given = lib().track_spacing_mm(system);
    if (given && *given > 0 && std::isfinite(*given))
        return *given;
    return nem::track_spacing(new_plan(system, kBoards[0]).settings.limits().scale).first;
}

// A piece laid free in the board's middle and parallel track beside it.
Verdict run_parallel(const std::string &system, const BoardSize &board, const std::string &part_no,
                     const std::string &edge, double side) {
    EditSession s(lib(), new_plan(system, board));
    Verdict v;
    auto placed = send(s, fmt::format(R"({{"op":"add_piece","system":{},"part_no":{},"pose":{{"pos":{{"x":{},"y":{}}},"heading":0}}}})",
                                      json_string(system), json_string(part_no), board.width / 2, board.depth / 2));
    if (!placed.ok()) {
        v.refusal = "placing: " + placed.error();
        return v;
    }
    const std::size_t before = open_ends(s);
    auto r = send(s, fmt::format(R"({{"op":"parallel","edge":{},"side":{},"spacing_mm":{},"system":{}}})",
                                 json_string(edge), side, parallel_spacing(system), json_string(system)));
    if (!r.ok()) {
        v.refusal = r.error();
        return v;
    }
    check(s, before + 2, v);
    return v;
}

// A plain oval with a straight and the curve after it cut out: the two
// open ends of the gap, as `at` values; none, with the refusal or the fault
// in `v`, when the oval is not laid.
std::vector<std::string> oval_with_gap(EditSession &s, Verdict &v) {
    auto oval = send(s, R"({"op":"apply_template","generator":"oval","params":{}})");
    if (!oval.ok()) {
        v.refusal = oval.error();
        return {};
    }
    std::vector<std::string> cut;
    for (std::size_t i = 1; i < oval->changed.size() && cut.empty(); ++i)
        if (const Edge *e = edge_by_id(s.layout(), oval->changed[i]); e && std::holds_alternative<Arc>(e->geometry))
            cut = {oval->changed[i - 1], oval->changed[i]};
    if (cut.empty()) {
        v.faults.push_back("the oval has no curve after a straight");
        return {};
    }
    auto gap = send(s, fmt::format(R"({{"op":"delete","edges":[{},{}]}})", json_string(cut[0]), json_string(cut[1])));
    if (!gap.ok()) {
        v.faults.push_back("cutting the gap: " + gap.error());
        return {};
    }
    json::Value ends = s.run_query("open_ends", json::Value());
    const json::Array &list = ends.find("open_ends")->as_array();
    if (list.size() != 2) {
        v.faults.push_back(fmt::format("the gap left {} open ends", list.size()));
        return {};
    }
    std::vector<std::string> out;
    for (const json::Value &e : list)
        out.push_back(fmt::format(R"({{"edge":{},"end":{}}})", json::to_text(*e.find("edge"), false),
                                  json::to_text(*e.find("end"), false)));
    return out;
}

// The problems the checks find, as `check` lists them.
std::vector<Issue> problems(const EditSession &s) { return plan_problems(s.layout(), lib(), s.extensions()); }

// Whether an edit's warnings name the finding: in the check's own words, or
// the grade in the helix's.
bool named(const std::vector<EditWarning> &warnings, const Issue &i) {
    return std::any_of(warnings.begin(), warnings.end(), [&](const EditWarning &w) {
        if (w.key == i.key && w.text == i.message && w.args == i.args)
            return true;
        if (w.key != "warn-helix-grade" || i.key != "issue-grade-max")
            return false;
        auto arg = [](const IssueArgs &args, std::string_view k) {
            for (const auto &[name, a] : args)
                if (name == k)
                    if (const auto *n = std::get_if<IssueNum>(&a))
                        return fmt_decimal(n->value, n->decimals);
            return std::string("?");
        };
        return arg(w.args, "g") == arg(i.args, "grade");
    });
}

// A helix of one and a half turns on the system's narrowest curve, joined
// at an end of an oval's gap, so that its first turn winds over the oval:
// it climbs the rise asked, no more, and its answer names every finding the
// checks then make that they did not make before.
Verdict run_helix_at_an_end(const std::string &system, const BoardSize &board) {
    EditSession s(lib(), new_plan(system, board));
    Verdict v;
    const std::vector<std::string> ends = oval_with_gap(s, v);
    if (ends.empty())
        return v;
    std::vector<templates::CurveInfo> list = templates::curves(lib(), system);
    std::sort(list.begin(), list.end(), [](const auto &a, const auto &b) { return a.radius_mm < b.radius_mm; });
    const double rise = templates::helix_rise_per_turn(s.layout(), lib(), system) * 1.5;
    const std::vector<Issue> before = problems(s);
    auto r = send(s, fmt::format(R"({{"op":"apply_template","generator":"helix","at":{},)"
                                 R"("params":{{"system":{},"turns":1.5,"radius":{}}}}})",
                                 ends[0], json_string(system), list.front().radius_mm));
    if (!r.ok()) {
        v.refusal = r.error();
        return v;
    }
    double low = 1e9, high = -1e9;
    for (const std::string &id : r->changed)
        if (const Edge *e = edge_by_id(s.layout(), id)) {
            low = std::min({low, e->height_a, e->height_b});
            high = std::max({high, e->height_a, e->height_b});
        }
    if (std::abs(high - low - rise) > 0.5)
        v.faults.push_back(fmt::format("climbs {:.1f} mm where {:.1f} mm were asked", high - low, rise));
    for (const Issue &i : problems(s))
        if (std::none_of(before.begin(), before.end(),
                         [&](const Issue &b) { return b.object == i.object && b.message == i.message; }) &&
            !named(r->warnings, i))
            v.faults.push_back("the answer does not name " + i.message);
    return v;
}

// The oval's gap closed again by Connect with library pieces.
Verdict run_connect(const std::string &system, const BoardSize &board) {
    EditSession s(lib(), new_plan(system, board));
    Verdict v;
    const std::vector<std::string> list = oval_with_gap(s, v);
    if (list.empty())
        return v;
    auto r = send(s, fmt::format(R"({{"op":"connect","a":{},"b":{},"how":{{"with":"pieces","system":{},"index":0,)"
                                 R"("options":{{"allow_s":false,"turnouts":false,"max_pieces":8,"budget":3000000}}}}}})",
                                 list[0], list[1], json_string(system)));
    if (!r.ok()) {
        v.refusal = r.error();
        return v;
    }
    check(s, 0, v);
    return v;
}

// The longest run of an oval with two sidings raised from 0 to 40 mm at its
// end, as the profile's end field sends it. Either the grade is laid and no
// run the user did not edit climbs steeper than the one set, unless the
// edit's warning names the turnout that holds it; or the edit is refused
// naming that turnout, the plan left as it was.
Verdict run_grade(const std::string &system, const BoardSize &board) {
    EditSession s(lib(), new_plan(system, board));
    Verdict v;
    auto oval = send(s, R"({"op":"apply_template","generator":"oval","params":{"sidings":2}})");
    if (!oval.ok()) {
        v.refusal = oval.error();
        return v;
    }
    const std::vector<TrackRun> runs = grade::track_runs(s.layout());
    const TrackRun *longest = nullptr;
    for (const TrackRun &r : runs)
        if (!r.steps.empty() && (!longest || r.total_mm() > longest->total_mm()))
            longest = &r;
    if (!longest) {
        v.faults.push_back("the oval has no run");
        return v;
    }
    const Layout before = s.layout();
    auto r = send(s, fmt::format(R"({{"op":"set_grade","edge":{},"start_z":0,"end_z":40}})",
                                 json_string(longest->steps.front().edge)));
    auto names_a_turnout = [&](const std::string &text) {
        return std::any_of(before.turnouts.begin(), before.turnouts.end(), [&](const Turnout &t) {
            return text.find(t.id + " ") != std::string::npos || text.ends_with(t.id);
        });
    };
    if (!r.ok()) {
        if (!names_a_turnout(r.error()))
            v.faults.push_back("refused without naming the turnout that holds: " + r.error());
        if (!(s.layout() == before))
            v.faults.push_back("refused, but the plan changed");
        return v;
    }
    check(s, buffered_open_ends(system, 2), v);
    std::vector<std::string> held;
    for (const EditWarning &w : r->warnings)
        if (w.key == "warn-grade-held")
            for (const auto &[k, a] : w.args)
                if (k == "held")
                    held.push_back(std::get<IssueText>(a).text);
    const double set = grade::steepest_pct(s.layout(), *longest);
    for (const TrackRun &run : runs) {
        if (run == *longest)
            continue;
        bool named = false;
        for (const grade::TurnoutBlend &b : grade::run_profile_blended(s.layout(), run).blends)
            for (const std::string &t : b.turnouts)
                named = named || std::find(held.begin(), held.end(), t) != held.end();
        const double pct = grade::steepest_pct(s.layout(), run);
        if (!named && pct > set + 0.05)
            v.faults.push_back(fmt::format("{} climbs {:.2f} %, steeper than the {:.2f} % set, and no warning "
                                           "names what holds it",
                                           run.label(s.layout()), pct, set));
    }
    return v;
}

std::optional<std::string> listed(const std::string &system, const std::string &tool, const BoardSize &board) {
    if (tool == "helix on the plan's defaults") {
        // Where a curve fits the board, the widest is offered even when it
        // climbs too steeply: only a board no curve fits refuses.
        std::optional<std::string> r = listed(system, "helix", board);
        if (r && r->find(" fits a helix on a board ") == std::string::npos &&
            r->find(" has no curved track") == std::string::npos)
            return std::nullopt;
        return r;
    }
    // The helix at an end is laid at an oval's gap.
    const std::string family =
        tool.starts_with("oval") || tool == "connect" || tool == "helix at an end" ? "oval" : tool;
    for (const char *name : kNoSectionalCurves)
        if (system == name && family == "oval")
            return system + " has no curved sectional track for an oval";
        else if (system == name && family == "helix")
            return system + " has no curved track for a helix";
    for (const Refusal &r : kRefusals)
        if (system == r.system && family == r.tool &&
            (std::string(r.board).empty() || std::string(r.board) == board.name))
            return std::string(r.message);
    return std::nullopt;
}

void expect(const std::string &system, const std::string &tool, const BoardSize &board, const Verdict &v) {
    const std::string where = fmt::format("{}, {}, board {}", system, tool, board.name);
    for (const std::string &f : v.faults)
        ADD_FAILURE() << where << ": " << f;
    const std::optional<std::string> r = listed(system, tool, board);
    if (v.refusal.empty()) {
        EXPECT_FALSE(r) << where << ": listed as refused with \"" << r.value_or("") << "\" but laid";
        return;
    }
    if (!r)
        ADD_FAILURE() << where << ": refused: " << v.refusal;
    else
        EXPECT_EQ(v.refusal, *r) << where;
}

class EverySystem : public ::testing::TestWithParam<std::string> {};

TEST_P(EverySystem, Templates) {
    const std::string &system = GetParam();
    for (const BoardSize &board : kBoards) {
        expect(system, "helix", board, run_template(system, board, "helix", "{}", 2));
        // On its defaults the helix stays on the board and keeps the plan's
        // clearance between its turns.
        Verdict defaults = run_template(system, board, "helix", plan_helix_defaults(system, board), 2);
        // The widest curve offered where none is wide enough climbs too
        // steeply: the helix says so, and the grade check finds the same.
        if (std::find(defaults.warnings.begin(), defaults.warnings.end(), "warn-helix-grade") != defaults.warnings.end())
            std::erase_if(defaults.faults, [](const std::string &f) {
                return f.starts_with(R"({"check":"grade",)") && f.find("above the maximum") != std::string::npos;
            });
        expect(system, "helix on the plan's defaults", board, defaults);
        for (const std::string &w : defaults.warnings)
            EXPECT_TRUE(w != "warn-template-off-board" && w != "warn-helix-clearance")
                << system << ", helix on the plan's defaults, board " << board.name << ": " << w;
        expect(system, "oval", board, run_template(system, board, "oval", "{}", 0));
        expect(system, "oval with passing loop", board,
               run_template(system, board, "oval", R"({"passing_loop":true})", 0));
        expect(system, "oval with passing loop and two sidings", board,
               run_template(system, board, "oval", R"({"passing_loop":true,"sidings":2})",
                            buffered_open_ends(system, 2)));
        expect(system, "oval with two sidings", board,
               run_template(system, board, "oval", R"({"sidings":2})", buffered_open_ends(system, 2)));
        expect(system, "oval with two sidings, its longest run raised", board, run_grade(system, board));
    }
}

TEST_P(EverySystem, ParallelAndConnect) {
    const std::string &system = GetParam();
    for (const BoardSize &board : kBoards) {
        for (const templates::CurveInfo &c : templates::curves(lib(), system))
            for (double side : {1.0, -1.0})
                expect(system, fmt::format("parallel {} beside {}", side > 0 ? "+" : "-", c.part_no), board,
                       run_parallel(system, board, c.part_no, "p1", side));
        // Beside the straight road, away from the diverging one.
        for (const templates::TurnoutInfo &t : templates::turnouts(lib(), system))
            expect(system, fmt::format("parallel beside {}", t.part_no), board,
                   run_parallel(system, board, t.part_no, "p1.straight", t.right ? -1.0 : 1.0));
        expect(system, "connect", board, run_connect(system, board));
    }
}

TEST_P(EverySystem, HelixAtAnEndOfTrackItWindsOver) {
    const std::string &system = GetParam();
    for (const BoardSize &board : kBoards)
        expect(system, "helix at an end", board, run_helix_at_an_end(system, board));
}

std::string test_name(const ::testing::TestParamInfo<std::string> &info) {
    std::string out;
    for (char c : info.param)
        out += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return out;
}

INSTANTIATE_TEST_SUITE_P(Catalogue, EverySystem, ::testing::ValuesIn(track_systems()), test_name);

} // namespace
} // namespace cv::edit
