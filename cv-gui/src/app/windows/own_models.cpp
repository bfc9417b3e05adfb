/*
 * Turns a model file into a kit of the user's own: the file is read on a job, tipped, turned and
 * scaled by the import's settings, previewed from above and from the front, and stored as GLB with
 * its measurements. start_read() and poll_read() bring the mesh into `own_import`, shown_now()
 * derives the previews from it, and start_keep() and poll_keep() put the result into the
 * catalogue. own_model_mesh() applies the settings afresh to the unaltered imported mesh each
 * time, so the previews and the stored model agree. Jobs hold their results until a poll function
 * or shown_now() takes them over into the editor's state.
 */
#include "app/windows/own_models.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <new>
#include <numeric>

#include <fmt/format.h>

#include "app/core/editor.hpp"
#include "app/core/texts.hpp"
#include "cv/base/file_names.hpp"
#include "cv/base/utf8.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/i18n/numbers.hpp"
#include "cv/mesh/formats.hpp"
#include "cv/mesh/glb.hpp"

namespace cv::gui::own_models {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// Starts inverted, with `lo` above `hi`, so the first coordinate sets both ends. A `lo` still
// infinite afterwards means that axis had nothing to measure.
struct Bounds {
    mesh::Point lo{kInf, kInf, kInf}, hi{-kInf, -kInf, -kInf};
};

// Not-a-number coordinates are left out, as `Mesh::size` does.
Bounds bounds_of(const mesh::Mesh &m) {
    Bounds b;
    for (const mesh::Point &p : m.points)
        for (int k = 0; k < 3; ++k)
            if (!std::isnan(p[k])) {
                b.lo[k] = std::min(b.lo[k], p[k]);
                b.hi[k] = std::max(b.hi[k], p[k]);
            }
    return b;
}

// Only A to Z change: the bytes of other UTF-8 characters pass through, and the locale plays no
// part.
std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char &c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// 87.26 becomes 872.6, then 873, then 87.3.
double round_tenth(double v) {
    return std::round(v * 10) / 10;
}

// A model that is one point, or reaches past every number, is nothing a
// kit can stand for: its footprint and its height would be 0 or unbounded.
Status check_size(const mesh::Point &size) {
    const std::string text = fmt::format("{} \u00d7 {} \u00d7 {} mm", size[0], size[1], size[2]);
    if (!std::all_of(size.begin(), size.end(), [](double v) { return std::isfinite(v); }))
        return fail("the model's size is not finite: " + text);
    // Refused only when all three axes are 0, so a flat sheet of 50 × 30 × 0 mm passes.
    if (std::all_of(size.begin(), size.end(), [](double v) { return v == 0; }))
        return fail("the model has no size: " + text);
    return {};
}

} // namespace

// The stop token goes to the reader and is asked again after the long steps here, so a cancelled
// read ends with the cancelled message and not with a model.
Result<OwnModelImport> load_model(const Path &path, double scale, std::stop_token stop) try {
    auto cancelled = [&path] {
        return fail(utf8::replace_invalid(path_text(path)) + ": " +
                    std::string(mesh::formats::kReadCancelled));
    };
    auto loaded = mesh::formats::load_model(path, stop);
    if (!loaded.ok())
        return fail(loaded.error());
    OwnModelImport out;
    // From here on the mesh is in millimetres with z up, whatever the file used; the height and
    // the footprint rely on that.
    out.mesh = loaded->mesh.to_z_up_mm(loaded->up, loaded->to_mm);
    loaded->mesh = mesh::Mesh{}; // the file's mesh, held twice until here
    if (stop.stop_requested())
        return cancelled();
    CV_TRY(check_size(out.mesh.size()));
    const std::string file = path.filename().string();
    if (utf8::valid(file))
        out.source = file;
    const std::string stem = path.stem().string();
    // A file called just ".glb" has the stem ".glb" and no extension, hence the extension test: it
    // is named "model", as is one whose stem is not valid UTF-8.
    out.name = !stem.empty() && path.has_extension() && utf8::valid(stem) ? stem : "model";
    // A starting value taken from the name: "Signal_MAST_2" gives "mast", anything without that
    // word "house". It has to be set before own_model_mesh() runs, which centres a mast
    // differently.
    out.kind = ascii_lower(out.name).find("mast") != std::string::npos ? "mast" : "house";
    // The wanted height starts as the model's own, rounded, so the first scaling hardly changes
    // it: 87.26 mm gives 87.3 and a factor of about 1.0005.
    out.height_mm = round_tenth(out.mesh.size()[2]);
    out.made_for = scale;
    out.size = own_model_mesh(out).size();
    if (stop.stop_requested())
        return cancelled();
    return out;
} catch (const std::bad_alloc &) {
    // The readers bound what a file can make them allocate; memory that
    // runs out all the same (a large model on a full machine) is an error
    // of this file, not the end of the editor.
    return fail(utf8::replace_invalid(path_text(path)) +
                ": there is not enough memory to read the model");
}

