// The editor in German, as a German user meets it: a real window under a
// private Xvfb with a station on an oval, a second track beside it, a grade,
// blocks and a train, the print, rules and problems windows, the
// inspector's pages with nothing and a piece selected, the trains panel,
// run mode with its log and the turnouts' labels, the grade profile and an
// assistant's edits and proposals. Every text the probe shows is checked
// against the English catalogue (the texts the German one words otherwise),
// against the English an edit reports to its client, and for the English
// words of roads and commands anywhere in it.

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <thread>
#include <unordered_map>

#include <gtest/gtest.h>

#include "cv/edit/apply.hpp"
#include "cv/edit/command.hpp"
#include "cv/edit/extensions.hpp"
#include "cv/json/parse.hpp"
#include "cv/json/value.hpp"
#include "cv/json/write.hpp"
#include "cv/layout/file/layout_file.hpp"
#include "cv/layout/file/trains_file.hpp"
#include "cv/testing/file_text.hpp"
#include "cv/testing/temp_dir.hpp"
#include "cv/tracklib/library.hpp"
#include "harness/gui_process.hpp"
#include "harness/net.hpp"

namespace cv::gui::test {
namespace {

namespace fs = std::filesystem;
using cv::test::TempDir;

using cv::test::file_text;

// The one-line messages of a catalogue, by key (select expressions and
// continued values are left out: their lines are not whole texts).
std::map<std::string, std::string> one_line_messages(const fs::path &file) {
    std::map<std::string, std::string> out;
    std::istringstream lines(file_text(file));
    std::string line;
    static const std::regex message(R"(^([a-z][a-z0-9_-]*) = (.*)$)");
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::smatch m;
        if (std::regex_match(line, m, message) && !m[2].str().ends_with("->"))
            out[m[1].str()] = m[2].str();
    }
    return out;
}

// A catalogue text as a pattern of a whole text: its placeables match any text.
std::regex text_pattern(const std::string &text) {
    static const std::regex placeable(R"(\{ \$[a-z_]+ \}|\{ "[ ]?" \})");
    std::string out;
    std::size_t from = 0;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), placeable); it != std::sregex_iterator(); ++it) {
        for (char c : text.substr(from, static_cast<std::size_t>(it->position()) - from)) {
            if (std::strchr(R"(\^$.|?*+()[]{})", c))
                out += '\\';
            out += c;
        }
        out += ".+";
        from = static_cast<std::size_t>(it->position() + it->length());
    }
    for (char c : text.substr(from)) {
        if (std::strchr(R"(\^$.|?*+()[]{})", c))
            out += '\\';
        out += c;
    }
    return std::regex(out);
}

// The letters outside the placeables: a text made of arguments alone says nothing.
std::size_t letters_outside_placeables(const std::string &text) {
    static const std::regex placeable(R"(\{[^}]*\})");
    const std::string bare = std::regex_replace(text, placeable, "");
    return static_cast<std::size_t>(std::count_if(bare.begin(), bare.end(), [](char c) {
        return std::isalpha(static_cast<unsigned char>(c));
    }));
}

// The literal text between placeables that is longest: a pattern is only
// tried on a text that holds it.
std::string longest_literal(const std::string &text) {
    static const std::regex placeable(R"(\{[^}]*\})");
    std::string best;
    for (auto it = std::sregex_token_iterator(text.begin(), text.end(), placeable, -1);
         it != std::sregex_token_iterator(); ++it)
        if (it->length() > static_cast<std::ptrdiff_t>(best.size()))
            best = it->str();
    return best;
}

struct EnglishText {
    std::string key, text;
    std::string anchor; // empty: a plain text, matched whole
    std::regex pattern;

    bool matches(const std::string &s) const {
        if (anchor.empty())
            return s == text;
        return s.find(anchor) != std::string::npos && std::regex_match(s, pattern);
    }
};

// The English texts a German interface must not show: those the German
// catalogue words otherwise, unless the German catalogue has the same text
// under another key (the words of both languages, such as "Block").
std::vector<EnglishText> english_only_texts() {
    const auto en = one_line_messages(fs::path(CV_CATALOGUE_DIR) / "en.ftl");
    const auto de = one_line_messages(fs::path(CV_CATALOGUE_DIR) / "de.ftl");
    std::set<std::string> german;
    for (const auto &[k, v] : de)
        german.insert(v);
    std::vector<EnglishText> out;
    for (const auto &[k, v] : en) {
        auto d = de.find(k);
        if (d == de.end() || d->second == v || german.contains(v) || letters_outside_placeables(v) < 3)
            continue;
        const bool plain = v.find("{ ") == std::string::npos;
        EnglishText t{k, v, plain ? std::string() : longest_literal(v), plain ? std::regex() : text_pattern(v)};
        // Nor when the pattern reads a German text too ("{ $n } mm" and the like).
        if (!plain && std::any_of(german.begin(), german.end(), [&](const std::string &g) { return t.matches(g); }))
            continue;
        out.push_back(std::move(t));
    }
    return out;
}

