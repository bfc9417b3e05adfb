/*
 * Computes the layout's substructure once per revision and serves it to the window and the
 * exports. Edited construction values go into the layout's settings as an edit; when the revision
 * has moved on, the next request computes again.
 */
#include "app/windows/substructure_edit.hpp"

#include "app/core/editor.hpp"
#include "app/inspector/panel_support.hpp"
#include "app/windows/print_edit.hpp"
#include "cv/base/atomic_file.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/i18n/numbers.hpp"
#include "cv/tracklib/library.hpp"

namespace cv::gui {

// The reference points into the windows' state and holds until a recomputation replaces the cache,
// so it should not be kept across an edit.
const edit::Substructure &cached_substructure(Editor &ed) {
    if (!ed.windows_state().substructure ||
        ed.windows_state().substructure->revision != ed.core_state().layout_revision) {
        // The whole record is replaced, so the drawn roadbed, frames and risers of the old
        // revision go with it.
        SubstructureCache c;
        c.revision = ed.core_state().layout_revision;
        c.result = edit::substructure::compute(ed.layout(), ed.edit_session().library());
        ed.windows_state().substructure = std::move(c);
    }
    return ed.windows_state().substructure->result;
}

std::string frame_problem_text(std::string_view id, const edit::FrameIssue &problem) {
    // Kind 1 is a frame too long; every other kind reads as too tall.
    return i18n::tr(problem.kind == 1 ? "frame-too-long" : "frame-too-tall",
                    {{"id", std::string(id)}, {"mm", i18n::fmt_decimal(problem.value, 0)}});
}

std::string_view preset_label_key(std::string_view preset) {
    if (preset == "portable")
        return "sub-preset-portable";
    if (preset == "stationary")
        return "sub-preset-stationary";
    if (preset == "metal")
        return "sub-preset-metal";
    return "sub-preset-own";
}

Construction construction_of(const Editor &ed) {
    return ed.layout().settings.construction.value_or(Construction::standard());
}

void set_construction(Editor &ed, Construction edited, const Construction &start,
                      bool preset_chosen, double now) {
    if (edited == start)
        return;
    if (!preset_chosen) {
        // A changed value under the name "portable" no longer equals that preset, so the name is
        // cleared and `preset_label_key` gives "sub-preset-own". A name that is no preset stays as
        // it is.
        const std::optional<Construction> preset = Construction::preset_named(edited.preset);
        if (preset && *preset != edited)
            edited.preset.clear();
    }
    edit::SetSettings s;
    // The command carries the settings as a whole, so the present ones are copied in first and
    // only the construction differs.
    static_cast<LayoutSettings &>(s) = ed.layout().settings;
    s.construction = std::move(edited);
    (void)ed.apply_merging("substructure", edit::EditCommand(std::move(s)), now);
}

void export_substructure(Editor &ed, SubstructureExport what) {
    struct Kind {
        const char *filter, *extension, *suffix;
    };
    // Indexed by the value of `SubstructureExport`, so the rows must keep the enum's order.
    static constexpr Kind kinds[] = {
        {"PDF", "pdf", "-roadbed"},
        {"SVG", "svg", "-roadbed"},
        {"CSV", "csv", "-cut-list"},
    };
    const Kind &k = kinds[static_cast<std::size_t>(what)];
    FileDialog d{i18n::tr("sub-title"),
                 {{k.filter, {k.extension}}},
                 Path(proposed_file_name(ed.layout().name + k.suffix, k.extension))};
    ed.choose_save_file(d, [&ed, what](const Path &target) {
        // Fetched once the file is picked, so the export shows the layout as it is then, not as it
        // was when the dialog opened.
        const edit::Substructure &s = cached_substructure(ed);
        const Layout &l = ed.layout();
        std::string bytes;
        switch (what) {
        case SubstructureExport::TemplatesPdf: {
            Result<std::string> pdf = s.svg_on_paper(l, edit::Paper{});
            // Fitting the templates on paper can fail; returning here leaves the target file
            // untouched.
            if (!pdf.ok()) {
                ed.core_state().status = pdf.error();
                return;
            }
            bytes = std::move(*pdf);
            break;
        }
        case SubstructureExport::TemplatesSvg:
            bytes = s.svg(l);
            break;
        case SubstructureExport::CutListCsv:
            bytes = edit::substructure::cut_list_csv(edit::substructure::cut_list(l, s));
            break;
        }
        if (Status written = write_atomic(target, bytes); !written.ok()) {
            ed.core_state().status = written.error();
            return;
        }
        ed.core_state().status = i18n::tr("sub-saved", {{"path", target.string()}});
    });
}

} // namespace cv::gui
