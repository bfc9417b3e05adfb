#pragma once
// The own models window: the list of the user's own 3D models with their
// remove buttons, the import of a model file with its fields and its two
// shaded previews, and Keep or Cancel.

#include <optional>
#include <span>
#include <string>

#include <imgui.h>

#include "app/windows/own_models.hpp"

namespace cv::gui {
class Editor;
}

namespace cv::gui::ui {
struct Context;
}

namespace cv::gui::own_models {

// The window "own-title" while `app.own_models_open`; closing it clears
// the flag.
void window(Editor &ed, ui::Context &ctx);

// The window's content: the list, the remove question, the add button and
// the pending import. Own models are kept in and removed from `store`.
void own_models_panel(Editor &ed, tracklib::KitCatalogue &store);

// "Keep it" and "Cancel" under the previews; while a Keep runs off the
// frame, what is being kept in their place. True when the import is done
// with: kept, or cancelled. A refused keep puts its error into the
// window's message and leaves the import open.
bool keep_or_cancel_row(Editor &ed, const OwnModelImport &import,
                        tracklib::KitCatalogue &store);

// Paints `shape` into `rect` (screen points) on a rounded background, in
// `colour` as shaded; a frame's work follows the painted triangles alone.
void draw_preview(ImDrawList &draw, const PreviewShape &shape, const ScreenRect &rect,
                  const std::array<float, 3> &colour);

} // namespace cv::gui::own_models

namespace cv::gui::own_models_ui {

// One row of the list's grid per model; a remove press puts its id into
// `remove`.
void list_rows(std::span<const own_models::OwnModel> models, std::optional<std::string> &remove);
// The import's two-column grid "own-import": name, kind, made for, height,
// turn and colour, edited in place.
void import_fields(own_models::OwnModelImport &import);
// Turn left, turn right and tip.
void turn_row(own_models::OwnModelImport &import);
// The height field (0.5 to 2000 mm) and the stored model's size beside it.
void height_row(own_models::OwnModelImport &import);

} // namespace cv::gui::own_models_ui
