// The editing tools: each becomes edit commands, queries or history actions
// for the current target, the running editor (through the simulator
// client) or the layout file of file mode.

#include "editing.hpp"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <system_error>

#include <fmt/format.h>

#include "cv/base/file_names.hpp"
#include "cv/edit/board_size.hpp"
#include "cv/edit/command_fields.hpp"
#include "cv/edit/editor_holds.hpp"
#include "cv/edit/new_plan.hpp"
#include "cv/edit/outcome.hpp"
#include "cv/edit/parts.hpp"
#include "cv/edit/queries.hpp"
#include "cv/edit/routines.hpp"
#include "cv/layout/file/codecs.hpp"
#include "cv/layout/file/layout_file.hpp"
#include "cv/layout/not_open_end.hpp"
#include "cv/layout/scenery.hpp"
#include "cv/layout/track.hpp"
#include "cv/protocol/answers.hpp"
#include "cv/server/queries.hpp"
#include "cv/tracklib/library.hpp"
#include "cv/tracklib/scales.hpp"
#include "cv/tracklib/system_names.hpp"
#include "json_util.hpp"
#include "sim.hpp"
#include "tools.hpp"

namespace cv::mcp {

namespace {

// Joined straight onto the end of an error text, hence the leading space. It goes at the end so
// that callers can still recognise an error by how it starts, as library_search does.
constexpr std::string_view kNoEditorHint =
    " (no editor running: open a layout file with open_layout or new_layout to edit it directly)";
// new_layout takes a path only if it ends in this and is longer than it: "yard.cv-layout.json"
// passes, ".cv-layout.json" alone does not.
constexpr std::string_view kLayoutSuffix = ".cv-layout.json";
constexpr std::string_view kEverySystem = " (library_search without arguments lists every system)";
// The session's answer to a save of a plan that has no file.
constexpr std::string_view kNeverSaved = "no file: the layout was never saved";
// A layout file has no user to accept proposals.
constexpr std::string_view kProposeInFile =
    "--propose changes nothing on a layout file: its edits are applied and saved at once";

// Looks at the name itself and not at what a link points to, so a dangling symlink counts as
// something there. A lookup that fails, as for a missing name, sets ec and reads as nothing there.
bool something_at(const std::string &path) {
    std::error_code ec;
    (void)std::filesystem::symlink_status(path, ec);
    return !ec;
}

// The session's reply to an edit.
Outcome applied(Result<server::EditHost::Applied> r) {
    // The error is handed on as it is. On success just the reply leaves here; the rest of Applied
    // is dropped.
    if (!r.ok())
        return r.take_error();
    return std::move(r->reply);
}

// Said once per answer, of a change to a layout file with --propose on.
void note_propose_in_file(ToolContext &ctx) {
    // The notes already in the answer are the memory of what was said, so a tool that makes
    // several edits, such as add_piece with a count, adds this note once.
    const bool said = std::any_of(ctx.notes.begin(), ctx.notes.end(),
                                  [](const Note &n) { return n.member == "propose_ignored"; });
    if (!said)
        ctx.notes.push_back({"propose_ignored", std::string(kProposeInFile)});
}

// Picks the target of an edit: the file session when there is one, else the simulator. The propose
// flag matters to the simulator alone; a session applies the command whatever the flag says, and
// the note tells the caller so.
Outcome apply_edit(ToolContext &ctx, const json::Value &command) {
    EditState &st = ctx.edit;
    {
        // The lock covers the test for a session and its use, so replace_session cannot swap the
        // session out in between. The block ends before the simulator is called, so a slow answer
        // from there does not hold the lock.
        std::lock_guard lock(st.mutex);
        // The session writes the file after every change.
        if (st.session) {
            Outcome r = applied(st.session->apply(command));
            // A refused edit changed nothing, so the note about edits being applied at once would
            // be wrong for it.
            if (r.ok() && st.propose())
                note_propose_in_file(ctx);
            return r;
        }
    }
    return ctx.sim.edit(command, st.propose());
}

// A command a tool built from its arguments, refused before it reaches the
// editor or the file with the argument and the field its decoder stops at
// ("nodes[0][1] must be a number; it was a string"), in the tool's words.
Outcome apply_built(ToolContext &ctx, const json::Value &command) {
    // Here the command is only read, to find a refusal; what is sent on is the command as built.
    // Members that the command does not read are not reported here, unlike in edit_command, where
    // the caller wrote the command.
    if (std::optional<std::string> why = edit::read_command_for_client(command, "").refusal)
        return fail(*why);
    return apply_edit(ctx, command);
}

// Works on the session's layout and trains directly, so it must run while st.mutex is held, as
// run_query_once does. Runs are judged from a grade of 0.5 percent when the caller names none.
Outcome longest_train(server::EditHost &s, const json::Value &args) {
    double min_grade = arg_number(args, "min_grade_pct").value_or(0.5);
    auto runs = server::Services().longest_train(s.layout(), s.trains(), min_grade);
    if (!runs.ok())
        return runs.take_error();
    json::Array list;
    for (const auto &r : *runs)
        list.push_back(protocol::to_value(r));
    return obj({{"runs", json::Value(std::move(list))}});
}

// Answers from the file session if there is one, else from the simulator. Tools call run_query
// instead, which also passes the answer through refusal_checked.
Outcome run_query_once(ToolContext &ctx, std::string_view what, const json::Value &args) {
    EditState &st = ctx.edit;
    {
        std::lock_guard lock(st.mutex);
        if (st.session) {
            // This query is computed here from the session's layout and trains and does not go
            // through the session's run_query; the simulator, further down, gets it by name like
            // the others.
            if (what == "longest_train")
                return longest_train(*st.session, args);
            // Reports go only to files of their own kind in the layout's
            // folder, as the server allows its local editor.
            if (what == "rules" || what == "substructure")
                if (auto refused = server::check_output_files(args, st.session->folder()))
                    return fail(member_or_null(*refused, "error").is_string()
                                    ? refused->find("error")->as_string()
                                    : compact(*refused));
            // Reached by the two report queries only after their output files passed the check
            // above, so nothing is written before a refusal.
            return st.session->run_query(what, args);
        }
    }
    // Runs with the lock released, since the block above has ended. The arguments go on unchanged;
    // the simulator reads them itself.
    auto r = ctx.sim.query(what, std::nullopt, std::nullopt, args);
    // A busy editor is running: the hint of file mode would mislead.
    if (!r.ok())
        return fail(says_busy(r.error()) ? r.error() : r.error() + std::string(kNoEditorHint));
    return r;
}

// The entry the tools use for a query. They look for members in the reply straight after testing
// ok(), so a reply that refusal_checked turns into an error stops them before that.
Outcome run_query(ToolContext &ctx, std::string_view what, const json::Value &args) {
    return refusal_checked(run_query_once(ctx, what, args));
}

// Undo, redo and save for either target. Save is kept out of the propose handling in both
// branches: it changes no plan, so it earns no note in file mode and is not sent as a proposal.
Outcome run_history(ToolContext &ctx, std::string_view action) {
    EditState &st = ctx.edit;
    {
        std::lock_guard lock(st.mutex);
        if (st.session) {
            Outcome r = st.session->history(action);
            // A save is left out because the note speaks of edits being applied, and a save
            // applies none.
            if (r.ok() && st.propose() && action != "save")
                note_propose_in_file(ctx);
            return r;
        }
    }
    // In propose mode an undo or redo changes the plan as an edit does:
    // the user accepts it first.
    auto r = ctx.sim.history(action, action != "save" && st.propose());
    // The error is recognised by its whole text, so kNeverSaved must stay word for word what the
    // simulator answers; otherwise the plain error is returned without the advice.
    if (action == "save" && !r.ok() && r.error() == kNeverSaved)
        return fail(r.error() + " (the simulator's plan has no file: start cv-sim serve with --layout FILE "
                                "--edit to edit a file it saves, or edit a file here with open_layout or "
                                "new_layout)");
    return r;
}

// The system a tool uses when the caller names none: the first one the plan lists. A failed query,
// an empty list or a first entry that is not a string all lead to the fixed fallback, so the
// caller never sees an error from here.
std::string default_system(ToolContext &ctx) {
    // A limit of 0 because just the systems member is wanted, not the pieces.
    auto plan = run_query(ctx, "plan", obj({{"limit", 0}}));
    if (plan.ok()) {
        json::Value systems = member_or_null(*plan, "systems");
        if (systems.is_array() && !systems.as_array().empty() && systems.as_array()[0].is_string())
            return systems.as_array()[0].as_string();
    }
    return "Maerklin H0 C";
}

// Edges left out become an empty list, so the command carries a list either way and its decoder
// does not meet a null.
json::Value edges_arg(const json::Value &args) {
    json::Value e = arg_copy(args, "edges");
    return e.is_null() ? json::Value(json::Array{}) : e;
}

// Lays count pieces one after another as separate edits, each attached to the first new end that
// the one before reported. The reply is that of the last edit, with the ids of every piece laid
// put in its changed member.
Outcome add_piece(ToolContext &ctx, const json::Value &args) {
    std::string system = arg_string(args, "system").value_or("");
    // The plan is asked for its system only when the argument is missing, which spares a query for
    // callers that name one.
    if (!arg_string(args, "system"))
        system = default_system(ctx);
    auto part_no = arg_string(args, "part_no");
    if (!part_no)
        return fail("part_no is required");
    std::uint64_t count = 1;
    // Kept within 1 to 100: a count of 0 lays one piece and a count of 250 lays 100.
    if (auto c = arg_uint(args, "count"))
        count = std::clamp<std::uint64_t>(*c, 1, 100);
    std::uint64_t port = arg_uint(args, "port").value_or(0);
    json::Value at = arg_copy(args, "at");
    json::Value pose;
    auto x = arg_number(args, "x"), y = arg_number(args, "y");
    // An end to attach to wins over coordinates. Both x and y are needed for a pose; with x alone
    // the pose stays null and the call is refused just below. The heading is 0 when left out.
    if (at.is_null() && x && y)
        pose = obj({{"pos", obj({{"x", *x}, {"y", *y}})}, {"heading", arg_number(args, "heading").value_or(0.0)}});
    if (at.is_null() && pose.is_null())
        return fail("give at = {edge, end} or x, y");
    Outcome last = json::Value();
    // Every piece laid, not only the last one's.
    json::Array changed;
    // Moves the collected ids out, so it may run once, at the final return. With nothing
    // collected, the reply keeps the changed member it came with.
    auto with_all_changed = [&](Outcome r) -> Outcome {
        if (r.ok() && r->is_object() && !changed.empty())
            json::set_member(r->as_object(), "changed", json::Value(std::move(changed)));
        return r;
    };
    // With count 3 and a given end, piece 1 goes to that end, piece 2 to the first of piece 1's
    // new_ends, and piece 3 to the first of piece 2's. The same port is used for each.
    for (std::uint64_t i = 0; i < count; ++i) {
        last = apply_built(ctx, obj({{"op", "add_piece"},
                                     {"system", system},
                                     {"part_no", *part_no},
                                     {"at", at},
                                     {"port", port},
                                     {"pose", pose},
                                     {"z", arg_copy(args, "z")}}));
        // The error goes back alone, without the collected ids. Each piece is an edit of its own,
        // and nothing here takes back the ones already laid.
        if (!last.ok())
            return last;
        // Collected before the tests that can leave the loop, so the last piece is counted too.
        if (json::Value ids = member_or_null(*last, "changed"); ids.is_array())
            for (const json::Value &id : ids.as_array())
                changed.push_back(id);
        // A proposal has no open ends until the user accepts it: one piece
        // is proposed per call.
        if (last->is_object() && (last->find("proposed") || last->find("accepted"))) {
            if (count > 1)
                ctx.notes.push_back(
                    {"pieces_not_proposed",
                     fmt::format("only the first of the {} pieces was proposed: the next one attaches at its "
                                 "continuation, which is there once the user has accepted it; add the other {} "
                                 "with add_piece at its new end then",
                                 count, count - 1)});
            // Leaves the loop and not the function, so the proposal's reply still passes through
            // with_all_changed.
            break;
        }
        json::Value ends = member_or_null(*last, "new_ends");
        // A piece that leaves no new end finishes the chain without an error, so fewer than count
        // pieces may be laid; the changed list shows what was.
        if (!ends.is_array() || ends.as_array().empty())
            break;
        const json::Value &next = ends.as_array()[0];
        // From the second piece on the position comes from this end. The pose is cleared because
        // it placed the first piece only, and one command should not carry both.
        at = obj({{"edge", member_or_null(next, "edge")}, {"end", member_or_null(next, "end")}});
        pose = json::Value();
    }
    return with_all_changed(std::move(last));
}

// The end of the circular arc that leaves `heading_deg` at (x0, y0)
// tangentially and passes through (x, y): heading + twice the angle from
// the heading to the chord.
json::Value arc_end(double x0, double y0, double heading_deg, double x, double y) {
    // Worked example: from (0, 0) with heading 0 to (100, 100) the chord lies at 45 degrees, so
    // the end heading is 0 + 2 * 45 = 90, a quarter circle of radius 100.
    constexpr double kPi = 3.14159265358979323846;
    double chord = std::atan2(y - y0, x - x0) * 180.0 / kPi;
    // Brings the difference into -180 to 180, so the arc bends to the side the target lies on.
    // Heading 350 with a chord at 10 gives -340, which becomes 20.
    double d = std::remainder(chord - heading_deg, 360.0);
    // The heading is not brought back into one turn: the example of 350 and 20 gives 390, the same
    // direction as 30.
    return obj({{"x", x}, {"y", y}, {"heading", heading_deg + 2 * d}});
}

// Why `end` takes no track, worded as the layout words it ("p19.B is not
// an open end; its open end is p19.A"), from the open ends the session
// listed: the caller sees its own edge and end, and the piece's open ones.
std::string not_open_end_text(const EdgeEnd &end, const json::Value &open_ends) {
    // Ends are compared by piece and not by edge, so an open end on another edge of the same piece
    // is offered as well.
    const std::string_view piece = piece_id_of(end.edge);
    std::vector<std::string> open;
    // A list that is missing or of another type leaves open empty; the text is then worded without
    // any open end to offer.
    if (open_ends.is_array())
        for (const json::Value &e : open_ends.as_array()) {
            json::Value edge = member_or_null(e, "edge"), side = member_or_null(e, "end");
            if (edge.is_string() && side.is_string() && piece_id_of(edge.as_string()) == piece)
                open.push_back(edge.as_string() + "." + side.as_string());
        }
    return cv::not_open_end_text(fmt::format("{}.{}", end.edge, json::name(end.end)), piece, open);
}

// Lays flex track from an end, either to another end given as "to" or to a free point x, y. For a
// free point the heading there is worked out first, as the arc that leaves the start end
// tangentially, and that needs the start end's own position from the open_ends query.
Outcome add_flex(ToolContext &ctx, const json::Value &args) {
    json::Value free_end;
    auto x = arg_number(args, "x"), y = arg_number(args, "y");
    json::Value from = arg_copy(args, "from");
    // With x or y missing, free_end stays null and "from" is passed on undecoded, for the
    // command's own reading to judge.
    if (x && y) {
        // Decoded before the query, so a malformed end is refused with the reader's own reason and
        // not reported as an end that is not open.
        auto decoded = json::read<EdgeEnd>(from);
        if (!decoded.ok())
            return decoded.take_error();
        // The end as the layout writes it, so that it compares with the list.
        const json::Value canonical = lit(json::to_text(*decoded, false));
        json::Value edge = member_or_null(canonical, "edge"), end = member_or_null(canonical, "end");
        auto ends = run_query(ctx, "open_ends", json::Value());
        if (!ends.ok())
            return ends;
        // Points into list, which is declared in the same block and must stay unchanged for as
        // long as found is used; num reads through it below.
        const json::Value *found = nullptr;
        json::Value list = member_or_null(*ends, "open_ends");
        if (list.is_array())
            for (const json::Value &e : list.as_array())
                if (member_or_null(e, "edge") == edge && member_or_null(e, "end") == end) {
                    found = &e;
                    break;
                }
        if (!found)
            return fail(not_open_end_text(*decoded, list));
        // A member that is missing or not a number counts as 0.
        auto num = [&](std::string_view k) {
            json::Value v = member_or_null(*found, k);
            return v.is_number() ? v.to_double() : 0.0;
        };
        free_end = arc_end(num("x"), num("y"), num("heading"), *x, *y);
    }
    // Without a part number, the plan's system's own flex track, cut at the
    // longest piece it is sold in.
    std::optional<std::string> part_no = arg_string(args, "part_no");
    std::optional<double> max_len;
    // Set only when no part was named and the system has no flex of its own. It is kept until
    // after the edit, so the warning is added to a reply that succeeded.
    std::optional<std::string> untyped; // the system that has no flex of its own
    if (!part_no) {
        const std::string system = default_system(ctx);
        if (std::optional<edit::SystemFlex> own = edit::system_flex(ctx.edit.library(), system)) {
            part_no = own->part_no;
            max_len = own->max_len_mm;
        } else {
            untyped = system;
        }
    }
    // Handles are set automatically exactly when no radius was given. Arguments left out travel as
    // null and are judged by the command's reading in apply_built.
    json::Value command = obj({{"op", "add_flex"},
                               {"id", ""},
                               {"from", from},
                               {"to", arg_copy(args, "to")},
                               {"free_end", free_end},
                               {"radius_mm", arg_copy(args, "radius_mm")},
                               {"part_no", part_no.value_or("")},
                               {"auto_handles", arg(args, "radius_mm") == nullptr},
                               {"closure", arg_bool(args, "closure").value_or(false)}});
    // The length limit belongs to the part chosen from the plan's system. When the caller names a
    // part, no limit is sent.
    if (max_len)
        json::set_member(command.as_object(), "max_len_mm", json::Value(*max_len));
    auto r = apply_built(ctx, command);
    if (r.ok() && untyped && r->is_object()) {
        json::Value *warnings = r->find("warnings");
        // The reply may have no list of warnings, or something else under that name; then an empty
        // list is set and looked up again, since the earlier pointer does not lead to it.
        if (!warnings || !warnings->is_array()) {
            json::set_member(r->as_object(), "warnings", json::Value(json::Array{}));
            warnings = r->find("warnings");
        }
        warnings->as_array().emplace_back(edit::untyped_flex_warning(*untyped).text);
    }
    return r;
}

// Joins two open ends with one flex track or with a search for fitting pieces, then marks the
// result as a closure if asked. Any value of "with" other than "flex" takes the search.
Outcome connect_ends(ToolContext &ctx, const json::Value &args) {
    json::Value how;
    if (arg_string(args, "with") == std::optional<std::string>("flex")) {
        how = obj({{"with", "flex"}, {"radius_mm", arg_copy(args, "radius_mm")}});
    } else {
        bool further = arg_bool(args, "search_further").value_or(false);
        // Searching further raises the limit by two, also one the caller gave: the default 8
        // becomes 10 and a given 12 becomes 14. The budget in the options grows fourfold along
        // with it.
        std::uint64_t max_pieces = arg_uint(args, "max_pieces").value_or(8) + (further ? 2 : 0);
        std::string system = arg_string(args, "system") ? *arg_string(args, "system") : default_system(ctx);
        // The search may find several solutions; the index picks one, the first (0) when the
        // caller names none.
        how = obj({{"with", "pieces"},
                   {"system", system},
                   {"index", arg_uint(args, "solution").value_or(0)},
                   {"options", obj({{"allow_s", arg_bool(args, "allow_s").value_or(false)},
                                    {"turnouts", arg_bool(args, "turnouts").value_or(false)},
                                    {"max_pieces", max_pieces},
                                    {"budget", std::uint64_t(further ? 12000000 : 3000000)}})}});
    }
    auto r = apply_built(ctx, obj({{"op", "connect"},
                                   {"a", arg_copy(args, "a")},
                                   {"b", arg_copy(args, "b")},
                                   {"how", how}}));
    if (!r.ok())
        return r;
    json::Value changed = member_or_null(*r, "changed");
    // The closure is a second edit, made on the edges the connect reported as changed, so it has
    // to come after it. With none reported there is nothing to mark and it is not sent.
    if (arg_bool(args, "closure").value_or(false) && changed.is_array() && !changed.as_array().empty()) {
        auto c = apply_edit(ctx, obj({{"op", "set_closure"}, {"edges", changed}, {"closure", true}}));
        if (!c.ok())
            return c;
    }
    // The connect's reply, not that of the closure edit, because it tells what was laid.
    return r;
}

// What the server does with an edit, as its state answer says; a server
// that does not say is taken for the editor.
std::string live_mode(ToolContext &ctx) {
    // Asked from the simulator directly and not through run_query, because a failure here is no
    // error for the caller: it ends in the "editor" wording below.
    auto st = ctx.sim.query("state", std::nullopt, std::nullopt, json::Value());
    const json::Value edits = st.ok() ? member_or_null(*st, "edits") : json::Value();
    const std::string how = edits.is_string() ? edits.as_string() : std::string("editor");
    if (how == "refused")
        return "read-only: this simulator refuses edits (start cv-sim serve with --edit, or use cv-gui); "
               "new_layout or open_layout edits a file instead";
    if (how == "at_once")
        return ctx.edit.propose() ? "live: edits apply at once to the simulator's plan (cv-sim serve has no "
                                    "user to accept proposals, so --propose changes nothing)"
                                  : "live: edits apply at once to the simulator's plan";
    return ctx.edit.propose() ? "propose: edits wait for the user to accept them"
                              : "live: edits apply at once in the editor";
}

// The plan query with the mode added, so that one call tells what the plan holds and where edits
// will go. At most 60 entries are asked for unless the caller sets a limit.
Outcome plan_summary(ToolContext &ctx, const json::Value &args) {
    json::Value limit = arg_copy(args, "limit");
    auto r = run_query(ctx, "plan", obj({{"limit", limit.is_null() ? json::Value(60) : limit}}));
    if (!r.ok() || !r->is_object())
        return r;
    // The conditional runs live_mode, and with it a further query to the simulator, only outside
    // file mode.
    json::set_member(r->as_object(), "mode",
                     !ctx.edit.file_mode() ? live_mode(ctx)
                     : ctx.edit.propose()  ? "file (" + std::string(kProposeInFile) + ")"
                                           : std::string("file"));
    return r;
}

// A violation's arguments as message keys take them, [["r", {"Num": [515.0,
// 0]}]], as plain values: {"r": 515}, each number shown to its decimals.
// Anything of another shape is left as it came.
json::Value plain_args(const json::Value &args) {
    // Builds the plain object beside the original and returns it only when each entry fits. One
    // entry that is not a pair starting with a string gives back the whole input, never a half
    // converted one.
    if (!args.is_array())
        return args;
    std::vector<json::Member> plain;
    for (const json::Value &a : args.as_array()) {
        if (!a.is_array() || a.as_array().size() != 2 || !a.as_array()[0].is_string())
            return args;
        const json::Value &v = a.as_array()[1];
        // Starts as a copy of the original value, so a value that is neither a proper Num nor a
        // Text, or a number that is not finite, stays under its key as it came.
        json::Value value = v;
        const json::Value *num = v.is_object() ? v.find("Num") : nullptr;
        const json::Value *text = v.is_object() ? v.find("Text") : nullptr;
        if (num && num->is_array() && num->as_array().size() == 2 && num->as_array()[0].is_number() &&
            num->as_array()[1].kind() == json::Kind::UInt) {
            const double x = num->as_array()[0].to_double();
            // Capped at 9 so that the power of ten below stays small, whatever the message asks
            // for.
            const std::uint64_t decimals = std::min<std::uint64_t>(num->as_array()[1].as_uint(), 9);
            // Under 9e15 a double still holds every whole number exactly and the result fits 64
            // bits. A larger value takes the branch below, where 0 decimals give a factor of 1 and
            // it stays a double.
            if (decimals == 0 && std::isfinite(x) && std::abs(x) < 9e15)
                value = json::Value(static_cast<std::int64_t>(std::llround(x)));
            else if (std::isfinite(x)) {
                const double f = std::pow(10.0, static_cast<double>(decimals));
                // 12.34 with 1 decimal becomes 123.4, rounds to 123 and gives 12.3. Adding 0.0
                // turns a negative zero into a plain one: -0.04 with 1 decimal would otherwise
                // show as -0.
                value = json::Value(std::round(x * f) / f + 0.0);
            }
        } else if (text && text->is_string()) {
            value = *text;
        }
        plain.push_back({a.as_array()[0].as_string(), std::move(value)});
    }
    return obj(std::move(plain));
}

// Runs the rules query and rewrites the args of each violation in place, so the rest of the report
// reaches the caller as the query gave it. Each level is tested for its type first, and what does
// not fit is passed over.
Outcome design_rules(ToolContext &ctx, const json::Value &args) {
    auto r = run_query(ctx, "rules", args);
    if (!r.ok() || !r->is_object())
        return r;
    if (json::Value *results = r->find("results"); results && results->is_array())
        for (json::Value &result : results->as_array())
            if (json::Value *violations = result.is_object() ? result.find("violations") : nullptr;
                violations && violations->is_array())
                for (json::Value &v : violations->as_array())
                    if (json::Value *a = v.is_object() ? v.find("args") : nullptr)
                        *a = plain_args(*a);
    return r;
}

// Two queries make one answer, and if either fails its error is the answer, so a caller never
// takes half a check for a whole one. Only the two named lists are kept from the replies.
Outcome check(ToolContext &ctx) {
    auto problems = run_query(ctx, "problems", json::Value());
    if (!problems.ok())
        return problems;
    auto ends = run_query(ctx, "open_ends", json::Value());
    if (!ends.ok())
        return ends;
    return obj({{"problems", member_or_null(*problems, "problems")}, {"open_ends", member_or_null(*ends, "open_ends")}});
}

// Takes the list as text, read line by line with the help of the library, or as ready made parts.
// When both are given, the text is used and parts is not looked at.
Outcome set_reference_parts(ToolContext &ctx, const json::Value &args) {
    json::Value parts;
    if (auto text = arg_string(args, "text")) {
        auto read = edit::parts::parse_reference_list(*text, ctx.edit.library());
        // One line that cannot be read refuses the whole list, and the answer names all such
        // lines, joined by " | ", so the caller can correct them in one go.
        if (!read.bad_lines.empty()) {
            std::string joined;
            for (const auto &l : read.bad_lines)
                joined += (joined.empty() ? "" : " | ") + l;
            return fail("cannot read: " + joined);
        }
        json::Array list;
        for (const RefPart &p : read.parts)
            list.push_back(obj({{"part_no", p.part_no}, {"count", std::uint64_t(p.count)}}));
        parts = json::Value(std::move(list));
    } else {
        parts = arg_copy(args, "parts");
        // With neither text nor parts an empty list is sent, so the command still carries a list.
        if (parts.is_null())
            parts = json::Value(json::Array{});
    }
    return apply_built(ctx, obj({{"op", "set_reference_parts"}, {"parts", parts}}));
}

Outcome set_vehicles(ToolContext &ctx, const json::Value &args) {
    // The arguments themselves become the command: a copy gets the op and the other members go on
    // as given. Anything but an object starts as an empty one, since set_member needs an object.
    json::Value cmd = args.is_object() ? args : json::Value(json::Object{});
    json::set_member(cmd.as_object(), "op", "set_vehicles");
    EditState &st = ctx.edit;
    {
        std::lock_guard lock(st.mutex);
        if (st.session)
            return applied(st.session->apply(cmd));
    }
    // The trains file is the user's as the plan is: in propose mode the
    // user accepts the change first.
    return ctx.sim.edit(cmd, st.propose());
}

// Both refusals come before anything is sent: first file mode, which has no editor to send from,
// then propose mode.
Outcome send_to_dispatcher(ToolContext &ctx, const json::Value &args) {
    if (ctx.edit.file_mode())
        return fail("send_to_dispatcher needs the running editor connected to Orvinta, not a layout file");
    // A proposal waits for the user; the send itself is the user's to start.
    if (ctx.edit.propose())
        return fail("in propose mode the user sends to the Dispatcher from the editor");
    return ctx.sim.send_to_dispatcher(arg_bool(args, "draw").value_or(false));
}

// The track library needs no plan: with no editor to ask, cv-mcp's own
// library answers, and says so.
Outcome library_search(ToolContext &ctx, const json::Value &args) {
    // The error is known by how it starts. run_query adds its hint at the end, so the test still
    // holds; other errors, such as a busy editor, do not lead to the own library.
    auto r = run_query(ctx, "library", args);
    if (!r.ok() && r.error().starts_with("cannot reach the simulator")) {
        // Made once, on the first call that needs it, and shared by later ones; it is const and
        // never changes.
        static const edit::Extensions none = edit::Extensions::make();
        // An empty layout and an empty trains file are passed because the query function asks for
        // them. The result goes through the same check as an answer from run_query.
        r = refusal_checked(
            edit::query(Layout{}, TrainsFile{}, ctx.edit.library(), none, "library", args));
        if (r.ok())
            ctx.notes.push_back(
                {"library", fmt::format("no editor runs at {}: the parts are those of cv-mcp's own "
                                        "track library",
                                        ctx.sim.address())});
    }
    // Comes after the fallback so that the advice is added whichever library refused the system.
    if (!r.ok() && r.error().starts_with("no track system "))
        return fail(r.error() + std::string(kEverySystem));
    return r;
}

// The heights of the ends of the run whose first edge is `edge`, as the
// plan has them now; none when the runs do not say.
std::optional<std::pair<double, double>> run_end_heights(ToolContext &ctx,
                                                         const json::Value &edge) {
    // A failed query is not reported: the list stays null and the caller gets nullopt, which
    // set_grade words without numbers. The run is found only by its first edge; another edge of
    // the same run does not match.
    auto runs = run_query(ctx, "runs", json::Value());
    json::Value list = runs.ok() ? member_or_null(*runs, "runs") : json::Value();
    if (list.is_array())
        for (const json::Value &r : list.as_array()) {
            const json::Value a = member_or_null(r, "z_start"), b = member_or_null(r, "z_end");
            if (member_or_null(r, "first_edge") == edge && a.is_number() && b.is_number())
                return std::pair{a.to_double(), b.to_double()};
        }
    return std::nullopt;
}

// A height left out keeps the height that end of the run has: the answer
// says which ends, and at what height once the edit is in the plan.
Outcome set_grade(ToolContext &ctx, const json::Value &args) {
    // Sends the heights as given, null for one left out, then explains in a note what happened to
    // the end that was not named. With both heights given, or after an error, the reply goes back
    // without a note.
    const json::Value start = arg_copy(args, "start_z"), end = arg_copy(args, "end_z");
    Outcome r = apply_built(ctx, obj({{"op", "set_grade"},
                                      {"edge", arg_copy(args, "edge")},
                                      {"start_z", start},
                                      {"end_z", end}}));
    if (!r.ok() || !(start.is_null() || end.is_null()))
        return r;
    json::Value changed = member_or_null(*r, "changed");
    std::optional<std::pair<double, double>> z;
    // Takes the first changed edge as the first edge of the run, which is what run_end_heights
    // looks for. If it matches no run, z stays empty and the note carries no heights.
    if (changed.is_array() && !changed.as_array().empty())
        z = run_end_heights(ctx, changed.as_array()[0]);
    // Once the edit is in the plan, the heights it kept.
    auto kept = [&](double h) {
        // h is read only when z has a value, so the 0 the callers pass otherwise never reaches the
        // text. Past tense with a number means the height was read back; present tense means it
        // was not found.
        return z ? fmt::format("kept its height, {} mm", compact(json::Value(h)))
                 : std::string("keeps its height");
    };
    std::string text;
    if (start.is_null() && end.is_null())
        text = z ? fmt::format("neither start_z nor end_z was given: both ends of the run kept "
                               "their heights, {} "
                               "and {} mm, and the run was smoothed between them",
                               compact(json::Value(z->first)), compact(json::Value(z->second)))
                 : "neither start_z nor end_z was given: both ends of the run keep their heights, "
                   "and the run is "
                   "smoothed between them";
    else if (start.is_null())
        text = "start_z was not given: the run's first point " + kept(z ? z->first : 0);
    else
        text = "end_z was not given: the run's last point " + kept(z ? z->second : 0);
    ctx.notes.push_back({"arguments_not_given", std::move(text)});
    return r;
}

// Any edit command: one that does not decode is refused with the field and
// what it takes, and the members its op does not read are named.
Outcome edit_command(ToolContext &ctx, const json::Value &command) {
    // Read separately from the command because it is wanted for the messages even when the command
    // as a whole does not decode. Without an op that is a string, the list of fields is left out.
    const std::optional<std::string> op = arg_string(command, "op");
    const edit::CommandReading read = edit::read_command_for_client(command, "command");
    if (read.refusal) {
        std::string text = "not an edit command: " + *read.refusal;
        // Two conditions in turn: an op that is known as text, and a description of its fields. An
        // op without one gets the bare refusal.
        if (op)
            if (std::string fields = edit::command_fields_text(*op); !fields.empty())
                text += "; " + fields;
        return fail(text);
    }
    // Unread members do not stop the edit: the command is sent whole, and each of them gets a note
    // of its own.
    for (const std::string &path : read.unread)
        ctx.notes.push_back(
            {"arguments_not_read", fmt::format("{} is not read by {}: ignored", path,
                                               op ? *op : std::string("the command"))});
    // Goes to apply_edit and not to apply_built, as the command has just been read above and would
    // be read a second time.
    auto r = apply_edit(ctx, command);
    // A command the target did not decode all the same: what its op takes,
    // from the commands' own descriptions.
    if (!r.ok() && r.error().starts_with("not an edit command: ") && op)
        if (std::string fields = edit::command_fields_text(*op); !fields.empty())
            return fail(r.error() + "; " + fields);
    return r;
}

// Session and path change under one lock, so a reader that takes the lock never sees the new
// session with the old path. The previous session is destroyed by the assignment, while the lock
// is held.
void replace_session(EditState &st, std::unique_ptr<server::EditHost> s, std::string path) {
    std::lock_guard lock(st.mutex);
    st.session = std::move(s);
    st.path = std::move(path);
}

// The reply's note that other sessions have the file open too.
// The account's name, or its number when it has none here.
std::string account_name(unsigned uid) {
    // The strings of the entry live in this buffer, and pw_name points into it; the return copies
    // the name into a std::string before the buffer goes.
    std::vector<char> buf(16384);
    struct passwd pw {}, *found = nullptr;
    // The call returns 0 also when the account has no entry, and then leaves found null, so both
    // are tested. A failure, such as a buffer too small, falls through to the number.
    if (::getpwuid_r(static_cast<uid_t>(uid), &pw, buf.data(), buf.size(), &found) == 0 && found)
        return found->pw_name;
    return fmt::format("user id {}", uid);
}

// "process 4242"; another account's is named with it, and one whose
// process this one cannot see (another account's in a container, say) by
// its account alone.
std::string holder_text(const FileHolder &h) {
    const bool own = h.account == ::geteuid();
    // Tested first because the process number means nothing for a holder that cannot be seen from
    // here.
    if (!h.seen)
        return fmt::format("a process of account {} that cannot be seen from here", account_name(h.account));
    if (own)
        return fmt::format("process {}", h.pid);
    return fmt::format("process {} of account {}", h.pid, account_name(h.account));
}

// The reply's note that other sessions, and editors, have the file open
// too; joined after a warning the reply has already.
void tell_other_holders(json::Value &reply, const std::string &path, const std::vector<FileHolder> &others) {
    // Two sources are gathered first, other sessions from the list passed in and editors looked up
    // by path, so that the reply is touched just once and not at all when there is nothing to
    // tell.
    std::vector<std::string> notes;
    if (!others.empty()) {
        std::string holders;
        for (const FileHolder &h : others)
            holders += (holders.empty() ? "" : ", ") + holder_text(h);
        notes.push_back(fmt::format(
            "{} is open in another cv-mcp session too ({}): once one session "
            "writes the file, the other's edits are refused until it opens the file again",
            path, holders));
    }
    if (std::optional<std::string> editor = editor_holds_text(path))
        notes.push_back(std::move(*editor));
    if (notes.empty())
        return;
    std::string text;
    // An earlier warning is kept and the new notes follow it after "; ", because set_member below
    // would otherwise replace it.
    if (const json::Value *had = reply.find("warning"); had && had->is_string())
        text = had->as_string();
    for (const std::string &n : notes)
        text += (text.empty() ? "" : "; ") + n;
    json::set_member(reply.as_object(), "warning", std::move(text));
}

// Opens the file first and replaces the current session last, so a path that cannot be opened
// leaves the present target in use.
Outcome open_layout(ToolContext &ctx, const json::Value &args) {
    auto path = arg_string(args, "path");
    if (!path)
        return fail("path is required");
    std::optional<std::string> trains_error;
    auto s = open_file_session(ctx.edit.library(), *path, &trains_error);
    if (!s.ok())
        return s.take_error();
    json::Value reply = obj({{"mode", "file"}, {"opened", *path}});
    // Trouble with the trains file does not keep the layout from opening; it is reported in the
    // reply beside it.
    if (trains_error)
        json::set_member(reply.as_object(), "trains_error", *trains_error);
    tell_other_holders(reply, *path, s->other_holders);
    // The host is moved out here, so this comes after the last use of s.
    replace_session(ctx.edit, std::move(s->host), *path);
    return reply;
}

// Creates a plan with one rectangular board, writes it at once and makes it the target. The checks
// run from the name to the size to the system, all before a session is made, so a refused call
// neither writes a file nor changes the target.
Outcome new_layout(ToolContext &ctx, const json::Value &args) {
    auto path = arg_string(args, "path");
    if (!path)
        return fail("path is required");
    // Only a layout's own kind of file name, so that no other file can be
    // written over by a new plan: a NUL before the suffix would end the
    // name the system sees there.
    CV_TRY(check_output_name(*path));
    if (path->size() <= kLayoutSuffix.size() || !path->ends_with(kLayoutSuffix))
        return fail(fmt::format("{}: a new layout's file name ends in {}", *path, kLayoutSuffix));
    // Found out once and used twice: for the overwrite question here, and for new_file_session
    // below, which is told whether a file is being replaced.
    const bool replacing = something_at(*path);
    if (replacing) {
        // The loaded layout itself is not used; loading it is the test that the file is a layout.
        // A file that does not load is refused even with overwrite set.
        if (!arg_bool(args, "overwrite").value_or(false))
            return fail(*path + " exists; open_layout edits it, or pass overwrite: true to replace it");
        // overwrite replaces a layout, never a file of another kind.
        if (auto old = load_layout_file(*path); !old.ok())
            return fail(fmt::format("{} is not a layout file ({}); it is left as it is", *path, old.error()));
    }
    const double width = arg_number(args, "width_mm").value_or(2440.0),
                 depth = arg_number(args, "depth_mm").value_or(1220.0);
    CV_TRY(edit::check_board_size("Board", width, depth));
    // A fixed default and not default_system, which would take the system of the plan now open,
    // while this one starts a new plan.
    const std::string system = arg_string(args, "system").value_or("Maerklin H0 C");
    // Besides the refusal, this makes sure the library has the system, which the scale lookup
    // below dereferences.
    if (!ctx.edit.library().system(system))
        return fail(tracklib::unknown_system_text(ctx.edit.library(), system) + std::string(kEverySystem));
    Layout layout;
    layout.name = layout_name_from_path(*path);
    layout.boards.push_back(Board::rectangle("Board", width, depth));
    // The plan is drawn at its track's scale, so that its limits and
    // defaults are that scale's, and they fit the system's own curves.
    layout.settings = edit::new_plan_settings(ctx.edit.library(), system,
                                              tracklib::scale_ratio(*ctx.edit.library().system(system)));
    // The layout is moved into the session, so nothing below may read it; replies use the path
    // instead.
    FileSession s = new_file_session(ctx.edit.library(), std::move(layout), *path, replacing);
    CV_TRY(s.host->history("save"));
    json::Value reply = obj({{"created", *path}, {"mode", "file"}});
    tell_other_holders(reply, *path, s.other_holders);
    // Last on purpose: if the save above fails, CV_TRY returns before this line and the earlier
    // target stays.
    replace_session(ctx.edit, std::move(s.host), *path);
    return reply;
}

} // namespace

// Builds the starting state: without a path there is no session, and edits and queries go to the
// simulator; with one, the file is opened or a new plan is begun for it. No lock is taken, since
// nobody else holds the state until it is returned.
Result<std::unique_ptr<EditState>> EditState::make(const tracklib::Library &library,
                                                    std::optional<std::string> layout_path,
                                                    bool propose) {
    std::unique_ptr<EditState> st(new EditState(library));
    st->propose_ = propose;
    if (!layout_path)
        return st;
    std::error_code ec;
    (void)std::filesystem::status(*layout_path, ec);
    // Set when the path cannot be looked up, as when no file is there. A new plan is then begun in
    // memory; unlike new_layout this adds no board and does not save.
    if (ec) {
        Layout l;
        l.name = layout_name_from_path(*layout_path);
        st->session = new_file_session(library, std::move(l), *layout_path, false).host;
    } else {
        // Passing nullptr means that trouble with the trains file is not collected here, while
        // open_layout asks for it and reports it.
        auto s = open_file_session(library, *layout_path, nullptr);
        if (!s.ok())
            return s.take_error();
        st->session = std::move(s->host);
        // Kept in the state because there is no tool reply at start to carry it.
        st->start_warning = editor_holds_text(*layout_path);
    }
    st->path = *layout_path;
    return st;
}

// Names every process that holds the file, but one address at most, the first an entry gives.
// Without any holder there is no text, which callers take as nothing to warn about.
std::optional<std::string> editor_holds_text(const std::string &path) {
    const std::vector<edit::EditorHolder> editors = edit::editors_holding(path);
    if (editors.empty())
        return std::nullopt;
    std::string pids;
    std::optional<std::string> address;
    for (const edit::EditorHolder &e : editors) {
        // A number of 0 or below is no process to name, so it is shown as "unknown"; the holder is
        // still counted in the list.
        pids += (pids.empty() ? "" : ", ") +
                (e.pid > 0 ? std::to_string(e.pid) : std::string("unknown"));
        if (!address && e.address)
            address = e.address;
    }
    // With an address the text gives the exact --sim option to use, the address appearing twice
    // through {0}. Without one it explains how to find it.
    const std::string port =
        address
            ? fmt::format("its port, {0} (cv-mcp --sim {0}, without --layout)", *address)
            : std::string("its port (cv-mcp without --layout, --sim naming the address the editor "
                          "listens on, 127.0.0.1:7250 unless it was started with --port)");
    return fmt::format("{} is open in the Corvane editor (process {}), which may hold unsaved "
                       "changes of it: edits "
                       "of this plan belong through {}, where the user sees them. A change written "
                       "to the file here "
                       "is not in the editor, and its next save asks the user whether to keep the "
                       "editor's version "
                       "over it",
                       path, pids, port);
}

// Tells the state at this moment only: the lock is gone on return, so an open_layout in another
// thread may change the answer. Code that goes on to use the session tests it again under its own
// lock.
bool EditState::file_mode() {
    std::lock_guard lock(mutex);
    return session != nullptr;
}

// The table of tools decides what counts as an editing tool, so a name added there also needs a
// branch in call_editing_tool, or calling it ends in "unknown tool".
bool is_editing_tool(std::string_view name) {
    json::Value table = editing_tools();
    for (const json::Value &t : table.as_array())
        if (member_or_null(t, "name").as_string() == name)
            return true;
    return false;
}

// Finds the tool by name and turns its arguments into a command, query or history action. Simple
// tools are built right here; those with defaults to look up, several steps or notes have a
// function above.
Outcome call_editing_tool(ToolContext &ctx, std::string_view name, const json::Value &args) {
    // An argument left out comes back as null, so a member that needs a default is tested for null
    // below, and the others are left for the command's reading to judge.
    auto copied = [&](std::string_view k) { return arg_copy(args, k); };
    if (name == "plan_summary")
        return plan_summary(ctx, args);
    if (name == "library_search")
        return library_search(ctx, args);
    if (name == "add_piece")
        return add_piece(ctx, args);
    if (name == "add_flex")
        return add_flex(ctx, args);
    if (name == "connect_ends")
        return connect_ends(ctx, args);
    if (name == "join")
        return apply_built(ctx, obj({{"op", "join"}, {"a", copied("a")}, {"b", copied("b")}}));
    if (name == "move") {
        // Two defaults are filled in: no change of height, and moving the whole strand. dx and dy
        // get none, so leaving one out is for the command's reading to judge.
        json::Value dz = copied("dz"), strand = copied("strand");
        return apply_built(ctx, obj({{"op", "move"},
                                     {"edges", edges_arg(args)},
                                     {"dx", copied("dx")},
                                     {"dy", copied("dy")},
                                     {"dz", dz.is_null() ? json::Value(0.0) : dz},
                                     {"strand", strand.is_null() ? json::Value(true) : strand}}));
    }
    if (name == "rotate") {
        // A centre is given only with both coordinates; with one of them missing it is null and
        // the command gets no point to turn about.
        auto x = arg_number(args, "x"), y = arg_number(args, "y");
        return apply_built(ctx,
                           obj({{"op", "rotate"},
                                {"edges", edges_arg(args)},
                                {"deg", copied("deg")},
                                {"about", x && y ? obj({{"x", *x}, {"y", *y}}) : json::Value()},
                                {"strand", true}}));
    }
    if (name == "delete")
        return apply_built(ctx, obj({{"op", "delete"},
                                     {"edges", edges_arg(args)},
                                     {"close_up", arg_bool(args, "close_up").value_or(false)}}));
    if (name == "set_grade")
        return set_grade(ctx, args);
    if (name == "set_profile") {
        json::Value points = copied("points");
        return apply_built(
            ctx, obj({{"op", "set_profile"},
                      {"points", points.is_null() ? json::Value(json::Array{}) : points}}));
    }
    if (name == "set_heights") {
        json::Value nodes = copied("nodes");
        const json::Value heights =
            obj({{"op", "set_heights"},
                 {"nodes", nodes.is_null() ? json::Value(json::Array{}) : nodes}});
        // Refused as the tool's own argument, not as the batch's element.
        if (std::optional<std::string> why = edit::read_command_for_client(heights, "").refusal)
            return fail(*why);
        // The heights come first and the refit after them, in one batch, so the refit works on the
        // new heights. The batch is used even when there is no refit.
        json::Array commands{heights};
        if (auto e = arg_string(args, "refit_edge"))
            commands.push_back(obj({{"op", "refit"}, {"edge", *e}}));
        // Sent with apply_edit because the heights were already read above; through apply_built an
        // error would name the place inside the batch and not the tool's argument.
        return apply_edit(ctx, obj({{"op", "batch"}, {"name", "Set heights"}, {"commands", json::Value(std::move(commands))}}));
    }
    if (name == "apply_template") {
        json::Value params = copied("params");
        return apply_built(ctx,
                           obj({{"op", "apply_template"},
                                {"generator", copied("generator")},
                                {"params", params.is_null() ? json::Value(json::Object{}) : params},
                                {"at", copied("at")}}));
    }
    if (name == "edit")
        return edit_command(ctx, copied("command"));
    // A save writes the user's file: in propose mode that is the user's to do.
    if (name == "save" && ctx.edit.propose() && !ctx.edit.file_mode())
        return fail("in propose mode the user saves the plan in the editor: nothing was written");
    // A save gets this far only in file mode or without propose, as the line above has turned away
    // the rest. Undo and redo pass in every mode, and run_history deals with propose for them.
    if (name == "undo" || name == "redo" || name == "save")
        return run_history(ctx, name);
    if (name == "vehicles")
        return run_query(ctx, "vehicles", args);
    if (name == "set_vehicles")
        return set_vehicles(ctx, args);
    if (name == "send_to_dispatcher")
        return send_to_dispatcher(ctx, args);
    if (name == "render_plan")
        return run_query(ctx, "render", args);
    if (name == "check")
        return check(ctx);
    if (name == "runs")
        return run_query(ctx, "runs", json::Value());
    if (name == "run_longest_train")
        return run_query(ctx, "longest_train", args);
    if (name == "parts_list")
        return run_query(ctx, "parts", json::Value());
    if (name == "set_reference_parts")
        return set_reference_parts(ctx, args);
    if (name == "substructure")
        return run_query(ctx, "substructure", args);
    if (name == "design_rules")
        return design_rules(ctx, args);
    if (name == "new_layout")
        return new_layout(ctx, args);
    if (name == "open_layout")
        return open_layout(ctx, args);
    // Reached when no branch matched, so the caller gets an error naming the tool and nothing has
    // been changed.
    return fail(fmt::format("unknown tool {}", name));
}

} // namespace cv::mcp
