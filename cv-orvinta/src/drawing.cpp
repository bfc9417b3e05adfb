/*
 * Turns a layout into a schematic track plan on a grid of cells and builds the requests that send
 * it. draw_plan takes the track links from the memo or computes them, and plan_placements lays out
 * turnouts first, then blocks with their sensors and signals. Both steps share one record of
 * occupied cells, so a later group moves aside for earlier ones. The open ends of each drawn group
 * are remembered by terminal, and a last pass over the links joins them with numbered connectors.
 * The signal sides worked out here also serve the stage that sends blocks.
 */
#include "cv/orvinta/drawing.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>
#include <tuple>

#include <fmt/format.h>

#include "cv/base/saturate.hpp"
#include "cv/layout/turnout_rails.hpp"
#include "cv/orvinta/schematic.hpp"
#include "links_memo.hpp"
#include "util.hpp"

namespace cv::ov {

namespace {

using detail::signal_type;
using json::Value;

constexpr std::string_view kPanelName = "Corvane";

// Cell arithmetic wraps rather than overflows: cells come from any
// coordinates a file holds, and a group far out simply lands far out.
std::int64_t plus(std::int64_t a, std::int64_t b) {
    // Unsigned arithmetic is defined to wrap, whereas the same sum on signed values would be
    // undefined on overflow.
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
}
std::int64_t times(std::int64_t a, std::int64_t b) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) * static_cast<std::uint64_t>(b));
}
Cell offset(Cell c, Cell by) { return {plus(c.x, by.x), plus(c.y, by.y)}; }
Cell offset(Cell c, CellDir d) {
    auto [dx, dy] = step_of(d);
    return {plus(c.x, dx), plus(c.y, dy)};
}

Cell cell_of(double x_mm, double y_mm) {
    return {saturate_round<std::int64_t>(x_mm / kCellMm), saturate_round<std::int64_t>(y_mm / kCellMm)};
}

// The quarter turn nearest to a heading in degrees (0° along +x, 90° along +y).
std::uint64_t quarter_of(double heading_deg) {
    // fmod keeps the sign of its input, so a negative heading is lifted by a full turn: -90
    // becomes 270 and gives 3.
    double h = std::fmod(heading_deg, 360.0);
    if (h < 0)
        h += 360.0;
    // The result runs from 0 to 4, not 3: a heading of 350 gives 4, the same direction as 0. Users
    // of the value must reduce it, as turn_of does with its modulo 8. A NaN heading fails the
    // comparison below and gives 0.
    double q = std::round(h / 90.0);
    return q > 0 ? saturate_cast<std::uint64_t>(q) : 0;
}

struct Turn {
    CellDir forward, backward, before; // F, B and P, a quarter turn before F
};
// Directions are numbered in eighths of a turn, so 2 is a quarter turn and 4 the opposite way. For
// q = 1 this gives forward 4, backward 0 and before 2.
Turn turn_of(std::uint64_t q) {
    return {static_cast<CellDir>((2 * q + 2) % 8), static_cast<CellDir>((2 * q + 6) % 8),
            static_cast<CellDir>((2 * q) % 8)};
}

// The end of a straight piece that faces the direction: n and w are end a.
std::string_view end_facing(CellDir d) { return d == CellDir::n || d == CellDir::w ? "a" : "b"; }

bool east_west(CellDir d) { return d == CellDir::e || d == CellDir::w; }

Value cell_value(Cell c) {
    return detail::obj({{"cell", Value(json::Array{Value(c.x), Value(c.y)})}});
}

// A link end as a key of the drawn ends: its kind and, for turnout ends and
// block sides, both texts.
using EndKey = std::tuple<std::size_t, std::string, std::string>;
// The leading number keeps a turnout and a block with equal texts apart. Other terminals get empty
// texts and so match no drawn end, because drawn ends always carry a role or side.
EndKey key_of(const edit::blocks::Terminal &t) {
    if (const auto *to = std::get_if<edit::blocks::TurnoutTerminal>(&t))
        return {0, to->turnout, to->role};
    if (const auto *b = std::get_if<edit::blocks::BlockTerminal>(&t))
        return {1, b->block, b->side};
    return {t.index(), {}, {}};
}

// One open end of a drawn group: the straight piece that carries it and which of that piece's two
// ends, "a" or "b", faces outwards.
struct TileEnd {
    std::string placement_id;
    std::string_view end;
};

