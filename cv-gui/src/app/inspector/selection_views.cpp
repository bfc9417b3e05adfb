/*
 * Builds the translated strings, table rows and combo entries that describe a selected layout
 * item, plus two small lookups in the layout. Nothing here changes the layout, and results are
 * returned by value except in the table lookup, which hands out a pointer into the layout it was
 * given. Numbers are turned into text before they go to the translation lookup, so a translation
 * only has to place them in its sentence.
 */
#include "app/inspector/selection_views.hpp"

#include <cmath>

#include <fmt/format.h>

#include "cv/i18n/lookup.hpp"
#include "cv/i18n/numbers.hpp"
#include "cv/layout/turnout_rails.hpp"

namespace cv::gui::selection {

std::string section_title(const Section &s) {
    double total = 0;
    // With from_mm above to_mm the difference is negative; the absolute value keeps it from
    // cancelling another interval. Intervals 0 to 500 and 800 to 300 give 1000 mm. Where intervals
    // overlap, the shared stretch counts once for each of them.
    for (const Interval &iv : s.intervals)
        total += std::abs(iv.to_mm - iv.from_mm);
    return i18n::tr("dev-section-title", {{"id", s.id},
                                          {"n", std::to_string(s.intervals.size())},
                                          {"mm", i18n::fmt_decimal(total, 0)}});
}

std::string point_sensor_title(const PointSensor &p) {
    return i18n::tr("dev-point-sensor-title",
                    {{"id", p.id}, {"edge", p.edge}, {"mm", i18n::fmt_decimal(p.offset_mm, 0)}});
}

std::string turnout_title(const Layout &l, const Turnout &t) {
    // The hand is not shown as it is but completes a translation key, so a turnout without one
    // looks up "dev-hand-three-way". A new value from turnout_hand needs a text under its own key.
    const std::string hand = turnout_hand(l, t).value_or("three-way");
    return i18n::tr("dev-turnout-title", {{"id", t.id},
                                          {"part", t.part_no},
                                          {"hand", i18n::tr("dev-hand-" + hand)},
                                          {"n", std::to_string(t.legs.size())}});
}

PortsTable ports_table_rows(const Turnout &t) {
    PortsTable table;
    table.header = {i18n::tr("dev-ports-position"), i18n::tr("dev-ports-leg")};
    for (std::size_t k = 0; k < t.ports.size(); ++k)
        table.header.push_back(i18n::tr("dev-ports-port", {{"n", std::to_string(k + 1)},
                                                           {"address", std::to_string(t.ports[k].address)}}));
    for (const TurnoutPosition &p : t.positions) {
        std::vector<std::string> row;
        row.push_back(p.name == t.default_position
                          ? i18n::tr("dev-ports-default", {{"name", p.name}})
                          : p.name);
        // A position naming a leg past the end shows no leg rather than failing.
        row.push_back(p.leg < t.legs.size() ? t.legs[p.leg].name : std::string());
        // The loop runs over the turnout's ports, not the position's, so each row has as many
        // cells as the header: two plus one per port. Colours that a position holds beyond the
        // last port are not shown.
        for (std::size_t k = 0; k < t.ports.size(); ++k)
            row.push_back(k < p.ports.size()
                              ? i18n::tr(p.ports[k] == PortColor::green ? "dev-green-port" : "dev-red-port")
                              : std::string());
        table.rows.push_back(std::move(row));
    }
    return table;
}

std::string trailing_short(Trailing t) {
    switch (t) {
    case Trailing::switch_over:
        return i18n::tr("dev-through-switch");
    case Trailing::short_:
        return i18n::tr("dev-through-short");
    case Trailing::merge:
        // Merge leaves the switch and shares the final return, so the function also returns a text
        // for a value outside the enumerators.
        break;
    }
    return i18n::tr("dev-through-merge");
}

RunThroughChoices run_through_choices(const Turnout &t, std::optional<Trailing> layout_default) {
    // The own setting is cleared on a copy, so effective_trailing answers what would apply without
    // it while the caller's turnout keeps its setting.
    Turnout without = t;
    without.trailing.reset();
    const std::string fallback =
        fmt::format("{} ({})", trailing_short(without.effective_trailing(layout_default)),
                    i18n::tr(layout_default ? "dev-through-layout" : "dev-through-part"));
    RunThroughChoices c;
    c.texts = {fallback, i18n::tr("dev-through-switch-long"), i18n::tr("dev-through-short-long"),
               i18n::tr("dev-through-merge")};
    // These run parallel to the texts: entry i of one belongs to entry i of the other, so both
    // lists must be reordered or extended together. The empty first value stands for having no own
    // setting.
    c.values = {std::nullopt, Trailing::switch_over, Trailing::short_, Trailing::merge};
    // The closed combo shows the short label, while its open list uses the long ones for switch
    // over and short.
    c.shown = t.trailing ? std::string(trailing_short(*t.trailing)) : fallback;
    return c;
}

std::string piece_title(const Edge &e, double at_mm) {
    const std::string leg = e.source.leg ? fmt::format("Some(\"{}\")", *e.source.leg) : "None";
    const std::string layer =
        e.layer.empty() ? std::string() : i18n::tr("dev-piece-layer", {{"layer", e.layer}});
    return i18n::tr("dev-piece-title", {{"id", e.id},
                                        {"part", e.source.part_no},
                                        {"leg", leg},
                                        {"mm", i18n::fmt_decimal(e.length_mm, 1)},
                                        {"at", i18n::fmt_decimal(at_mm, 0)}}) +
           layer;
}

std::string piece_height(const Edge &e) {
    return i18n::tr("dev-piece-height", {{"a", i18n::fmt_decimal(e.height_a, 0)},
                                         {"b", i18n::fmt_decimal(e.height_b, 0)}});
}

const Table *table_of_piece(const Layout &l, const Edge &e) {
    // A stop names an edge, and a placed piece can have several edges, so plan and index of the
    // source are compared instead of edge ids. A stop whose edge is not found is passed over. The
    // result points into l.tables and is null without a match; it must not be kept across a change
    // of that list.
    for (const Table &t : l.tables)
        for (const TablePosition &p : t.positions)
            if (const Edge *stop = edge_by_id(l, p.edge))
                if (stop->source.plan == e.source.plan && stop->source.index == e.source.index)
                    return &t;
    return nullptr;
}

std::string table_title(const Table &t) {
    return i18n::tr(t.kind == TableKind::turn ? "dev-turntable-title" : "dev-transfer-table-title",
                    {{"id", t.id}, {"part", t.part_no}, {"n", std::to_string(t.positions.size())}});
}

double gap_offset_limit(const Layout &l, const Gap &g) {
    const Edge *e = edge_by_id(l, g.edge);
    return e ? e->length_mm : 0.0;
}

std::string rail_text(Rail r) {
    switch (r) {
    case Rail::left:
        return i18n::tr("dev-rail-left");
    case Rail::right:
        return i18n::tr("dev-rail-right");
    case Rail::both:
        break;
    }
    return i18n::tr("dev-rail-both");
}

} // namespace cv::gui::selection
