#pragma once
// The choosers that bind a section, point sensor, turnout or table to one
// of Orvinta's objects, without drawing them: which objects a search finds,
// in which order, and the text of each row. The rows are built again only
// when the registry, the plan or the element being mapped changed; a
// keystroke only filters them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cv/layout/layout.hpp"
#include "cv/orvinta/dispatch.hpp"
#include "cv/orvinta/registry.hpp"
#include "cv/orvinta/rolling_stock.hpp"

namespace cv::gui {

struct CoreState;
struct OrvintaState;

// "{name} ({interface} {address})", the address 0 when it has none.
std::string ov_sensor_text(const ov::OvRegistry &r, const ov::OvSensor &s);

// Every word (lower case) occurs in the sensor's text, lower-cased.
bool ov_sensor_matches(const std::vector<std::string> &words, const ov::OvRegistry &r, const ov::OvSensor &s);
// The switch fits the turnout and every word occurs in
// "{name} ({kind}, {interface})", lower-cased.
bool ov_switch_matches(const std::vector<std::string> &words, const ov::OvRegistry &r, const Turnout &t,
                       const ov::OvSwitch &s);

// One row of a chooser.
struct OvChoice {
    std::string uuid;
    std::string label;
    std::string search; // the lower-cased text the words are looked for in
    bool good = false;  // a switch no other turnout has, of the turnout's hand
    bool operator==(const OvChoice &) const = default;
};

// A chooser's rows for one element, in the order it lists them.
struct OvChoices {
    std::uint64_t registry_generation = 0;
    std::uint64_t layout_revision = 0;
    std::string target;
    std::vector<OvChoice> rows;
    bool operator==(const OvChoices &) const = default;
};

// The sensor rows for the section or point sensor `target`: those no
// element holds first, then by the names' natural order. A row reads
// "{sensor text}", " — {uses}" when Orvinta uses it, and " — on {id}" when
// another element holds it.
OvChoices ov_sensor_choices(const ov::OvRegistry &r, const Layout &l, std::string_view target);
// The switches that fit the turnout, by the names' natural order; a row
// reads "{name} ({kind}, {interface})" and " — on {id}" when another
// turnout holds it.
OvChoices ov_switch_choices(const ov::OvRegistry &r, const Layout &l, const Turnout &t);

// The choosers' rows of the element being mapped, kept in the record and
// built again when the registry, the plan or the element changed
// (app/orvinta/ov_proposals.cpp).
const OvChoices &ov_sensor_chooser(OrvintaState &ov, const CoreState &core, const Layout &layout,
                                   std::string_view target);
const OvChoices &ov_switch_chooser(OrvintaState &ov, const CoreState &core, const Layout &layout,
                                   const Turnout &turnout);

// The indices of the rows whose search text holds every word.
std::vector<std::size_t> ov_filter(const OvChoices &choices, const std::vector<std::string> &words);

// The turntables whose kind fits the table, in the registry's order:
// "{name} ({kind}, {n} tracks, {interface})" and " — on {id}" when another
// table holds it.
std::vector<OvChoice> ov_table_choices(const ov::OvRegistry &r, const Layout &l, const Table &table);

// "track {nr} {name}: stop {stop} ({node}), {ops}{, sensor n}": the stop
// the track's node leads from (else to), empty when neither; each op
// "{address} {Red|Green}", joined by " + ".
std::string ov_table_track_text(const Layout &l, const Table &table, const TableTrack &track);

// The name a turntable of the plan shows for its Orvinta turntable: its
// name in the registry, else the uuid's first 8 characters.
std::string ov_table_name(const ov::OvRegistry &r, const std::string &uuid);

// The tail of the trains buttons' status line: the lone-loco consists now
// in a train, then the members the trains file has no vehicle for.
std::string ov_sync_suffix(const ov::TrainSync &sync);

// "objects", "blocks and trains", "drawing", "routes" ("done" at the end).
std::string_view ov_stage_text(ov::Stage stage);

} // namespace cv::gui
