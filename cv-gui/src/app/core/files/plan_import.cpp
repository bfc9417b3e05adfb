/*
 * Turns other programs' plans into an edit session plus the figures the import window shows. The
 * importers' result is measured first, for connected ends, gaps and seams, then refitted to its
 * grades, and the summary and simulator are made from the refitted layout. The layout moves into
 * the session last, so whatever reads `imported.layout` has to come before that.
 */
#include "app/core/files/plan_import.hpp"

#include <map>
#include <string_view>

#include "cv/layout/join.hpp"
#include "cv/layout/terrain/grade.hpp"

namespace cv::gui {

namespace {

// Ends of edges and how many of them meet another end at their node.
std::pair<std::size_t, std::size_t> connected_ends(const Layout &l) {
    // Uses per node id. Two edges A-B and B-C give B two uses, A and C one each: 2 connected ends
    // of 4.
    std::map<std::string_view, std::size_t> uses;
    for (const Edge &e : l.edges) {
        ++uses[e.a];
        ++uses[e.b];
    }
    std::size_t connected = 0;
    for (const Edge &e : l.edges)
        connected += (uses[e.a] > 1 ? 1 : 0) + (uses[e.b] > 1 ? 1 : 0);
    return {connected, 2 * l.edges.size()};
}

} // namespace

Result<PlanImported> import_plan_files(const std::vector<ImportSpec> &specs,
                                       const server::Importers &importers, const tracklib::Library &lib,
                                       const sim::SimConfig &config, bool view) {
    auto loaded = server::import_plans(specs, kEditorImport, importers);
    if (!loaded.ok())
        return loaded.take_error();
    server::PlanImport &imported = *loaded;
    PlanImported out;
    JoinReport &report = out.report;
    std::tie(report.connected, report.total) = connected_ends(imported.layout);
    report.gaps = find_gaps(imported.layout).size();
    report.plans = imported.reports;
    if (imported.merge) {
        report.joined = imported.merge->joined.size();
        report.seams = imported.merge->seams;
    }
    // Changes the layout in place, so the simulator and session below get the refitted grades.
    report.refitted = grade::refit_layout(imported.layout, 1.5);
    std::vector<server::ImportReport> reports;
    for (const auto &plan : imported.reports)
        reports.push_back(plan.second);
    out.summary = ImportSummary::build(imported.layout, lib, reports, imported.merge, report.refitted);
    out.merged = imported.merge.has_value();
    out.output_path = std::move(imported.output_path);
    out.sim = plan_sim_of(imported.layout, {}, config, view);
    out.session.emplace(lib, std::move(imported.layout));
    // Built from the session's layout, as the imported one was moved from just above.
    out.ids = LayoutIds::build(out.session->layout());
    return out;
}

} // namespace cv::gui
