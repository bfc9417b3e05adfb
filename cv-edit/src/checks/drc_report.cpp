// The HTML page of a design-rule run.

#include <cmath>

#include <fmt/format.h>

#include "cv/edit/drc.hpp"

#include "cv/base/utf8.hpp"
#include "cv/base/xml_escape.hpp"
#include "checks/drc_eval.hpp"

namespace cv::edit::drc {

// Builds the page as one string from a finished run and judges nothing itself: a heading with the
// overall verdict, then a table with one row per rule result. Each result row is followed directly
// by a row for each of its violations, in the order the run gave them. The result cell's style
// class carries the verdict, so the class names in the style block and those in the branches must
// stay the same.
std::string report_html(const GroupResult &r, std::string_view note) {
    const std::string layout = escape_xml_text(r.layout), set = escape_xml_text(r.set_name);
    // The wagon group is a single code point and has to be encoded as UTF-8 before it can join the
    // byte string.
    std::string group;
    utf8::append(group, r.wagon_group);
    std::string out;
    out += "<!doctype html><html><head><meta charset=\"utf-8\"><title>";
    out += layout + " \u2014 " + set;
    out += "</title><style>body{font-family:Inter,system-ui,sans-serif;max-width:900px;margin:2em "
           "auto;padding:0 16px;color:#1e2024}table{border-collapse:collapse;width:100%}td,th{text-align:left;"
           "padding:4px 8px;border-bottom:1px solid #ddd;vertical-align:top}.ok{color:#16964f}.bad{color:#d2322d}"
           ".warn{color:#d78c00}.note{color:#6e737d}small{color:#6e737d}</style></head><body><h1>";
    out += layout;
    out += "</h1><p><b>" + layout + "</b> ";
    out += r.passed() ? "meets" : "does not meet";
    out += " <b>" + set + "</b>.<br><small>Wagon group " + group + " (" + r.group_from + ") \u00b7 " +
           escape_xml_text(note);
    out += "</small></p><table><tr><th>Rule</th><th>Limit</th><th>Source</th><th>Result</th></tr>";
    for (const RuleResult &res : r.results) {
        out += "<tr><td>";
        out += kind_title(res.rule.kind);
        // An empty class list adds nothing to the title; otherwise the classes follow in brackets.
        if (!res.rule.classes.empty()) {
            out += " <small>(";
            for (std::size_t i = 0; i < res.rule.classes.size(); ++i) {
                if (i > 0)
                    out += ", ";
                out += class_name(res.rule.classes[i]);
            }
            out += ")</small>";
        }
        if (res.scope != "layout")
            out += " <small>[" + escape_xml_text(res.scope) + "]</small>";
        // The class attribute is left open here; each branch below must begin with a class name
        // and close both the quote and the tag.
        out += "</td><td>" + escape_xml_text(res.limit) + "</td><td>" + escape_xml_text(res.rule.source) + "</td><td class=\"";
        std::size_t n = res.violations.size();
        // The reason for not checking shows only when there are no violations; any that were found
        // take precedence.
        if (n == 0 && !res.not_checked.empty())
            out += "note\">" + escape_xml_text(res.not_checked);
        else if (n == 0)
            out += "ok\">passed";
        else if (res.rule.severity == RuleSeverity::error)
            out += fmt::format("bad\">{} errors", n);
        else if (res.rule.severity == RuleSeverity::warning)
            out += fmt::format("warn\">{} warnings", n);
        else
            out += fmt::format("note\">{} notes", n);
        out += "</td></tr>";
        for (const Violation &v : res.violations) {
            out += "<tr><td></td><td colspan=\"3\">" + escape_xml_text(v.message) + " <small>(" + escape_xml_text(v.object) +
                   ")</small>";
            if (v.at)
                out += fmt::format(" <small>at {:.0f}, {:.0f}</small>", v.at->x, v.at->y);
            out += "</td></tr>";
        }
    }
    out += "</table></body></html>\n";
    return out;
}

} // namespace cv::edit::drc
