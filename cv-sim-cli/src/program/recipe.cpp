/*
 * Builds a layout from a text recipe, one line at a time. `read` cuts the text into lines and
 * hands each to `build`, which runs a directive or walks the words as track tokens. The recipe
 * state carries a current end from token to token: a piece attaches there and leaves its exit port
 * as the next one. Pieces are laid directly into the layout with a checkpoint to fall back on,
 * other edits are made on a work copy. Layers, tunnels and heights are gathered on the way and
 * applied after the last line. A line that fails becomes a note, and what its earlier tokens built
 * stays.
 */
#include "program/recipe.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "cv/base/check.hpp"
#include "cv/base/text.hpp"
#include "cv/edit/apply.hpp"
#include "cv/layout/flex_shape.hpp"
#include "cv/layout/join.hpp"
#include "cv/layout/plan_edit.hpp"
#include "cv/layout/layers.hpp"
#include "cv/tracklib/part_def.hpp"
#include "cv/tracklib/scales.hpp"

namespace cv::program::recipe {

namespace {

// The caller's extensions win; otherwise one set is shared by all recipes, made on the first call
// and kept for the life of the program.
const edit::Extensions &extensions_of(const RecipeState &st) {
    static const edit::Extensions registered = edit::Extensions::make();
    return st.extensions ? *st.extensions : registered;
}

// The layout was changed other than piece by piece: a later failure cannot
// go back to the copy taken before.
void forget_checkpoint(RecipeState &st) {
    // Both go together: the list holds the pieces laid on top of that very copy, and replaying it
    // on another base would give a different layout.
    st.checkpoint.reset();
    st.since_checkpoint.clear();
}

// A plan is drawn at the scale of its first track system, as a new plan
// made any other way is, so that its limits and defaults are that scale's:
// set by the first `system` line, else by the first piece laid (of the
// default system), and kept once set.
void take_scale(RecipeState &st) {
    if (st.layout.settings.scale)
        return;
    // A system the library does not know, or one without a ratio, leaves the scale unset, so a
    // later call tries again with the system current then.
    if (const tracklib::SystemFile *file = st.library->system(st.system))
        if (auto ratio = tracklib::scale_ratio(*file)) {
            st.layout.settings.scale = *ratio;
            // The checkpoint was taken without the scale, and going back to it would lose the
            // setting.
            forget_checkpoint(st);
        }
}

// Lays one piece through the scope's index, straight into the layout. A
// copy is taken once as many pieces were laid since the last as the layout
// then held, so that copying costs each piece a constant share.
Result<edit::EditOutcome> place(RecipeState &st, const edit::AddPiece &cmd) {
    const edit::Extensions &ext = extensions_of(st);
    if (!st.checkpoint) {
        st.checkpoint = settle(st);
        st.since_checkpoint.clear();
    }
    auto r = edit::apply_command(st.layout, *st.library, ext, cmd, st.scope);
    if (r) {
        st.since_checkpoint.push_back(cmd);
        // With 10 edges and 12 nodes in the copy, 22 pieces are kept for replay and the 23rd
        // discards the copy; the next piece then takes a new one. From an empty layout the first
        // piece already does so.
        if (st.since_checkpoint.size() > st.checkpoint->edges.size() + st.checkpoint->nodes.size())
            st.checkpoint.reset();
        return r;
    }
    // The piece may have left some of its track behind: back to the copy,
    // with an index of its own, and the pieces since laid again as they
    // were.
    st.scope.drop();
    st.layout = *st.checkpoint;
    // Replayed in the order they were laid, since a later piece may attach to an earlier one. The
    // copy and the list stay as they are and still describe the layout afterwards, so the next
    // failure can use them again.
    for (const edit::AddPiece &again : st.since_checkpoint) {
        auto redone = edit::apply_command(st.layout, *st.library, ext, again, st.scope);
        CV_CHECK(redone.ok(), "a piece laid before is laid again");
    }
    // Still the failure of the piece asked for, not an outcome of the replay.
    return r;
}

// Applies one edit command through the frame; the layout changes only when
// the command succeeds.
Result<edit::EditOutcome> apply(RecipeState &st, const edit::EditCommand &cmd) {
    if (const auto *piece = std::get_if<edit::AddPiece>(&cmd))
        return place(st, *piece);
    // The copy is assigned into the buffers of the layout before the last
    // edit, so that a command costs a copy of the records, not a fresh
    // allocation of each of them and of every list.
    st.work = settle(st);
    // Run without the scope, whose index belongs to `st.layout` and not to the work copy. On
    // failure the half-changed work copy is simply overwritten by the next command.
    auto r = edit::apply_command(st.work, *st.library, extensions_of(st), cmd);
    if (r) {
        // After the swap the old layout serves as the buffer for the next copy. The scope's index
        // and the checkpoint describe that old layout, so both have to go.
        std::swap(st.layout, st.work);
        st.scope.drop();
        forget_checkpoint(st);
    }
    return r;
}

// The open end at a node, from the scope's index.
std::optional<EdgeEnd> open_end_at(RecipeState &st, const std::string &node) {
    return st.scope.open_end_at(st.layout, node);
}

// What a command built goes to the current layer's list and, in a tunnel,
// to the tunnel's.
void record_built(RecipeState &st, const std::vector<std::string> &ids) {
    // Track laid while no layer is named is filed under the empty name, which `read` passes over
    // at the end.
    auto &mine = st.layer_edges[st.layer];
    mine.insert(mine.end(), ids.begin(), ids.end());
    if (st.tunnel)
        st.tunnel_edges.insert(st.tunnel_edges.end(), ids.begin(), ids.end());
}

void note(RecipeState &st, const std::string &text) { st.notes.push_back(fmt::format("line {}: {}", st.line, text)); }

// Splits at white space and returns views into `s`, so the text must outlive them. Blanks at
// either end or in a row give no empty words.
std::vector<std::string_view> words(std::string_view s) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < s.size()) {
        // The cast matters for bytes above 127: `std::isspace` is undefined for a negative `char`.
        while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i])))
            ++i;
        std::size_t j = i;
        while (j < s.size() && !std::isspace(static_cast<unsigned char>(s[j])))
            ++j;
        if (j > i)
            out.push_back(s.substr(i, j - i));
        i = j;
    }
    return out;
}

