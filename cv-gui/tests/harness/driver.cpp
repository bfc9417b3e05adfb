/*
 * Plays the user for the editor without a real window, in an ImGui context of its own. Input
 * methods look up a widget's place in the probe, which holds what the last frame drew, then set
 * ImGui's input state or queue key presses for the app and draw frames to let them act. So a frame
 * must be drawn before the first click, and again after a change made outside these methods. Mouse
 * buttons, pointer and modifiers persist between frames until a method changes them.
 */
#include "harness/driver.hpp"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <cctype>
#include <optional>

#include "ui/core/frame.hpp"
#include "ui/widgets/style.hpp"

namespace cv::gui::test {

namespace {

// The value of a Key doubles as its slot in ImGui's KeysDown, so it must stay below that array's
// length.
int key_index(Key k) {
    return static_cast<int>(k);
}

// ImGui's widgets find their keys through this table; the letters serve the text fields' select
// all, copy, paste, cut, redo and undo.
void map_keys(ImGuiIO &io) {
    io.KeyMap[ImGuiKey_Tab] = key_index(Key::Tab);
    io.KeyMap[ImGuiKey_LeftArrow] = key_index(Key::Left);
    io.KeyMap[ImGuiKey_RightArrow] = key_index(Key::Right);
    io.KeyMap[ImGuiKey_UpArrow] = key_index(Key::Up);
    io.KeyMap[ImGuiKey_DownArrow] = key_index(Key::Down);
    io.KeyMap[ImGuiKey_PageUp] = key_index(Key::PageUp);
    io.KeyMap[ImGuiKey_PageDown] = key_index(Key::PageDown);
    io.KeyMap[ImGuiKey_Home] = key_index(Key::Home);
    io.KeyMap[ImGuiKey_End] = key_index(Key::End);
    io.KeyMap[ImGuiKey_Insert] = key_index(Key::Insert);
    io.KeyMap[ImGuiKey_Delete] = key_index(Key::Delete);
    io.KeyMap[ImGuiKey_Backspace] = key_index(Key::Backspace);
    io.KeyMap[ImGuiKey_Space] = key_index(Key::Space);
    io.KeyMap[ImGuiKey_Enter] = key_index(Key::Enter);
    io.KeyMap[ImGuiKey_Escape] = key_index(Key::Escape);
    io.KeyMap[ImGuiKey_KeyPadEnter] = key_index(Key::Enter);
    io.KeyMap[ImGuiKey_A] = key_index(Key::A);
    io.KeyMap[ImGuiKey_C] = key_index(Key::C);
    io.KeyMap[ImGuiKey_V] = key_index(Key::V);
    io.KeyMap[ImGuiKey_X] = key_index(Key::X);
    io.KeyMap[ImGuiKey_Y] = key_index(Key::Y);
    io.KeyMap[ImGuiKey_Z] = key_index(Key::Z);
}

} // namespace

Driver::Driver(App &ed, ImVec2 size) : app(ed) {
    ctx_ = ImGui::CreateContext();
    ImGui::SetCurrentContext(ctx_);
    ImGuiIO &io = ImGui::GetIO();
    // No ini file, so window places saved by an earlier run cannot change a test.
    io.IniFilename = nullptr;
    io.DisplaySize = size;
    // ImGui's clock advances by this step per frame, so its timing depends on the number of
    // frames, not on the machine's speed.
    io.DeltaTime = 1.0f / 60.0f;
    map_keys(io);
    ui.probe = &probe_;
    ui::install(ui);
    // The editor's fonts and dark theme at 1x, as the window has them.
    style::setup(true, 1.0f);
    // Far from the widgets until the test moves it.
    io.MousePos = ImVec2(-1, -1);
}

// With its own context current, DestroyContext leaves none current; another living driver sets its
// own again when it draws.
Driver::~Driver() {
    ImGui::SetCurrentContext(ctx_);
    ImGui::DestroyContext(ctx_);
}

void Driver::frame() {
    ImGui::SetCurrentContext(ctx_);
    probe_.begin_frame();
    ImGui::NewFrame();
    app.logic();
    ui::frame(app);
    // A test's own widgets go in before the frame ends, in a window whose id comes from the "###"
    // part alone.
    if (extra) {
        ImGui::SetNextWindowPos(ImVec2(400, 300));
        ImGui::Begin("###test-extra", nullptr, ImGuiWindowFlags_AlwaysAutoResize);
        extra();
        ImGui::End();
    }
    ui::end_frame(app);
    ImGui::GetIO().MouseWheel = 0;
}

void Driver::frames(int n) {
    for (int i = 0; i < n; ++i)
        frame();
}

bool Driver::window_shown(std::string_view key) const {
    const std::string tail = "###" + std::string(key);
    // ImGui keeps closed windows in its list, so Active is checked too. The tail skips the visible
    // title: "Title###settings" matches the key "settings", but not "tings".
    for (const ImGuiWindow *w : ctx_->Windows)
        if (w->Active && std::string_view(w->Name).ends_with(tail))
            return true;
    return false;
}

const ui::ProbeEntry &Driver::widget(std::string_view key) const {
    static const ui::ProbeEntry none{};
    const ui::ProbeEntry *e = probe_.find(key);
    if (!e) {
        // The failure is recorded without ending the test, and the static entry keeps the returned
        // reference valid.
        ADD_FAILURE() << "no widget \"" << key << "\" in the last frame";
        return none;
    }
    return *e;
}

ImVec2 Driver::centre(std::string_view key) const {
    const ui::ProbeEntry &e = widget(key);
    return ImVec2(e.x + e.w / 2, e.y + e.h / 2);
}

// ImGui needs the hover, the press and the release in separate frames, since a button fires on
// release after being held. Two calls in a row on one widget press 4 frames, about 67 ms, apart,
// which is within ImGui's default double-click time.
void Driver::click(std::string_view key) {
    ImGui::SetCurrentContext(ctx_);
    ImGuiIO &io = ImGui::GetIO();
    io.MousePos = centre(key);
    frame();
    io.MouseDown[0] = true;
    frame();
    io.MouseDown[0] = false;
    frame();
    frame(); // shows what the click changed
}

void Driver::click_menu_item(std::string_view key) {
    ImGui::SetCurrentContext(ctx_);
    ImGuiIO &io = ImGui::GetIO();
    // ImGui names the windows of open menus "##Menu_00", "##Menu_01", ...,
    // the deepest last.
    auto menus = [&] {
        // Inserting at the front puts the deepest menu first.
        std::vector<const ImGuiWindow *> out;
        for (const ImGuiWindow *w : ctx_->Windows)
            if (w->Active && std::string_view(w->Name).starts_with("##Menu_"))
                out.insert(out.begin(), w);
        return out;
    };
    auto inside = [](const ImGuiWindow *w, ImVec2 p) {
        return p.x >= w->Pos.x && p.y >= w->Pos.y && p.x < w->Pos.x + w->Size.x &&
               p.y < w->Pos.y + w->Size.y;
    };
    std::optional<ImVec2> at;
    // The probe's entry counts only if its centre lies in an open menu.
    if (const ui::ProbeEntry *e = probe_.find(key)) {
        const ImVec2 c(e->x + e->w / 2, e->y + e->h / 2);
        for (const ImGuiWindow *w : menus())
            if (inside(w, c))
                at = c;
    }
    // A widget drawn later under the same key took the probe's entry: the
    // item is found by hovering down the menu until ImGui reports its id.
    const std::string tail = "###" + std::string(key);
    for (const ImGuiWindow *w : at ? std::vector<const ImGuiWindow *>{} : menus()) {
        // "###" restarts the hash at the window's id, so this equals the id of an item placed
        // directly in the menu, with no id pushed around it.
        const ImGuiID id = ImHashStr(tail.c_str(), 0, w->ID);
        const float x = w->Pos.x + w->Size.x / 2, top = w->Pos.y, bottom = w->Pos.y + w->Size.y;
        for (float y = top + 3; y < bottom && !at; y += 6) {
            io.MousePos = ImVec2(x, y);
            frame();
            if (ctx_->HoveredId == id)
                at = ImVec2(x, y);
        }
        if (at)
            break;
    }
    if (!at) {
        ADD_FAILURE() << "no item \"" << key << "\" in an open menu";
        return;
    }
    io.MousePos = *at;
    frame();
    io.MouseDown[0] = true;
    frame();
    io.MouseDown[0] = false;
    frame();
    frame();
}

void Driver::right_click(std::string_view key) {
    ImGui::SetCurrentContext(ctx_);
    ImGuiIO &io = ImGui::GetIO();
    io.MousePos = centre(key);
    frame();
    io.MouseDown[1] = true;
    frame();
    io.MouseDown[1] = false;
    frame();
    frame();
}

void Driver::drag(std::string_view key, ImVec2 by) {
    ImGui::SetCurrentContext(ctx_);
    ImGuiIO &io = ImGui::GetIO();
    // Read once, as the widget may move along with the pointer. A `by` of 40 gives offsets 10, 20,
    // 30 and 40, each with its own frame while the button is held.
    const ImVec2 from = centre(key);
    io.MousePos = from;
    frame();
    io.MouseDown[0] = true;
    frame();
    constexpr int steps = 4;
    for (int i = 1; i <= steps; ++i) {
        io.MousePos = ImVec2(from.x + by.x * i / steps, from.y + by.y * i / steps);
        frame();
    }
    io.MouseDown[0] = false;
    frame();
    frame();
}

void Driver::wheel(std::string_view key, float lines) {
    ImGui::SetCurrentContext(ctx_);
    ImGuiIO &io = ImGui::GetIO();
    io.MousePos = centre(key);
    // ImGui must know the window under the pointer before the wheel turns; the last frame then
    // draws the scrolled content.
    frame();
    io.MouseWheel = lines;
    frame();
    frame();
}

void Driver::type(std::string_view text) {
    ImGui::SetCurrentContext(ctx_);
    ImGui::GetIO().AddInputCharactersUTF8(std::string(text).c_str());
    // Characters reach ImGui's text fields, but the app reads key presses from its own queue:
    // "a+b" types three characters and queues one Key::Plus.
    for (char c : text) {
        if (c == '+')
            app.input.keys.push_back(KeyPress{Key::Plus, {}, false, false});
        else if (c == '?')
            app.input.keys.push_back(KeyPress{Key::Question, {}, false, false});
    }
    frame();
}

void Driver::key(Key k, Mods mods) {
    key_down(k, mods);
    key_up(k);
}

void Driver::key_down(Key k, Mods mods) {
    ImGui::SetCurrentContext(ctx_);
    ImGuiIO &io = ImGui::GetIO();
    io.KeysDown[key_index(k)] = true;
    // Kept so that key_repeat() and key_up() report the modifiers of this press.
    mods_ = mods;
    io.KeyCtrl = mods.ctrl;
    io.KeyShift = mods.shift;
    io.KeyAlt = mods.alt;
    io.KeySuper = mods.super;
    app.input.keys.push_back(KeyPress{k, mods, false, false});
    frame();
}

// Call between key_down() and key_up(); KeysDown is still set, so only the app's queue needs the
// repeat.
void Driver::key_repeat(Key k) {
    app.input.keys.push_back(KeyPress{k, mods_, true, false});
    frame();
}

void Driver::key_up(Key k) {
    ImGui::SetCurrentContext(ctx_);
    ImGuiIO &io = ImGui::GetIO();
    io.KeysDown[key_index(k)] = false;
    app.input.keys.push_back(KeyPress{k, mods_, false, true});
    frame();
    // Cleared after the frame, so that the release is still seen with its modifiers.
    mods_ = Mods{};
    io.KeyCtrl = io.KeyShift = io.KeyAlt = io.KeySuper = false;
}

void Driver::mouse(bool down) {
    ImGui::SetCurrentContext(ctx_);
    ImGui::GetIO().MouseDown[0] = down;
    frame();
}

void Driver::move_to(ImVec2 at) {
    ImGui::SetCurrentContext(ctx_);
    ImGui::GetIO().MousePos = at;
    frame();
}

// Draws nothing: until the next frame() the probe holds places from the old size.
void Driver::resize(ImVec2 size) {
    ImGui::SetCurrentContext(ctx_);
    ImGui::GetIO().DisplaySize = size;
}

void Driver::click_plan(Vec2 at, bool secondary) {
    // From plan to screen: with pan 100, zoom 0.5 and the canvas at 200, a plan x of 500 lands at
    // (500 - 100) * 0.5 + 200 = 400.
    move_to(ImVec2{float((at.x - app.view.pan.x) * app.view.zoom + app.canvas_rect.x),
                   float((at.y - app.view.pan.y) * app.view.zoom + app.canvas_rect.y)});
    ImGuiIO &io = ImGui::GetIO();
    io.MouseDown[secondary ? 1 : 0] = true;
    frame();
    io.MouseDown[secondary ? 1 : 0] = false;
    frame();
}

std::vector<std::string> run_log_lines(const Driver &d) {
    std::vector<std::string> out;
    for (const ui::ProbeEntry &e : d.probe().entries)
        if (e.key.starts_with("log-") && e.key.size() > 4 &&
            std::isdigit(static_cast<unsigned char>(e.key[4])))
            out.push_back(e.value);
    return out;
}

} // namespace cv::gui::test