// English words that run mode's German texts must not hold anywhere: the
// names of a turnout's roads that the catalogue words (a label on the plan
// puts one after a turnout's id), and the wire's words of a command
// (its type and "true"/"false"), which the log words in German.
std::set<std::string> english_words() {
    std::set<std::string> out{"true", "false"};
    for (const auto &[k, v] : one_line_messages(fs::path(CV_CATALOGUE_DIR) / "en.ftl"))
        if (k.starts_with("road-"))
            out.insert(v);
    for (const char *tag :
         {"Power", "LocoSpeed", "LocoFunction", "EmergencyStop", "Accessory", "SetTurnout"})
        out.insert(tag);
    return out;
}

// The words of a text: its runs of letters, digits and '_'.
std::vector<std::string> words_of(const std::string &text) {
    std::vector<std::string> out;
    std::string word;
    for (char c : text + " ") {
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' ||
            (static_cast<unsigned char>(c) & 0x80)) {
            word += c;
        } else if (!word.empty()) {
            out.push_back(std::move(word));
            word.clear();
        }
    }
    return out;
}

// A probe text and its parts: a status line joins a label, warnings and a
// hint with " — ", "; " and " · ".
std::vector<std::string> parts_of(const std::string &text) {
    std::vector<std::string> out{text};
    static const std::regex joint(" — |; | · ");
    for (auto it = std::sregex_token_iterator(text.begin(), text.end(), joint, -1);
         it != std::sregex_token_iterator(); ++it)
        if (!it->str().empty() && it->str() != text)
            out.push_back(it->str());
    return out;
}

// Every value and tip of the probe's last frame, with its widget key.
std::vector<std::pair<std::string, std::string>> probe_texts(const GuiProcess &g) {
    std::vector<std::pair<std::string, std::string>> out;
    auto tree = json::parse(g.probe());
    if (!tree.ok() || !tree->is_array())
        return out;
    for (const json::Value &e : tree->as_array()) {
        if (!e.is_object())
            continue;
        std::string key;
        std::vector<std::string> texts;
        for (const json::Member &m : e.as_object()) {
            if (m.key == "key" && m.value.is_string())
                key = m.value.as_string();
            else if ((m.key == "value" || m.key == "tip") && m.value.is_string() && !m.value.as_string().empty())
                texts.emplace_back(m.value.as_string());
        }
        for (std::string &t : texts)
            out.emplace_back(key, std::move(t));
    }
    return out;
}

// English words of the rule sets' texts, limits and sources.
const std::set<std::string> kRuleWords{"narrow", "gauge",       "group",  "size",
                                       "scaled", "stations",    "wider",  "curves",
                                       "main",   "recommended", "values", "standards"};

// The text of a PDF's first page as poppler's pdftotext reads it.
std::string pdf_first_page(const fs::path &pdf) {
    const Ran r = run_program({"pdftotext", "-f", "1", "-l", "1", pdf.string(), "-"});
    return r.status == 0 ? r.out : "pdftotext failed: " + r.err;
}

class GermanInterface : public ::testing::Test {
  protected:
    TempDir dir;
    const std::uint16_t port = free_port();
    std::vector<EnglishText> english = english_only_texts();
    std::set<std::string> words = english_words();
    // The English of the edits' own that their clients got: labels and warnings.
    std::set<std::string> edit_english;
    // What was found, once per widget and text, with the step it showed in.
    std::set<std::string> found;
    std::size_t checked = 0; // texts looked at

    fs::path config() const { return dir.path() / "config"; }
    fs::path bin() const { return dir.path() / "bin"; }

