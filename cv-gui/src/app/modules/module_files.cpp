/*
 * Reads a layout file, checks that it holds a module, and imports it into the open plan at a free
 * spot. Reading and placing are separate steps without side effects on the editor; only the
 * dialog's callback changes it, once a file is chosen.
 */
#include "app/modules/module_files.hpp"

#include <utility>
#include <vector>

#include "app/core/editor.hpp"
#include "cv/base/read_file.hpp"
#include "cv/edit/command.hpp"
#include "cv/edit/modules.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/layout/file/layout_file.hpp"

namespace cv::gui {

Result<Layout> read_module_file(const std::filesystem::path &path) {
    auto text = read_file(path, kLayoutFileLimit);
    if (!text.ok())
        return fail(text.error());
    auto layout = layout_from_json(*text);
    if (!layout.ok())
        return fail(layout.error());
    if (layout->modules.empty())
        return fail(i18n::tr("mod-not-a-module"));
    return std::move(*layout);
}

Vec2 module_drop_point(const Layout &plan, const std::vector<Board> &boards, Vec2 wanted) {
    std::vector<std::vector<Vec2>> outlines;
    outlines.reserve(boards.size());
    for (const Board &b : boards)
        outlines.push_back(b.outline);
    const std::optional<edit::modules::Box> box = edit::modules::outline_bounds(outlines);
    if (!box)
        return wanted;
    // Only the extent of the boards counts, not where they lay in their own plan: a box from (100,
    // 50) to (700, 350) asks for a spot of 600 by 300.
    return edit::modules::free_spot(plan, box->max.x - box->min.x, box->max.y - box->min.y, wanted);
}

void import_module_file(Editor &ed) {
    const FileDialog d{.title = i18n::tr("menu-add-module"),
                       .filters = {FileFilter{i18n::tr("mod-files"), {"json"}}},
                       .start = std::nullopt};
    // The callback keeps a reference to the editor, which must therefore outlive the dialog. A
    // file that cannot be read leaves the plan as it was and only sets the status text.
    ed.choose_file(d, [&ed](const Path &chosen) {
        auto module = read_module_file(chosen);
        if (!module.ok()) {
            ed.core_state().status = module.error();
            return;
        }
        // The drop point needs the module's boards, so it is found before the module is moved into
        // the command.
        const Vec2 at = module_drop_point(ed.layout(), module->boards, ed.view_middle());
        (void)ed.apply(edit::EditCommand(edit::ImportModule{std::move(*module), at}));
        ed.canvas_state().fit_requested = true;
    });
}

} // namespace cv::gui
