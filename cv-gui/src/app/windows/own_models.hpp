#pragma once
// The user's own 3D models, the decisions behind their window: a model file
// read into an import the user adjusts, the model as it will be stored,
// the id and kit Keep stores with its GLB, the list of own models and the
// shaded previews (their depth order and their coloured triangles).

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "app/canvas/view/view.hpp"
#include "app/core/desktop/platform.hpp"
#include "app/core/job.hpp"
#include "cv/base/result.hpp"
#include "cv/mesh/mesh.hpp"
#include "cv/tracklib/kit_file.hpp"
#include "cv/tracklib/kits.hpp"

namespace cv::gui {
class Editor;
struct WindowsJobs;
struct WindowsState;
}

namespace cv::gui::own_models {

// The window closed; a read under way goes with it.
void close_window(WindowsState &windows, WindowsJobs &jobs);
// The answer to "remove this model?": the question goes, and on yes the
// model asked about leaves `store` (a failure is the window's message).
void answer_remove(WindowsState &windows, tracklib::KitCatalogue &store, bool remove);
// The read under way cancelled.
void cancel_read(WindowsJobs &jobs);
// The import kept or cancelled: its preview goes with it.
void end_import(WindowsState &windows, WindowsJobs &jobs);

// The kinds a model may be kept as, in the order the kind list offers them.
inline constexpr std::string_view kKinds[] = {"mast",     "house",    "station",   "industry",
                                              "detail",   "platform", "goods_shed"};

// What reading a model file gives, adjusted by the user until it is kept.
// Other code names `source` `file`, `turns` `turn` and `tips` `tip`.
struct OwnModelImport {
    std::string source; // the file's name; empty when it is not valid UTF-8
    mesh::Mesh mesh;    // as read: mm, z up
    std::string name;
    std::string kind; // a kit category; "mast" or "house" when read
    double height_mm = 0; // on the layout at `made_for`; the model is scaled to it
    double made_for = 87; // the scale ratio's N (1:N)
    std::array<float, 3> colour{0.45f, 0.47f, 0.45f}; // red, green, blue, 0 .. 1
    std::uint8_t turns = 0; // quarter turns counter-clockwise about z, 0 .. 3
    std::uint8_t tips = 0;  // quarter tips about x, 0 .. 3
    // The stored model's extents in x, y, z (mm), as the window last made it.
    mesh::Point size{};
    bool operator==(const OwnModelImport &) const = default;
};

// The loader's mesh in mm with z up, named after the file: its stem (or
// "model"), "mast" when that contains "mast" in any letter case, else
// "house", its height rounded to 0.1 mm, made for `scale`. The loader's
// error text unchanged on failure, and an error for a model whose size is
// 0 on every axis or not finite. Once `stop` is asked, the read ends at its
// next stage (the loader's, then the mesh turned to mm, then the model as
// stored) with the loader's cancelled text.
[[nodiscard]] Result<OwnModelImport> load_model(const Path &path, double scale,
                                                std::stop_token stop = {});

// A model file being read on a thread of its own, so that the frame goes
// on while a large or slow file is read: the window shows its name and
// for how long, and Cancel drops it, which stops the read.
struct ModelRead {
    std::string file; // the file's name as shown
    Instant started{};
    std::unique_ptr<Job<Result<OwnModelImport>>> job;
};

// The model read from `path`, for the window's scale 1:`scale`, in place
// of a read still under way.
void start_read(Editor &ed, const Path &path, double scale);
// The same with the reading given: `file` is the name shown.
void start_read(Editor &ed, std::string file,
                std::function<Result<OwnModelImport>(std::stop_token)> read);
// The read that ended becomes the pending import, or its error the
// window's message. Once a frame while the window shows.
void poll_read(Editor &ed);
// Until no read is under way: for callers without a frame loop.
void finish_read(Editor &ed);
// "Reading house.stl… 3 s"
std::string read_text(const ModelRead &read, Instant now);

// The model as it will be stored: tipped, turned, scaled to `height_mm`
// (unscaled when it has no height) and standing on z = 0, centred in plan
// on a mast's foot or else on the middle of its bounding box.
mesh::Mesh own_model_mesh(const OwnModelImport &import);

// The name as an id: ASCII letters and digits lower-cased, runs of
// anything else one "-", none at either end; "model" when nothing is left.
std::string base_id(std::string_view name);
// `base_id`, or it with "-2", "-3", ... when a kit of `files` has it.
std::string unique_id(std::string_view name, const std::vector<tracklib::KitFile> &files);

// The kit Keep stores for `import` (its id unique among `files`) and the
// model's GLB bytes in the import's colour; an error for a stored model
// whose size is 0 on every axis or not finite, or that has no triangle
// with an area.
struct KeptModel {
    tracklib::Kit kit;
    std::string glb;
};
[[nodiscard]] Result<KeptModel> kept_model(const OwnModelImport &import,
                                           const std::vector<tracklib::KitFile> &files);
// Stores the kept model in the store's own kit file; the store's error text
// on failure.
[[nodiscard]] Status keep(const OwnModelImport &import, tracklib::KitCatalogue &store);

// One own model as the list shows it.
struct OwnModel {
    std::string id, name, kind;
    std::array<double, 3> size{}; // mm
};
// "{x} × {y} × {z} mm", one decimal each in the language's number format.
std::string size_text(const std::array<double, 3> &size);
// Every kit of the user's kit files, in file order.
std::vector<OwnModel> listed_models(const std::vector<tracklib::KitFile> &files);
// The name the remove question gives the model `id`: the listed name, else
// the id itself.
std::string name_of(const std::vector<OwnModel> &models, std::string_view id);

// True when triangle `a` is painted before `b`: seen from above the lower
// (smaller sum of the corners' z) first, from the front the farther back
// (larger sum of y) first.
bool triangle_depth_order(const mesh::Mesh &mesh, bool from_above, const mesh::Triangle &a,
                          const mesh::Triangle &b);
// The triangles' indices in painting order, equal keys kept in mesh order.
std::vector<std::uint32_t> depth_order(const mesh::Mesh &mesh, bool from_above);

// The most triangles a preview paints.
inline constexpr std::size_t kPreviewTriangles = 60000;

// One triangle of a preview on the screen: corners in points, the shaded
// colour opaque.
struct PreviewTriangle {
    std::array<std::array<float, 2>, 3> at{};
    std::array<std::uint8_t, 3> rgb{};
};
// The last `kPreviewTriangles` of `order`, the nearest (degenerate ones skipped),
// projected into `rect` with a margin of 8 points, up in the model up on
// the screen, shaded by how squarely they face the viewer.
std::vector<PreviewTriangle> preview_triangles(const mesh::Mesh &mesh,
                                               std::span<const std::uint32_t> order,
                                               bool from_above, const ScreenRect &rect,
                                               const std::array<float, 3> &colour);

// What a preview paints, made once per model and view so that a frame
// reads only the painted triangles, in painting order, and never the whole
// mesh: those of the last `kPreviewTriangles` of `order` that are not
// degenerate, their corners in the view's plane from the middle of the
// model's box (mm, right and up) and their shade (0.35 .. 1 of the
// colour).
struct PreviewShape {
    struct Face {
        std::array<std::array<double, 2>, 3> at{};
        double shade = 0;
    };
    std::vector<Face> faces;
    // The box of all the model's points in the view's plane, mm; none when
    // the model has no points.
    std::optional<std::array<double, 2>> extent;
};
PreviewShape preview_shape(const mesh::Mesh &mesh, std::span<const std::uint32_t> order,
                           bool from_above);

// Where a preview's shape lands in `rect`: `extent` scaled evenly to fit
// within a margin of 8 points, its middle at the rect's.
struct PreviewPlacement {
    double scale = 1, mx = 0, my = 0;
    std::array<float, 2> point(const std::array<double, 2> &at) const {
        return {static_cast<float>(mx + at[0] * scale), static_cast<float>(my - at[1] * scale)};
    }
};
PreviewPlacement preview_placement(const std::array<double, 2> &extent, const ScreenRect &rect);
// `colour` (0 .. 1 each) times `shade` in bytes.
std::array<std::uint8_t, 3> shaded(const std::array<float, 3> &colour, double shade);

// `shape`'s triangles placed into `rect`, as `preview_triangles` of the
// mesh paints them.
std::vector<PreviewTriangle> preview_triangles(const PreviewShape &shape, const ScreenRect &rect,
                                               const std::array<float, 3> &colour);

// What the previews show of the pending import, made again only when the
// settings that shape it change: the stored model and both depth orders.
// Whoever puts in another import drops it.
struct Shown {
    std::uint8_t turns = 0, tips = 0;
    double height_mm = 0;
    std::string kind;
    mesh::Mesh model;
    std::vector<std::uint32_t> above, front;
    PreviewShape above_shape, front_shape;
    mesh::Point size{}; // of `model`, mm: a frame never measures the whole mesh
};
// `shown` for `import`, remade when it was made of other settings; the
// import's `size` follows the model.
const Shown &shown_for(std::optional<Shown> &shown, OwnModelImport &import);

// The previews of a settings change being made on a thread of their own
// (a model of millions of triangles takes seconds), from a copy of the
// import as it was then.
struct ShownMaking {
    std::uint8_t turns = 0, tips = 0;
    double height_mm = 0;
    std::string kind;
    std::unique_ptr<Job<Result<Shown>>> job;
};
// The previews to draw for `import` this frame. Off the frame (`jobs`'
// `own_off_frame`) they are those of the settings before while the new
// ones are made, none before the first are made; the import's `size`
// follows the previews shown. Otherwise `shown_for`.
const Shown *shown_now(Editor &ed, OwnModelImport &import);

// Keep on a thread of its own: the stored model made and written from a
// copy of the import, while the window shows that it is being kept.
struct Keeping {
    std::string name;
    std::unique_ptr<Job<Status>> job;
};
// Keep of the pending import: off the frame it starts `own_keeping` and
// gives none; otherwise the store's answer.
std::optional<Status> start_keep(Editor &ed, const OwnModelImport &import,
                                 tracklib::KitCatalogue &store);
// The Keep that ended: the import goes, or the error is the window's
// message. True when it ended this frame.
bool poll_keep(Editor &ed);

} // namespace cv::gui::own_models