    // The probe as the step left it, checked once it has settled.
    void check(const GuiProcess &g, const std::string &step) {
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        for (const auto &[key, text] : probe_texts(g))
            for (const std::string &part : parts_of(text)) {
                ++checked;
                for (const EnglishText &e : english)
                    if (e.matches(part))
                        found.insert(step + ": " + key + " shows \"" + part + "\" (" + e.key + ")");
                for (const std::string &own : edit_english)
                    if (part == own || (own.size() > 12 && part.find(own) != std::string::npos))
                        found.insert(step + ": " + key + " shows the edit's English \"" + own + "\"");
            }
        // The design rules' rows, sources and set texts, worded from the
        // rule sets' own English.
        for (const auto &[key, text] : probe_texts(g))
            for (const std::string &w : words_of(text))
                if ((key.starts_with("rule:") || key.starts_with("rule-source:") ||
                     key.starts_with("rules-")) &&
                    kRuleWords.contains(w))
                    found.insert(step + ": " + key + " shows \"" + text + "\" with the English \"" +
                                 w + "\"");
        // Run mode's labels and log lines, whose words the editor puts in;
        // the part catalogue's own descriptions are the maker's.
        for (const auto &[key, text] : probe_texts(g))
            for (const std::string &w : words_of(text))
                if ((key.starts_with("plan-text:turnout-markers:") || key.starts_with("log-")) &&
                    words.contains(w))
                    found.insert(step + ": " + key + " shows \"" + text + "\" with the English \"" +
                                 w + "\"");
    }
    // Whether the last frame showed `key`.
    bool shows(const GuiProcess &g, const std::string &key) const {
        return wait_until([&] { return g.probed(key).has_value(); }, std::chrono::seconds(5));
    }

    // The reply to one edit; its English name and warnings are kept.
    json::Value edit(LineClient &c, const std::string &command, bool propose, int id) {
        c.send(R"({"type":"Edit","command":)" + command + R"(,"propose":)" + (propose ? "true" : "false") +
               R"(,"request_id":)" + std::to_string(id) + "}");
        json::Value reply;
        wait_until([&] {
            while (auto line = c.poll_line()) {
                auto v = json::parse(*line);
                if (!v.ok())
                    continue;
                const json::Value *type = v->find("type");
                if (type && type->is_string() && type->as_string() == "EditResult") {
                    reply = std::move(*v);
                    return true;
                }
            }
            return false;
        });
        for (const char *field : {"name", "warnings"})
            collect_strings(reply, field);
        return reply;
    }
    void collect_strings(const json::Value &v, std::string_view field) {
        if (v.is_object()) {
            for (const json::Member &m : v.as_object()) {
                if (m.key == field && m.value.is_string() && !m.value.as_string().empty()) {
                    edit_english.insert(std::string(m.value.as_string()));
                } else if (m.key == field && m.value.is_array()) {
                    for (const json::Value &w : m.value.as_array())
                        if (w.is_string())
                            edit_english.insert(std::string(w.as_string()));
                } else {
                    collect_strings(m.value, field);
                }
            }
        } else if (v.is_array()) {
            for (const json::Value &e : v.as_array())
                collect_strings(e, field);
        }
    }
};

// A click on `key` once it shows; false when it never did.
bool click_when_shown(GuiProcess &g, const std::string &key) {
    return wait_until([&] { return g.probed(key).has_value(); }) && g.click(key).ok();
}

// Run mode pressed, and again while its panel does not show: on a loaded
// machine a click can land while the toolbar still settles.
bool press_run_mode(GuiProcess &g) {
    for (int i = 0; i < 3; ++i) {
        if (!click_when_shown(g, "mode-run"))
            return false;
        if (wait_until([&] { return g.probed("run-stop-all").has_value(); }, std::chrono::seconds(5)))
            return true;
    }
    return false;
}

// An assistant's editor client of the listener on `port` once it answers,
// its Hello sent; none when it never did.
std::unique_ptr<LineClient> assistant(std::uint16_t port) {
    std::unique_ptr<LineClient> c;
    if (!wait_until([&] {
            c = std::make_unique<LineClient>(port);
            return c->ok();
        }))
        return nullptr;
    c->send(R"({"type":"Hello","client":"assistant","version":1,"role":"editor"})");
    return c;
}

// A station on an oval of C track with two sidings, a climb of 40 mm on
// one piece (its run over a metre long, so that the longest train is
// driven up it), blocks on every stretch, and a train of a locomotive and
// a car on a piece the assistant's edits leave alone.
struct Plan {
    Layout layout;
    TrainsFile trains;
    std::vector<std::string> edges;
};