// The first section whose interval on the edge holds the offset (ends
// widened by 1e-6 mm), as `section_at` finds it, from one index.
class SectionsOnEdges {
public:
    // Intervals may be given in either direction: 300 to 100 is stored as 100 to 300. If one bound
    // is NaN, the other stands for both, and if both are NaN the span matches nothing. The map's
    // keys are views into the layout, which must outlive this index.
    explicit SectionsOnEdges(const Layout &l) {
        for (std::size_t i = 0; i < l.sections.size(); ++i)
            for (const Interval &iv : l.sections[i].intervals) {
                double f = std::isnan(iv.from_mm) ? iv.to_mm : iv.from_mm;
                double t = std::isnan(iv.to_mm) ? iv.from_mm : iv.to_mm;
                by_edge_[iv.edge].push_back({i, std::min(f, t), std::max(f, t)});
            }
    }
    // Spans are searched in layout order, so where one section ends at 100 and the next begins
    // there, offset 100 belongs to whichever is listed first. The result points into the index,
    // and is null when no section fits.
    const std::size_t *at(std::string_view edge, double offset_mm) const {
        auto it = by_edge_.find(edge);
        if (it == by_edge_.end())
            return nullptr;
        for (const Span &s : it->second)
            if (s.lo - 1e-6 <= offset_mm && offset_mm <= s.hi + 1e-6)
                return &s.section;
        return nullptr;
    }

private:
    struct Span {
        std::size_t section;
        double lo, hi;
    };
    std::unordered_map<std::string_view, std::vector<Span>> by_edge_;
};

// Ids of layout records by their first position.
template <class List>
auto ids_of(const List &list) {
    return detail::first_positions(list, [](const auto &x) -> const std::string & { return x.id; });
}

} // namespace

// ---- free cells ---------------------------------------------------------------

std::size_t Occupied::Hash::operator()(const Key &k) const {
    // The key is a tile of 8 by 8 cells, not a single cell. The arithmetic is unsigned, so
    // negative and very large coordinates hash without overflow.
    std::uint64_t h = static_cast<std::uint64_t>(k.x) * 0x9E3779B97F4A7C15ull;
    h ^= static_cast<std::uint64_t>(k.y) + 0x7F4A7C159E3779B9ull + (h << 6) + (h >> 2);
    return static_cast<std::size_t>(h);
}

// Each map entry packs 64 cells into one word, with the low three bits of x and y choosing the
// bit. Cell (-1, 10) lies in tile (-1, 1) at bit 7 + 8 * 2 = 23. The shift rounds down for
// negative cells too, so tiles do not overlap around zero.
bool Occupied::test(const std::unordered_map<Key, std::uint64_t, Hash> &m, Cell c) {
    auto it = m.find(Key{c.x >> 3, c.y >> 3});
    return it != m.end() && (it->second >> ((c.x & 7) + 8 * (c.y & 7)) & 1u);
}

// Returns true only when the cell was not marked before. A tile not yet in the map starts with all
// bits clear.
bool Occupied::set(std::unordered_map<Key, std::uint64_t, Hash> &m, Cell c) {
    std::uint64_t &bits = m[Key{c.x >> 3, c.y >> 3}];
    const std::uint64_t bit = std::uint64_t{1} << ((c.x & 7) + 8 * (c.y & 7));
    const bool fresh = !(bits & bit);
    bits |= bit;
    return fresh;
}

// A repeated cell returns early, so count_ counts distinct cells. Marking all nine cells around a
// taken one here lets touches answer with one lookup.
void Occupied::insert(Cell c) {
    if (!set(taken_, c))
        return;
    ++count_;
    for (std::int64_t u = -1; u <= 1; ++u)
        for (std::int64_t v = -1; v <= 1; ++v)
            set(near_, {plus(c.x, u), plus(c.y, v)});
}

bool Occupied::contains(Cell c) const { return test(taken_, c); }

// True for a taken cell itself as well as for its eight neighbours.
bool Occupied::touches(Cell c) const { return test(near_, c); }