// Puts the words from `from` on back together with single spaces, whatever blanks stood between
// them. Starting past the last word gives an empty text.
std::string joined(const std::vector<std::string_view> &w, std::size_t from) {
    std::string out;
    for (std::size_t i = from; i < w.size(); ++i) {
        if (i > from)
            out.push_back(' ');
        out.append(w[i]);
    }
    return out;
}

std::string not_a_number(std::string_view w) { return fmt::format("'{}' is not a number", w); }

// Shortest text that reads back to the same value.
std::string shortest(double d) {
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
    return ec == std::errc() ? std::string(buf, end) : fmt::format("{}", d);
}

// A leading "@" tells a pose written by `start` from the id of a node. No current end at all is
// not a free start.
bool is_free_start(const std::optional<std::string> &end) { return end && !end->empty() && end->front() == '@'; }

// An unsigned decimal with an optional leading "+", without overflow.
std::optional<std::uint64_t> unsigned_number(std::string_view s) {
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    // One sign has been taken off, so "++5" is refused here, as is "-5". Past this line the text
    // is digits throughout, and what can still fail is a value beyond 64 bits.
    if (s.empty() || s.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    std::uint64_t v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size())
        return std::nullopt;
    return v;
}

// The part as a placeable piece: none for a missing part, flex track and a
// part of kind other.
const tracklib::PartDef *placeable(const RecipeState &st, std::string_view system, std::string_view part_no) {
    auto found = st.library->find_part(system, part_no);
    if (!found || !found->def || found->def->kind == tracklib::PartKind::Flex ||
        found->def->kind == tracklib::PartKind::Other)
        return nullptr;
    return found->def;
}

