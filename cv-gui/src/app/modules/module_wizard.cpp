/*
 * Turns what the user typed and chose for a new module into the record the module functions take,
 * and from that record into an undoable edit of the plan. `spec` is the one place where the
 * wizard's values are mapped to the library's fields; the segment count, the warnings and the
 * creation go through it, so they judge the same values. Creation picks a free id, builds the
 * boards once to find a place for them, then applies the command at that place and selects the
 * first board.
 */
#include "app/modules/module_wizard.hpp"

#include <algorithm>
#include <cmath>

#include "app/core/editor.hpp"
#include "app/modules/module_files.hpp"
#include "cv/edit/command.hpp"
#include "cv/edit/plate_profiles.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/i18n/numbers.hpp"

namespace cv::gui {

namespace {

// The blanks are listed one by one, so the result does not depend on the locale and the bytes of a
// non-ASCII UTF-8 name are never cut.
std::string trimmed(std::string_view s) {
    const auto blank = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return std::string(s);
}

edit::modules::WizardKind library_kind(ModuleKind k) {
    using W = edit::modules::WizardKind;
    switch (k) {
    case ModuleKind::Straight:
        return W::straight;
    case ModuleKind::Curve:
        return W::curve;
    case ModuleKind::Ends:
        return W::ends_only;
    case ModuleKind::Station:
        return W::station;
    case ModuleKind::Corner:
        return W::corner;
    }
    // Reached for a number that is none of the enumerators, which an enum of a fixed underlying
    // type can hold.
    return W::straight;
}

bool has_module(const Layout &l, const std::string &id) {
    return std::any_of(l.modules.begin(), l.modules.end(),
                       [&](const Module &m) { return m.id == id; });
}

} // namespace

edit::modules::ModuleWizard ModuleWizard::spec(std::string id, std::string default_name) const {
    edit::modules::ModuleWizard s;
    s.id = std::move(id);
    s.name = trimmed(name);
    // A name of blanks alone counts as empty too, because the test comes after trimming.
    if (s.name.empty())
        s.name = std::move(default_name);
    s.owner = trimmed(owner);
    s.profile_a = end_a;
    s.profile_b = end_b;
    s.segments = segments;
    s.width = width_mm;
    s.kind = library_kind(kind);
    // The meaning of `size1` to `size3` and `flag` depends on the kind; what a kind does not set
    // keeps the record's default. `size1` is the radius for a curve and the length for the others.
    switch (kind) {
    case ModuleKind::Straight:
        s.size1 = length_mm;
        break;
    case ModuleKind::Curve:
        s.size1 = radius_mm;
        s.size2 = angle_deg;
        s.flag = left;
        break;
    case ModuleKind::Ends:
        s.size1 = length_mm;
        s.size2 = offset_mm;
        s.size3 = turn_deg;
        break;
    case ModuleKind::Station:
        s.size1 = length_mm;
        s.size2 = depth_mm;
        s.size3 = track_front_mm;
        break;
    case ModuleKind::Corner:
        s.size1 = length_mm;
        s.size2 = depth_mm;
        s.flag = left;
        break;
    }
    return s;
}

void choose_module_kind(ModuleWizard &w, ModuleKind kind) {
    if (kind == w.kind)
        return;
    if (kind == ModuleKind::Corner) {
        // The depth is raised but never lowered: with length 1000 and depth 800 it becomes
        // max(800, min(1000, 1200)) = 1000; with length 3000 it becomes 1200. Going back to
        // another kind restores neither the depth nor the cleared profiles.
        w.depth_mm = std::max(w.depth_mm, std::min(w.length_mm, 1200.0));
        w.end_a.clear();
        w.end_b.clear();
    } else if (kind == ModuleKind::Station) {
        w.length_mm = std::max(w.length_mm, 2400.0);
    }
    w.kind = kind;
}

bool wizard_shows_width(const ModuleWizard &w) {
    return w.kind != ModuleKind::Corner &&
           (!edit::modules::profile_by_name(w.end_a) || !edit::modules::profile_by_name(w.end_b));
}

std::size_t wizard_auto_segments(const ModuleWizard &w) {
    // Counted on a copy, so that a fixed count in `w` neither changes nor influences the answer.
    ModuleWizard automatic = w;
    automatic.segments = 0;
    return edit::modules::wizard_segments(automatic.spec("module", "Module"));
}

void set_wizard_segments_auto(ModuleWizard &w, bool automatic) {
    // Unticking freezes the count of this moment: later changes of the sizes no longer move it.
    w.segments = automatic ? 0 : static_cast<std::uint32_t>(wizard_auto_segments(w));
}

std::vector<std::string> wizard_warnings(const ModuleWizard &w) {
    const edit::modules::ModuleWizard s = w.spec("module", "Module");
    std::vector<std::string> out;
    if (w.kind == ModuleKind::Curve && w.radius_mm < 2000)
        out.push_back(i18n::tr("wiz-module-radius-low"));
    // The divisor is at least 1, so a count of zero cannot divide by zero. A track of 2700 mm on 2
    // boards gives 1350 and is warned about; 1300 mm per board is not.
    const double per_board =
        edit::modules::wizard_track_length(s) /
        static_cast<double>(std::max<std::size_t>(edit::modules::wizard_segments(s), 1));
    if (per_board > 1301)
        out.push_back(
            i18n::tr("wiz-module-segment-long", {{"mm", i18n::fmt_decimal(per_board, 0)}}));
    if (w.kind == ModuleKind::Station && w.depth_mm > 1400)
        out.push_back(i18n::tr("wiz-module-station-deep"));
    return out;
}

std::pair<std::string, std::size_t> next_module_id(const Layout &l) {
    // Gaps are filled: with `module1` and `module3` present the result is `module2` and 2. The
    // loop ends because the plan holds finitely many modules.
    for (std::size_t n = 1;; ++n)
        if (std::string id = "module" + std::to_string(n); !has_module(l, id))
            return {std::move(id), n};
}

std::optional<std::string> create_module_from_wizard(Editor &ed, const ModuleWizard &w) {
    auto [id, n] = next_module_id(ed.layout());
    const edit::modules::ModuleWizard s = w.spec(id, i18n::tr("mod-default-name", {{"n", n}}));
    const Vec2 middle = ed.view_middle();
    // The module is first built at the middle of the view just to learn its boards; the command is
    // then made anew for the centre found from them.
    const Vec2 centre = module_drop_point(
        ed.layout(), edit::modules::build_wizard_module(s, middle).boards, middle);
    edit::EditCommand command = edit::modules::new_module_command(s, centre);
    if (auto *batch = std::get_if<edit::Batch>(&command))
        batch->name = i18n::tr("undo-new-module", {{"name", s.name}});
    if (!ed.apply(std::move(command)).ok()) {
        ed.clear_selection();
        return std::nullopt;
    }
    // Looked up after the edit, since the new boards have no index in the plan before it.
    const std::vector<std::size_t> boards = edit::modules::boards_of_module(ed.layout(), id);
    if (!boards.empty()) {
        ed.clear_selection();
        ed.canvas_state().selection =
            Selection{.kind = Selection::Kind::Board, .id = {}, .index = boards.front(), .at = 0};
    }
    return id;
}

} // namespace cv::gui