void start_read(Editor &ed, const Path &path, double scale) {
    const std::string file = path.filename().string();
    // The ellipsis replaces only the name on display; the path itself goes to the reader
    // unchanged.
    start_read(ed, utf8::valid(file) ? file : std::string("\u2026"),
               [path, scale](std::stop_token stop) { return load_model(path, scale, stop); });
}

void start_read(Editor &ed, std::string file,
                std::function<Result<OwnModelImport>(std::stop_token)> read) {
    ModelRead r;
    r.file = std::move(file);
    r.started = ed.desktop().now();
    r.job = std::make_unique<Job<Result<OwnModelImport>>>(
        "reading " + r.file, std::move(read), [&platform = ed.desktop()] { platform.wake(); });
    // Takes the place of a read still under way, whose result is then never taken: of two files
    // chosen in quick succession only the second arrives.
    ed.windows_jobs().own_read = std::move(r);
}

void poll_read(Editor &ed) {
    if (!ed.windows_jobs().own_read)
        return;
    std::optional<Result<OwnModelImport>> loaded = ed.windows_jobs().own_read->job->take();
    if (!loaded)
        return;
    // Dropped before the outcome is looked at, so a failed read also ends the reading state and
    // lets the loop in finish_read() end.
    ed.windows_jobs().own_read.reset();
    if (!loaded->ok()) {
        ed.windows_state().own_models_message = loaded->error();
        return;
    }
    ed.windows_state().own_import = std::move(**loaded);
    // Previews and a preview job of the previous import have to go: they are matched by turns,
    // tips, height and kind alone, so a new file with equal settings would otherwise appear as the
    // old model.
    ed.windows_jobs().own_shown.reset();
    ed.windows_jobs().own_making.reset();
    ed.windows_state().own_models_message.reset();
}

void finish_read(Editor &ed) {
    while (ed.windows_jobs().own_read) {
        ed.windows_jobs().own_read->job->wait();
        poll_read(ed);
    }
}

std::string read_text(const ModelRead &read, Instant now) {
    // Whole seconds, cut and not rounded: 1.9 s counts as 1.
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(now - read.started).count();
    return i18n::tr("own-reading",
                    {{"file", read.file}, {"seconds", static_cast<std::int64_t>(seconds)}});
}

// The order of the steps matters. The height is measured along the axis that is vertical after
// tipping, and the shift to the origin comes last because it is taken from the scaled mesh.
mesh::Mesh own_model_mesh(const OwnModelImport &import) {
    mesh::Mesh m = import.mesh;
    // Tips and turns count modulo 4: 5 tips do the work of 1, and 4 turns leave the mesh as it is.
    for (int i = 0; i < import.tips % 4; ++i)
        m = m.stood_up();
    if (import.turns % 4 != 0)
        m = m.turned(90.0 * (import.turns % 4));
    const double extent = m.size()[2];
    // One factor serves all three axes and keeps the proportions: a model 50 mm high with 100 mm
    // wanted gets 2, so 30 mm of width become 60. A mesh flat in z cannot be brought to a height
    // and keeps its size.
    const double factor = extent > 1e-9 ? import.height_mm / extent : 1.0;
    if (factor != 1.0)
        for (mesh::Point &p : m.points)
            for (double &c : p)
                c *= factor;
    const Bounds b = bounds_of(m);
    // Without a usable coordinate the shift below would be computed from infinities.
    if (b.lo[2] == kInf)
        return m;
    // The middle of the bounding box suits a house. A mast is placed by its foot, since an arm
    // reaching to one side would pull the box's middle away from the pole.
    mesh::PlanPoint middle{(b.lo[0] + b.hi[0]) / 2, (b.lo[1] + b.hi[1]) / 2};
    if (import.kind == "mast")
        middle = m.foot_centre(0.5);
    // The lowest point comes to lie at z = 0.
    return m.translated({-middle[0], -middle[1], -b.lo[2]});
}

