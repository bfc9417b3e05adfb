/*
 * Turns the placements of a track plan into a graph of elements with ports and runs of drawn track
 * between them. Schematic::build first collects tracks, ports, connectors and attachments into a
 * Build, indexing track ends and ports by panel, cell and direction. It then walks from ports that
 * have no run yet, and after that from tracks still unvisited, stepping between ends that face
 * each other. The walks share the visited set, so a track belongs to one run, and add_run stores
 * each result and links its ports. The indexes must be complete before the first walk.
 */
#include "cv/orvinta/schematic.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "util.hpp"

namespace cv::ov {

namespace {

// Indexed by the CellDir value, as kSteps is: clockwise from n at 0 to nw at 7. Adding two is a
// quarter turn, adding four the opposite direction.
constexpr std::array<std::string_view, 8> kTexts{"n", "ne", "e", "se", "s", "sw", "w", "nw"};
// y grows towards s, so n is a step of -1 in y.
constexpr std::array<std::pair<std::int64_t, std::int64_t>, 8> kSteps{
    {{0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}}};

// Sums of 64-bit coordinates and widths are formed in 128 bits, where they can't overflow, and
// cell_of then checks them against the grid.
__extension__ typedef __int128 Wide;

constexpr Wide kMinCell = std::numeric_limits<std::int64_t>::min();
constexpr Wide kMaxCell = std::numeric_limits<std::int64_t>::max();

CellDir dir_at(unsigned i) {
    // The mask wraps turns past nw: w (6) plus a quarter turn is 8, which becomes n (0).
    return static_cast<CellDir>(i & 7u);
}

struct Cell {
    std::int64_t x = 0;
    std::int64_t y = 0;
};

// A cell computed in wide arithmetic exists only inside the 64-bit grid.
std::optional<Cell> cell_of(Wide x, Wide y) {
    if (x < kMinCell || x > kMaxCell || y < kMinCell || y > kMaxCell)
        return std::nullopt;
    return Cell{static_cast<std::int64_t>(x), static_cast<std::int64_t>(y)};
}

// Stepping e from the largest x gives none instead of overflowing.
std::optional<Cell> neighbour(Cell c, CellDir d) {
    auto [dx, dy] = step_of(d);
    return cell_of(Wide{c.x} + dx, Wide{c.y} + dy);
}

// An integer of the signed 64-bit range; a fraction or a larger number is none.
std::optional<std::int64_t> int64_of(const json::Value &v) {
    if (v.kind() == json::Kind::UInt) {
        if (v.as_uint() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return static_cast<std::int64_t>(v.as_uint());
    }
    if (v.kind() == json::Kind::NegInt)
        return v.as_negint();
    return std::nullopt;
}

// Items after the second are ignored, but both coordinates must be 64-bit integers; without an
// anchor, build leaves the placement out.
std::optional<Cell> anchor_cell(const json::Value &p) {
    const json::Value *cell = detail::at_path(p, {"geometry", "cell"});
    if (!cell || !cell->is_array() || cell->as_array().size() < 2)
        return std::nullopt;
    auto x = int64_of(cell->as_array()[0]);
    auto y = int64_of(cell->as_array()[1]);
    if (!x || !y)
        return std::nullopt;
    return Cell{*x, *y};
}

// A missing member, one that isn't a string and a v that isn't an object all give the fallback.
std::string text_or(const json::Value &v, std::string_view key, std::string_view fallback) {
    const json::Value *m = v.is_object() ? detail::string_member(v, key) : nullptr;
    return m ? m->as_string().str() : std::string(fallback);
}

// Only a boolean true counts; a number or a text reads as false.
bool flag(const json::Value &v, std::string_view key) {
    const json::Value *m = v.is_object() ? v.find(key) : nullptr;
    return m && m->is_bool() && m->as_bool();
}

// Names a track end or port by its cell and the direction it faces out of that cell. An end facing
// e in cell (4, 2) meets one stored under (5, 2) facing w on the same panel.
struct CellKey {
    std::string panel;
    std::int64_t x = 0;
    std::int64_t y = 0;
    CellDir dir = CellDir::n;
    bool operator==(const CellKey &) const = default;
};

struct CellKeyHash {
    std::size_t operator()(const CellKey &k) const {
        std::size_t h = std::hash<std::string>{}(k.panel);
        auto mix = [&h](std::uint64_t v) {
            h ^= std::hash<std::uint64_t>{}(v) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
        };
        mix(static_cast<std::uint64_t>(k.x));
        mix(static_cast<std::uint64_t>(k.y));
        mix(static_cast<std::uint64_t>(k.dir));
        return h;
    }
};

// A drawn-track end {piece, 0 for a or 1 for b} or an element port.
struct EndRef {
    bool is_port = false;
    std::size_t index = 0; // piece or element
    std::size_t end = 0;   // end or port
    bool operator==(const EndRef &) const = default;
};

struct EndRefHash {
    // Piece 3 and element 3 share an index, so is_port is mixed in. Ports may go past 1, and then
    // two refs can collide, such as (0, 2) and (1, 0); operator== tells them apart.
    std::size_t operator()(const EndRef &r) const {
        return std::hash<std::size_t>{}(r.index * 2 + r.end) ^ (r.is_port ? 0x5bd1e995u : 0u);
    }
};

struct DrawnTrack {
    std::string placement_id;
    std::string panel;
    Cell cell;
    // In both arrays slot 0 belongs to end a and slot 1 to end b.
    std::array<bool, 2> bumper{};
    std::array<CellDir, 2> dir{};
};

struct ElementPlace {
    std::string panel;
    // Runs parallel to the element's ports and port_dirs, which is why a port beyond the grid
    // keeps an empty slot.
    std::vector<std::optional<Cell>> port_cells; // none: beyond the grid
};

struct WalkEnd {
    RunEnd end;
    std::vector<std::pair<std::size_t, std::size_t>> pieces; // (piece, entry end)
};

// Working state of one Schematic::build call. places has the same indices as out.elements, and
// attachments the same as tracks.
struct Build {
    std::vector<DrawnTrack> tracks;
    std::vector<ElementPlace> places;
    std::unordered_map<CellKey, std::vector<EndRef>, CellKeyHash> cells;
    std::unordered_map<EndRef, EndRef, EndRefHash> jumps;
    // Gets its full size before runs are recorded and must not grow after that, since record hands
    // out pointers to its items.
    std::vector<std::vector<Schematic::PieceAttachment>> attachments; // per piece
    std::unordered_set<std::size_t> visited;
    Schematic out;

    WalkEnd walk_from(EndRef start);
    void record(RunEnd a, RunEnd b, const std::vector<std::pair<std::size_t, std::size_t>> &pieces);
};

// Placements in ascending byte order of `placement_id`; equal ids keep their
// file order.
std::vector<std::size_t> placement_order(json::ArrayView placements) {
    std::vector<std::string_view> ids(placements.size());
    for (std::size_t i = 0; i < placements.size(); ++i) {
        const json::Value &p = placements[i];
        const json::Value *id = p.is_object() ? detail::string_member(p, "placement_id") : nullptr;
        ids[i] = id ? std::string_view(id->as_string()) : std::string_view();
    }
    std::vector<std::size_t> order(placements.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&ids](std::size_t a, std::size_t b) { return ids[a] < ids[b]; });
    return order;
}

// Follows the track from one end until it meets a port, a loose end or a piece already walked.
// Each round either returns or marks a new piece as visited, so there are at most as many steps as
// tracks.
WalkEnd Build::walk_from(EndRef start) {
    WalkEnd w;
    EndRef at = start;
    for (;;) {
        std::optional<Cell> here;
        const std::string *panel = nullptr;
        CellDir d{};
        if (at.is_port) {
            here = places[at.index].port_cells[at.end];
            panel = &places[at.index].panel;
            d = out.elements[at.index].port_dirs[at.end];
        } else {
            here = tracks[at.index].cell;
            panel = &tracks[at.index].panel;
            d = tracks[at.index].dir[at.end];
        }
        // Neighbours on the grid go in first and a connector jump last, so a drawn neighbour wins
        // over a jump, and among several neighbours the first one stored wins.
        std::vector<EndRef> next;
        if (here)
            if (std::optional<Cell> nb = neighbour(*here, d)) {
                // What joins here must lie in the next cell and face back, hence the opposite
                // direction in the key.
                auto it = cells.find(CellKey{*panel, nb->x, nb->y, opposite(d)});
                if (it != cells.end())
                    for (const EndRef &r : it->second)
                        if (r.is_port != at.is_port || r.index != at.index)
                            next.push_back(r);
            }
        if (!at.is_port)
            if (auto j = jumps.find(at); j != jumps.end())
                next.push_back(j->second);
        // A bumper counts only where nothing follows; with a neighbour or a jump the walk goes on
        // past it.
        if (next.empty()) {
            if (!at.is_port && tracks[at.index].bumper[at.end])
                w.end.v = RunEnd::BufferStop{};
            else
                w.end.v = RunEnd::Open{};
            return w;
        }
        const EndRef &first = next.front();
        if (first.is_port) {
            w.end.v = RunEnd::Port{first.index, first.end};
            return w;
        }
        // Visited pieces belong to a run already and may not enter a second one, so the walk stops
        // here, as it does on coming back to its starting track.
        if ((!start.is_port && first.index == start.index) || visited.contains(first.index)) {
            w.end.v = RunEnd::Loop{};
            return w;
        }
        visited.insert(first.index);
        w.pieces.emplace_back(first.index, first.end);
        // A piece entered at one end is left by the other: entry 0 gives 1, entry 1 gives 0.
        at = EndRef{false, first.index, 1 - first.end};
    }
}

void Build::record(RunEnd a, RunEnd b,
                   const std::vector<std::pair<std::size_t, std::size_t>> &pieces) {
    // The entry end is turned into the direction it faces, which add_run compares with side_a.
    std::vector<Schematic::RunPiece> run;
    run.reserve(pieces.size());
    for (auto [piece, entry] : pieces)
        run.push_back({tracks[piece].dir[entry], &attachments[piece]});
    out.add_run(std::move(a), std::move(b), run);
}

// Quarter turns of an element from its placement and type.
unsigned quarter_turns(const json::Value &p, const json::Value &type) {
    double angle = 0;
    const json::Value *rot = p.find("rotation");
    // A numeric rotation takes the place of orientation, natural axis and rotated_180 together.
    if (rot && rot->is_number()) {
        angle = rot->to_double();
    } else {
        const std::string o = text_or(p, "orientation", "ew");
        double theta = 90;
        if (o == "ns")
            theta = 0;
        else if (o == "nw" || o == "se" || o == "nesw")
            theta = 45;
        else if (o == "ne" || o == "sw" || o == "nwse")
            theta = -45;
        else if (auto dash = o.find('-'); dash != std::string::npos) {
            // The part after the dash picks the slant: "n-ne" gives 45, "n-se" gives -45.
            std::string_view after = std::string_view(o).substr(dash + 1);
            theta = after.size() == 2 && (after == "ne" || after == "sw") ? 45 : -45;
        }
        // The turn is the drawn angle less the type's natural one. Orientation "ew" on a type with
        // natural axis "ew" gives 90 - 90, no turn; on a type without that axis 90 - 0 gives one
        // quarter turn.
        const double nu = text_or(type, "natural_axis", "") == "ew" ? 90 : 0;
        angle = theta - nu + (flag(p, "rotated_180") ? 180 : 0);
    }
    // fmod keeps the sign, so -45 is lifted to 315 and floors to 3 quarter turns, while 45 floors
    // to 0.
    double rem = std::fmod(angle, 360.0);
    if (rem < 0)
        rem += 360;
    const double q = std::floor(rem / 90);
    if (!(q >= 0)) // not a number
        return 0;
    // A tiny negative angle can round to exactly 360 in the addition above, which makes q 4; the
    // minimum holds it at 3.
    return static_cast<unsigned>(std::min(q, 3.0)) % 4u;
}

// The first direction belongs to end a and the second to end b. An unknown orientation falls back
// to a default for the form, except for a bend, which must name two directions, as "n-se" does, or
// gives none.
std::optional<std::pair<CellDir, CellDir>> track_ends(const json::Value &p) {
    const std::string form = text_or(p, "form", "straight");
    const std::string o = text_or(p, "orientation", "ew");
    using D = CellDir;
    if (form == "diagonal")
        return o == "nwse" ? std::pair{D::nw, D::se} : std::pair{D::sw, D::ne};
    if (form == "curve") {
        if (o == "nw")
            return std::pair{D::n, D::w};
        if (o == "ne")
            return std::pair{D::n, D::e};
        if (o == "se")
            return std::pair{D::s, D::e};
        return std::pair{D::s, D::w};
    }
    if (form == "bend") {
        auto dash = o.find('-');
        if (dash == std::string::npos)
            return std::nullopt;
        auto a = parse_direction(std::string_view(o).substr(0, dash));
        auto b = parse_direction(std::string_view(o).substr(dash + 1));
        if (!a || !b)
            return std::nullopt;
        return std::pair{*a, *b};
    }
    return o == "ns" ? std::pair{D::n, D::s} : std::pair{D::w, D::e};
}

} // namespace

std::optional<CellDir> parse_direction(std::string_view text) {
    for (std::size_t i = 0; i < kTexts.size(); ++i)
        if (kTexts[i] == text)
            return static_cast<CellDir>(i);
    return std::nullopt;
}

std::string_view direction_text(CellDir d) {
    return kTexts[static_cast<std::size_t>(d) & 7u];
}

std::pair<std::int64_t, std::int64_t> step_of(CellDir d) {
    return kSteps[static_cast<std::size_t>(d) & 7u];
}

json::Value straight_track_placement(std::string_view panel, std::string_view placement_id,
                                     std::int64_t x, std::int64_t y, CellDir d) {
    // e and w are the same straight piece, so both write "ew"; the other directions write "ns".
    const bool ew = d == CellDir::e || d == CellDir::w;
    return detail::obj({
        {"placement_id", json::Value(placement_id)},
        {"element_type", json::Value("core.track")},
        {"panel", json::Value(panel)},
        {"geometry",
         detail::obj({{"cell", json::Value(json::Array{json::Value(x), json::Value(y)})}})},
        {"form", json::Value("straight")},
        {"orientation", json::Value(ew ? "ew" : "ns")},
    });
}

// Stores the run and enters its index at the ports on either end, which is how build later sees
// that a port is done. The elements and their links must exist by then.
void Schematic::add_run(RunEnd a, RunEnd b, const std::vector<RunPiece> &pieces) {
    const std::size_t index = runs.size();
    for (const RunEnd *e : {&a, &b})
        if (const RunEnd::Port *p = e->port())
            if (p->element < elements.size() && p->port < elements[p->element].links.size())
                elements[p->element].links[p->port] = index;
    SchematicRun run;
    // Yes when the run enters the piece from side_a. Callers must check that side_a is set, as it
    // is dereferenced here.
    auto side_of = [](const PieceAttachment &t, CellDir entry) {
        return *t.side_a == entry ? AttachmentSide::Yes : AttachmentSide::No;
    };
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (!pieces[i].attachments)
            continue;
        for (const PieceAttachment &t : *pieces[i].attachments) {
            // Neighbouring pieces with the same kind and domain_ref share one entry, and a gap
            // starts a new one. A block on pieces 0, 1 and 3 is stored as 0 to 1 and 3 to 3.
            RunAttachment *open = nullptr;
            // Piece 0 has no predecessor, and i - 1 would wrap round.
            if (i > 0)
                for (auto it = run.attachments.rbegin(); it != run.attachments.rend(); ++it)
                    if (it->kind == t.kind && it->domain_ref == t.domain_ref && it->last == i - 1) {
                        open = &*it;
                        break;
                    }
            if (open) {
                open->last = i;
                if (open->side == AttachmentSide::Unknown && t.side_a)
                    open->side = side_of(t, pieces[i].entry_dir);
            } else {
                RunAttachment n{t.domain_ref, i, i, t.kind, AttachmentSide::Unknown};
                if (t.kind == AttachmentKind::Block && t.side_a)
                    n.side = side_of(t, pieces[i].entry_dir);
                run.attachments.push_back(std::move(n));
            }
        }
    }
    run.a = std::move(a);
    run.b = std::move(b);
    run.track_count = pieces.size();
    runs.push_back(std::move(run));
}