// Turns the text of a port into its number, counting from 0 over the points that connect. A
// decimal is returned as written, without a look at the part; `port_node` refuses one past the
// last port. "t" means the first point, "s" and "d" the far end of the straight or diverging road.
Result<std::size_t> port_number(const RecipeState &st, std::string_view system, std::string_view part_no,
                                std::string_view text) {
    if (auto n = unsigned_number(text))
        return static_cast<std::size_t>(*n);
    const tracklib::PartDef *def = placeable(st, system, part_no);
    if (!def)
        return fail(fmt::format("{} is not in {}", part_no, system));
    std::optional<std::size_t> point;
    if (text == "t") {
        point = 0;
    } else if (text == "s" || text == "d") {
        const std::string_view road = text == "s" ? "straight" : "diverging";
        for (const tracklib::Road &r : def->roads)
            if (r.name == road)
                point = r.b;
    }
    if (!point || *point >= def->points.size() || !def->points[*point].connect)
        return fail(fmt::format("{} has no port {}", part_no, text));
    // From point index to port number: if points 0 and 2 connect and point 1 does not, point 2 is
    // port 1.
    std::size_t n = 0;
    for (std::size_t i = 0; i < *point; ++i)
        n += def->points[i].connect ? 1 : 0;
    return n;
}

// Gives the node at a port of a piece already recorded in `st.pieces`; an id not recorded there
// would throw. It undoes the counting of `port_number`, from port number back to point index.
Result<std::string> port_node(const RecipeState &st, const std::string &piece_id, std::string_view text) {
    const RecipePiece &p = st.pieces.at(piece_id);
    CV_ASSIGN_OR_RETURN(std::size_t n, port_number(st, p.system, p.part_no, text));
    const tracklib::PartDef *def = placeable(st, p.system, p.part_no);
    if (!def)
        return fail("unknown part");
    std::optional<std::size_t> index;
    // `seen` advances at connecting points alone, because `&&` skips the increment for the others.
    // With points 0 and 2 connecting, port 1 ends at index 2 and the node is "<id>:n2".
    for (std::size_t i = 0, seen = 0; i < def->points.size(); ++i)
        if (def->points[i].connect && seen++ == n) {
            index = i;
            break;
        }
    if (!index)
        return fail(fmt::format("{} has no port {}", p.part_no, text));
    // A piece laid onto an open end shares the node that was there, so its entry point has that
    // node's id and not one made from its own.
    if (p.attach_node && *index == p.entry_port)
        return *p.attach_node;
    return fmt::format("{}:n{}", piece_id, *index);
}

// Reads a reference to a node, either a mark or "<name>.<port>". Marks are looked up first with
// the whole text, so a mark that contains a dot hides a piece port written the same way. Otherwise
// the first dot splits name and port.
Result<std::string> resolve_end(const RecipeState &st, std::string_view text) {
    if (auto m = st.marks.find(std::string(text)); m != st.marks.end())
        return m->second;
    const std::size_t dot = text.find('.');
    if (dot == std::string_view::npos)
        return fail(fmt::format("no mark '{}'", text));
    const std::string name(text.substr(0, dot));
    auto n = st.names.find(name);
    if (n == st.names.end())
        return fail(fmt::format("no piece named '{}'", name));
    return port_node(st, n->second, text.substr(dot + 1));
}

Result<EdgeEnd> open_end(RecipeState &st, const std::string &node) {
    if (auto e = open_end_at(st, node))
        return *e;
    return fail(fmt::format("{} is not an open end", node));
}

