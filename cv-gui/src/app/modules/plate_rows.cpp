/*
 * Finds what the context menu can offer for one side of a board and carries out the row that was
 * clicked. `side_rows` takes a snapshot of the side, the module and the plate, and the other
 * functions work from that snapshot instead of looking the plan up again. The rows should
 * therefore come from the plan as it stands at the click, since the module written back is built
 * from the copy in them.
 */
#include "app/modules/plate_rows.hpp"

#include <algorithm>

#include "app/core/editor.hpp"
#include "app/modules/module_wizard.hpp"
#include "cv/edit/command.hpp"
#include "cv/edit/modules.hpp"
#include "cv/i18n/lookup.hpp"

namespace cv::gui::plate_rows {

namespace mods = edit::modules;

std::optional<SideRows> side_rows(const Editor &ed, std::size_t board, std::size_t side) {
    const Layout &l = ed.layout();
    const std::optional<std::pair<Vec2, Vec2>> segment = mods::board_edge(l, board, side);
    if (!segment)
        return std::nullopt;
    SideRows rows;
    rows.board = board;
    rows.segment = *segment;
    rows.point = ed.canvas_state().context_point.value_or((segment->first + segment->second) * 0.5);
    const std::string &id = l.boards[board].module;
    // A board without a module has an empty id, which must not match a module record. An id that
    // no record carries leaves `rows.module` empty as well, and `plate` is then never set.
    const auto m = std::find_if(l.modules.begin(), l.modules.end(),
                                [&](const Module &x) { return !id.empty() && x.id == id; });
    if (m != l.modules.end()) {
        rows.module = *m;
        if (std::optional<EndPlate> p = mods::plate_on_edge(*m, segment->first, segment->second))
            rows.plate = p->name;
    }
    return rows;
}

std::string plate_label(const SideRows &rows) {
    return i18n::tr("ctx-plate", {{"plate", rows.plate.value_or("")},
                                  {"module", rows.module ? rows.module->name : std::string()}});
}

void remove_plate(Editor &ed, const SideRows &rows) {
    if (!rows.module || !rows.plate)
        return;
    (void)ed.apply(
        edit::EditCommand(edit::UpdateModule{mods::without_plate(*rows.module, *rows.plate)}));
}

void make_plate(Editor &ed, const SideRows &rows) {
    if (!rows.module)
        return;
    (void)ed.apply(edit::EditCommand(edit::UpdateModule{
        mods::with_plate_at(*rows.module, rows.segment.first, rows.segment.second, rows.point)}));
}

void make_module_with_plate(Editor &ed, const SideRows &rows) {
    auto [id, n] = next_module_id(ed.layout());
    Module fresh;
    fresh.id = std::move(id);
    fresh.name = i18n::tr("mod-default-name", {{"n", n}});
    // `fresh` keeps its id for the commands below, while `planned` is moved into the batch.
    Module planned =
        mods::with_plate_at(fresh, rows.segment.first, rows.segment.second, rows.point);
    edit::Batch batch{i18n::tr("mod-new"), {}};
    // The order matters: the module is added before the board refers to it, and the board has
    // joined before the plates are found.
    batch.commands.emplace_back(edit::AddModule{std::move(planned)});
    batch.commands.emplace_back(edit::SetBoardModule{rows.board, fresh.id});
    batch.commands.emplace_back(edit::FindPlates{fresh.id});
    (void)ed.apply(edit::EditCommand(std::move(batch)));
}

} // namespace cv::gui::plate_rows
