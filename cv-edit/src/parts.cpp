/*
 * Counts what a layout needs to be built and compares it with a reference list. bill_of_materials
 * gathers totals per kind of part in ordered maps, turns them into rows, then fills in owned
 * counts and prices and sorts. The CSV, the shopping list and the differences all work from those
 * finished rows. Reference lists are read from free text by parse_reference_list, and
 * reference_differences maps both sides to one canonical part number before it compares counts.
 * The layout and the library are only read.
 */
#include "cv/edit/parts.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>

#include <fmt/format.h>

#include "cv/base/text.hpp"
#include "cv/base/utf8.hpp"
#include "cv/edit/inventory.hpp"
#include "cv/edit/routines.hpp"
#include "systems.hpp"
#include "cv/layout/catenary.hpp"
#include "cv/layout/file/codecs.hpp"
#include "cv/layout/layout.hpp"
#include "cv/tracklib/kits.hpp"
#include "cv/tracklib/library.hpp"
#include "cv/layout/file/enum_names.hpp"
#include "edge_lookup.hpp"
#include "unicode_text.hpp"

namespace cv::edit {

// With neither a level nor a set of ids held, each edge passes. A level matches on both plan and
// layer, so the same layer of another plan does not pass.
bool PartsFilter::passes(const Edge &e) const {
    if (const auto *lv = std::get_if<Level>(&which))
        return e.source.plan == lv->plan && e.layer == lv->layer;
    if (const auto *sel = std::get_if<std::set<std::string>>(&which))
        return sel->contains(e.id);
    return true;
}

namespace parts {

namespace {

// Casting a double outside the target's range is undefined, so the ends are caught first: NaN,
// zero and negatives give 0 (NaN fails v > 0), and 2^64 or more gives the largest count. A
// fraction is cut off, so callers round first.
std::uint64_t to_count(double v) {
    if (!(v > 0))
        return 0;
    if (v >= 1.8446744073709552e19)
        return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(v);
}

std::string description(const tracklib::Library &lib, std::string_view system, std::string_view part_no) {
    auto p = lib.find_part(system, part_no);
    return p && p->entry ? p->entry->description : std::string();
}

std::string kit_name(std::string_view maker, std::string_view part_no) {
    const tracklib::Kit *k = tracklib::kits::find_kit(maker, part_no);
    return k ? k->name : std::string();
}

// Edges of one piece share this text, so a set of them counts pieces, not edges. The own plan's
// piece 7 is "7", that of plan "yard" is "yard:7".
std::string plan_piece_text(const PieceRef &r) {
    return r.plan.empty() ? std::to_string(r.index) : r.plan + ":" + std::to_string(r.index);
}

} // namespace

std::vector<PartsRow> bill_of_materials(const Layout &l, const tracklib::Library &lib, const PartsFilter &filter,
                                        const Inventory &inventory) {
    std::vector<PartsRow> rows;
    // Order matters to PieceSystems: the systems in use come first, then the library's systems
    // that the settings do not name.
    std::vector<std::string> preferred = systems_used(l, lib);
    for (const tracklib::SystemFile &s : lib.systems())
        if (std::find(l.settings.systems.begin(), l.settings.systems.end(), s.system) == l.settings.systems.end())
            preferred.push_back(s.system);
    const PieceSystems systems(lib, l, std::move(preferred));

    // Pieces and flexible track.
    std::map<std::tuple<std::string, std::string, bool>, std::set<std::string>> pieces;
    // Length in millimetres by part number and closure. Flex without a part number gathers under
    // the empty one, and becomes the untyped row below.
    std::map<std::pair<std::string, bool>, double> flex;
    for (const Edge &e : l.edges) {
        if (!filter.passes(e))
            continue;
        if (e.source.part_no == kFlexPartNo) {
            flex[{e.source.leg.value_or(""), e.closure}] += e.length_mm;
            continue;
        }
        std::string sys = systems.of(e);
        // A turnout laid as several edges with one plan and index is inserted once, so the set's
        // size is the number of pieces. Closure pieces are kept apart from the same part used
        // normally.
        pieces[{sys, std::string(trim_ascii(e.source.part_no)), e.closure}].insert(plan_piece_text(e.source));
    }
    for (const auto &[key, refs] : pieces) {
        const auto &[sys, part, closure] = key;
        rows.push_back(PartsRow{sys, part, description(lib, sys, part), refs.size(), std::nullopt, 0, std::nullopt,
                                closure});
    }
    for (const auto &[key, total] : flex) {
        const auto &[part, closure] = key;
        PartsRow r;
        r.system = "?";
        r.count = 1;
        // The first library system that gives this part a maximum length decides, and the search
        // ends there. Without one, or with a maximum of 0, the row keeps system "?" and a count of
        // 1.
        for (const tracklib::SystemFile &s : lib.systems()) {
            auto p = lib.find_part(s.system, part);
            if (!p || !p->def || !p->def->max_len_mm)
                continue;
            if (*p->def->max_len_mm > 0) {
                r.system = s.system;
                // Lengths are rounded up, as a started length must be bought whole: 2000 mm of
                // flex sold in 940 mm lengths is 2.13, so 3. The sum is over all edges of the
                // part, not edge by edge.
                r.count = to_count(std::ceil(total / *p->def->max_len_mm));
            }
            break;
        }
        r.flex_mm = total;
        r.closure = closure;
        if (!part.empty()) {
            r.part_no = part;
            r.name = r.system == "?" ? std::string() : description(lib, r.system, part);
        } else {
            r.part_no = "flex";
            r.name = "Flex track (untyped)";
        }
        rows.push_back(std::move(r));
    }

    // Kits: buildings, bridges and supports.
    std::map<std::pair<std::string, std::string>, std::uint64_t> kits;
    // Buildings are counted for the whole layout, without the filter; a bridge counts only when
    // its edge is found and passes.
    for (const Building &b : l.buildings)
        ++kits[{b.maker, b.part_no}];
    EdgeLookup edge_ids(l);
    for (const Bridge &b : l.bridges)
        if (const Edge *e = edge_ids.find(b.edge); e && filter.passes(*e))
            ++kits[{b.kit.maker, b.kit.part_no}];
    std::map<std::pair<std::string, std::string>, double> supports;
    for (const Edge &e : l.edges)
        if (filter.passes(e) && e.support)
            supports[{e.support->maker, e.support->part_no}] += e.length_mm;
    for (const auto &[key, total] : supports) {
        const tracklib::Kit *k = tracklib::kits::find_kit(key.first, key.second);
        // The kit's first dimension is taken as the length it supports. For an unknown kit the
        // total itself is used, which gives one piece.
        double len = k ? k->size_mm[0] : total;
        // Written as a negation so that NaN is caught as well as lengths below 1 mm; the division
        // below never meets zero.
        if (!(len >= 1))
            len = 1;
        // Rounded to the nearest, but at least one: 500 mm over 180 mm kits is 2.78, so 3, while
        // 80 mm is 0.44 and still 1. It adds to the same key as buildings and bridges, so one kit
        // used in several roles gives one row.
        kits[key] += std::max<std::uint64_t>(1, to_count(std::round(total / len)));
    }
    for (const auto &[key, n] : kits)
        rows.push_back(PartsRow{key.first, key.second, kit_name(key.first, key.second), n});

    // Signals.
    std::map<std::string, std::uint64_t> signals;
    for (const Signal &s : l.signals)
        ++signals[std::string(signal_kit_part_no(s.kind))];
    for (const auto &[model, n] : signals)
        rows.push_back(PartsRow{"Signals", model, kit_name("DB", model), n});

    // Catenary.
    if (std::any_of(l.edges.begin(), l.edges.end(), [](const Edge &e) { return e.catenary; })) {
        // The masts are planned over the whole layout and filtered afterwards by the edge each
        // belongs to, so a filter does not shift their positions. Only standalone masts count
        // here; portals get rows of their own.
        CatenaryPlan plan = catenary_masts(l);
        const CatenarySystem &sys = catenary_system(l);
        std::string label = sys.id == "nem" ? "Catenary" : "Catenary " + sys.name;
        std::uint64_t masts = 0;
        for (const CatenaryMast &m : plan.masts)
            if (m.standalone && m.edge_index < l.edges.size() && filter.passes(l.edges[m.edge_index]))
                ++masts;
        if (masts > 0) {
            const auto &cat = l.settings.catenary;
            if (!cat || !cat->mast_model) {
                rows.push_back(PartsRow{label, sys.mast_part.value_or("mast"), "Catenary masts", masts});
            } else {
                std::string n = kit_name(cat->mast_model->maker, cat->mast_model->part_no);
                rows.push_back(PartsRow{cat->mast_model->maker, cat->mast_model->part_no,
                                        n.empty() ? "Catenary masts" : n, masts});
            }
        }
        std::map<std::string, std::uint64_t> portals;
        // A portal for which the system has no part for that number of tracks and that width gets
        // no row.
        for (const CatenaryPortal &p : plan.portals)
            if (auto part = sys.cross_span_part(static_cast<unsigned>(p.tracks), Vec2::distance(p.leg_a, p.leg_b)))
                ++portals[*part];
        for (const auto &[part, n] : portals)
            rows.push_back(PartsRow{label, part, "Catenary portals (two masts, a beam)", n});
        if ((!l.settings.catenary || !l.settings.catenary->masts_only) && !sys.wires.empty()) {
            // Converts spans to 1:87 before the wire lookup: at scale 160 f is 0.54, so a 100 mm
            // span is looked up as 184 mm. The lower bound of 1 keeps a zero scale from dividing
            // by zero.
            double f = 87.0 / std::max(l.settings.limits().scale, 1.0);
            std::map<std::pair<std::string, bool>, std::uint64_t> wires;
            for (const CatenarySpan &s : plan.spans) {
                // An exact fit counts as the plain part and another fit as the part cut to length.
                // With no wire at all the row is named by the span's length in the layout's own
                // scale, rounded to whole millimetres. The flag in the key keeps exact and cut
                // wires of one part in separate rows.
                auto [wire, fit] = sys.wire_for_span(s.length_mm / f, s.min_radius_mm / f);
                if (wire && fit == WireFit::exact)
                    ++wires[{wire->part, false}];
                else if (wire)
                    ++wires[{wire->part, true}];
                else
                    ++wires[{fmt::format("{:.0f} mm", s.length_mm), true}];
            }
            for (const auto &[key, n] : wires)
                rows.push_back(PartsRow{label, key.first, key.second ? "Contact wire, cut to length" : "Contact wire", n});
        }
    }

    // Ballast: 270 g per metre at 1:87, with the square of the scale ratio.
    std::map<BallastColour, double> ballast;
    for (const Edge &e : l.edges) {
        if (!filter.passes(e))
            continue;
        // The edge's own colour wins, then the layout's, then granite. An edge set to none
        // therefore stays bare even when the layout has a colour.
        BallastColour c = e.ballast ? *e.ballast : l.settings.ballast.value_or(BallastColour::granite);
        if (c == BallastColour::none)
            continue;
        // Track of a system with bedding needs no loose ballast. An edge whose system is not in
        // the library is ballasted.
        const tracklib::SystemFile *s = lib.system(systems.of(e));
        if (!s || !s->bedding)
            ballast[c] += e.length_mm;
    }
    // Squared below, as width and depth of the bed both shrink with the scale: one metre takes 270
    // g at 1:87 and 270 × 0.544², about 80 g, at 1:160.
    double k = 87.0 / std::max(l.settings.limits().scale, 1.0);
    for (const auto &[c, total] : ballast) {
        std::string name(json::name(c));
        rows.push_back(PartsRow{"Ballast", name, "Ballast, grams (" + name + ")",
                                to_count(std::round(total / 1000 * 270 * k * k))});
    }

    for (PartsRow &r : rows) {
        // "flex" is a label and no part number, so stock of untyped flex is looked up under an
        // empty one. Both literals must match those set where the flex rows are made; the name
        // tells such a row from a real part numbered "flex".
        bool untyped = r.flex_mm && r.part_no == "flex" && r.name == "Flex track (untyped)";
        std::string_view part = untyped ? std::string_view() : std::string_view(r.part_no);
        auto [owned, price] = inventory.get(r.system, part);
        r.owned = owned;
        r.price = price;
    }
    // For the same system and part, the normal row comes before the closure row, as false sorts
    // before true.
    std::stable_sort(rows.begin(), rows.end(), [](const PartsRow &a, const PartsRow &b) {
        return std::tie(a.system, a.part_no, a.closure) < std::tie(b.system, b.part_no, b.closure);
    });
    return rows;
}

std::string bill_of_materials_csv(const std::vector<PartsRow> &rows) {
    return bill_of_materials_csv(rows, CsvCells{[](const PartsRow &r) { return r.name; },
                                                [](double price) { return fmt::format("{:.2f}", price); }});
}

// The callbacks supply the name and the price text, so a caller can vary both while the columns
// stay fixed. The header and each row must keep the same seven columns; a row without a price ends
// in an empty cell.
std::string bill_of_materials_csv(const std::vector<PartsRow> &rows, const CsvCells &cells) {
    std::string out = "system;part;name;count;owned;missing;price\n";
    for (const PartsRow &r : rows) {
        std::string name = cells.name(r);
        // The separator is taken out of names, so a name such as "Curve; R2" becomes "Curve, R2".
        std::replace(name.begin(), name.end(), ';', ',');
        out += fmt::format("{};{};{};{};{};{};", csv_cell(r.system), csv_cell(r.part_no), csv_cell(name), r.count,
                           r.owned, r.missing());
        if (r.price)
            out += csv_cell(cells.price(*r.price));
        out += "\n";
    }
    return out;
}

// Works on finished rows, since the owned count is filled in last by bill_of_materials.
std::vector<PartsRow> shopping_rows(const std::vector<PartsRow> &rows) {
    std::vector<PartsRow> out;
    for (const PartsRow &r : rows)
        if (r.owned < r.count)
            out.push_back(r);
    return out;
}

std::string shopping_list_text(const std::vector<PartsRow> &rows) {
    std::string out;
    for (const PartsRow &r : rows)
        out += fmt::format("{} \u00d7 {} {}\n", r.missing(), r.part_no, r.name);
    return out;
}

// Writes the number first and the count second, the order parse_reference_list assumes when the
// library does not tell the two apart.
std::string reference_list_text(const std::vector<RefPart> &parts) {
    std::string out;
    for (const RefPart &p : parts)
        out += fmt::format("{} {}\n", p.part_no, p.count);
    return out;
}

namespace {


// Tells which of two tokens on a reference line is the part number; a match in any library system
// is enough.
bool known_part(const tracklib::Library &lib, const std::string &p) {
    if (lib.find_part(std::nullopt, p))
        return true;
    for (const tracklib::SystemFile &s : lib.systems())
        if (lib.find_part(s.system, p))
            return true;
    return false;
}

} // namespace

// Reads one part a line, skipping blank lines and those starting with '#'. Lines that give no
// entry are returned, trimmed, in bad_lines, and reading goes on.
ReferenceListParse parse_reference_list(std::string_view text, const tracklib::Library &lib) {
    ReferenceListParse out;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t nl = text.find('\n', start);
        std::string_view raw = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
        // After the last line start goes past the end, which stops the loop; start equal to the
        // size is still a valid, empty last line.
        start = nl == std::string_view::npos ? text.size() + 1 : nl + 1;
        if (raw.ends_with('\r'))
            raw.remove_suffix(1);
        std::string_view line = trim_unicode(raw);
        if (line.empty() || line.front() == '#')
            continue;
        std::vector<std::string> tokens;
        std::string cur;
        // Trailing x's are a multiplication sign here: "3x 5100" gives "3" and "5100", and a lone
        // "x" is stripped to nothing and adds no token.
        auto flush = [&] {
            while (!cur.empty() && (cur.back() == 'x' || cur.back() == 'X'))
                cur.pop_back();
            if (!cur.empty())
                tokens.push_back(cur);
            cur.clear();
        };
        for (std::size_t i = 0; i < line.size();) {
            utf8::Decoded d = utf8::decode(line, i);
            // A decoded length of 0 still moves on by one byte, so the loop ends on malformed
            // UTF-8, and that byte stays in the token.
            std::size_t n = std::max<std::size_t>(d.length, 1);
            char32_t c = d.code_point;
            if (d.length > 0 && (is_white_space(c) || c == U'*' || c == U',' || c == U';' || c == U'\u00d7'))
                flush();
            else
                cur += line.substr(i, n);
            i += n;
        }
        flush();
        std::optional<std::pair<std::string, std::uint32_t>> entry;
        if (tokens.size() == 1) {
            entry = std::pair{tokens[0], 1u};
        } else if (tokens.size() == 2) {
            const std::string &a = tokens[0], &b = tokens[1];
            // The count comes first only if the second token is a known part and the first is not:
            // "12 5100" is then twelve of 5100. Otherwise, also when both or neither are known,
            // the second token must be the count.
            if (known_part(lib, b) && !known_part(lib, a)) {
                if (auto n = edit::uni::parse_count(a))
                    entry = std::pair{b, *n};
            } else if (auto n = edit::uni::parse_count(b)) {
                entry = std::pair{a, *n};
            }
        }
        if (!entry) {
            out.bad_lines.emplace_back(line);
            continue;
        }
        // Repeated numbers add up in the first entry, keeping the order of the text. The test
        // before the addition stops the sum at UINT32_MAX instead of wrapping round.
        auto it = std::find_if(out.parts.begin(), out.parts.end(),
                               [&](const RefPart &p) { return p.part_no == entry->first; });
        if (it != out.parts.end())
            it->count = it->count > UINT32_MAX - entry->second ? UINT32_MAX : it->count + entry->second;
        else
            out.parts.push_back(RefPart{entry->first, entry->second});
    }
    return out;
}

// The given systems are tried in order and the first hit wins, so a number used by several makers
// resolves to a preferred system; only then is the lookup made without a system.
std::pair<std::string, std::string> canonical_part(const std::vector<std::string> &systems,
                                                   const tracklib::Library &lib, std::string_view part_no) {
    std::string p(trim_ascii(part_no));
    std::optional<tracklib::ResolvedPart> found;
    for (const std::string &s : systems)
        if ((found = lib.find_part(s, p)))
            break;
    if (!found)
        found = lib.find_part(std::nullopt, p);
    if (found && found->entry) {
        // Through `same_as` the entry found names another one, whose
        // definition the lookup gives: that one is the part compared.
        if (found->entry->same_as && found->def_system && found->def)
            for (const tracklib::PartEntry &e : found->def_system->parts)
                if (e.def && &*e.def == found->def)
                    return {e.part_no, e.description};
        return {found->entry->part_no, found->entry->description};
    }
    // An unknown number stands for itself, trimmed, so both sides can still meet under the same
    // text.
    return {p, ""};
}

// Totals plan and reference under canonical numbers, so an alias on one side matches its main
// number on the other. Without a reference list there is nothing to compare, and the result is
// empty.
std::vector<PartsDifference> reference_differences(const Layout &l, const tracklib::Library &lib,
                                                   const std::vector<PartsRow> &rows) {
    if (l.settings.reference_parts.empty())
        return {};
    std::vector<std::string> systems = systems_used(l, lib);
    std::map<std::string, PartsDifference> entries;
    for (const PartsRow &r : rows) {
        if (r.closure)
            continue;
        // Only track is compared: flex rows, including those of system "?", and rows whose system
        // is in the library. Kits, signals, catenary and ballast drop out unless their label
        // equals a system's name.
        bool track = r.flex_mm.has_value() || std::any_of(lib.systems().begin(), lib.systems().end(),
                                                          [&](const tracklib::SystemFile &s) { return s.system == r.system; });
        if (!track)
            continue;
        auto [key, name] = canonical_part(systems, lib, r.part_no);
        // Several rows may share one key; the first sets the name and the later ones only add to
        // the count.
        auto [it, fresh] = entries.try_emplace(key, PartsDifference{key, r.name.empty() ? name : r.name, 0, 0});
        it->second.plan += r.count;
    }
    for (const RefPart &p : l.settings.reference_parts) {
        auto [key, name] = canonical_part(systems, lib, p.part_no);
        auto [it, fresh] = entries.try_emplace(key, PartsDifference{key, name, 0, 0});
        it->second.reference += p.count;
    }
    std::vector<PartsDifference> out;
    // With 12 in the plan and 10 in the reference a part is listed; equal counts are left out. The
    // map gives the result in order of part number.
    for (auto &[key, d] : entries)
        if (d.plan != d.reference)
            out.push_back(std::move(d));
    return out;
}

} // namespace parts
} // namespace cv::edit