// Each word after `start` has to be a number, even those after the fourth, which are not used.
// Nothing is laid yet: the pose waits in the current end until a piece takes it.
Status start_line(RecipeState &st, const std::vector<std::string_view> &w) {
    std::vector<double> v;
    for (std::size_t i = 1; i < w.size(); ++i) {
        auto n = number(w[i]);
        if (!n)
            return fail(not_a_number(w[i]));
        v.push_back(*n);
    }
    if (v.size() < 3)
        return fail("start needs x y heading");
    const double z = v.size() > 3 ? v[3] : 0.0;
    // Written with `shortest` so that reading it back in `part_token` gives exactly the same
    // values. "start 0 0 90" becomes "@0,0,90,0", the height being 0 when left out.
    st.current_end = "@" + shortest(v[0]) + "," + shortest(v[1]) + "," + shortest(v[2]) + "," + shortest(z);
    return {};
}

// The name is a single word, and each further word is one corner as "x,y" without a blank. One bad
// corner refuses the whole board, as the command runs after all are read.
Status board_line(RecipeState &st, const std::vector<std::string_view> &w) {
    if (w.size() < 2)
        return fail("board needs a name");
    std::vector<Vec2> outline;
    for (std::size_t i = 2; i < w.size(); ++i) {
        const std::size_t comma = w[i].find(',');
        if (comma == std::string_view::npos)
            return fail(fmt::format("'{}' is no x,y", w[i]));
        auto x = number(w[i].substr(0, comma));
        if (!x)
            return fail(not_a_number(w[i].substr(0, comma)));
        auto y = number(w[i].substr(comma + 1));
        if (!y)
            return fail(not_a_number(w[i].substr(comma + 1)));
        outline.push_back({*x, *y});
    }
    edit::AddBoard b;
    b.name = std::string(w[1]);
    b.outline = std::move(outline);
    CV_TRY(apply(st, b));
    return {};
}

Status layer_line(RecipeState &st, const std::vector<std::string_view> &w) {
    // The name may have several words. A bare `layer` goes back to no layer, and naming a layer
    // that exists continues it without adding it again.
    st.layer = joined(w, 1);
    if (st.layer.empty())
        return {};
    for (const Layer &l : layer_list(st.layout))
        if (l.name == st.layer)
            return {};
    CV_TRY(apply(st, edit::AddLayer{st.layer, std::nullopt}));
    return {};
}

