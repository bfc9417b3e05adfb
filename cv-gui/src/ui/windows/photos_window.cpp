// The reference photos window: one block of fields per photo of the plan,
// Show in 3D and Remove, and Add photo….

#include "ui/windows/photos_window.hpp"

#include <cfloat>

#include <fmt/format.h>
#include <imgui.h>

#include "app/core/editor.hpp"
#include "app/windows/photos.hpp"
#include "cv/edit/command.hpp"
#include "cv/i18n/lookup.hpp"
#include "ui/core/context.hpp"
#include "ui/core/window_place.hpp"
#include "ui/widgets/style.hpp"
#include "ui/widgets/widgets.hpp"

namespace cv::gui {

namespace {

// x, y and z of `v` as three number fields, "mm" after each.
void point_row(std::string_view key, std::size_t i, Vec3 &v) {
    ImGui::AlignTextToFramePadding();
    ui::text(fmt::format("{}-label:{}", key, i), i18n::tr(key));
    // Pointers to the three coordinates let one loop edit `v` in place. The wide limits leave the
    // coordinates practically unbounded.
    double *axes[] = {&v.x, &v.y, &v.z};
    const char *names[] = {"x", "y", "z"};
    for (int a = 0; a < 3; ++a) {
        ImGui::SameLine();
        ImGui::SetNextItemWidth(90);
        (void)ui::number_field(fmt::format("{}-{}:{}", key, names[a], i), *axes[a], -1e300,
                               1e300, 5.0f, ui::format_ratio, " mm");
    }
}

} // namespace

// Each photo's fields edit a copy, and only a copy that differs becomes a command, so the plan is
// changed through commands alone. The shown photo is kept in step with those edits.
void ui::photos_window(Editor &ed, server::SimServer *server) {
    // One time for the whole frame, handed to apply_merging with each edit.
    const double now = ed.desktop().seconds();
    const ImVec4 weak = style::theme(ui::context().dark).weak_text;
    // The window grows with its photos (up to most of the screen, then it
    // scrolls): each added photo's fields are seen at once.
    ImGui::SetNextWindowSizeConstraints(
        ImVec2(520, 0), ImVec2(FLT_MAX, ImGui::GetMainViewport()->WorkSize.y * 0.85f));
    bool open = true;
    const std::string window_name = ui::label(i18n::tr("photos-title"), "photos-title");
    ui::place_window(window_name.c_str());
    if (ImGui::Begin(window_name.c_str(), &open, ImGuiWindowFlags_AlwaysAutoResize)) {
        ImGui::PushTextWrapPos(0);
        ui::text("photos-text", i18n::tr("photos-text"), weak);
        ImGui::PopTextWrapPos();
        ImGui::Dummy(ImVec2(0, 4));
        // A copy: every edit below replaces the layout.
        const std::vector<PhotoRef> list = ed.layout().photos;
        for (std::size_t i = 0; i < list.size(); ++i) {
            const PhotoRef &photo = list[i];
            PhotoRef copy = photo;
            // The opacity slider has the same label in each block; the index keeps the sliders
            // apart.
            ImGui::PushID(static_cast<int>(i));
            ImGui::Separator();
            (void)ui::text_field(fmt::format("photo-name:{}", i), copy.name, 160,
                                 i18n::tr("photos-name"));
            ImGui::SameLine();
            ui::text(fmt::format("photo-path:{}", i), photo.path, weak);
            if (ImGui::IsItemHovered())
                ImGui::SetTooltip("%s", photo.path.c_str());
            point_row("photos-camera", i, copy.camera);
            point_row("photos-target", i, copy.target);
            ImGui::AlignTextToFramePadding();
            ui::text(fmt::format("photos-fov-label:{}", i), i18n::tr("photos-fov"));
            ImGui::SameLine();
            ImGui::SetNextItemWidth(70);
            (void)ui::number_field(fmt::format("photo-fov:{}", i), copy.fov_deg, 5, 120, 0.5f,
                                   ui::format_ratio, "°");
            ImGui::SameLine();
            ui::text(fmt::format("photos-opacity-label:{}", i), i18n::tr("photos-opacity"));
            ImGui::SameLine();
            ImGui::SetNextItemWidth(120);
            // SliderScalar takes its limits by pointer and reads them as the given data type, so
            // they must be doubles like the opacity.
            const double lo = 0, hi = 1;
            ImGui::SliderScalar("##opacity", ImGuiDataType_Double, &copy.opacity, &lo, &hi,
                                "%.2f");
            ui::probe_item(fmt::format("photo-opacity:{}", i), fmt::format("{:.2f}", copy.opacity));

            // Taken before the edit is applied, so the edit and the toggle below judge by the same
            // state.
            const bool shown = ed.windows_state().shown_photo == photo.id;
            // An untouched photo sends no command. The merge key is made from the photo's id, so
            // edits of different photos have their own keys. The 3D view is updated only if the
            // edit was accepted and this photo is the one shown.
            if (copy != photo) {
                edit::PlacePhoto cmd;
                cmd.photo = copy;
                if (ed
                        .apply_merging(photos::merge_key(photo.id),
                                       edit::EditCommand(std::move(cmd)), now)
                        .ok() &&
                    shown)
                    photos::show_photo(ed.windows_state(), server, copy);
            }
            // Works as a toggle: pressing it for the shown photo passes an empty optional, which
            // hides it. It passes the copy, so this frame's edits are included. The width is cut
            // to the text because a selectable would otherwise fill the line and leave no room for
            // Remove.
            if (ui::selectable(i18n::tr("photos-show"), fmt::format("photo-show:{}", i), shown,
                               {}, ImVec2(ImGui::CalcTextSize(i18n::tr("photos-show").c_str()).x, 0)))
                photos::show_photo(ed.windows_state(), server,
                                   shown ? std::nullopt : std::optional<PhotoRef>(copy));
            ImGui::SameLine();
            if (ui::button(i18n::tr("photos-remove"), fmt::format("photo-remove:{}", i))) {
                // The photo is taken out of the 3D view before it leaves the plan, so the view
                // does not go on showing a removed photo. The loop runs over its own list, so
                // `photo` stays valid after the command.
                if (ed.windows_state().shown_photo == photo.id)
                    photos::show_photo(ed.windows_state(), server, std::nullopt);
                (void)ed.apply(edit::EditCommand(edit::RemovePhoto{photo.id}));
            }
            ImGui::PopID();
        }
        ImGui::Separator();
        if (ui::button(i18n::tr("photos-add"), "photos-add")) {
            FileDialog d{.title = i18n::tr("photos-add"),
                         .filters = {FileFilter{i18n::tr("photos-images"), {"jpg", "jpeg", "png"}}},
                         .start = std::nullopt};
            ed.choose_file(d, [&ed](const Path &chosen) {
                // A file that is not a photo only sets the status line; the plan stays as it is.
                if (!photos::is_photo_file(chosen)) {
                    ed.core_state().status =
                        i18n::tr("photos-not-image", {{"file", chosen.filename().string()}});
                    return;
                }
                edit::PlacePhoto cmd;
                // The layout and the view's middle are read when the file arrives, so the new
                // photo fits the plan as it is then.
                cmd.photo = photos::new_photo(ed.layout(), chosen, ed.view_middle());
                (void)ed.apply(edit::EditCommand(std::move(cmd)));
            });
        }
    }
    ImGui::End();
    // Handled after End, when the fields have been drawn and their edits of this frame applied.
    if (!open)
        photos::close_window(ed.windows_state(), server);
}

} // namespace cv::gui
