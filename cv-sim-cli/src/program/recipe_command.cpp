/*
 * Turns a recipe text into a layout and delivers it: the text is checked for UTF-8, built by the
 * recipe reader, reported on standard output, then saved, and on request drawn as a PNG and
 * sampled into JSON. An input file that cannot be read ends the command before anything is printed
 * or written, while recipe lines that cannot be built are printed as notes and do not stop the
 * save. The files are written one after another, so a failure at a later one leaves the earlier
 * ones in place.
 */
#include "program/recipe_command.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <fmt/format.h>

#include "cv/base/read_file.hpp"
#include "cv/base/utf8.hpp"
#include "cv/edit/inventory.hpp"
#include "cv/edit/parts.hpp"
#include "cv/edit/print.hpp"
#include "cv/json/write.hpp"
#include "cv/layout/geom.hpp"
#include "cv/layout/join.hpp"
#include "cv/tracklib/library.hpp"
#include "program/files.hpp"
#include "program/recipe.hpp"

namespace cv::program {

std::string samples_json(const Layout &layout) {
    json::Writer w(false);
    w.begin_array();
    for (const Edge &e : layout.edges) {
        const double len = length(e.geometry);
        // Rounding the step count up keeps the spacing at 10 mm or less: 95 mm gives 10 steps of
        // 9.5 mm and so 11 points. The lower bound of 1 gives an edge of length zero two points
        // and keeps the division by n below from dividing by zero.
        const double steps = std::isfinite(len) ? std::max(1.0, std::ceil(len / 10.0)) : 1.0;
        // Saturated: a broken length must not ask for billions of points.
        const std::size_t n = static_cast<std::size_t>(std::min(steps, 1e6));
        w.begin_object();
        w.key("closure");
        w.boolean(e.closure);
        w.key("edge");
        w.string(e.id);
        w.key("part");
        w.string(e.source.part_no);
        w.key("pts");
        w.begin_array();
        for (std::size_t i = 0; i <= n; ++i) {
            const Pose p = pose_at(e.geometry, len * static_cast<double>(i) / static_cast<double>(n));
            w.begin_array();
            w.number(p.pos.x);
            w.number(p.pos.y);
            w.end_array();
        }
        w.end_array();
        w.key("tunnel");
        w.boolean(e.tunnel);
        w.end_object();
    }
    w.end_array();
    return w.take();
}

namespace {

// The file's whole text, refused unless it is UTF-8: a name or a part
// number with a byte that is no text would be built into the plan and only
// fail when the plan is saved.
Result<std::string> read_text(const Path &path, std::string_view what) {
    auto text = read_file(path, FileLimit{kMaxFileBytes, what});
    if (text.ok())
        if (std::size_t bad = utf8::first_invalid(*text); bad != std::string::npos) {
            const std::string_view before = std::string_view(*text).substr(0, bad);
            const std::size_t nl = before.rfind('\n');
            const std::size_t column = nl == std::string_view::npos ? bad + 1 : bad - nl;
            const auto line = 1 + std::count(before.begin(), before.end(), '\n');
            text = fail(fmt::format("not UTF-8 text: byte 0x{:02X} at line {}, column {}",
                                    static_cast<unsigned char>((*text)[bad]), line, column));
        }
    if (!text.ok())
        return std::move(text).context("reading " + path.string());
    return text;
}

} // namespace

Status run_recipe(const cmd::Recipe &args) {
    auto text = read_text(args.recipe, "a recipe");
    if (!text.ok())
        return text.take_error();
    Layout layout;
    // A file name may hold bytes that are not UTF-8. They are replaced here, not refused as in the
    // text, because the name goes into the layout and into the default output name.
    layout.name = utf8::replace_invalid(args.recipe.stem().string());
    const tracklib::Library &lib = tracklib::Library::global();
    recipe::RecipeResult built = recipe::read(*text, std::move(layout), lib);
    // A reference into built, so the reference parts set below belong to the same layout that is
    // reported, drawn and saved.
    Layout &l = built.layout;

    if (args.parts) {
        auto list = read_text(*args.parts, "a parts list");
        if (!list.ok())
            return list.take_error();
        edit::ReferenceListParse parsed = edit::parts::parse_reference_list(*list, lib);
        for (const std::string &bad : parsed.bad_lines)
            std::printf("parts list: cannot read '%s'\n", bad.c_str());
        l.settings.reference_parts = std::move(parsed.parts);
    }
    for (const std::string &note : built.notes)
        std::printf("%s\n", note.c_str());
    const std::vector<std::string> open = open_end_nodes(l);
    std::printf("%zu pieces, %zu turnouts, %zu open ends, %llu lines not built\n", l.plan_edits.added.size(),
                l.turnouts.size(), open.size(), static_cast<unsigned long long>(built.lines_not_built));
    for (const std::string &id : open)
        if (const Node *n = node_by_id(l, id))
            std::fputs(fmt::format("  open end {} at {:.0f},{:.0f}\n", id, n->pos.x, n->pos.y).c_str(), stdout);
    if (!l.settings.reference_parts.empty()) {
        const auto rows = edit::parts::bill_of_materials(l, lib, edit::PartsFilter{}, edit::Inventory{});
        for (const edit::PartsDifference &d : edit::parts::reference_differences(l, lib, rows))
            std::fputs(fmt::format("  {:>6} plan {:>3}  book {:>3}  {}\n", d.part_no, d.plan, d.reference, d.name)
                           .c_str(),
                       stdout);
    }
    // Pushes the report out before the files are written, so it is not held back in the buffer
    // while they are, or when one of them fails.
    std::fflush(stdout);

    // Without an output path the layout lands beside the recipe under the layout's name: with the
    // name "oval", plans/oval.txt gives plans/oval.cv-layout.json.
    const Path out = args.output ? *args.output : args.recipe.parent_path() / (l.name + ".cv-layout.json");
    CV_TRY(save_layout(out, l).context("writing " + out.string()));
    if (args.png) {
        auto png = edit::print::plan_png(l, args.px, true);
        if (!png.ok())
            return std::move(png).context("rendering " + args.png->string()).take_error();
        CV_TRY(write_atomically(*args.png, *png).context("writing " + args.png->string()));
    }
    if (args.samples)
        CV_TRY(write_atomically(*args.samples, samples_json(l)));
    return {};
}

} // namespace cv::program
