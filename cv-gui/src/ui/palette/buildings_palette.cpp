/*
 * Draws the palette of building kits: a group chooser, a placeholder entry and one button per kit
 * with its picture, name, maker, part number and size in the plan's scale. A frame filters all kit
 * files by group or search words, sorts the result and puts a heading before each new category.
 * Pictures come from built-in PNG data, decoded on first use and then fetched from the texture
 * store by key. A click is remembered during the loop and handed to the caller's callback after
 * it.
 */
#include "ui/palette/buildings_palette.hpp"

#include <png.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/core/texts.hpp"
#include "app/canvas/tools/kits.hpp"
#include "app/core/editor.hpp"
#include "cv/base/unicode_case.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/i18n/numbers.hpp"
#include "cv/tracklib/kits.hpp"
#include "ui/canvas/painter.hpp"
#include "ui/core/context.hpp"
#include "ui/palette/kit_groups.hpp"
#include "ui/plan_objects/buildings_ui.hpp"
#include "ui/widgets/style.hpp"
#include "ui/widgets/widgets.hpp"

namespace cv::gui::buildings {

namespace {

constexpr const char *kSpecial = "special";
// Previews are small pictures; anything larger is not one.
constexpr png_uint_32 kMaxPreviewSide = 4096;

// Turns a size in points into pixels: at a scale of 1.5, 48 becomes 72. A scale of 0 counts as 1,
// so sizes never collapse to nothing.
float px(float points) {
    const float s = style::fonts().scale;
    return points * (s > 0 ? s : 1.0f);
}

struct Decoded {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
};

// Gives the picture as tightly packed RGBA rows, 4 bytes a pixel, or nothing when the data can't
// be read or the size is out of range.
std::optional<Decoded> decode_png(std::string_view bytes) {
    png_image image{};
    // libpng's simplified reader needs the struct zeroed and the version set before the first
    // call.
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
        return std::nullopt;
    // Checked before any buffer is sized from the header. At the limit of 4096 × 4096 the pixels
    // take 64 MiB. The read has begun by now, so leaving early must free libpng's state.
    if (image.width == 0 || image.height == 0 || image.width > kMaxPreviewSide ||
        image.height > kMaxPreviewSide) {
        png_image_free(&image);
        return std::nullopt;
    }
    // Must be set before PNG_IMAGE_SIZE below, which works out the buffer size from the format.
    image.format = PNG_FORMAT_RGBA;
    Decoded out;
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    out.rgba.resize(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means rows without gaps, which matches the buffer. No background is needed
    // because the format keeps alpha, and no colour map because it uses none.
    if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    return out;
}

void semibold_heading(std::string_view key, const std::string &text) {
    style::FontScope semibold(style::Family::Semibold, style::kBody);
    ui::text(key, text);
}

// The kit's button: the preview at 48 × 48 left of the text when there is
// one, as wide as the palette.
bool kit_button(const std::string &key, const std::string &text,
                const std::optional<ImTextureID> &preview) {
    const ImVec2 pad = ImGui::GetStyle().FramePadding;
    // At least 60 points wide, since the space left can get very small and ImGui treats a button
    // size of 0 or less differently.
    const float width = std::max(ImGui::GetContentRegionAvail().x, px(60));
    const float image = preview ? px(48) : 0;
    const ImVec2 text_size = ImGui::CalcTextSize(text.c_str());
    // With a 48 high picture, text 16 high and a padding of 3 the button is 54 high, and the text
    // starts 19 below its top, centred beside the picture.
    const float height = std::max(image, text_size.y) + 2 * pad.y;
    // Taken before the button is drawn, as the button moves the cursor and the text and picture
    // are placed from this corner.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // The button gets only an identity and no visible label; ImGui would centre a label and run it
    // under the picture.
    const bool clicked = ImGui::Button(ui::label({}, key).c_str(), ImVec2(width, height));
    // Read at once, while the button is still the last item; the tooltip further down adds items
    // of its own.
    const bool hovered = ImGui::IsItemHovered();
    ImDrawList *dl = ImGui::GetWindowDrawList();
    const float text_x = at.x + pad.x + (preview ? image + pad.x : 0);
    dl->AddText(ImVec2(text_x, at.y + (height - text_size.y) / 2),
                ImGui::GetColorU32(ImGuiCol_Text), text.c_str());
    ui::probe_item(key, text, {}, i18n::tr("pal-buildings-tip"));
    if (preview) {
        const ImVec2 lo(at.x + pad.x, at.y + pad.y), hi(lo.x + image, lo.y + image);
        dl->AddImage(*preview, lo, hi);
        if (ui::Probe *p = ui::context().probe)
            p->log(ui::ProbeEntry{key + "/preview", lo.x, lo.y, image, image, {}, {}, {}});
    }
    if (hovered) {
        ImGui::BeginTooltip();
        if (preview)
            ImGui::Image(*preview, ImVec2(px(192), px(144)));
        ImGui::TextUnformatted(i18n::tr("pal-buildings-tip").c_str());
        ImGui::EndTooltip();
    }
    return clicked;
}

// True for an empty list of words, so without a search everything matches. The comparison respects
// case: a lowered text is found only by lowered words.
bool all_in(const std::string &text, std::span<const std::string> words) {
    return std::all_of(words.begin(), words.end(),
                       [&](const std::string &w) { return text.find(w) != std::string::npos; });
}

} // namespace

// Empty when the kit names no model, there is no texture store, or the picture is missing or does
// not decode. The kit's button is then drawn without a picture.
std::optional<ImTextureID> kit_preview(const tracklib::Kit &kit) {
    if (!kit.model)
        return std::nullopt;
    ui::Textures *textures = ui::context().textures;
    if (!textures)
        return std::nullopt;
    const std::string key = "kit-preview:" + *kit.model;
    // Decoded at most once a run: a later ask finds the texture (or, for a
    // picture that did not decode, the note that it did not).
    const ImGuiID tried = ImHashStr(key.c_str());
    if (ui::context().temp.GetBool(tried))
        return textures->get(key, ui::TextureImage{});
    // Set before the attempt, so that a missing or broken picture is not tried again in each
    // frame.
    ui::context().temp.SetBool(tried, true);
    const std::optional<std::string_view> png = tracklib::kits::builtin_preview(*kit.model);
    if (!png)
        return std::nullopt;
    const std::optional<Decoded> image = decode_png(*png);
    if (!image)
        return std::nullopt;
    return textures->get(key, ui::TextureImage{image->width, image->height, image->rgba});
}

void group_chooser(PaletteState &palette) {
    const std::vector<const tracklib::KitFile *> files = tracklib::kits::all_kit_files();
    const std::vector<std::string> groups = kit_list::groups_present(files);
    kit_groups::buttons(groups, palette.kit_group);
}

void kit_list(Editor &ed, std::span<const std::string> words,
              const std::function<void(const KitKey &)> &place,
              const std::function<void()> &own_models) {
    // A search goes through all groups: typed words override the chosen group, which counts again
    // once the field is empty.
    const std::optional<std::string> group =
        words.empty() ? ed.palette_state().kit_group : std::nullopt;
    if (!group) {
        const std::string text =
            lower_unicode(i18n::tr("bld-placeholder") + " " + i18n::tr("bld-placeholder-words"));
        // The placeholder is no kit, so it is matched against its own translated name and extra
        // search words. It appears only when no group limits the list.
        if (all_in(text, words)) {
            const std::string label = "\u25AD  " + i18n::tr("bld-placeholder-add");
            // Placing with an empty key stands for the placeholder; kits pass their maker and part
            // number instead.
            if (ImGui::Button(ui::label(label, "bld-placeholder-add").c_str(),
                              ImVec2(ImGui::GetContentRegionAvail().x, 0)))
                place(std::nullopt);
            if (ImGui::IsItemHovered())
                ImGui::SetTooltip("%s", i18n::tr("bld-placeholder-tip").c_str());
            ui::probe_item("bld-placeholder-add", label, {}, i18n::tr("bld-placeholder-tip"));
            ImGui::Dummy(ImVec2(0, 4));
        }
    }
    const std::vector<const tracklib::KitFile *> files = tracklib::kits::all_kit_files();
    std::vector<kit_list::Part> list = kit_list::parts(files, group, words);
    kit_list::sort_for_list(list);
    const double scale = ed.layout().settings.limits().scale;
    std::optional<std::pair<std::string, std::string>> clicked;
    // Points at the category of the kit drawn before, null for the first. Headings depend on the
    // sorted order: kits of one category must stand together, or their heading would appear twice.
    const std::string *last_category = nullptr;
    for (const kit_list::Part &part : list) {
        const tracklib::Kit &kit = *part.kit;
        if (!last_category || *last_category != kit.category) {
            ImGui::Dummy(ImVec2(0, last_category ? 6 : 2));
            semibold_heading("kit-heading-" + kit.category, i18n::tr("kit-group-" + kit.category));
            last_category = &kit.category;
        }
        const auto size = kit.scaled_size(scale);
        const std::string text = kit_name_text(kit) + "  \u00B7  " + part.file->maker + " " + kit.part_no +
                                 "  \u00B7  " + i18n::fmt_decimal(size[0], 0) + " \u00D7 " +
                                 i18n::fmt_decimal(size[1], 0) + " mm";
        if (kit_button("kit/" + part.file->maker + "/" + kit.part_no, text, kit_preview(kit)))
            clicked = std::pair{part.file->maker, kit.part_no};
    }
    // The callback runs once the list is drawn, so whatever it changes can't affect the loop.
    if (clicked)
        place(clicked);
    // An empty search result is not reported here, and neither is an empty special group, which
    // has its own heading below.
    if (list.empty() && words.empty() && group != kSpecial)
        ui::text("pal-nothing", i18n::tr("pal-nothing"));
    kit_groups::special_heading(ed, group, words);
    own_models();
}

} // namespace cv::gui::buildings
