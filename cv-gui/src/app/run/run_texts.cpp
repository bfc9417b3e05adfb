/*
 * Words server log lines, simulator commands and simulator errors in the current language.
 * `log_line_text` turns a line's stored arguments into message arguments, sending roles and errors
 * through their own helpers and an attached event through `event_text`. Errors arrive as English
 * sentences, so `sim_error_text` recognises them by their fixed parts and cuts out the ids. Text
 * that fits no pattern or has no message is passed on as it came, so nothing is lost from the log.
 */
#include "app/run/run_texts.hpp"

#include <array>
#include <utility>

#include <fmt/format.h>

#include "app/run/run.hpp"
#include "cv/i18n/numbers.hpp"

namespace cv::gui {

namespace {

// These are argument values handed to the messages and stay the same in every language.
std::string yes_no(bool b) {
    return b ? "true" : "false";
}

// A label outside these three is shown unchanged.
std::string role_text(std::string_view label) {
    if (label == "Controller")
        return i18n::tr("log-role-controller");
    if (label == "Viewer")
        return i18n::tr("log-role-viewer");
    if (label == "Editor")
        return i18n::tr("log-role-editor");
    return std::string(label);
}

// Overwrites the first argument of that name, or appends one if there is none, so a call never
// adds a second argument under the same name.
void set_arg(std::vector<i18n::MessageArg> &args, std::string_view name, std::string text) {
    for (i18n::MessageArg &a : args)
        if (a.name == name) {
            a.value = i18n::ArgValue(std::move(text));
            return;
        }
    args.push_back({std::string(name), i18n::ArgValue(std::move(text))});
}

// The simulator's "unknown <what> <id>" errors (a placing's, a car's):
// the text before the id, and its key.
constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kUnknownNames{{
    {"unknown consist ", "run-unknown-consist"},
    {"unknown edge ", "run-unknown-edge"},
    {"unknown vehicle ", "run-unknown-vehicle"},
    {"unknown road vehicle ", "run-unknown-road-vehicle"},
    {"unknown guide edge ", "run-unknown-guide-edge"},
    {"unknown car profile ", "run-unknown-car-profile"},
    {"unknown test-mode setting ", "run-unknown-setting"},
}};

// Those that list what the simulator knows after the id: "unknown train
// F9; consists: [\"F1\"]".
struct UnknownWithKnown {
    // `before` is the text ahead of the id, `between` separates the id from the list of known
    // names, and `key` names the message.
    std::string_view before, between, key;
};
constexpr std::array<UnknownWithKnown, 2> kUnknownLists{{
    {"unknown train ", "; consists: ", "run-unknown-train"},
    {"unknown block ", "; blocks: ", "run-unknown-block"},
}};

} // namespace

// Tries the three sentence shapes in turn. The patterns must match the simulator's English wording
// exactly, spaces included; a changed wording is not an error but simply shows up untranslated.
std::string sim_error_text(std::string_view english) {
    // A consist refused because one of its vehicles runs in another train.
    constexpr std::string_view kRuns = " already runs in train ",
                               kOnce = ": a vehicle is on the track in one train at a time";
    // For "V7 already runs in train F1: a vehicle is on the track in one train at a time", `at` is
    // 2, so the vehicle is "V7"; the train starts at 2 + 23 = 25 and is "F1". Both names must be
    // non-empty, and the size test also keeps the length subtraction below from wrapping round.
    if (const auto at = english.find(kRuns); at != std::string_view::npos && at > 0 &&
                                             english.ends_with(kOnce) &&
                                             at + kRuns.size() + kOnce.size() < english.size())
        return i18n::tr("run-vehicle-running",
                        {{"vehicle", english.substr(0, at)},
                         {"train", english.substr(at + kRuns.size(), english.size() - kOnce.size() -
                                                                         at - kRuns.size())}});
    // The separator is searched for only after the prefix. In "unknown block B2; blocks: [...]"
    // the id is "B2" and the known list is everything after "; blocks: ". Without the separator
    // the sentence falls through and stays in English.
    for (const UnknownWithKnown &u : kUnknownLists)
        if (english.starts_with(u.before))
            if (const auto at = english.find(u.between, u.before.size());
                at != std::string_view::npos)
                return i18n::tr(u.key,
                                {{"id", english.substr(u.before.size(), at - u.before.size())},
                                 {"known", english.substr(at + u.between.size())}});
    // No prefix here begins another, so the order of the table does not matter. A prefix with no
    // id after it is left as it is.
    for (const auto &[before, key] : kUnknownNames)
        if (english.starts_with(before) && english.size() > before.size())
            return i18n::tr(key, {{"id", english.substr(before.size())}});
    return std::string(english);
}

// With no train name the error stands alone; otherwise it is worded first and then set into the
// sentence that names the train.
std::string placing_error_text(std::string_view train, std::string_view english) {
    if (train.empty())
        return sim_error_text(english);
    return i18n::tr("log-not-placed", {{"train", train}, {"error", sim_error_text(english)}});
}

// A name without a "road-" message of its own is shown as it is, so names outside the translations
// still appear.
std::string road_text(std::string_view name) {
    const std::string key = "road-" + std::string(name);
    return i18n::has_message(key) ? i18n::tr(key) : std::string(name);
}

// The last branch takes every command type not tested above it. A type added to the variant
// therefore lands there and compiles only if it has an `id` and a `position`.
std::string command_text(const sim::Command &command) {
    return std::visit(
        [](const auto &c) -> std::string {
            using C = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<C, sim::cmd::Power>) {
                return i18n::tr("cmd-power", {{"on", yes_no(c.on)}});
            } else if constexpr (std::is_same_v<C, sim::cmd::LocoSpeed>) {
                return i18n::tr("cmd-loco-speed", {{"address", std::to_string(c.address)},
                                                   {"percent", i18n::fmt_decimal(c.percent, 0)},
                                                   {"forward", yes_no(c.forward)}});
            } else if constexpr (std::is_same_v<C, sim::cmd::LocoFunction>) {
                return i18n::tr("cmd-loco-function", {{"address", std::to_string(c.address)},
                                                      {"f", std::to_string(c.f)},
                                                      {"on", yes_no(c.on)}});
            } else if constexpr (std::is_same_v<C, sim::cmd::EmergencyStop>) {
                // The address wins when both are set. A locomotive given by `loco` uses the same
                // message, its name standing in the "address" argument; with neither, the message
                // is the general stop.
                if (c.address)
                    return i18n::tr("cmd-emergency-stop-loco",
                                    {{"address", std::to_string(*c.address)}});
                if (c.loco)
                    return i18n::tr("cmd-emergency-stop-loco", {{"address", *c.loco}});
                return i18n::tr("cmd-emergency-stop");
            } else if constexpr (std::is_same_v<C, sim::cmd::Accessory>) {
                return i18n::tr("cmd-accessory",
                                {{"address", std::to_string(c.address)},
                                 {"position", c.position == sim::Position::Red ? "Red" : "Green"}});
            } else {
                return i18n::tr("cmd-set-turnout",
                                {{"id", c.id}, {"position", road_text(c.position)}});
            }
        },
        command);
}