std::string base_id(std::string_view name) {
    std::string slug;
    to_slug(ascii_lower(name), slug);
    std::string out;
    for (std::size_t i = 0; i < slug.size();) {
        // Without a further hyphen find() returns npos, which min() cuts to the slug's end. Empty
        // stretches are skipped, so "-old--mill-" becomes "old-mill".
        const std::size_t end = std::min(slug.find('-', i), slug.size());
        if (end > i) {
            if (!out.empty())
                out += '-';
            out.append(slug, i, end - i);
        }
        i = end + 1;
    }
    // Nothing but hyphens, or nothing at all, still gives a usable id.
    return out.empty() ? "model" : out;
}

std::string unique_id(std::string_view name, const std::vector<tracklib::KitFile> &files) {
    const std::string base = base_id(name);
    auto taken = [&files](const std::string &id) {
        return std::any_of(files.begin(), files.end(), [&id](const tracklib::KitFile &f) {
            return std::any_of(f.kits.begin(), f.kits.end(),
                               [&id](const tracklib::Kit &k) { return k.part_no == id; });
        });
    };
    // The bare name is tried first, then numbers from 2 on: with "mill" and "mill-2" taken the
    // result is "mill-3". It is unique only among the files passed in.
    std::string id = base;
    for (int n = 2; taken(id); ++n)
        id = base + "-" + std::to_string(n);
    return id;
}

Result<KeptModel> kept_model(const OwnModelImport &import,
                             const std::vector<tracklib::KitFile> &files) {
    const mesh::Mesh model = own_model_mesh(import);
    const mesh::Point size = model.size();
    // Asked again although load_model() did so, because the settings have changed the mesh since:
    // a wanted height of 0 shrinks it to a point.
    CV_TRY(check_size(size));
    KeptModel out;
    tracklib::Kit &kit = out.kit;
    kit.part_no = unique_id(import.name, files);
    kit.name = import.name;
    kit.category = import.kind;
    kit.note = i18n::tr("own-imported-from") + " (" + import.source + ")";
    for (int k = 0; k < 3; ++k)
        kit.size_mm[static_cast<std::size_t>(k)] = std::isfinite(size[k]) ? round_tenth(size[k]) : 0;
    // Taken from the placed model, so its coordinates share the origin of the mesh in the GLB.
    for (const mesh::PlanPoint &p : model.footprint())
        kit.footprint.push_back({p[0], p[1]});
    kit.made_for = import.made_for;
    const auto &c = import.colour;
    auto glb = mesh::glb::write_glb(model, {c[0], c[1], c[2]});
    if (!glb.ok())
        return fail(glb.error());
    out.glb = std::move(*glb);
    return out;
}

Status keep(const OwnModelImport &import, tracklib::KitCatalogue &store) {
    auto kept = kept_model(import, store.user_kit_files());
    if (!kept.ok())
        return fail(kept.error());
    return store.add_own_kit(std::move(kept->kit), kept->glb);
}

std::string size_text(const std::array<double, 3> &size) {
    return i18n::fmt_decimal(size[0], 1) + " \u00d7 " + i18n::fmt_decimal(size[1], 1) + " \u00d7 " +
           i18n::fmt_decimal(size[2], 1) + " mm";
}

std::vector<OwnModel> listed_models(const std::vector<tracklib::KitFile> &files) {
    std::vector<OwnModel> out;
    for (const tracklib::KitFile &f : files)
        for (const tracklib::Kit &k : f.kits)
            out.push_back(OwnModel{k.part_no, k.name, k.category, k.size_mm});
    return out;
}