Plan station_plan() {
    Plan p;
    p.layout.name = "Bahnhof";
    const edit::Extensions ext = edit::Extensions::make();
    const tracklib::Library &lib = tracklib::Library::global();
    edit::ApplyTemplate oval;
    oval.generator = "oval";
    oval.params = *json::parse(R"({"system":"Maerklin H0 C","passing_loop":true,"sidings":2})");
    auto made = edit::apply_command(p.layout, lib, ext, edit::EditCommand(oval));
    EXPECT_TRUE(made.ok()) << made.error();
    if (made.ok())
        p.edges = made->changed;
    if (p.edges.size() > 6) {
        edit::SetGrade grade;
        grade.edge = p.edges[5];
        grade.start_z = 0;
        grade.end_z = 40;
        auto graded = edit::apply_command(p.layout, lib, ext, edit::EditCommand(grade));
        EXPECT_TRUE(graded.ok()) << graded.error();
    }
    auto blocks = edit::apply_command(p.layout, lib, ext, edit::EditCommand(edit::ProposeBlocks{}));
    EXPECT_TRUE(blocks.ok()) << blocks.error();
    // Checked against a built-in set: its sources are the window's to word.
    p.layout.settings.rule_set = "nem";

    Vehicle loco;
    loco.id = "v1";
    loco.name = "BR 50";
    loco.length_over_buffers_mm = 260;
    loco.detected = true;
    LocoSpec spec;
    spec.address = 3;
    spec.v_max_mm_s = 400;
    spec.accel_mm_s2 = 100;
    spec.brake_mm_s2 = 150;
    loco.kind = spec;
    p.trains.vehicles.push_back(loco);
    Vehicle car;
    car.id = "v2";
    car.name = "G 10";
    car.length_over_buffers_mm = 110;
    p.trains.vehicles.push_back(car);
    p.trains.consists.push_back(
        Consist{"c1", "Güterzug", {{"v1", Facing::forward}, {"v2", Facing::forward}}, std::nullopt});
    if (p.edges.size() > 9)
        p.trains.placements.push_back(Placement{"c1", TrackPos{p.edges[9], 50, Dir::AtoB}, {}});
    return p;
}