// Searches square rings around the wanted cell, nearest first, and marks the footprint it settles
// on as taken. The footprint is relative to the returned cell. An empty footprint returns the
// wanted cell and marks nothing.
Cell find_free_cell(Occupied &occupied, std::int64_t x0, std::int64_t y0, const std::vector<Cell> &footprint) {
    const Cell origin{x0, y0};
    if (footprint.empty())
        return origin;
    // Diagonal neighbours count as well, so at least one empty cell stays between a group placed
    // here and those before it.
    auto free_at = [&](Cell c) {
        for (const Cell &f : footprint)
            if (occupied.touches(offset(c, f)))
                return false;
        return true;
    };
    std::optional<Cell> found;
    for (std::int64_t d = 0; d < kSearchRings && !found; ++d)
        for (std::int64_t i = -d; i <= d && !found; ++i) {
            const bool edge_column = i == -d || i == d;
            // The outer columns of a ring are walked cell by cell, the inner ones only at top and
            // bottom. For d = 2 that is 5 + 2 + 2 + 2 + 5 = 16 cells, exactly the ring, so no cell
            // is tried twice.
            for (std::int64_t j = -d; j <= d; j += edge_column ? 1 : std::max<std::int64_t>(2 * d, 1)) {
                const Cell c{plus(x0, i), plus(y0, j)};
                if (free_at(c)) {
                    found = c;
                    break;
                }
            }
        }
    // When no ring has room, the group lands on the wanted cell even if it overlaps others.
    const Cell at = found.value_or(origin);
    for (const Cell &f : footprint)
        occupied.insert(offset(at, f));
    return at;
}

// ---- signal sides -------------------------------------------------------------

std::map<std::string, std::pair<std::string, std::string>> signal_block_sides(const Layout &l) {
    return signal_block_sides(l, edit::blocks::connections(l));
}

// Maps each signal id to its block and the side it stands for. A signal gets no entry when no
// section lies at its offset, when that section is in no block, or when the block has no
// placement. The map is ordered by signal id, and the per-block signal lists built from it keep
// that order.
std::map<std::string, std::pair<std::string, std::string>>
signal_block_sides(const Layout &l, const edit::blocks::TrackConnections &links) {
    std::map<std::string, std::pair<std::string, std::string>> out;
    const SectionsOnEdges sections(l);
    const auto edges = ids_of(l.edges);
    // A section listed by two blocks belongs to the first, since emplace keeps the entry already
    // there.
    std::unordered_map<std::string_view, std::size_t> block_of_section;
    for (std::size_t b = 0; b < l.blocks.size(); ++b)
        for (const std::string &s : l.blocks[b].sections)
            block_of_section.emplace(s, b);
    std::unordered_map<std::string_view, const edit::blocks::BlockPlacement *> pose_of;
    for (const edit::blocks::BlockPlacement &p : links.placements)
        pose_of.emplace(p.block, &p);
    for (const Signal &s : l.signals) {
        const std::size_t *section = sections.at(s.edge, s.offset_mm);
        if (!section)
            continue;
        const std::size_t *block = detail::lookup(block_of_section, l.sections[*section].id);
        if (!block)
            continue;
        const Block &b = l.blocks[*block];
        auto pose = pose_of.find(b.id);
        const std::size_t *edge = detail::lookup(edges, s.edge);
        if (pose == pose_of.end() || !edge)
            continue;
        const Edge &e = l.edges[*edge];
        // An offset past the end of the edge is drawn back to the end. A NaN length would spoil
        // the minimum, so the offset is then used as it is.
        const double at = std::isnan(e.length_mm) ? s.offset_mm : std::min(s.offset_mm, e.length_mm);
        double heading = e.pose_at(at).heading;
        if (s.facing == Dir::BtoA)
            heading += 180.0;
        // The cosine tells whether the signal faces along the block or against it, with no need to
        // bring angles into one turn. With the block at 90°, a signal at 80° differs by -10° and
        // gets B; turned round to 260° it differs by 170° and gets A.
        const double c = std::cos(deg_to_rad(heading - pose->second->heading_deg));
        out[s.id] = {b.id, c >= 0 ? "B" : "A"};
    }
    return out;
}

// ---- the placements -------------------------------------------------------------

