/*
 * Holds the theme colours, bakes the fonts into ImGui's atlas and lends a font to a stretch of
 * drawing through FontScope. setup comes first: for a new scale it bakes the fonts and builds both
 * styles into the ui context, then it copies the wanted style into ImGui. FontScope later picks
 * one of those baked fonts and adjusts its scale to the size asked for. The font pointers live in
 * the atlas, so a new bake replaces them all.
 */
#include "ui/widgets/style.hpp"

#include <cmath>

#include "cv/base/check.hpp"
#include "cv/base/utf8.hpp"
#include "app/core/status.hpp"
#include "ui/core/context.hpp"
#include "ui/widgets/fonts.hpp"
#include "ui/widgets/widgets.hpp"

namespace cv::gui::style {

namespace {

using ui::premultiplied;
using ui::rgb;

ImVec4 vec(Rgb c) { return rgb(c.r, c.g, c.b); }

// The colours of the light and dark themes.
const Theme kLight{
    .panel = rgb(242, 243, 246),
    .window = rgb(250, 250, 252),
    .faint = rgb(246, 247, 249),
    .extreme = rgb(255, 255, 255),
    .stroke = rgb(214, 217, 224),
    .accent = rgb(37, 99, 235),
    .text = rgb(30, 32, 36),
    .weak_text = vec(status_colours(false).gray),
    .mode_frame = rgb(222, 224, 228),
    .error = vec(status_colours(false).red),
    .warning = vec(status_colours(false).amber),
    .success = vec(status_colours(false).green),
    .proposal = premultiplied(37, 45, 62, 128),
};
const Theme kDark{
    .panel = rgb(36, 38, 43),
    .window = rgb(42, 44, 50),
    .faint = rgb(42, 44, 50),
    .extreme = rgb(28, 30, 34),
    .stroke = rgb(58, 61, 69),
    .accent = rgb(96, 150, 250),
    .text = rgb(230, 232, 236),
    .weak_text = vec(status_colours(true).gray),
    .mode_frame = rgb(28, 30, 33),
    .error = vec(status_colours(true).red),
    .warning = vec(status_colours(true).amber),
    .success = vec(status_colours(true).green),
    .proposal = premultiplied(30, 45, 75, 128),
};

// Widget fills per state. Collapsing headers and tree rows take the
// button's neutral fill; the accent is for selected entries alone.
const Fills kLightFills{rgb(229, 231, 236), rgb(229, 231, 236), rgb(218, 222, 230), rgb(205, 211, 222)};
const Fills kDarkFills{rgb(52, 55, 62), rgb(52, 55, 62), rgb(63, 67, 76), rgb(74, 79, 90)};

// The characters baked from each font; they match what the build cuts
// the font files down to.
constexpr ImWchar kTextChars[] = {0x0020, 0x017F, 0x2000, 0x206F, 0x20AC, 0x20AC,
                                  0x2122, 0x2122, 0x2212, 0x2212, 0};
// Pairs of first and last code point, closed by a 0: the pair 0x2713, 0x2718 covers six
// characters. ImGui keeps the pointer until the atlas is built, so these arrays must have static
// lifetime.
constexpr ImWchar kSignChars[] = {0x2190, 0x21FF, 0x2200, 0x22FF, 0x2300, 0x23FF,
                                  0x25A0, 0x25FF, 0x2713, 0x2718, 0x27F2, 0x27F3, 0};
constexpr ImWchar kMediaChars[] = {0x23E9, 0x23FA, 0};
constexpr ImWchar kIconChars[] = {0xE000, 0xF8FF, 0};

std::string_view font_data(std::string_view name) {
    for (const EmbeddedFont &f : embedded_fonts())
        if (f.name == name)
            return f.bytes;
    CV_CHECK(false, "the built-in fonts lack one");
    return {};
}

// Adds one font file to the atlas, or merges its glyphs into the font added last. The character
// set is told apart by its address, not its contents, so a copy of kIconChars would lose the icon
// settings. Signs and icons are moved down by a rounded twentieth of the size: 13.5 pixels give
// 0.675, so 1 pixel.
ImFont *add_font(ImFontAtlas &atlas, std::string_view name, float pixels, const ImWchar *chars,
                 bool merge) {
    const std::string_view data = font_data(name);
    ImFontConfig cfg;
    // With ImGui's default of true, the atlas would try to free bytes it never allocated.
    cfg.FontDataOwnedByAtlas = false; // static data
    cfg.MergeMode = merge;
    cfg.OversampleH = chars == kIconChars ? 1 : 2;
    cfg.PixelSnapH = chars == kIconChars;
    // Signs and icons sit on the text's line as Inter's digits do.
    cfg.GlyphOffset.y = chars == kTextChars ? 0.0f : std::round(pixels * 0.05f);
    return atlas.AddFontFromMemoryTTF(const_cast<char *>(data.data()),
                                      static_cast<int>(data.size()), pixels, &cfg, chars);
}

// A text font: Inter (or its semibold), then the signs, then the icons.
// A glyph comes from the first font that has it.
ImFont *add_text_font(ImFontAtlas &atlas, std::string_view inter, float pixels) {
    ImFont *f = add_font(atlas, inter, pixels, kTextChars, false);
    // A merge goes into the font added just before, so these calls must follow the first one
    // directly. Their order decides which file supplies a character that two of them have.
    add_font(atlas, "dejavu", pixels, kSignChars, true);
    add_font(atlas, "symbola", pixels, kMediaChars, true);
    add_font(atlas, "phosphor", pixels, kIconChars, true);
    return f;
}

void bake(Fonts &fonts, float scale) {
    ImFontAtlas &atlas = *ImGui::GetIO().Fonts;
    // Drops the fonts of the last bake, so older ImFont pointers dangle from here on. ImGui locks
    // the atlas during a frame, so this has to run between frames.
    atlas.Clear();
    fonts.body = add_text_font(atlas, "inter", kBody * scale);
    fonts.small = add_text_font(atlas, "inter", kSmall * scale);
    fonts.semibold = add_text_font(atlas, "inter-semibold", kBody * scale);
    fonts.heading = add_text_font(atlas, "inter-semibold", kHeading * scale);
    fonts.icons = add_font(atlas, "phosphor", kBarIcon * scale, kIconChars, false);
    // ImGui's own monospace font is drawn for 13 pixels.
    ImFontConfig mono;
    // Rounded to whole pixels: a scale of 1.5 gives 19.5, so 20.
    mono.SizePixels = std::round(13.0f * scale);
    fonts.monospace = atlas.AddFontDefault(&mono);
    unsigned char *pixels = nullptr;
    int w = 0, h = 0;
    // The returned pixels are not used here; the call makes ImGui build the atlas, which fills in
    // the glyphs and the FontSize that FontScope divides by.
    atlas.GetTexDataAsRGBA32(&pixels, &w, &h);
    ImGui::GetIO().FontDefault = fonts.body;
    // Marks the bake as done: setup compares against this value, and FontScope does nothing while
    // it is 0.
    fonts.scale = scale;
}

// ImGui's visuals of one theme with the editor's values.
ImGuiStyle make_style(bool dark, float scale) {
    // Starts from a fresh style each time, so scaling never builds up on an already scaled one.
    // Colours not set below keep ImGui's light or dark defaults.
    ImGuiStyle st;
    if (dark)
        ImGui::StyleColorsDark(&st);
    else
        ImGui::StyleColorsLight(&st);
    const Theme &t = theme(dark);
    const Fills &s = fills(dark);
    ImVec4 *c = st.Colors;
    c[ImGuiCol_Text] = t.text;
    c[ImGuiCol_TextDisabled] = t.weak_text;
    c[ImGuiCol_WindowBg] = t.panel;
    // Fully transparent, so a child area shows the fill of the window around it.
    c[ImGuiCol_ChildBg] = ImVec4(0, 0, 0, 0);
    c[ImGuiCol_PopupBg] = t.window;
    c[ImGuiCol_MenuBarBg] = t.panel;
    c[ImGuiCol_Border] = t.stroke;
    c[ImGuiCol_BorderShadow] = ImVec4(0, 0, 0, 0);
    c[ImGuiCol_FrameBg] = t.extreme;
    c[ImGuiCol_FrameBgHovered] = s.hovered;
    c[ImGuiCol_FrameBgActive] = s.active;
    c[ImGuiCol_TitleBg] = t.panel;
    c[ImGuiCol_TitleBgActive] = t.panel;
    c[ImGuiCol_TitleBgCollapsed] = t.panel;
    c[ImGuiCol_Button] = s.button;
    c[ImGuiCol_ButtonHovered] = s.hovered;
    c[ImGuiCol_ButtonActive] = s.active;
    c[ImGuiCol_Header] = s.header; // a selected entry pushes the accent (ui::SelectedLook)
    c[ImGuiCol_HeaderHovered] = s.hovered;
    c[ImGuiCol_HeaderActive] = s.active;
    c[ImGuiCol_CheckMark] = t.accent;
    c[ImGuiCol_SliderGrab] = t.accent;
    c[ImGuiCol_SliderGrabActive] = t.accent;
    c[ImGuiCol_Separator] = t.stroke;
    c[ImGuiCol_TableRowBgAlt] = t.faint;
    c[ImGuiCol_TextSelectedBg] = ImVec4(t.accent.x, t.accent.y, t.accent.z, 0.35f);
    c[ImGuiCol_NavHighlight] = t.accent;
    c[ImGuiCol_ModalWindowDimBg] = ImVec4(0, 0, 0, dark ? 0.45f : 0.25f);

    st.WindowRounding = 10;
    st.PopupRounding = 8;
    st.ChildRounding = 5;
    st.FrameRounding = 5;
    st.GrabRounding = 5;
    st.TabRounding = 5;
    st.WindowBorderSize = 1;
    st.PopupBorderSize = 1;
    st.FrameBorderSize = 1;
    st.ItemSpacing = ImVec2(8, 6);
    st.FramePadding = ImVec2(10, 5);
    st.WindowPadding = ImVec2(12, 12);
    st.WindowMinSize = ImVec2(32, 32);
    // Multiplies the sizes set above and rounds them down, so it must run once, after them.
    st.ScaleAllSizes(scale);
    // Rows as high as an interactive widget, 24, which the rounding of the
    // scaled padding would miss by a fraction.
    st.FramePadding.y = (24 - kBody) / 2 * scale;
    return st;
}

} // namespace

const Theme &theme(bool dark) {
    return dark ? kDark : kLight;
}

const Fills &fills(bool dark) {
    return dark ? kDarkFills : kLightFills;
}

bool setup(bool dark, float scale) {
    ui::Context &ctx = ui::context();
    bool baked = false;
    // The stored scale starts at 0, so the first call with a real scale bakes. A change of theme
    // alone skips this and only swaps the style below.
    if (ctx.fonts.scale != scale) {
        bake(ctx.fonts, scale);
        ctx.light_style = make_style(false, scale);
        ctx.dark_style = make_style(true, scale);
        baked = true;
    }
    // Replaces the whole style on each call, so direct edits to ImGui's style last only until the
    // next one.
    ImGui::GetStyle() = dark ? ctx.dark_style : ctx.light_style;
    return baked;
}

const Fonts &fonts() {
    return ui::context().fonts;
}

RichText icon_text(std::string_view text, float size) {
    return RichText{std::string(text), Family::Icons, size};
}

std::string icon(char32_t code_point) {
    std::string out;
    utf8::append(out, code_point);
    return out;
}

FontScope::FontScope(Family family, float size) {
    const Fonts &f = fonts();
    if (f.scale == 0)
        return; // not baked: ImGui's default font as it is
    // Chooses the bake nearest in use: proportional text of 11 takes small, 12.5 and 13.5 take
    // body; semibold of 18 takes heading.
    switch (family) {
    case Family::Proportional:
        font_ = size <= 12 ? f.small : f.body;
        break;
    case Family::Semibold:
        font_ = size <= 15 ? f.semibold : f.heading;
        break;
    case Family::Icons:
        font_ = f.icons;
        break;
    case Family::Monospace:
        font_ = f.monospace;
        break;
    }
    // The ImFont is shared, and an enclosing scope may already have changed its scale, so the old
    // value is kept rather than assumed to be 1.
    old_scale_ = font_->Scale;
    // Corrects from the baked pixels to the wanted ones: size 15 at scale 2 needs 30 pixels, and
    // body was baked at 27, so the factor is about 1.11. It is set before PushFont because ImGui
    // works out the current text size at the push.
    font_->Scale = size * f.scale / font_->FontSize;
    ImGui::PushFont(font_);
}

FontScope::~FontScope() {
    if (!font_)
        return;
    // Restored before the pop: when the enclosing scope uses the same font, PopFont works out its
    // text size from this value.
    font_->Scale = old_scale_;
    ImGui::PopFont();
}

} // namespace cv::gui::style