// An id that is not listed is returned itself, so the caller still has something to show.
std::string name_of(const std::vector<OwnModel> &models, std::string_view id) {
    for (const OwnModel &m : models)
        if (m.id == id)
            return m.name;
    return std::string(id);
}

namespace {

// Larger means nearer to the viewer: from above that is a high z, from the front a low y, hence
// the sign. The sum of the corners orders the triangles just as their mean would.
double depth_key(const mesh::Mesh &m, bool from_above, const mesh::Triangle &t) {
    const int axis = from_above ? 2 : 1;
    const double sum = m.points[t[0]][axis] + m.points[t[1]][axis] + m.points[t[2]][axis];
    return from_above ? sum : -sum;
}

} // namespace

bool triangle_depth_order(const mesh::Mesh &mesh, bool from_above, const mesh::Triangle &a,
                          const mesh::Triangle &b) {
    return depth_key(mesh, from_above, a) < depth_key(mesh, from_above, b);
}

std::vector<std::uint32_t> depth_order(const mesh::Mesh &mesh, bool from_above) {
    // The keys once per triangle rather than per comparison.
    std::vector<double> keys;
    keys.reserve(mesh.triangles.size());
    for (const mesh::Triangle &t : mesh.triangles)
        keys.push_back(depth_key(mesh, from_above, t));
    std::vector<std::uint32_t> order(mesh.triangles.size());
    std::iota(order.begin(), order.end(), 0u);
    // Indices are sorted and the mesh stays untouched. Triangles of equal depth keep the mesh's
    // order, so the result is the same on each call.
    std::stable_sort(order.begin(), order.end(),
                     [&keys](std::uint32_t a, std::uint32_t b) { return keys[a] < keys[b]; });
    return order;
}