namespace dispatch {

// The steps depend on their order: connectors need the ends recorded while turnouts and blocks are
// drawn. Elements without an Orvinta uuid are left out, and links must describe the same layout as
// l.
std::vector<json::Value> plan_placements(const Layout &l,
                                         const edit::blocks::TrackConnections &links,
                                         std::string_view panel_id) {
    std::vector<Value> placements;
    Occupied occupied;
    std::map<EndKey, TileEnd> tile_ends;
    // Connections are gathered per piece and written in at the end, once each list is complete.
    std::unordered_map<std::string, std::vector<Value>> connection_lists;
    std::unordered_map<std::string, std::size_t> piece_at; // placement id → position in `placements`
    const Value panel(panel_id);

    // The members come in a braced list: moved out of it, as `obj` does.
    auto placement = [&](std::string id, std::string_view type, Cell c, std::initializer_list<detail::Field> more) {
        std::vector<json::Member> members;
        members.reserve(more.size() + 4);
        for (const detail::Field &f : more)
            members.push_back({std::move(f.key), std::move(f.value)});
        members.push_back({"placement_id", Value(std::move(id))});
        members.push_back({"element_type", Value(type)});
        members.push_back({"panel", panel});
        members.push_back({"geometry", cell_value(c)});
        placements.push_back(detail::obj(std::move(members)));
    };
    // The position is noted before the piece is appended, so it is the index the piece will get.
    // Placements are only ever appended, which keeps these positions valid until the connections
    // are filled in.
    auto piece = [&](const std::string &id, Cell c, CellDir d) {
        piece_at[id] = placements.size();
        placements.push_back(straight_track_placement(panel_id, id, c.x, c.y, d));
    };

    // Turnouts: a switch with a stub on its toe, straight and diverging ends.
    std::set<std::string_view> drawn;
    // Only turnouts that occur in a link are drawn.
    for (const edit::blocks::TrackLink &link : links.links)
        for (const edit::blocks::Terminal *t : {&link.from, &link.to})
            if (const auto *to = std::get_if<edit::blocks::TurnoutTerminal>(t))
                drawn.insert(to->turnout);
    const auto nodes = ids_of(l.nodes);
    const auto edges = ids_of(l.edges);
    const EdgesById edges_by_id(l.edges);
    for (const Turnout &t : l.turnouts) {
        if (!drawn.count(t.id) || !t.ov_id || t.legs.empty())
            continue;
        const std::size_t *node = detail::lookup(nodes, t.node);
        const std::size_t *edge = detail::lookup(edges, t.legs[0].end.edge);
        if (!node || !edge)
            continue;
        const Edge &e = l.edges[*edge];
        // The heading must point away from the turnout along its first leg. At end A the edge
        // already runs that way; at end B it runs towards the turnout, so it is turned by 180°.
        const double heading =
            t.legs[0].end.end == End::A ? e.pose_at(0).heading : e.pose_at(e.length_mm).heading + 180.0;
        const std::uint64_t q = quarter_of(heading);
        const Turn turn = turn_of(q);
        // A turnout whose hand cannot be told is drawn as a right one. The diverging stub stands
        // at a right angle to the straight one: for q = 0, left goes to direction 0 and right to
        // direction 4.
        const std::string hand = turnout_hand(l, t, &edges_by_id).value_or("right");
        const CellDir diverging =
            hand == "left" ? turn.before : static_cast<CellDir>((static_cast<unsigned>(turn.before) + 4) % 8);
        const std::pair<std::string_view, CellDir> ends[] = {
            {"toe", turn.backward}, {"straight", turn.forward}, {"diverging", diverging}};
        // The switch cell and its three stubs are placed as one group, so the stubs are sure to
        // share the space found for the switch.
        std::vector<Cell> footprint{{0, 0}};
        for (const auto &[name, d] : ends)
            footprint.push_back(offset(Cell{}, d));
        const Vec3 &pos = l.nodes[*node].pos;
        const Cell home = cell_of(pos.x, pos.y);
        const Cell at = find_free_cell(occupied, home.x, home.y, footprint);
        // The quarter turn is reduced modulo 4 because it can be 4: that gives rotation 0 rather
        // than 360.
        placement(new_uuid_v4(), "switch.turnout_" + hand, at,
                  {{"domain_ref", Value(*t.ov_id)},
                   {"orientation", Value(q % 2 ? "ns" : "ew")},
                   {"rotation", Value(static_cast<std::uint64_t>((q % 4) * 90))}});
        // The stub's id is moved into tile_ends only after the piece has been made from it. The
        // recorded end is the one facing away from the switch, where connectors attach.
        for (const auto &[name, d] : ends) {
            std::string id = new_uuid_v4();
            piece(id, offset(at, d), d);
            tile_ends[{0, t.id, std::string(name)}] = {std::move(id), end_facing(d)};
        }
    }

    // Blocks: a row of at least three pieces, each carrying the block.
    const auto sides = signal_block_sides(l, links);
    // The lists hold pointers into sides, which must stay in place until the blocks are drawn.
    std::unordered_map<std::string_view, std::vector<std::pair<const std::string *, const std::string *>>> signals_of;
    for (const auto &[signal, where] : sides)
        signals_of[where.first].push_back({&signal, &where.second});
    const auto blocks_by_id = ids_of(l.blocks);
    const auto sections = ids_of(l.sections);
    const auto signals = ids_of(l.signals);
    for (const edit::blocks::BlockPlacement &pose : links.placements) {
        const std::size_t *bi = detail::lookup(blocks_by_id, pose.block);
        if (!bi || !l.blocks[*bi].ov_id)
            continue;
        const Block &b = l.blocks[*bi];
        const std::uint64_t q = quarter_of(pose.heading_deg);
        const Turn turn = turn_of(q);
        const std::size_t k = b.sections.size();
        // At least three pieces keep the A and B ends on different tiles, and a block with more
        // sections gets one piece for each.
        const std::size_t n = std::max<std::size_t>(3, k);
        const auto [dx, dy] = step_of(turn.forward);
        std::vector<Cell> footprint;
        footprint.reserve(n);
        // Piece 0 is the A end and the row runs forward to B, an order that the sensors, signals
        // and recorded ends below all rely on.
        for (std::size_t i = 0; i < n; ++i)
            footprint.push_back({times(static_cast<std::int64_t>(i), dx), times(static_cast<std::int64_t>(i), dy)});
        const Cell home = cell_of(pose.x, pose.y);
        const Cell anchor = find_free_cell(occupied, home.x, home.y, footprint);
        std::vector<std::string> ids;
        ids.reserve(n);
        for (std::size_t i = 0; i < n; ++i)
            ids.push_back(new_uuid_v4());
        auto cell_at = [&](std::size_t i) { return offset(anchor, footprint[i]); };
        const std::string_view side_a = direction_text(turn.backward);
        for (std::size_t i = 0; i < n; ++i) {
            piece(ids[i], cell_at(i), turn.forward);
            placement(new_uuid_v4(), "block.basic", cell_at(i),
                      {{"attached_to", Value(ids[i])}, {"domain_ref", Value(*b.ov_id)}, {"side_a", Value(side_a)}});
        }
        const Value orientation(east_west(turn.forward) ? "ew" : "ns");
        for (std::size_t j = 0; j < k; ++j) {
            const std::size_t *si = detail::lookup(sections, b.sections[j]);
            if (!si || !l.sections[*si].ov_id)
                continue;
            // A lone section sits at the A end if that side has an enter section, otherwise at the
            // B end; it is handled apart because k - 1 would be zero. Several are spread from end
            // to end: two sections on three pieces get j * 2 / 1, so indexes 0 and 2.
            std::size_t index = 0;
            if (k == 1)
                index = b.side_a.enter.empty() ? n - 1 : 0;
            else
                index = static_cast<std::size_t>(std::round(static_cast<double>(j) * static_cast<double>(n - 1) /
                                                            static_cast<double>(k - 1)));
            placement(new_uuid_v4(), "sensor.point", cell_at(index),
                      {{"attached_to", Value(ids[index])},
                       {"domain_ref", Value(*l.sections[*si].ov_id)},
                       {"orientation", orientation}});
        }
        if (auto it = signals_of.find(b.id); it != signals_of.end())
            for (const auto &[signal_id, side] : it->second) {
                const std::size_t *sig = detail::lookup(signals, *signal_id);
                if (!sig || !l.signals[*sig].ov_id)
                    continue;
                const Signal &s = l.signals[*sig];
                const bool at_b = *side == "B";
                // A signal stands on the outermost piece of its side and points out of the block,
                // forward at B and backward at A.
                const std::size_t index = at_b ? n - 1 : 0;
                const CellDir d = at_b ? turn.forward : turn.backward;
                // The drawn side depends on the direction: a signal not marked left is drawn on
                // the right when pointing n or e, and on the left when pointing s or w. A left
                // signal is the reverse.
                const bool upright = d == CellDir::n || d == CellDir::e;
                const std::uint64_t rotation = d == CellDir::n ? 0 : d == CellDir::e ? 90 : d == CellDir::s ? 180 : 270;
                placement(new_uuid_v4(), fmt::format("signal.{}", signal_type(s.kind)), cell_at(index),
                          {{"attached_to", Value(ids[index])},
                           {"domain_ref", Value(*s.ov_id)},
                           {"orientation", orientation},
                           {"rotation", Value(rotation)},
                           {"side", Value(upright != s.left ? "right" : "left")}});
            }
        // Recorded only for blocks that were drawn, so a link to a skipped block finds no end
        // here.
        tile_ends[{1, b.id, "A"}] = {ids.front(), end_facing(turn.backward)};
        tile_ends[{1, b.id, "B"}] = {ids.back(), end_facing(turn.forward)};
    }

    // Connectors between the drawn ends that follow each other on the track.
    std::uint64_t connector = 0;
    for (const edit::blocks::TrackLink &link : links.links) {
        auto a = tile_ends.find(key_of(link.from));
        auto b = tile_ends.find(key_of(link.to));
        const bool has_a = a != tile_ends.end(), has_b = b != tile_ends.end();
        if (has_a && has_b) {
            // Both pieces carry the same number, which is what pairs them. It rises only for links
            // with both ends drawn, so the numbers run from 1 without gaps.
            const Value name(std::to_string(++connector));
            connection_lists[a->second.placement_id].push_back(
                detail::obj({{"connector", name}, {"endpoint", Value(a->second.end)}}));
            connection_lists[b->second.placement_id].push_back(
                detail::obj({{"connector", name}, {"endpoint", Value(b->second.end)}}));
        } else if (has_a != has_b) {
            const edit::blocks::Terminal &other = has_a ? link.to : link.from;
            const TileEnd &end = has_a ? a->second : b->second;
            // A bumper is set only where the track really ends. If the other side is merely
            // something not drawn, the end is left open.
            if (std::holds_alternative<edit::blocks::EndTerminal>(other))
                connection_lists[end.placement_id].push_back(
                    detail::obj({{"bumper", Value(true)}, {"endpoint", Value(end.end)}}));
        }
    }
    // piece_at leads from the piece's id back to its placement. Pieces without an entry here stay
    // as they were first built.
    for (auto &[id, list] : connection_lists)
        if (auto at = piece_at.find(id); at != piece_at.end())
            json::set_member(placements[at->second].as_object(), "connections", Value(json::Array(std::move(list))));
    return placements;
}

// When drawing is switched off, the send finishes here with no requests.
std::vector<BusRequest> draw_plan(Dispatch &d, const Layout &l) {
    if (!d.draw) {
        d.stage = Stage::finished;
        return {};
    }
    // Holds the links only when the memo has none for this layout, and keeps them alive for the
    // reference below.
    std::optional<edit::blocks::TrackConnections> fresh;
    const edit::blocks::TrackConnections &links =
        d.memo.links && d.memo.links->holds(l) ? d.memo.links->links : fresh.emplace(edit::blocks::connections(l));
    if (!links.not_drawn.empty())
        d.log.push_back(fmt::format("not drawn (slips and three-way turnouts come later): {}",
                                    detail::join(links.not_drawn, ", ")));
    std::vector<Value> placements = plan_placements(l, links, d.panel_id);
    // The settings message carries the whole list of panels, so the existing ones are sent along
    // with the new one.
    json::Array panels(d.panels.begin(), d.panels.end());
    panels.push_back(detail::obj({{"id", Value(d.panel_id)}, {"name", Value(kPanelName)}}));
    // This key and the request_id of the Add request below must stay the same text.
    d.pending["cv-send-plan"] = {};
    std::vector<BusRequest> out;
    // The settings go first, so the panel is announced before any placement refers to it.
    out.push_back({"trackplan.settings.set", detail::obj({{"panels", Value(std::move(panels))}})});
    out.push_back({"trackplan.registry.request",
                   detail::obj({{"action", Value("Add")},
                                {"placements", Value(std::move(placements))},
                                {"request_id", Value("cv-send-plan")}})});
    return out;
}

} // namespace dispatch

} // namespace cv::ov
