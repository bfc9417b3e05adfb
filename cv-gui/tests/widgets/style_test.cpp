// The themes' text colours read on every fill they sit on, and the baked
// fonts hold every character that the catalogues and the editor's own
// strings draw.

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include "app/core/status.hpp"
#include "cv/base/utf8.hpp"
#include "ui/core/context.hpp"
#include "ui/widgets/style.hpp"

// Its own namespace: test files are compiled two to a unit.
namespace cv::gui::test::style_checks {
namespace {

namespace fs = std::filesystem;

// An ImGui context with the editor's fonts and both styles baked at 1x.
class Styled : public ::testing::Test {
  protected:
    // The order matters: ImGui::GetIO needs a current context, and ui_ is installed before
    // style::setup, which is not handed it, so that the tests can read both styles from it
    // afterwards. A null IniFilename keeps ImGui from reading or writing a settings file.
    void SetUp() override {
        ctx_ = ImGui::CreateContext();
        ImGui::SetCurrentContext(ctx_);
        ImGui::GetIO().IniFilename = nullptr;
        ui::install(ui_);
        style::setup(false, 1.0f);
    }
    void TearDown() override { ImGui::DestroyContext(ctx_); }

    ui::Context ui_;

  private:
    ImGuiContext *ctx_ = nullptr;
};

// Relative luminance from 0 for black to 1 for white: each sRGB channel is made linear first, then
// weighted by how bright the eye sees it. Alpha is left out, so colours count as opaque.
double luminance(const ImVec4 &c) {
    auto channel = [](float v) {
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.x) + 0.7152 * channel(c.y) + 0.0722 * channel(c.z);
}

// Ratio of the lighter to the darker colour, whichever comes first in the call. Black and white
// give (1 + 0.05) / (0 + 0.05) = 21, two equal colours give 1; the 0.05 also keeps the divisor
// above zero.
double contrast(const ImVec4 &a, const ImVec4 &b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Rounds to the nearest byte instead of cutting off, so 0.5 gives 127.5 and then 80 in hex. Alpha
// is not written.
std::string hex(const ImVec4 &c) {
    auto byte = [](float v) { return static_cast<int>(std::lround(v * 255)); };
    return fmt::format("#{:02x}{:02x}{:02x}", byte(c.x), byte(c.y), byte(c.z));
}

TEST_F(Styled, TextColoursReadOnEveryFillOfBothThemes) {
    for (bool dark : {false, true}) {
        const ImGuiStyle &st = dark ? ui_.dark_style : ui_.light_style;
        const style::Theme &t = style::theme(dark);
        const std::map<std::string, ImVec4> texts{
            {"normal", st.Colors[ImGuiCol_Text]},   {"disabled", st.Colors[ImGuiCol_TextDisabled]},
            {"green", t.success},                   {"orange", t.warning},
            {"red", t.error},
        };
        const std::map<std::string, ImVec4> fills{
            {"panel", st.Colors[ImGuiCol_WindowBg]}, {"window", st.Colors[ImGuiCol_PopupBg]},
            {"header", st.Colors[ImGuiCol_Header]},  {"frame", st.Colors[ImGuiCol_FrameBg]},
            {"button", st.Colors[ImGuiCol_Button]},
        };
        // Every text is paired with every fill, 25 pairs a theme. 4.5 is the usual accessibility
        // minimum for text of normal size, and a failed pair does not stop the others from being
        // checked.
        for (const auto &[tn, tc] : texts)
            for (const auto &[fn, fc] : fills)
                EXPECT_GE(contrast(tc, fc), 4.5)
                    << (dark ? "dark" : "light") << ": " << tn << " " << hex(tc) << " on " << fn << " "
                    << hex(fc);
    }
}

TEST_F(Styled, HeadersAreNeutralAndTheStatusColoursAreTheThemes) {
    for (bool dark : {false, true}) {
        const ImGuiStyle &st = dark ? ui_.dark_style : ui_.light_style;
        const style::Theme &t = style::theme(dark);
        const ImVec4 header = st.Colors[ImGuiCol_Header];
        // One differing channel is enough to pass; only an exact match of all three fails.
        EXPECT_FALSE(header.x == t.accent.x && header.y == t.accent.y && header.z == t.accent.z)
            << "a collapsing header filled with the selection's accent";
        // The panels' status texts and the theme's are one set of colours.
        const StatusColours s = status_colours(dark);
        // One side holds bytes and the other floats, so both are compared as hex text, which also
        // makes a failure readable.
        for (const auto &[rgb, v] : {std::pair{s.green, t.success}, std::pair{s.amber, t.warning},
                                     std::pair{s.red, t.error}, std::pair{s.gray, t.weak_text}})
            EXPECT_EQ(hex(v), fmt::format("#{:02x}{:02x}{:02x}", rgb.r, rgb.g, rgb.b));
    }
}

// A file that cannot be opened gives an empty string, the same as an empty file; a caller that
// needs the text has to check for that.
std::string read_file(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The string literals of a C++ source, comments and character literals
// left out; raw strings as far as their closing quote.
std::vector<std::string> string_literals(std::string_view src) {
    std::vector<std::string> out;
    // Each branch leaves i on the last character of what it skipped or read, and the loop's own
    // step moves past it.
    for (std::size_t i = 0; i < src.size(); ++i) {
        const char c = src[i];
        if (c == '/' && i + 1 < src.size() && src[i + 1] == '/') {
            i = src.find('\n', i);
            // Checked before the loop's step, since npos + 1 would wrap to 0 and start the scan
            // over.
            if (i == std::string_view::npos)
                break;
        } else if (c == '/' && i + 1 < src.size() && src[i + 1] == '*') {
            i = src.find("*/", i + 2);
            if (i == std::string_view::npos)
                break;
            ++i;
        } else if (c == '\'') {
            // Without this branch the quote in '"' would open a string and swap inside and outside
            // for the rest of the source.
            for (++i; i < src.size() && src[i] != '\''; ++i)
                if (src[i] == '\\')
                    ++i;
        } else if (c == '"') {
            std::string lit;
            for (++i; i < src.size() && src[i] != '"'; ++i) {
                // Drops the backslash and the character after it, so an escaped quote does not end
                // the literal.
                if (src[i] == '\\') {
                    ++i;
                    continue;
                }
                lit += src[i];
            }
            out.push_back(std::move(lit));
        }
    }
    return out;
}

// Characters of `text` that none of the body font's bakes holds, with
// where they came from.
void missing_glyphs(std::string_view text, const std::string &where,
                    std::map<char32_t, std::string> &missing) {
    const ImFont *body = style::fonts().body;
    for (std::size_t at = 0; at < text.size();) {
        const utf8::Decoded d = utf8::decode(text, at);
        // A byte that does not decode is filed under U+FFFD, and stepping one byte on keeps the
        // loop from standing still.
        if (d.length == 0) {
            missing.emplace(0xFFFD, where); // not UTF-8
            ++at;
            continue;
        }
        at += d.length;
        const char32_t cp = d.code_point;
        // Control characters such as tabs and a line's trailing carriage return need no glyph.
        if (cp < 0x20 || cp == 0x7F)
            continue;
        // The range test comes before the cast: a 16-bit ImWchar would turn 0x1F512 into 0xF512
        // and look up another character. The lookup without fallback returns null for an absent
        // glyph, and emplace keeps the first place where a character was found.
        if (cp > 0xFFFF || !body->FindGlyphNoFallback(static_cast<ImWchar>(cp)))
            missing.emplace(cp, where);
    }
}

TEST_F(Styled, TheFontsHoldEveryCharacterTheEditorDraws) {
    std::map<char32_t, std::string> missing;
    for (const char *name : {"en.ftl", "de.ftl"}) {
        const fs::path p = fs::path(CV_CATALOGUE_DIR) / name;
        const std::string text = read_file(p);
        // An unreadable catalogue would otherwise pass, having no characters to miss.
        ASSERT_FALSE(text.empty()) << p;
        std::istringstream lines(text);
        std::string line;
        // Comment lines are skipped but still counted, so the reported number is the line's number
        // in the file.
        for (int n = 1; std::getline(lines, line); ++n)
            if (!line.starts_with('#'))
                missing_glyphs(line, fmt::format("{}:{}", name, n), missing);
    }
    std::size_t files = 0;
    for (const auto &entry : fs::recursive_directory_iterator(CV_GUI_SOURCE_DIR)) {
        const fs::path &p = entry.path();
        if (!entry.is_regular_file() || (p.extension() != ".cpp" && p.extension() != ".hpp"))
            continue;
        ++files;
        for (const std::string &lit : string_literals(read_file(p)))
            missing_glyphs(lit, p.filename().string(), missing);
    }
    // Guards against a source folder that is wrong or nearly empty, where the scan would find
    // nothing to report.
    EXPECT_GT(files, 100u);
    // The check itself sees a sign outside the bakes.
    std::map<char32_t, std::string> probe;
    // Only the lock, U+1F512, may be reported; the other two signs and the spaces have to be in
    // the bakes.
    missing_glyphs("🔒 ≈ ä", "probe", probe);
    EXPECT_EQ(probe.size(), 1u);
    EXPECT_TRUE(probe.contains(0x1F512));
    // Failures are added without stopping, so one run lists all missing characters.
    for (const auto &[cp, where] : missing) {
        std::string s;
        utf8::append(s, cp);
        ADD_FAILURE() << fmt::format("U+{:04X} \"{}\" from {} is not baked", static_cast<unsigned>(cp), s,
                                     where);
    }
}

TEST(StringLiterals, SkipCommentsAndCharacters) {
    // Both "no" texts sit in comments and the lone quote in a character literal, which leaves the
    // values of a and d.
    const auto lits = string_literals("a = \"x\\\"y\"; // \"no\"\n/* \"no\" */ c = '\"'; d = \"≈\";");
    ASSERT_EQ(lits.size(), 2u);
    EXPECT_EQ(lits[0], "xy"); // escapes are dropped: they stand for ASCII here
    EXPECT_EQ(lits[1], "≈");
}

} // namespace
} // namespace cv::gui::test::style_checks
