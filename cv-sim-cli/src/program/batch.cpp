#include "program/batch.hpp"

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include <fmt/format.h>

#include "cv/layout/plan_import.hpp"
#include "cv/server/plan_loader.hpp"
#include "program/files.hpp"
#include "program/svg_dump.hpp"

namespace cv::program {

namespace {

Error not_built(std::string_view name, std::string_view needs) {
    return fail(fmt::format("{} is not in this build yet (it needs {})", name, needs));
}

} // namespace

Status run_import(const cmd::Import &args) {
    CV_ASSIGN_OR_RETURN(std::vector<ImportSpec> specs, parse_import_specs(args.inputs));
    server::ImportOptions options;
    options.distance_mm = args.tolerance;
    CV_ASSIGN_OR_RETURN(server::PlanImport imported, server::import_plans(specs, options, server::Importers{}));
    if (args.keep_edits)
        return not_built("import --keep-edits", "an importer of other programs' plans");
    const Path out = args.output ? *args.output : Path(imported.output_path);
    // A look-up that fails counts as an existing file: better refused than
    // a layout with hand work replaced.
    std::error_code ec;
    const bool exists = std::filesystem::exists(out, ec) || ec;
    if (exists && !args.force)
        return fail(fmt::format("{} exists (its sections, blocks and mapping would be lost); pass --force to "
                                "overwrite it, or -o for another file",
                                out.string()));
    CV_TRY(save_layout(out, imported.layout).context("writing " + out.string()));
    if (args.svg) {
        // The importers' open ends become the marks when their reports carry them.
        CV_TRY(write_atomically(*args.svg, svg_dump(imported.layout, {}, args.labels))
                   .context("writing " + args.svg->string()));
    }
    const Layout &l = imported.layout;
    std::printf("%s: %zu nodes, %zu edges, %zu turnouts, %zu track ends -> %s\n", l.name.c_str(), l.nodes.size(),
                l.edges.size(), l.turnouts.size(), l.track_ends.size(), out.string().c_str());
    return {};
}

} // namespace cv::program