PreviewShape preview_shape(const mesh::Mesh &mesh, std::span<const std::uint32_t> order,
                           bool from_above) {
    PreviewShape out;
    // `extent` stays empty, which preview_triangles() takes as nothing to draw.
    if (mesh.points.empty())
        return out;
    // x runs across in both views; upwards is y from above and z from the front, and the axis left
    // over is the depth.
    const int u = 0, v = from_above ? 1 : 2, depth = from_above ? 2 : 1;
    double lo[2] = {kInf, kInf}, hi[2] = {-kInf, -kInf};
    for (const mesh::Point &p : mesh.points) {
        lo[0] = std::min(lo[0], p[u]);
        hi[0] = std::max(hi[0], p[u]);
        lo[1] = std::min(lo[1], p[v]);
        hi[1] = std::max(hi[1], p[v]);
    }
    // The lower limit keeps preview_placement() from dividing by 0 when the mesh has no width or
    // height in this view.
    out.extent = {{std::max(hi[0] - lo[0], 1e-6), std::max(hi[1] - lo[1], 1e-6)}};
    const double cu = (lo[0] + hi[0]) / 2, cv = (lo[1] + hi[1]) / 2;
    // Over the cap, the farthest triangles go: the nearest are what the
    // viewer sees.
    const std::size_t first = order.size() > kPreviewTriangles ? order.size() - kPreviewTriangles : 0;
    out.faces.reserve(order.size() - first);
    // `order` runs from far to near and the faces keep that order, so painting them in turn lets
    // near ones cover far ones.
    for (std::size_t i = first; i < order.size(); ++i) {
        const mesh::Triangle &t = mesh.triangles[order[i]];
        const mesh::Point &p0 = mesh.points[t[0]], &p1 = mesh.points[t[1]], &p2 = mesh.points[t[2]];
        const double a[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
        const double b[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
        const double n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
                             a[0] * b[1] - a[1] * b[0]};
        const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        // A triangle without area has no normal to shade by. Written as a negation, the test also
        // drops a length that is not a number.
        if (!(len > 0))
            continue;
        PreviewShape::Face f;
        // Full brightness for a face square to the view, 0.35 for one seen edge on, and 0.675 for
        // one tilted by 60 degrees. The absolute value makes the winding irrelevant.
        f.shade = 0.35 + 0.65 * std::abs(n[depth]) / len;
        const mesh::Point *corners[3] = {&p0, &p1, &p2};
        for (std::size_t k = 0; k < 3; ++k)
            f.at[k] = {(*corners[k])[u] - cu, (*corners[k])[v] - cv};
        out.faces.push_back(f);
    }
    return out;
}

// Leaves 8 units free on each side and takes the smaller ratio so that both directions fit: an
// extent of 200 by 50 in a rectangle of 216 by 116 gives min(1, 2) = 1.
PreviewPlacement preview_placement(const std::array<double, 2> &extent, const ScreenRect &rect) {
    return {std::min((rect.w - 16) / extent[0], (rect.h - 16) / extent[1]), rect.x + rect.w / 2.0,
            rect.y + rect.h / 2.0};
}

std::array<std::uint8_t, 3> shaded(const std::array<float, 3> &colour, double shade) {
    std::array<std::uint8_t, 3> rgb{};
    // Clamped before the cast, because converting a double outside the target's range is
    // undefined. The fraction is cut: 0.5 at shade 0.675 gives 86.06, stored as 86.
    for (std::size_t k = 0; k < 3; ++k)
        rgb[k] = static_cast<std::uint8_t>(
            std::clamp(static_cast<double>(colour[k]) * shade * 255.0, 0.0, 255.0));
    return rgb;
}

std::vector<PreviewTriangle> preview_triangles(const PreviewShape &shape, const ScreenRect &rect,
                                               const std::array<float, 3> &colour) {
    std::vector<PreviewTriangle> out;
    if (!shape.extent)
        return out;
    const PreviewPlacement place = preview_placement(*shape.extent, rect);
    out.reserve(shape.faces.size());
    for (const PreviewShape::Face &f : shape.faces)
        out.push_back({{place.point(f.at[0]), place.point(f.at[1]), place.point(f.at[2])},
                       shaded(colour, f.shade)});
    return out;
}

std::vector<PreviewTriangle> preview_triangles(const mesh::Mesh &mesh,
                                               std::span<const std::uint32_t> order,
                                               bool from_above, const ScreenRect &rect,
                                               const std::array<float, 3> &colour) {
    return preview_triangles(preview_shape(mesh, order, from_above), rect, colour);
}

// Rebuilds only when one of the four settings that own_model_mesh() reads has changed. The mesh is
// not compared, so whoever replaces the import must reset `shown`; the colour enters later, in
// preview_triangles().
const Shown &shown_for(std::optional<Shown> &shown, OwnModelImport &import) {
    if (!shown || shown->turns != import.turns || shown->tips != import.tips ||
        shown->height_mm != import.height_mm || shown->kind != import.kind) {
        Shown s;
        s.turns = import.turns;
        s.tips = import.tips;
        s.height_mm = import.height_mm;
        s.kind = import.kind;
        s.model = own_model_mesh(import);
        s.above = depth_order(s.model, true);
        s.front = depth_order(s.model, false);
        s.above_shape = preview_shape(s.model, s.above, true);
        s.front_shape = preview_shape(s.model, s.front, false);
        s.size = s.model.size();
        // Moved in only when complete: if memory runs out on the way, the former previews remain.
        shown = std::move(s);
    }
    import.size = shown->size;
    return *shown;
}

namespace {

// The same four settings as in shown_for() and in the `under_way` test below; another one that
// alters the mesh has to be added in all three.
bool made_for(const Shown &s, const OwnModelImport &import) {
    return s.turns == import.turns && s.tips == import.tips && s.height_mm == import.height_mm &&
           s.kind == import.kind;
}

} // namespace

// Without `own_off_frame` the previews are built during the call. Otherwise the last finished ones
// are returned, possibly of earlier settings, while a job prepares the current ones; null means
// none have been finished yet.
const Shown *shown_now(Editor &ed, OwnModelImport &import) {
    WindowsJobs &jobs = ed.windows_jobs();
    if (!jobs.own_off_frame)
        return &shown_for(jobs.own_shown, import);
    if (jobs.own_making) {
        ShownMaking &m = *jobs.own_making;
        if (std::optional<Result<Shown>> made = m.job->take()) {
            // `m` refers to what this reset destroys, so only `made` is used from here on.
            jobs.own_making.reset();
            if (made->ok())
                jobs.own_shown = std::move(**made);
            else
                ed.windows_state().own_models_message = made->error();
        }
    }
    const bool current = jobs.own_shown && made_for(*jobs.own_shown, import);
    const bool under_way = jobs.own_making && jobs.own_making->turns == import.turns &&
                           jobs.own_making->tips == import.tips &&
                           jobs.own_making->height_mm == import.height_mm &&
                           jobs.own_making->kind == import.kind;
    // Without the second test each call would replace the running job by a new one, and the
    // previews might never be finished.
    if (!current && !under_way) {
        ShownMaking m;
        m.turns = import.turns;
        m.tips = import.tips;
        m.height_mm = import.height_mm;
        m.kind = import.kind;
        // A job of other settings goes: its previews would be shown no more.
        m.job = std::make_unique<Job<Result<Shown>>>(
            "preparing the preview",
            [copy = import]() mutable -> Result<Shown> {
                // Empty, so shown_for() builds everything. The size it writes lands in the job's
                // copy; the real import gets it below, once the result has been taken.
                std::optional<Shown> shown;
                (void)shown_for(shown, copy);
                return std::move(*shown);
            },
            [&platform = ed.desktop()] { platform.wake(); });
        jobs.own_making = std::move(m);
    }
    if (!jobs.own_shown)
        return nullptr;
    import.size = jobs.own_shown->size;
    return &*jobs.own_shown;
}

// Returns the outcome when the model is kept during the call, and nothing when a job does it and
// poll_keep() delivers the outcome later.
std::optional<Status> start_keep(Editor &ed, const OwnModelImport &import,
                                 tracklib::KitCatalogue &store) {
    WindowsJobs &jobs = ed.windows_jobs();
    if (!jobs.own_off_frame)
        return keep(import, store);
    Keeping k;
    k.name = import.name;
    // The import is copied, so the window may go on changing it, but the catalogue is held by
    // reference and must outlive the job.
    k.job = std::make_unique<Job<Status>>(
        "keeping " + import.name, [copy = import, &store] { return keep(copy, store); },
        [&platform = ed.desktop()] { platform.wake(); });
    jobs.own_keeping = std::move(k);
    return std::nullopt;
}

bool poll_keep(Editor &ed) {
    WindowsJobs &jobs = ed.windows_jobs();
    if (!jobs.own_keeping)
        return false;
    std::optional<Status> kept = jobs.own_keeping->job->take();
    if (!kept)
        return false;
    jobs.own_keeping.reset();
    // A failure leaves the import in place with its settings, so it can be kept again; only
    // success ends it and returns true.
    if (!kept->ok()) {
        ed.windows_state().own_models_message = kept->error();
        return false;
    }
    ed.windows_state().own_models_message.reset();
    end_import(ed.windows_state(), jobs);
    return true;
}

// Gives up a read under way but leaves a loaded import and a running keep job alone.
void close_window(WindowsState &windows, WindowsJobs &jobs) {
    windows.own_models_open = false;
    jobs.own_read.reset();
}

void answer_remove(WindowsState &windows, tracklib::KitCatalogue &store, bool remove) {
    // Needs an open question, as the id is taken without a test. It is copied because the question
    // is cleared before the answer is acted on.
    const std::string id = *windows.own_remove_ask;
    windows.own_remove_ask.reset();
    if (remove)
        if (auto removed = store.remove_own_kit(id); !removed.ok())
            windows.own_models_message = removed.error();
}

void cancel_read(WindowsJobs &jobs) { jobs.own_read.reset(); }

// The previews and their job derive from the import and go with it, so the next one cannot be
// matched to them.
void end_import(WindowsState &windows, WindowsJobs &jobs) {
    windows.own_import.reset();
    jobs.own_shown.reset();
    jobs.own_making.reset();
}

} // namespace cv::gui::own_models
