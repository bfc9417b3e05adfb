#pragma once
// Buildings on the plan: kits filled in their wood colour, placeholders in
// grey with their name and size, a kit the library lacks as its dashed
// stand-in named "maker part_no".

namespace cv::gui {
class Editor;
}
namespace cv::gui::ui {
class Painter;
}

namespace cv::gui::buildings {

// Every building of a shown layer (locked ones too: they are drawn, not
// picked), in the layout's order so that later ones lie on top; the
// selected one outlined in the accent colour, the dragged one where the
// drag has it.
void draw_all(Editor &ed, ui::Painter &painter);

// The palette's "Own models…" button under the buildings list; true when
// clicked, which opens the own-models window.
bool own_models_button();

} // namespace cv::gui::buildings
