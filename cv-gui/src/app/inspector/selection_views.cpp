#include "app/inspector/selection_views.hpp"

#include <cmath>

#include <fmt/format.h>

#include "cv/layout/turnout_rails.hpp"

namespace cv::gui::selection {

std::string section_title(const Section &s) {
    double total = 0;
    for (const Interval &iv : s.intervals)
        total += std::abs(iv.to_mm - iv.from_mm);
    return fmt::format("Section {}: {} interval(s), {:.0f} mm", s.id, s.intervals.size(), total);
}

std::string point_sensor_title(const PointSensor &p) {
    return fmt::format("Point sensor {} on {} at {:.0f} mm", p.id, p.edge, p.offset_mm);
}

std::string turnout_title(const Layout &l, const Turnout &t) {
    const std::string hand = turnout_hand(l, t).value_or("three-way");
    return fmt::format("Turnout {}: {} ({}), {} legs", t.id, t.part_no, hand, t.legs.size());
}

PortsTable ports_table_rows(const Turnout &t) {
    PortsTable table;
    table.header = {"position", "leg"};
    for (std::size_t k = 0; k < t.ports.size(); ++k)
        table.header.push_back(fmt::format("port {} (addr {})", k + 1, t.ports[k].address));
    for (const TurnoutPosition &p : t.positions) {
        std::vector<std::string> row;
        row.push_back(p.name == t.default_position ? p.name + " (default)" : p.name);
        // A position naming a leg past the end shows no leg rather than failing.
        row.push_back(p.leg < t.legs.size() ? t.legs[p.leg].name : std::string());
        for (std::size_t k = 0; k < t.ports.size(); ++k)
            row.push_back(k < p.ports.size()
                              ? (p.ports[k] == PortColor::green ? "Green" : "Red")
                              : std::string());
        table.rows.push_back(std::move(row));
    }
    return table;
}

std::string_view trailing_short(Trailing t) {
    switch (t) {
    case Trailing::switch_over:
        return "switch over";
    case Trailing::short_:
        return "short circuit";
    case Trailing::merge:
        break;
    }
    return "merge (fixed fork)";
}

RunThroughChoices run_through_choices(const Turnout &t, std::optional<Trailing> layout_default) {
    Turnout without = t;
    without.trailing.reset();
    const std::string fallback =
        fmt::format("{} ({})", trailing_short(without.effective_trailing(layout_default)),
                    layout_default ? "layout setting" : "part default");
    RunThroughChoices c;
    c.texts = {fallback, "switch over (trailable)", "short circuit (polarised frog)",
               "merge (fixed fork)"};
    c.values = {std::nullopt, Trailing::switch_over, Trailing::short_, Trailing::merge};
    c.shown = t.trailing ? std::string(trailing_short(*t.trailing)) : fallback;
    return c;
}

std::string piece_title(const Edge &e, double at_mm) {
    const std::string leg = e.source.leg ? fmt::format("Some(\"{}\")", *e.source.leg) : "None";
    const std::string layer = e.layer.empty() ? std::string() : ", layer " + e.layer;
    return fmt::format("Edge {}: {} ({}), {:.1f} mm, clicked at {:.0f} mm{}", e.id,
                       e.source.part_no, leg, e.length_mm, at_mm, layer);
}

std::string piece_height(const Edge &e) {
    return fmt::format("height {:.0f} → {:.0f} mm", e.height_a, e.height_b);
}

const Table *table_of_piece(const Layout &l, const Edge &e) {
    for (const Table &t : l.tables)
        for (const TablePosition &p : t.positions)
            if (const Edge *stop = edge_by_id(l, p.edge))
                if (stop->source.plan == e.source.plan && stop->source.index == e.source.index)
                    return &t;
    return nullptr;
}

std::string table_title(const Table &t) {
    return fmt::format("{} {} ({}), {} stops",
                       t.kind == TableKind::turn ? "Turntable" : "Transfer table", t.id, t.part_no,
                       t.positions.size());
}

double gap_offset_limit(const Layout &l, const Gap &g) {
    const Edge *e = edge_by_id(l, g.edge);
    return e ? e->length_mm : 0.0;
}

std::string_view rail_text(Rail r) {
    switch (r) {
    case Rail::left:
        return "Left";
    case Rail::right:
        return "Right";
    case Rail::both:
        break;
    }
    return "Both";
}

} // namespace cv::gui::selection