// Replaces the command and the turnout position with their worded forms in `args`; other kinds
// leave the list untouched.
void word_event_arguments(const sim::EventKind &kind, std::vector<i18n::MessageArg> &args) {
    if (const auto *c = std::get_if<sim::event::Command>(&kind))
        set_arg(args, "command", command_text(c->command));
    else if (const auto *t = std::get_if<sim::event::TurnoutMoved>(&kind))
        set_arg(args, "position", road_text(t->position));
}

std::string log_line_text(const server::LogEntry &line) {
    if (line.key.empty() || !i18n::has_message(line.key))
        return line.text;
    std::vector<i18n::MessageArg> args;
    // The extra place is for the "what" argument that an attached event may add.
    args.reserve(line.args.size() + 1);
    for (const auto &[name, text] : line.args) {
        if (name == "role")
            args.push_back({name, role_text(text)});
        else if (name == "client" && text.empty())
            args.push_back({name, i18n::tr("log-unnamed-client")});
        else if (name == "error")
            args.push_back({name, sim_error_text(text)});
        else
            args.push_back({name, text});
    }
    // The event is worded at the time of the call, so it follows the current language, and it
    // replaces a "what" the line already carried.
    if (line.event)
        set_arg(args, "what", event_text(line.event->kind));
    return i18n::tr(line.key, args);
}

} // namespace cv::gui
