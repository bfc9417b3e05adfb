/*
 * Computes the substructure once and answers from that one result: the settings it was made with,
 * the amounts to buy, the cut list and, where the arguments name a `pdf` or `svg`, the outcome of
 * writing that drawing. The reply is built up as a list of members, so that the drawings can be
 * added after the fixed part. A drawing that fails puts its error under its own key and leaves the
 * rest of the reply as it is.
 */
#include "substructure_query.hpp"

#include <cmath>

#include "cv/edit/construction_value.hpp"
#include "ops/substructure.hpp"
#include "output_file.hpp"
#include "query_args.hpp"

namespace cv::edit {

namespace {

// Half away from zero: 0.125 gives 0.13.
json::Value hundredths(double v) {
    return finite_or_null_value(std::round(v * 100) / 100);
}

} // namespace

json::Value substructure_query(const Layout &l, const tracklib::Library &lib,
                               const json::Value &args,
                               const std::optional<std::filesystem::path> &folder) {
    const Substructure s = substructure::compute(l, lib);
    const SubstructureMaterial m = s.material(l);
    json::Array rows;
    for (const CutListRow &r : substructure::cut_list(l, s))
        rows.push_back(json::Value(json::make_object({
            {"kind", json::Value(r.kind)},
            {"id", json::Value(r.id)},
            {"material", json::Value(r.material)},
            {"size_mm", json::Value(r.size_mm)},
            {"note", json::Value(r.note)},
        })));
    std::vector<json::Member> reply{
        {"settings", construction_value(l.settings.effective_construction())},
        {"roadbed_pieces", json::Value(static_cast<std::uint64_t>(s.roadbed.size()))},
        {"roadbed_m2", hundredths(m.roadbed_m2)},
        {"sheets", json::Value(m.sheets)},
        {"risers", json::Value(static_cast<std::uint64_t>(s.risers.size()))},
        {"riser_m", hundredths(m.riser_m)},
        {"cut_list", json::Value(std::move(rows))},
    };
    // Only a boolean true asks for replacing: a missing argument, a number or the text "true"
    // leaves `replace` false.
    const json::Value *rep = arg(args, "replace");
    const bool replace = rep && rep->is_bool() && rep->as_bool();
    // A blank page and an empty drawing would look like a fault.
    if (s.roadbed.empty() && s.risers.empty() && s.frames.empty()) {
        const char *nothing = "nothing needs a substructure (no raised or graded track, no frames): no file written";
        // Each drawing asked for gets the message under its own key, and the settings, counts and
        // cut list are still returned.
        for (std::string_view key : {"pdf", "svg"})
            if (arg_string(args, key))
                reply.push_back({std::string(key), error_reply(nothing)});
        return json::Value(json::make_object(std::move(reply)));
    }
    if (auto pdf = arg_string(args, "pdf")) {
        auto bytes = s.svg_on_paper(l, Paper{});
        // Laying the drawing out on paper can fail before there is anything to write; that error
        // then takes the place of the outcome of writing.
        reply.push_back({"pdf", bytes.ok() ? write_output(folder, *pdf, ".pdf", replace, *bytes)
                                           : error_reply(bytes.error())});
    }
    if (auto svg = arg_string(args, "svg"))
        reply.push_back({"svg", write_output(folder, *svg, ".svg", replace, s.svg(l))});
    return json::Value(json::make_object(std::move(reply)));
}

} // namespace cv::edit