Schematic Schematic::build(json::ArrayView placements, json::ArrayView element_types) {
    Build b;
    // The pointers refer into element_types; of definitions with the same type_id the last one
    // counts.
    std::unordered_map<std::string_view, const json::Value *> types;
    for (const json::Value &t : element_types)
        if (const json::Value *id = t.is_object() ? detail::string_member(t, "type_id") : nullptr)
            types[std::string_view(id->as_string())] = &t;

    // Ordered by name, so the problems reported below come out in a fixed order.
    std::map<std::string, std::vector<EndRef>> connectors;
    std::vector<std::pair<AttachmentKind, const json::Value *>> attached;

    // Going by placement id makes the numbering of tracks, elements and runs independent of file
    // order as long as the ids differ.
    for (std::size_t pi : placement_order(placements)) {
        const json::Value &p = placements[pi];
        if (!p.is_object())
            continue;
        std::optional<Cell> anchor = anchor_cell(p);
        if (!anchor)
            continue;
        std::string id = text_or(p, "placement_id", "");
        std::string panel = text_or(p, "panel", DEFAULT_PANEL);
        std::string type_id = text_or(p, "element_type", "");

        if (type_id == "core.track") {
            auto ends = track_ends(p);
            // A bend without two valid directions is left out, so no run can pass through it.
            if (!ends)
                continue;
            DrawnTrack t{std::move(id), std::move(panel), *anchor, {}, {ends->first, ends->second}};
            const std::size_t index = b.tracks.size();
            if (const json::Value *cs = p.find("connections"); cs && cs->is_array())
                for (const json::Value &c : cs->as_array()) {
                    const std::string ep = text_or(c, "endpoint", "");
                    if (ep != "a" && ep != "b")
                        continue;
                    const std::size_t end = ep == "a" ? 0 : 1;
                    if (const json::Value *name = detail::string_member(c, "connector"))
                        connectors[name->as_string().str()].push_back(EndRef{false, index, end});
                    if (flag(c, "bumper"))
                        t.bumper[end] = true;
                }
            // Has to come before t is moved away. index is the slot that the push_back below
            // fills.
            for (std::size_t end = 0; end < 2; ++end)
                b.cells[CellKey{t.panel, t.cell.x, t.cell.y, t.dir[end]}].push_back(
                    EndRef{false, index, end});
            b.tracks.push_back(std::move(t));
            continue;
        }

        auto found = types.find(type_id);
        if (found == types.end()) {
            b.out.unknown_types.insert(std::move(type_id));
            continue;
        }
        const json::Value &type = *found->second;
        const std::string plugin = text_or(type, "plugin_id", "");
        const bool standalone = text_or(type, "category", "") == "standalone";
        // Attachments are set aside until the tracks are complete, since the track they belong to
        // may come later in the order.
        if (plugin == "block")
            attached.emplace_back(AttachmentKind::Block, &p);
        else if (plugin == "sensor")
            attached.emplace_back(AttachmentKind::Sensor, &p);
        else if (plugin == "signal" && !standalone)
            attached.emplace_back(AttachmentKind::Signal, &p);

        const json::Value *topology = type.find("topology");
        if (!standalone || !topology)
            continue;
        // The width is at least one cell; a missing one, or one that isn't an unsigned integer,
        // counts as 1.
        Wide w = 1;
        if (const json::Value *fw = detail::at_path(type, {"footprint", "w"});
            fw && fw->kind() == json::Kind::UInt)
            w = std::max<Wide>(1, fw->as_uint() < 2 ? 1 : Wide{fw->as_uint()});
        const unsigned r = quarter_turns(p, type);
        const bool mirrored = flag(type, "mirrorable") && text_or(p, "side", "") == "left";

        SchematicElement e;
        ElementPlace place{panel, {}};
        // The map puts the ports in byte order of their names, which the binary search in
        // port_index relies on.
        std::map<std::string, const json::Value *> ports;
        if (const json::Value *ps = topology->find("ports"); ps && ps->is_object())
            for (const json::Member &m : ps->as_object())
                ports[m.key.str()] = &m.value;
        for (const auto &[name, port] : ports) {
            const json::Value *edge =
                port->is_object() ? detail::string_member(*port, "edge") : nullptr;
            std::optional<CellDir> d = edge ? parse_direction(edge->as_string()) : std::nullopt;
            if (!d)
                continue;
            unsigned dv = static_cast<unsigned>(*d);
            // Mirroring swaps n and s and keeps e and w: n (0) gives 12 % 8 = 4, which is s, and e
            // (2) gives 10 % 8 = 2. It must come before the turn, as the other order gives
            // different directions.
            if (mirrored)
                dv = (12u - dv) % 8u;
            const CellDir dir = dir_at(dv + 2 * r);
            Wide c = 0;
            if (const json::Value *pc = port->find("cell"); pc && pc->kind() == json::Kind::UInt)
                c = Wide{pc->as_uint()};
            else if (pc && pc->kind() == json::Kind::NegInt)
                c = Wide{pc->as_negint()};
            const Wide x = anchor->x, y = anchor->y;
            std::optional<Cell> cell;
            // The anchor stays at the low end of the footprint, so turns 2 and 3 count cells back
            // from the far end. With w 3 and c 0, turn 2 puts the port at x + 2 and turn 3 at y +
            // 2.
            switch (r) {
            case 0:
                cell = cell_of(x + c, y);
                break;
            case 1:
                cell = cell_of(x, y + c);
                break;
            case 2:
                cell = cell_of(x + w - 1 - c, y);
                break;
            default:
                cell = cell_of(x, y + w - 1 - c);
                break;
            }
            const std::size_t port_index = e.ports.size();
            // elements.size() is the index this element will get, because it is pushed only after
            // its ports are done.
            if (cell)
                b.cells[CellKey{panel, cell->x, cell->y, dir}].push_back(
                    EndRef{true, b.out.elements.size(), port_index});
            e.ports.push_back(name);
            e.port_dirs.push_back(dir);
            place.port_cells.push_back(cell);
        }
        // A name that isn't among the kept ports gives none, so a path pair touching a port
        // without a usable edge is dropped.
        auto port_index = [&e](const json::Value &v) -> std::optional<std::size_t> {
            if (!v.is_string())
                return std::nullopt;
            auto it =
                std::lower_bound(e.ports.begin(), e.ports.end(), std::string_view(v.as_string()));
            if (it == e.ports.end() || *it != std::string_view(v.as_string()))
                return std::nullopt;
            return static_cast<std::size_t>(it - e.ports.begin());
        };
        std::map<std::string, const json::Value *> paths;
        if (const json::Value *ps = topology->find("paths"); ps && ps->is_object())
            for (const json::Member &m : ps->as_object())
                paths[m.key.str()] = &m.value;
        for (const auto &[name, pairs] : paths) {
            if (!pairs->is_array())
                continue;
            for (const json::Value &pair : pairs->as_array()) {
                if (!pair.is_array() || pair.as_array().size() < 2)
                    continue;
                auto from = port_index(pair.as_array()[0]);
                auto to = port_index(pair.as_array()[1]);
                if (from && to)
                    e.paths.push_back(ElementPath{name, *from, *to});
            }
        }
        e.placement_id = std::move(id);
        e.element_type = std::move(type_id);
        // NO_RUN marks a port as not yet walked until add_run overwrites it.
        e.links.assign(e.ports.size(), NO_RUN);
        if (const json::Value *ref = detail::string_member(p, "domain_ref"))
            e.domain_ref = ref->as_string().str();
        e.is_switch = plugin == "switch";
        // Element and place are pushed together, as walk_from reads both with one index.
        b.out.elements.push_back(std::move(e));
        b.places.push_back(std::move(place));
    }

    for (const auto &[name, ends] : connectors) {
        if (ends.size() != 2) {
            b.out.problems.push_back(
                fmt::format("connector \"{}\" is used by {} track ends, not two: it joins nothing",
                            name, ends.size()));
            continue;
        }
        // Stored both ways, so a walk can cross from either end.
        b.jumps[ends[0]] = ends[1];
        b.jumps[ends[1]] = ends[0];
    }

    b.attachments.resize(b.tracks.size());
    {
        std::unordered_map<std::string_view, std::size_t> by_id;
        std::unordered_map<CellKey, std::size_t, CellKeyHash> by_cell;
        for (std::size_t i = 0; i < b.tracks.size(); ++i) {
            // Where tracks share an id or a cell, the last one stored wins.
            by_id[b.tracks[i].placement_id] = i;
            // The direction is a fixed filler, since this lookup is by cell alone; the find below
            // must use the same one.
            by_cell[CellKey{b.tracks[i].panel, b.tracks[i].cell.x, b.tracks[i].cell.y,
                            CellDir::n}] = i;
        }
        for (const auto &[kind, p] : attached) {
            const json::Value *ref = detail::string_member(*p, "domain_ref");
            if (!ref)
                continue;
            // attached_to comes first; if it is missing or names no track, the track in the
            // attachment's own cell is taken, and without one the attachment is dropped.
            std::optional<std::size_t> piece;
            if (const json::Value *on = detail::string_member(*p, "attached_to"))
                if (auto it = by_id.find(std::string_view(on->as_string())); it != by_id.end())
                    piece = it->second;
            if (!piece) {
                std::optional<Cell> c = anchor_cell(*p);
                // c has a value here, because placements without an anchor cell never get into
                // attached.
                auto it = by_cell.find(
                    CellKey{text_or(*p, "panel", DEFAULT_PANEL), c->x, c->y, CellDir::n});
                if (it == by_cell.end())
                    continue;
                piece = it->second;
            }
            std::optional<CellDir> side;
            if (const json::Value *s = detail::string_member(*p, "side_a"))
                side = parse_direction(s->as_string());
            b.attachments[*piece].push_back(PieceAttachment{ref->as_string().str(), kind, side});
        }
    }

    for (std::size_t e = 0; e < b.out.elements.size(); ++e)
        for (std::size_t port = 0; port < b.out.elements[e].ports.size(); ++port) {
            // A run between two ports has linked both, so it isn't walked again from the far one.
            if (b.out.elements[e].links[port] != NO_RUN)
                continue;
            WalkEnd w = b.walk_from(EndRef{true, e, port});
            b.record(RunEnd{RunEnd::Port{e, port}}, std::move(w.end), w.pieces);
        }

    // Takes up the tracks that no walk from a port has reached, such as a line between two open
    // ends or a closed ring.
    for (std::size_t i = 0; i < b.tracks.size(); ++i) {
        if (b.visited.contains(i))
            continue;
        b.visited.insert(i);
        WalkEnd first = b.walk_from(EndRef{false, i, 0});
        if (std::holds_alternative<RunEnd::Loop>(first.end.v)) {
            // The walk left track i by end a, so the run enters it at end b, which is 1.
            std::vector<std::pair<std::size_t, std::size_t>> pieces{{i, 1}};
            pieces.insert(pieces.end(), first.pieces.begin(), first.pieces.end());
            b.record(RunEnd{RunEnd::Loop{}}, RunEnd{RunEnd::Loop{}}, pieces);
            continue;
        }
        WalkEnd second = b.walk_from(EndRef{false, i, 1});
        std::vector<std::pair<std::size_t, std::size_t>> pieces;
        // The first walk went outwards from i, so its pieces are reversed and their entry ends
        // flipped to make one run through i. Walked as (5, 0), (7, 1), they become (7, 0), (5, 1),
        // followed by (i, 0) and the second walk's pieces.
        for (auto it = first.pieces.rbegin(); it != first.pieces.rend(); ++it)
            pieces.emplace_back(it->first, 1 - it->second);
        pieces.emplace_back(i, 0);
        pieces.insert(pieces.end(), second.pieces.begin(), second.pieces.end());
        b.record(std::move(first.end), std::move(second.end), pieces);
    }
    return std::move(b.out);
}

Schematic Schematic::from_plan(const json::Value &plan) {
    // A plan that isn't an object, or lacks the list, gives an empty view and so counts as having
    // no such entries.
    auto list = [&plan](std::string_view key) {
        const json::Value *v = plan.is_object() ? plan.find(key) : nullptr;
        return v && v->is_array() ? v->as_array() : json::ArrayView{};
    };
    Schematic s = build(list("placements"), list("element_types"));
    for (const json::Value &panel : list("panels")) {
        const json::Value *id = panel.is_object() ? detail::string_member(panel, "id") : nullptr;
        const json::Value *name =
            panel.is_object() ? detail::string_member(panel, "name") : nullptr;
        // An entry needs both strings, and a repeated id keeps the last name.
        if (id && name)
            s.panel_names[id->as_string().str()] = name->as_string().str();
    }
    return s;
}

} // namespace cv::ov
