// The design rule `end_plates`: the end-plate check's warnings and errors as
// violations, within the rule's scope.
#include <algorithm>

#include "checks/drc_eval.hpp"
#include "cv/edit/modules.hpp"

namespace cv::edit::drc {

void eval_end_plates(const EvalContext &c, Violations &out) {
    // The first edge whose id or either node is the object's id.
    std::unordered_map<std::string_view, std::size_t> first;
    for (std::size_t k = 0; k < c.l.edges.size(); ++k) {
        const Edge &e = c.l.edges[k];
        for (std::string_view key : {std::string_view(e.id), std::string_view(e.a), std::string_view(e.b)})
            first.try_emplace(key, k);
    }
    for (const Issue &i : modules::end_plate_check(c.l, c.lib)) {
        if (i.severity == Severity::hint)
            continue;
        bool take = c.l.edges.empty();
        const auto module = std::find_if(c.l.modules.begin(), c.l.modules.end(),
                                         [&](const Module &m) { return m.id == i.object; });
        if (module != c.l.modules.end()) {
            // A finding of a module as a whole (a plate's width, its
            // profile, the rail height) belongs to the module's own scope
            // when it has a set of its own, else to the layout's: once.
            take = module->rule_set ? c.scope.module == module->id : c.scope.module.empty();
        } else if (!take) {
            auto it = first.find(i.object);
            take = it == first.end() ||
                   (c.in_scope(it->second) && c.rule.covers_class(c.l.edges[it->second].track_class));
        }
        if (take)
            out.push_back(Violation{i.object, i.at, 0, 0, i.message, i.key, i.args});
    }
}

} // namespace cv::edit::drc
