/*
 * Finds the joins by trying them on a scratch layout, then applies those that worked to the
 * editor's plan as a single batch.
 */
#include "app/canvas/track/join_all.hpp"

#include <algorithm>

#include "app/core/editor.hpp"
#include "cv/edit/apply.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/layout/join.hpp"

namespace cv::gui {

std::vector<edit::EditCommand> join_all_commands(const Layout &l, const tracklib::Library &lib,
                                                 const edit::Extensions &ext) {
    std::vector<edit::EditCommand> joins;
    std::vector<edit::Join> refused;
    Layout scratch = l; // a failed command leaves it as it was
    // Each pass stops at its first success, because its gap list was made before that join changed
    // scratch. A pass without a success ends the search. Refused pairs are remembered, so a
    // failing join is tried once.
    for (bool joined = true; joined;) {
        joined = false;
        for (const NearGap &gap : find_gaps(scratch)) {
            const edit::Join join{gap.first, gap.second};
            if (std::find(refused.begin(), refused.end(), join) != refused.end())
                continue;
            if (!edit::apply_command(scratch, lib, ext, edit::EditCommand(join)).ok()) {
                refused.push_back(join);
                continue;
            }
            joins.emplace_back(join);
            joined = true;
            break;
        }
    }
    return joins;
}

std::size_t join_all(Editor &ed) {
    std::vector<edit::EditCommand> joins =
        join_all_commands(ed.layout(), ed.edit_session().library(), ed.edit_session().extensions());
    // Counted before the vector is moved into the batch.
    const std::size_t n = joins.size();
    if (n != 0 &&
        !ed.apply(edit::EditCommand(edit::Batch{i18n::tr("rep-join-all"), std::move(joins)})).ok())
        return 0;
    ed.core_state().status = i18n::tr("rep-joined", {{"n", n}});
    return n;
}

} // namespace cv::gui
