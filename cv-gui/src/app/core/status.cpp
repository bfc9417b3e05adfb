#include "app/core/status.hpp"

#include <string>
#include <string_view>

#include "app/app.hpp"
#include "app/canvas/tools/pending.hpp"
#include "app/core/tool_hint.hpp"
#include "cv/base/text.hpp"
#include "cv/edit/findings.hpp"
#include "cv/layout/join.hpp"
#include "cv/layout/plan_edit.hpp"

namespace cv::gui {

namespace {

constexpr std::string_view kHttps = "https://";

// The host of an https address, lower case, without port and user; empty
// for any other address.
std::string https_host(std::string_view url) {
    if (url.size() <= kHttps.size() || url.substr(0, kHttps.size()) != kHttps)
        return {};
    std::string_view rest = url.substr(kHttps.size());
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (rest.find('@') != std::string_view::npos)
        return {}; // user info lets an address show one host and go to another
    rest = rest.substr(0, rest.find(':'));
    return lower_latin1(rest);
}

} // namespace

// Each reads at 4.5:1 or more on every fill of its theme that text sits
// on (panels, windows, headers, fields and buttons).
StatusColours status_colours(bool dark) {
    if (dark)
        return {{96, 150, 250}, {110, 200, 120}, {240, 170, 40}, {250, 120, 110}, {160, 164, 172}};
    return {{37, 99, 235}, {22, 112, 50}, {150, 82, 0}, {184, 36, 32}, {96, 100, 108}};
}

ProblemCount count_problems(std::span<const Issue> issues) {
    ProblemCount n;
    // A plan of loose pieces has tens of thousands of open ends, counted
    // every frame: no list is made.
    for (const Issue &i : issues) {
        if (!edit::is_problem(i))
            continue;
        if (i.severity == Severity::contradiction)
            n.errors += 1;
        else if (i.severity == Severity::warning)
            n.warnings += 1;
    }
    return n;
}

bool update_link_allowed(std::string_view url, std::string_view base) {
    const std::string host = https_host(url);
    return !host.empty() && host == https_host(base);
}

void App::step_open_end() {
    tools::cycle_current_end(*this, false);
    if (!marked_end)
        return;
    if (auto pose = end_pose(layout(), *marked_end))
        centre_on = Vec2{pose->x, pose->y};
}

std::string App::hint_text() const {
    if (auto h = tool_hint())
        return *h;
    return gui::tool_hint(*this);
}

void App::open_update_link() {
    if (update.available && update_link_allowed(update.available->url, update.base))
        platform.open_url(update.available->url);
}

void dismiss_update(App &ed) { ed.update.dismissed = true; }

void dismiss_file_error(App &ed) { ed.file_error.reset(); }

void dismiss_restore_offer(App &ed) { ed.discard_restore_offer(); }

} // namespace cv::gui
