#include "rules_query.hpp"

#include <system_error>

#include "cv/base/atomic_file.hpp"
#include "cv/base/file_names.hpp"
#include "cv/base/unicode_case.hpp"
#include "cv/edit/drc.hpp"
#include "session/request_services.hpp"
#include "cv/json/parse.hpp"
#include "cv/json/write.hpp"
#include "cv/tracklib/library.hpp"
#include "output_file.hpp"
#include "query_args.hpp"

namespace cv::edit {

namespace {

// A client sees at most this many violations per rule; `passed` counts all.
constexpr std::size_t kMaxViolations = 50;

json::Value parsed(const std::string &text) {
    auto v = json::parse(text);
    return v.ok() ? std::move(*v) : json::Value(nullptr);
}

std::string quoted(std::string_view text) { return json::to_string(json::Value(std::string(text)), false); }

// Why `id` names no set: none for "", "home" and the id of a set there is.
// Ids match exactly: they are lower case, so "NEM" is no id, but the error
// says which id it meant.
std::optional<std::string> unknown_set(const Layout &l, std::string_view id) {
    if (id.empty() || id == "home")
        return std::nullopt;
    std::string ids, meant;
    for (const drc::RuleSet &s : drc::rule_sets(l)) {
        if (s.id == id)
            return std::nullopt;
        if (s.id.empty())
            continue;
        ids += (ids.empty() ? "" : ", ") + s.id;
        if (meant.empty() && lower_unicode(id) == s.id)
            meant = s.id;
    }
    return "no rule set " + quoted(id) + (meant.empty() ? "" : " (ids are lower case: " + meant + ")") +
           "; the sets: " + ids + " (list: true describes them)";
}

// One letter A, B or C, either case; anything else is no group.
std::optional<char32_t> wagon_group(std::string_view text) {
    if (text.size() != 1)
        return std::nullopt;
    const char32_t c = drc::upper_group(static_cast<unsigned char>(text[0]));
    if (c != U'A' && c != U'B' && c != U'C')
        return std::nullopt;
    return c;
}

} // namespace

json::Value rules_query(const Layout &l, const TrainsFile &trains, const tracklib::Library &lib,
                        const json::Value &args,
                        const std::optional<std::filesystem::path> &folder) {
    const json::Value *list = arg(args, "list");
    if (list && list->is_bool() && list->as_bool()) {
        json::Array sets;
        for (const drc::RuleSet &s : drc::rule_sets(l))
            sets.push_back(parsed(s.to_json()));
        return json::Value(json::make_object({
            {"active", l.settings.rule_set ? json::Value(*l.settings.rule_set) : json::Value(nullptr)},
            {"sets", json::Value(std::move(sets))},
        }));
    }
    QueryRuleSet rules;
    if (auto id = arg_string(args, "set")) {
        // A set the plan does not have would quietly check the home set.
        if (auto unknown = unknown_set(l, *id))
            return error_reply(std::move(*unknown));
        rules.set = drc::rule_set_by_id(l, std::string(*id));
    }
    if (auto g = arg_string(args, "wagon_group"); g && !g->empty()) {
        auto group = wagon_group(*g);
        if (!group)
            return error_reply("no wagon group " + quoted(*g) + ": the groups are A, B and C (in either case)");
        rules.get_or_load(l).wagon_group = *group;
    }
    std::optional<drc::RuleSet> &set = rules.set;
    drc::GroupResult g = drc::check(l, lib, set, &trains);
    json::Value reply = parsed(g.to_json(false));
    if (!reply.is_object())
        return error_reply("the check result could not be written");
    if (json::Value *results = reply.find("results"); results && results->is_array())
        for (json::Value &r : results->as_array())
            if (json::Value *v = r.find("violations"); v && v->is_array() && v->as_array().size() > kMaxViolations)
                v->as_array().resize(kMaxViolations);
    reply.as_object().push_back(json::Member{"passed", json::Value(g.passed())});
    if (auto html = arg_string(args, "html")) {
        const json::Value *rep = arg(args, "replace");
        bool replace = rep && rep->is_bool() && rep->as_bool();
        reply.as_object().push_back(
            json::Member{"html", write_output(folder, *html, ".html", replace, drc::report_html(g, ""))});
    }
    return reply;
}

} // namespace cv::edit