// A part token: PART[+|-][*COUNT][@A:B][=NAME].
Status part_token(RecipeState &st, std::string_view token) {
    std::string_view rest = token;
    std::optional<std::string_view> name;
    // The suffixes are cut from the right: "2262-*3@0:1=W" gives the name "W", the ports "0:1",
    // the count 3, the sign "-" and the part "2262". A sign is therefore recognised directly after
    // the part, in front of the count.
    if (std::size_t eq = rest.find('='); eq != std::string_view::npos) {
        name = rest.substr(eq + 1);
        rest = rest.substr(0, eq);
    }
    std::optional<std::string_view> ports;
    if (std::size_t at = rest.find('@'); at != std::string_view::npos) {
        ports = rest.substr(at + 1);
        rest = rest.substr(0, at);
    }
    std::uint64_t count = 1;
    if (std::size_t star = rest.find('*'); star != std::string_view::npos) {
        const std::string_view c = rest.substr(star + 1);
        auto n = unsigned_number(c);
        if (!n)
            return fail(fmt::format("'{}' is no count", c));
        // Caps the work one token can ask for. A count of 0 passes: the part is still checked, but
        // nothing is laid and the current end stays.
        if (*n > kMaxCount)
            return fail(fmt::format("count {} is above the limit of {} pieces", *n, kMaxCount));
        count = *n;
        rest = rest.substr(0, star);
    }
    char sign = 0;
    if (!rest.empty() && (rest.back() == '+' || rest.back() == '-')) {
        sign = rest.back();
        rest.remove_suffix(1);
    }
    if (rest.empty())
        return fail(fmt::format("'{}' names no piece (write the part and its name together: 2262=W)", token));
    const std::string part(rest);
    if (!st.library->find_part(st.system, part))
        return fail(fmt::format("{} is not in {}", part, st.system));
    // Entry and exit are port numbers. Written ports override the sign, "-" runs the piece
    // backwards from 1 to 0, and "+" keeps 0 to 1.
    std::size_t entry = 0, exit = 1;
    if (ports) {
        const std::size_t colon = ports->find(':');
        if (colon == std::string_view::npos)
            return fail(fmt::format("'{}': ports are a:b", *ports));
        CV_ASSIGN_OR_RETURN(entry, port_number(st, st.system, part, ports->substr(0, colon)));
        CV_ASSIGN_OR_RETURN(exit, port_number(st, st.system, part, ports->substr(colon + 1)));
    } else if (sign == '-') {
        entry = 1;
        exit = 0;
    } else if (!sign) {
        const tracklib::PartDef *def = placeable(st, st.system, part);
        if (!def)
            return fail("unknown part");
        bool straight = false, diverging = false;
        for (const tracklib::Road &r : def->roads) {
            straight = straight || r.name == "straight";
            diverging = diverging || r.name == "diverging";
        }
        // With neither sign nor ports, a part with both roads is left by its straight one,
        // whichever number that port has. Writing "+" skips this and leaves by port 1.
        if (straight && diverging) {
            CV_ASSIGN_OR_RETURN(exit, port_number(st, st.system, part, "s"));
        }
    }
    // The entry port's index among all the part's points.
    std::size_t entry_point = entry;
    // `entry` counts connecting points, but `RecipePiece` keeps the raw index that `port_node`
    // compares with. If point 0 does not connect, entry 0 becomes point 1.
    if (const tracklib::PartDef *def = placeable(st, st.system, part))
        for (std::size_t i = 0, seen = 0; i < def->points.size(); ++i)
            if (def->points[i].connect && seen++ == entry) {
                entry_point = i;
                break;
            }
    // Has to come before the first piece, so that the piece is laid at the right scale.
    if (count > 0)
        take_scale(st);
    // Each copy attaches to the end the one before it left. If one fails, those before it stay
    // laid and the current end is the last one reached.
    for (std::uint64_t i = 0; i < count; ++i) {
        if (!st.current_end)
            return fail("no current end (start or at first)");
        edit::AddPiece cmd;
        cmd.system = st.system;
        cmd.part_no = part;
        cmd.port = entry;
        std::optional<std::string> attach;
        if (is_free_start(st.current_end)) {
            // "@x,y,heading,z", four numbers by construction.
            std::vector<double> v;
            std::string_view text = std::string_view(*st.current_end).substr(1);
            for (std::size_t from = 0;;) {
                const std::size_t comma = text.find(',', from);
                // At the last number `comma` is npos, and npos minus `from` still reaches past the
                // end, so `substr` takes the rest.
                v.push_back(number(text.substr(from, comma - from)).value_or(0));
                if (comma == std::string_view::npos)
                    break;
                from = comma + 1;
            }
            v.resize(4, 0.0);
            cmd.pose = Pose{{v[0], v[1]}, v[2]};
            cmd.z = v[3];
        } else {
            CV_ASSIGN_OR_RETURN(EdgeEnd at, open_end(st, *st.current_end));
            cmd.at = at;
            // Kept for `port_node`, which must answer with this node when asked for the entry port
            // later.
            attach = *st.current_end;
        }
        CV_ASSIGN_OR_RETURN(edit::EditOutcome done, apply(st, cmd));
        // The piece took the id `next_piece_id` gave before it; its edges
        // are named "<id>" or "<id>.<road>", so the id is read from them
        // rather than looked for again over the whole layout.
        CV_CHECK(!done.changed.empty(), "a placed piece without edges");
        // "p7.straight" gives "p7"; an edge named just "p7" has no dot and is taken whole.
        const std::string id = done.changed.front().substr(0, done.changed.front().find('.'));
        // Recorded before `port_node` is called below, which looks the piece up by its id.
        st.pieces[id] = RecipePiece{part, st.system, entry_point, attach};
        record_built(st, done.changed);
        // With a count above 1 each copy takes over the name, so in the end it means the last one.
        if (name)
            st.names[std::string(*name)] = id;
        CV_ASSIGN_OR_RETURN(std::string next, port_node(st, id, std::to_string(exit)));
        st.current_end = std::move(next);
    }
    return {};
}

} // namespace