TEST_F(GermanInterface, NoEnglishInTheWorkflowsOfAGermanUser) {
    ASSERT_GT(english.size(), 500u) << "the English-only texts of the catalogue";
    const Plan plan = station_plan();
    ASSERT_GT(plan.edges.size(), 6u);
    const fs::path file = dir.path() / "bahnhof.cv-layout.json";
    const fs::path trains = dir.path() / "bahnhof.cv-trains.json";
    ASSERT_TRUE(save_layout_file(file, plan.layout).ok());
    ASSERT_TRUE(save_trains_file(trains, plan.trains).ok());
    fs::create_directories(config());
    std::ofstream(config() / "settings.json") << R"({"lang": "de", "developer": true, "check_updates": false})";
    // The PDF's file dialog answers a path; the viewer that would open it does nothing.
    const fs::path pdf = dir.path() / "bahnhof.pdf";
    put_script(bin(), "zenity", "echo " + pdf.string() + "\n");
    put_script(bin(), "xdg-open", "true\n");
    const char *path = std::getenv("PATH");
    // The plan's texts too (its turnouts' labels, the gaps'), which the
    // probe holds only when asked.
    const std::vector<std::string> env{"PATH=" + bin().string() + ":" + (path ? path : "/usr/bin:/bin"),
                                       "CV_GUI_PROBE_TEXTS=1"};

    GuiProcess g(
        {file.string(), "--trains", trains.string(), "--port", std::to_string(port), "--no-3d"},
        config(), env);
    ASSERT_TRUE(g.window()) << g.stderr_text();
    ASSERT_TRUE(wait_until([&] { return g.window_name() == "bahnhof.cv-layout.json — Corvane"; }))
        << g.window_name();
    ASSERT_TRUE(wait_until([&] {
        auto e = g.probed("tool-select");
        return e && e->value == "Auswählen";
    })) << "the interface speaks German";
    EXPECT_TRUE(shows(g, "insp-nothing")) << "the inspector's page with nothing selected";
    // The plan's track system by the name its palette tab shows.
    EXPECT_EQ(probed_value(g, "insp-systems"), "Gleis: Märklin H0 C");
    check(g, "the plan opened");

    // An assistant edits: a second track beside the oval, a join, and a
    // proposal the user looks at and accepts.
    const std::unique_ptr<LineClient> c = assistant(port);
    ASSERT_TRUE(c);
    int id = 1;
    for (std::size_t i = 0; i < 4; ++i) {
        (void)edit(*c,
                   R"({"op":"parallel","edge":")" + plan.edges[i] +
                       R"(","side":1,"spacing_mm":77.5,"system":"Maerklin H0 C"})",
                   false, id++);
        check(g, "parallel track from the assistant");
    }
    (void)edit(*c, R"({"op":"delete","edges":[")" + plan.edges[1] + R"("],"close_up":true})", false, id++);
    check(g, "a piece deleted and closed up");
    (void)edit(*c, R"({"op":"set_grade","edge":")" + plan.edges[6] + R"(","start_z":40,"end_z":60})", true,
               id++);
    ASSERT_TRUE(wait_until([&] { return g.probed("prop-accept").has_value(); })) << g.probe();
    check(g, "a proposal shown");
    ASSERT_TRUE(g.click("prop-accept").ok());
    check(g, "the proposal accepted");
    // Its undo proposed, and a layer the user locked proposed unlocked:
    // the user rejects both.
    const std::string undo_id = std::to_string(id++);
    c->send(R"({"type":"History","action":"undo","propose":true,"request_id":)" + undo_id + "}");
    ASSERT_TRUE(wait_until([&] {
        auto e = g.probed("prop-text");
        return e && e->value.ends_with("rückgängig machen");
    })) << g.probe();
    check(g, "an undo proposed");
    ASSERT_TRUE(g.click("prop-reject").ok());
    // Its two answers: proposed, and rejected, told by their request. The
    // accepted proposal's answer is still unread before them: counted
    // with them, two came before the rejection where frames are slow, and
    // three at once where they are not.
    int answers = 0;
    std::string seen;
    ASSERT_TRUE(wait_until([&] {
        while (auto line = c->poll_line()) {
            seen += *line + "\n";
            if (line->find(R"("type":"EditResult")") == std::string::npos)
                continue;
            const auto v = json::parse(*line);
            const json::Value *rid = v.ok() ? v->find("request_id") : nullptr;
            answers += rid && rid->is_number() && std::to_string(rid->as_uint()) == undo_id;
        }
        return answers == 2;
    })) << seen;
    (void)edit(*c, R"({"op":"add_layer","name":"Oben"})", false, id++);
    (void)edit(*c, R"({"op":"set_layer_flags","name":"Oben","locked":true})", false, id++);
    (void)edit(*c, R"({"op":"set_layer_flags","name":"Oben","locked":false})", true, id++);
    ASSERT_TRUE(wait_until([&] { return g.probed("prop-accept").has_value(); })) << g.probe();
    check(g, "unlocking a layer proposed");
    ASSERT_TRUE(g.click("prop-reject").ok());

    // The windows a user opens from the menus and keys.
    ASSERT_TRUE(g.keys("ctrl+p").ok());
    ASSERT_TRUE(wait_until([&] { return g.probed("print-pdf").has_value(); })) << g.probe();
    check(g, "the print window");
    // At 1:2 the plan takes several pages, and the PDF begins with their
    // key. The ratio is typed as into any number field: a click, the
    // value over the one selected, Enter.
    ASSERT_TRUE(click_when_shown(g, "print-ratio"));
    ASSERT_TRUE(wait_until([&] { return g.probed("print-ratio-n").has_value(); })) << g.probe();
    // Pressed and let go in frames of their own, as a hand clicks.
    const std::optional<ui::ProbeEntry> ratio = g.probed("print-ratio-n");
    const std::pair<float, float> middle{ratio->x + ratio->w / 2, ratio->y + ratio->h / 2};
    ASSERT_TRUE(g.drag(middle, middle, 1).ok());
    ASSERT_TRUE(wait_until([&] {
        const auto field = g.probed("print-ratio-n");
        return field && field->state.find("typing") != std::string::npos;
    })) << g.probe();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(g.keys("2").ok());
    ASSERT_TRUE(wait_until([&] { return probed_value(g, "print-ratio-n") == "2"; }))
        << probed_value(g, "print-ratio-n");
    // Enter held over a frame, as the toolkit reads a key.
    ASSERT_TRUE(g.key_down("Return").ok());
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(g.key_up("Return").ok());
    ASSERT_TRUE(wait_until([&] {
        int n = 0;
        return std::sscanf(probed_value(g, "print-pages").c_str(), "%d Seiten", &n) == 1 && n >= 2;
    })) << probed_value(g, "print-pages");
    check(g, "the print window at 1:2");
    // The window scrolled down to its buttons.
    const std::optional<ui::ProbeEntry> scale = g.probed("print-scale");
    ASSERT_TRUE(scale);
    ASSERT_TRUE(g.wheel({scale->x + scale->w / 2, scale->y + scale->h / 2}, 10).ok());
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    ASSERT_TRUE(click_when_shown(g, "print-pdf"));
    // Written aside and moved in whole: once there, it reads.
    std::string key_page;
    ASSERT_TRUE(wait_until([&] {
        if (!fs::exists(pdf))
            return false;
        key_page = pdf_first_page(pdf);
        return !key_page.starts_with("pdftotext failed");
    })) << probed_value(g, "status-line")
        << " " << key_page;
    EXPECT_NE(key_page.find("Übersicht · Bahnhof · 1:"), std::string::npos) << key_page;
    EXPECT_EQ(key_page.find("key"), std::string::npos) << key_page;
    ASSERT_TRUE(g.keys("Escape").ok());
    const std::pair<const char *, const char *> menus[] = {{"menu-layout", "menu-rules"},
                                                           {"menu-layout", "menu-parts"},
                                                           {"menu-layout", "menu-properties"},
                                                           {"menu-view", "menu-problems"}};
    for (const auto &[menu, item] : menus) {
        // The parts list asked again while its rows do not show: on a
        // loaded machine a click can land while the menu still opens.
        const bool parts = std::string_view(item) == "menu-parts";
        for (int i = 0; i < (parts ? 3 : 1); ++i)
            if (click_when_shown(g, menu) && click_when_shown(g, item) &&
                (!parts || shows(g, "parts-name:0")))
                break;
        check(g, std::string("the menu item ") + item);
        // The rules' rows opened one at a time, each closed again so that
        // the next stays where it was: their sources and findings.
        if (std::string_view(item) == "menu-rules")
            for (int i = 0; i < 16; ++i) {
                const std::string row = "rule:" + std::to_string(i);
                if (!g.probed(row) || !g.click(row).ok())
                    continue;
                // The state also names the hover ("open,hovered").
                const auto open = [&] {
                    const auto header = g.probed(row);
                    return header && header->state.find("open") != std::string::npos;
                };
                if (!wait_until(open, std::chrono::seconds(5)))
                    continue;
                check(g, "rule " + std::to_string(i) + " opened");
                ASSERT_TRUE(g.click(row).ok());
                EXPECT_TRUE(wait_until([&] { return !open(); }, std::chrono::seconds(5))) << row;
            }
        // The parts by their names in German.
        if (std::string_view(item) == "menu-parts") {
            EXPECT_TRUE(wait_until([&] {
                for (const auto &[key, text] : probe_texts(g))
                    if (key.starts_with("parts-name:") && text.starts_with("Gerade "))
                        return true;
                return false;
            })) << g.probe();
        }
    }
    // The problems list (from the status bar when the menu's item did not
    // open it): the longest train driven up the climbs, its results in the
    // list and on the inspector's page.
    // The status bar's button toggles the list: it is pressed again until
    // the row shows.
    bool listed = shows(g, "prob-longest-train");
    for (int i = 0; i < 4 && !listed; ++i) {
        ASSERT_TRUE(click_when_shown(g, "status-problems"));
        listed = shows(g, "prob-longest-train");
    }
    ASSERT_TRUE(listed) << g.probe();
    ASSERT_TRUE(click_when_shown(g, "prob-longest-train")) << g.probe();
    EXPECT_TRUE(shows(g, "prob-grade:0")) << g.probe();
    check(g, "the longest train on the grades");
    EXPECT_TRUE(shows(g, "insp-longest-train-0")) << g.probe();
    check(g, "the longest train on the inspector's page");

    // A piece selected, as the assistant asks: the inspector's track page.
    c->send(R"({"type":"Select","ids":[")" + plan.edges[3] + R"("]})");
    EXPECT_TRUE(shows(g, "insp-heading")) << g.probe();
    check(g, "the inspector's track page");

    // The trains of the plan, their vehicles opened: the inspector scrolled
    // down to them as a user scrolls it.
    ASSERT_TRUE(shows(g, "trains-vehicles")) << g.probe();
    const auto panel = g.probed("panel-inspector");
    ASSERT_TRUE(panel) << g.probe();
    std::optional<float> last_y;
    for (int i = 0; i < 40; ++i) {
        const auto header = g.probed("trains-vehicles");
        ASSERT_TRUE(header) << g.probe();
        const bool in_view = header->y > panel->y && header->y + header->h < panel->y + panel->h - 40;
        // In view and still: the wheel's last notch has been taken.
        if (in_view && last_y == header->y)
            break;
        last_y = header->y;
        if (!in_view) {
            ASSERT_TRUE(g.wheel({panel->x + panel->w / 2, panel->y + panel->h / 2}, 5).ok());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    // On a loaded machine a click can land while the panel still settles:
    // the header is clicked again until its rows show.
    bool opened = false;
    for (int i = 0; i < 3 && !opened; ++i) {
        ASSERT_TRUE(g.click("trains-vehicles").ok());
        opened = shows(g, "add-car");
    }
    EXPECT_TRUE(opened) << g.probe();
    EXPECT_TRUE(shows(g, "vehicle-remove-1")) << "the car's row";
    check(g, "the trains panel");
    ASSERT_TRUE(g.keys("Escape").ok());

    // The grade profile of the climb.
    if (click_when_shown(g, "tool-grade")) {
        check(g, "the grade tool");
    }

    // Run mode with the train on the track: the log holds the assistant's
    // arrival and, after the emergency stop, a command; the turnouts'
    // labels name their set roads.
    ASSERT_TRUE(press_run_mode(g)) << g.probe();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_TRUE(click_when_shown(g, "run-stop-all"));
    EXPECT_TRUE(wait_until([&] {
        for (const auto &[key, text] : probe_texts(g))
            if (key.starts_with("log-") && text.find("Befehl: ") != std::string::npos)
                return true;
        return false;
    })) << g.probe();
    EXPECT_TRUE(wait_until([&] {
        for (const auto &[key, text] : probe_texts(g))
            if (key.starts_with("plan-text:turnout-markers:") &&
                text.find(' ') != std::string::npos)
                return true;
        return false;
    })) << "a turnout's label with its road";
    check(g, "run mode");
    // The assistant came before run mode: its line reads the time of day
    // it came, not a simulated time.
    bool came = false;
    for (const auto &[key, text] : probe_texts(g))
        if (key.starts_with("log-") && text.find("assistant") != std::string::npos) {
            came = true;
            EXPECT_TRUE(std::regex_search(text, std::regex(R"(^ \d\d:\d\d:\d\d    )"))) << text;
        }
    EXPECT_TRUE(came) << g.probe();
    EXPECT_TRUE(g.screenshot(dir.path() / "german.png").ok());

    std::string list;
    for (const std::string &f : found)
        list += f + "\n";
    EXPECT_TRUE(found.empty()) << found.size() << " English texts:\n" << list;
    EXPECT_FALSE(edit_english.empty()) << "the edits answered";
    EXPECT_GT(checked, 2000u) << "texts looked at";
    std::cout << checked << " texts looked at; the edits' English:";
    for (const std::string &e : edit_english)
        std::cout << " \"" << e << "\"";
    std::cout << "\n";
    EXPECT_EQ(g.terminate(), 0);
}

// A train on a turnout's leg that an assistant then deletes: the train
// comes off the track with it, the status line says so in German, and run
// mode's simulation built anew has no unknown track to tell of.
TEST_F(GermanInterface, ATrainTakenOffWithItsDeletedTrackIsToldInGerman) {
    Plan plan = station_plan();
    std::string leg;
    for (const Edge &e : plan.layout.edges)
        if (e.id.ends_with(".straight")) {
            leg = e.id;
            break;
        }
    ASSERT_FALSE(leg.empty()) << "the station's turnouts";
    plan.trains.placements = {Placement{"c1", TrackPos{leg, 20, Dir::AtoB}, {}}};
    const fs::path file = dir.path() / "bahnhof.cv-layout.json";
    const fs::path trains = dir.path() / "bahnhof.cv-trains.json";
    ASSERT_TRUE(save_layout_file(file, plan.layout).ok());
    ASSERT_TRUE(save_trains_file(trains, plan.trains).ok());
    fs::create_directories(config());
    std::ofstream(config() / "settings.json") << R"({"lang": "de", "check_updates": false})";

    GuiProcess g(
        {file.string(), "--trains", trains.string(), "--port", std::to_string(port), "--no-3d"},
        config(), {"CV_GUI_PROBE_TEXTS=1"});
    ASSERT_TRUE(g.window()) << g.stderr_text();
    ASSERT_TRUE(wait_until([&] { return g.window_name() == "bahnhof.cv-layout.json — Corvane"; }))
        << g.window_name();
    const std::unique_ptr<LineClient> c = assistant(port);
    ASSERT_TRUE(c);
    const json::Value done = edit(*c, R"({"op":"delete","edges":[")" + leg + R"("]})", false, 1);
    ASSERT_TRUE(done.find("ok") && done.find("ok")->is_bool() && done.find("ok")->as_bool())
        << json::to_string(done, false);

    const std::string off = " — Güterzug stand auf dem entfernten Gleis und ist nun vom Gleis "
                            "genommen; Rückgängig stellt den Zug zurück";
    EXPECT_TRUE(wait_until([&] { return probed_value(g, "status-line").ends_with(off); }))
        << probed_value(g, "status-line");
    check(g, "the train's track deleted");
    // Run mode's simulation built again from the plan and its trains.
    ASSERT_TRUE(press_run_mode(g)) << g.probe();
    ASSERT_TRUE(click_when_shown(g, "run-reset")) << g.probe();
    check(g, "run mode without the train's track");
    EXPECT_EQ(probed_value(g, "status-line").find("unbekannt"), std::string::npos)
        << probed_value(g, "status-line");

    std::string list;
    for (const std::string &f : found)
        list += f + "\n";
    EXPECT_TRUE(found.empty()) << found.size() << " English texts:\n" << list;
    EXPECT_EQ(g.terminate(), 0);
}

// The save question in German: its buttons in the user's language, the
// plan's file named, and after "Nein" nothing is offered back at the next
// start.
TEST_F(GermanInterface, TheSaveQuestionSpeaksGermanAndNoDropsTheKeptChanges) {
    const fs::path asked = dir.path() / "asked.txt";
    put_script(bin(), "zenity",
               "printf '%s\\n' \"$@\" > " + asked.string() + ".part\nmv " + asked.string() +
                   ".part " + asked.string() + "\necho Nein\n");
    const fs::path file = dir.path() / "bahnhof.cv-layout.json";
    const Plan plan = station_plan();
    ASSERT_GT(plan.edges.size(), 2u);
    ASSERT_TRUE(save_layout_file(file, plan.layout).ok());
    // Changes kept from an earlier session, newer than the file.
    Layout kept = plan.layout;
    kept.name = "Bahnhof (kept)";
    ASSERT_TRUE(save_layout_file(file.string() + ".autosave", kept).ok());
    fs::last_write_time(file.string() + ".autosave", fs::last_write_time(file) + std::chrono::seconds(5));
    fs::create_directories(config());
    std::ofstream(config() / "settings.json") << R"({"lang": "de", "check_updates": false})";
    const char *path = std::getenv("PATH");
    const std::vector<std::string> env{"PATH=" + bin().string() + ":" + (path ? path : "/usr/bin:/bin")};
    {
        GuiProcess g({file.string(), "--port", std::to_string(port), "--no-3d"}, config(), env);
        ASSERT_TRUE(g.window()) << g.stderr_text();
        ASSERT_TRUE(wait_until([&] { return g.window_name() == "bahnhof.cv-layout.json — Corvane"; }));
        ASSERT_TRUE(wait_until([&] { return g.probed("status-restore").has_value(); })) << g.probe();
        // A change the plan's file does not have.
        const std::unique_ptr<LineClient> c = assistant(port);
        ASSERT_TRUE(c);
        (void)edit(*c, R"({"op":"delete","edges":[")" + plan.edges[2] + R"("]})", false, 1);
        ASSERT_TRUE(wait_until([&] { return g.window_name() == "bahnhof.cv-layout.json • — Corvane"; }))
            << g.window_name();
        ASSERT_TRUE(g.keys("ctrl+n").ok());
        ASSERT_TRUE(wait_until([&] { return fs::exists(asked); })) << g.stderr_text();
        const std::string args = file_text(asked);
        EXPECT_NE(args.find("--text=Die Änderungen an bahnhof.cv-layout.json zuerst sichern?\n"), std::string::npos)
            << args;
        EXPECT_NE(args.find("--extra-button=Ja\n--extra-button=Nein\n--extra-button=Abbrechen\n"),
                  std::string::npos)
            << args;
        // "Nein": the changes go, and a new plan takes the window.
        EXPECT_TRUE(wait_until([&] { return g.window_name().find("bahnhof") == std::string::npos; }))
            << g.window_name();
        EXPECT_EQ(g.terminate(), 0);
    }
    EXPECT_FALSE(fs::exists(file.string() + ".autosave"));
    // The next start offers nothing to restore.
    GuiProcess g({"--port", std::to_string(port), "--no-3d"}, config(), env);
    ASSERT_TRUE(g.window()) << g.stderr_text();
    ASSERT_TRUE(wait_until([&] { return g.probed("start-open").has_value(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_FALSE(g.probed("start-restore-line")) << g.probe();
    EXPECT_FALSE(g.probed("status-restore")) << g.probe();
    EXPECT_EQ(g.terminate(), 0);
}

} // namespace
} // namespace cv::gui::test