// The checkpoint in `place`, the work copy in `apply` and the finished layout in `read` are all
// taken through here. A copy made from `st.layout` directly would skip the scope's settling.
Layout &settle(RecipeState &st) {
    st.scope.settle(st.layout);
    return st.layout;
}

// Reads a whole word as a finite number. The "+" is dropped by hand because `std::from_chars` does
// not take one. "12mm" is refused for its rest, and "inf" and "nan", which `from_chars` does
// accept, for not being finite.
std::optional<double> number(std::string_view word) {
    if (!word.empty() && word.front() == '+')
        word.remove_prefix(1);
    double v = 0;
    auto [p, ec] = std::from_chars(word.data(), word.data() + word.size(), v);
    if (word.empty() || ec != std::errc() || p != word.data() + word.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

namespace {

// `flex` and `close`: flex track from the current end to a length straight
// on, a point x,y or an end reference.
Status flex_token(RecipeState &st, bool closure, std::string_view value) {
    // The caller has made sure that there is a current end.
    CV_ASSIGN_OR_RETURN(EdgeEnd from, open_end(st, *st.current_end));
    std::optional<EndPose> at = end_pose(st.layout, from);
    if (!at)
        return fail("no end pose");
    const Pose start{{at->x, at->y}, at->heading};
    edit::AddFlex cmd;
    std::optional<Vec2> free_point;
    // The order decides what a value means: a plain number is a length, then anything with a comma
    // is a point, and the rest is a reference. A mark named "250" can thus not be reached from
    // here.
    if (auto len = number(value)) {
        // Headings are in degrees and the factor is pi/180. From (100, 50) at heading 90, a length
        // of 200 ends at (100, 250).
        const double h = at->heading * 0.017453292519943295;
        free_point = Vec2{at->x + *len * std::cos(h), at->y + *len * std::sin(h)};
    } else if (std::size_t comma = value.find(','); comma != std::string_view::npos) {
        auto x = number(value.substr(0, comma));
        if (!x)
            return fail(not_a_number(value.substr(0, comma)));
        auto y = number(value.substr(comma + 1));
        if (!y)
            return fail(not_a_number(value.substr(comma + 1)));
        free_point = Vec2{*x, *y};
    } else {
        CV_ASSIGN_OR_RETURN(std::string node, resolve_end(st, value));
        CV_ASSIGN_OR_RETURN(EdgeEnd to, open_end(st, node));
        cmd.to = to;
    }
    if (free_point) {
        const Pose end = geom::arc_end_pose(start, *free_point);
        cmd.free_end = FreeEnd{free_point->x, free_point->y, end.heading};
    }
    // Asked for before the command runs and kept in it, so that the edges laid can be found again
    // under this id.
    cmd.id = next_flex_id(st.layout);
    cmd.from = from;
    cmd.part_no = st.flex_part;
    // A flex part unknown to the current system leaves the command's own length limit in place; it
    // does not stop the track from being laid.
    if (auto found = st.library->find_part(st.system, st.flex_part); found && found->def)
        cmd.max_len_mm = found->def->max_len_mm;
    cmd.closure = closure;
    cmd.auto_handles = true;
    CV_ASSIGN_OR_RETURN(edit::EditOutcome done, apply(st, cmd));
    record_built(st, done.changed);
    // Flex track may come out as several edges, so its length is their sum.
    const std::vector<std::string> edges = flex_edges(st.layout, cmd.id);
    double length = 0;
    for (const std::string &id : edges)
        if (const Edge *e = edge_by_id(st.layout, id))
            length += e->length_mm;
    if (closure)
        note(st, fmt::format("closure to {}: {:.0f} mm", value, length));
    // Flex that ran to another end leaves nothing to build on. Flex to a free point continues from
    // the far node of its last edge.
    st.current_end.reset();
    if (free_point && !edges.empty())
        if (const Edge *last = edge_by_id(st.layout, edges.back()))
            st.current_end = last->b;
    return {};
}

} // namespace

Status build(RecipeState &st, std::string_view line) {
    const std::vector<std::string_view> w = words(line);
    if (w.empty())
        return {};
    // Directives count as such in the first word only; further along the line the same word is
    // taken for a part.
    const std::string_view first = w[0];
    if (first == "start")
        return start_line(st, w);
    if (first == "board")
        return board_line(st, w);
    if (first == "layer")
        return layer_line(st, w);
    if (first == "system") {
        st.system = joined(w, 1);
        take_scale(st);
        auto &systems = st.layout.settings.systems;
        // The list is changed here without a command, so a checkpoint from before would bring back
        // the old list.
        if (std::find(systems.begin(), systems.end(), st.system) == systems.end()) {
            systems.push_back(st.system);
            forget_checkpoint(st);
        }
        return {};
    }
    if (first == "tunnel") {
        // Anything other than "on", or nothing at all, turns the tunnel off. It affects track
        // built from here on.
        st.tunnel = w.size() > 1 && w[1] == "on";
        return {};
    }
    if (first == "flextype") {
        if (w.size() < 2)
            return fail("flextype needs a part");
        st.flex_part = std::string(w[1]);
        return {};
    }

    // Tokens run from left to right, and the first failure leaves the rest of the line unread.
    for (std::size_t i = 0; i < w.size(); ++i) {
        const std::string_view tok = w[i];
        const bool takes_value = tok == "at" || tok == "mark" || tok == "join" || tok == "flex" || tok == "close" ||
                                 tok == "z";
        if (takes_value && i + 1 >= w.size())
            return fail(fmt::format("{} needs a value", tok));
        // The value is consumed with its token, so it is never read as a part.
        const std::string_view value = takes_value ? w[i + 1] : std::string_view{};
        if (takes_value)
            ++i;
        if (tok == "z") {
            if (!st.current_end || is_free_start(st.current_end))
                return fail("no current end");
            auto z = number(value);
            if (!z)
                return fail(not_a_number(value));
            // Stored by node and applied in `read`. A free start has no node yet, which is why it
            // is refused above; its height is the fourth number of `start`.
            st.heights.emplace_back(*st.current_end, *z);
        } else if (tok == "at") {
            CV_ASSIGN_OR_RETURN(std::string node, resolve_end(st, value));
            st.current_end = std::move(node);
        } else if (tok == "mark") {
            if (!st.current_end || is_free_start(st.current_end))
                return fail("nothing to mark");
            // Copies the node id, so the mark holds when the current end moves on. Marking again
            // under the same name replaces the first.
            st.marks[std::string(value)] = *st.current_end;
        } else if (tok == "join") {
            if (!st.current_end)
                return fail("no current end");
            CV_ASSIGN_OR_RETURN(std::string b, resolve_end(st, value));
            const std::string &a = *st.current_end;
            // Neither end being open can mean that the join is already there. It counts as made if
            // both are the same node, if the second node is gone, or if the two lie less than 0.5
            // apart: offsets of 0.3 and 0.3 give 0.42 and pass, 0.3 and 0.5 give 0.58 and go on to
            // fail as not open.
            if (!open_end_at(st, a) && !open_end_at(st, b)) {
                const Node *na = node_by_id(st.layout, a);
                const Node *nb = node_by_id(st.layout, b);
                if (a == b || (na && !nb) ||
                    (na && nb && std::hypot(na->pos.x - nb->pos.x, na->pos.y - nb->pos.y) < 0.5)) {
                    st.current_end.reset();
                    continue;
                }
            }
            CV_ASSIGN_OR_RETURN(EdgeEnd ea, open_end(st, a));
            CV_ASSIGN_OR_RETURN(EdgeEnd eb, open_end(st, b));
            CV_ASSIGN_OR_RETURN(edit::EditOutcome done, apply(st, edit::Join{ea, eb}));
            if (done.deviation)
                note(st, fmt::format("joined {}: {:.1f} mm, {:.1f}°", value, done.deviation->mm, done.deviation->deg));
            // Cleared last, because `a` refers to the text inside it.
            st.current_end.reset();
        } else if (tok == "flex" || tok == "close") {
            if (!st.current_end)
                return fail("no current end");
            CV_TRY(flex_token(st, tok == "close", value));
        } else if (tok == "buffer") {
            if (!st.current_end)
                return fail("no current end");
            // The id is copied out first because the current end is cleared before the command.
            // Even if that fails, nothing continues from here.
            const std::string node = *st.current_end;
            st.current_end.reset();
            CV_TRY(apply(st, edit::SetTrackEnd{node, true}));
        } else {
            CV_TRY(part_token(st, tok));
        }
    }
    return {};
}

RecipeResult read(std::string_view text, Layout layout, const tracklib::Library &library) {
    RecipeState st;
    st.layout = std::move(layout);
    st.library = &library;
    RecipeResult out;
    std::size_t at = 0;
    // After a last line without a line feed `at` is one past the size, which ends the loop. After
    // a closing line feed it equals the size, and the empty rest is not counted as a line.
    while (at <= text.size()) {
        std::size_t nl = text.find('\n', at);
        std::string_view raw = text.substr(at, nl == std::string_view::npos ? std::string_view::npos : nl - at);
        at = nl == std::string_view::npos ? text.size() + 1 : nl + 1;
        if (nl == std::string_view::npos && raw.empty())
            break;
        // Blank and comment lines count too, so the numbers in the notes match the lines of the
        // text.
        ++st.line;
        if (!raw.empty() && raw.back() == '\r')
            raw.remove_suffix(1);
        // A "#" cuts the line wherever it stands, even inside a word, so no name can contain one.
        if (std::size_t hash = raw.find('#'); hash != std::string_view::npos)
            raw = raw.substr(0, hash);
        raw = trim_ascii(raw);
        if (raw.empty())
            continue;
        if (auto built = build(st, raw); !built.ok()) {
            st.notes.push_back(fmt::format("line {}: {}  [{}]", st.line, built.error(), raw));
            ++out.lines_not_built;
        }
    }
    // What can only be done when every line is in.
    for (const auto &[name, ids] : st.layer_edges) {
        if (name.empty() || ids.empty())
            continue;
        edit::SetLayer cmd;
        cmd.edges = ids;
        cmd.layer = name;
        if (auto r = apply(st, cmd); !r)
            st.notes.push_back(r.error());
    }
    if (!st.tunnel_edges.empty())
        if (auto r = apply(st, edit::SetTunnel{st.tunnel_edges, true}); !r)
            st.notes.push_back(r.error());
    // Heights come last, when the nodes they name have been through all the joins.
    if (!st.heights.empty())
        if (auto r = apply(st, edit::SetHeights{st.heights}); !r)
            st.notes.push_back(r.error());
    // Covers a recipe that laid no piece and named no system; a scale already set is kept.
    take_scale(st);
    // The current system is listed even if no `system` line named it. `systems` refers into the
    // layout, so this has to be done before the layout is moved out.
    auto &systems = settle(st).settings.systems;
    if (std::find(systems.begin(), systems.end(), st.system) == systems.end())
        systems.push_back(st.system);
    out.layout = std::move(st.layout);
    out.notes = std::move(st.notes);
    return out;
}

} // namespace cv::program::recipe
