/*
 * Reads a layout file and makes from it what the editor needs to open the plan. The layout is
 * parsed and its derived values refreshed, then its trains file is looked for, and both go into
 * the simulator. After that the session owns the layout, and the ids, drawing, ground part and
 * counts are taken from the session's copy. Only a layout that fails to load ends the read; a
 * trains file that fails is reported in the result.
 */
#include "app/core/files/plan_read.hpp"

#include <algorithm>
#include <system_error>

#include "cv/base/read_file.hpp"
#include "cv/layout/file/layout_file.hpp"
#include "cv/layout/file/trains_file.hpp"

namespace cv::gui {

namespace {

constexpr std::string_view kTrainsSuffix = ".cv-trains.json";

// A path that can't be looked at, for instance for lack of rights, counts as absent.
bool file_exists(const Path &p) {
    std::error_code ec;
    return std::filesystem::exists(p, ec) && !ec;
}

// A layout file as `load_layout_file` reads it, with the identity of the
// bytes read (the stamp taken first: see `identity_of`).
Result<Layout> read_layout(const Path &path, std::optional<FileIdentity> &identity) {
    const std::optional<FileStamp> stamp = stamp_of(path);
    auto text = read_file(path, kLayoutFileLimit);
    if (!text.ok())
        return fail_kind(ErrorKind::io, text.take_error());
    if (stamp)
        identity = identity_of(*stamp, *text);
    return layout_from_json(*text);
}

} // namespace

Result<TrainsFile> read_trains(const Path &path, std::optional<FileIdentity> &identity) {
    // A caller's earlier identity must not outlast a read that fails.
    identity.reset();
    const std::optional<FileStamp> stamp = stamp_of(path);
    auto text = read_file(path, kTrainsFileLimit);
    if (!text.ok())
        return fail_kind(ErrorKind::io, text.take_error());
    // Set before parsing, so a file whose text is no valid trains file still has its identity.
    if (stamp)
        identity = identity_of(*stamp, *text);
    return trains_from_json(*text);
}

Path trains_beside(const Path &layout_file) {
    return layout_file.parent_path() /
           (layout_name_from_path(layout_file) + std::string(kTrainsSuffix));
}

Result<PlanRead> read_plan(const tracklib::Library &lib, const Path &path,
                           const std::optional<Path> &remembered, const sim::SimConfig &config,
                           bool view, const ground::HeldParts &held) {
    std::optional<FileIdentity> identity;
    auto loaded = read_layout(path, identity);
    if (!loaded.ok())
        return loaded.take_error();
    Layout &layout = *loaded;
    PlanRead read;
    read.identity = identity;
    // Done before the simulator and the session take the layout, so both see the refreshed values.
    read.derived = edit::refresh_derived(layout);

    std::vector<Path> candidates;
    if (remembered)
        candidates.push_back(*remembered);
    candidates.push_back(trains_beside(path));
    candidates.push_back(path.parent_path() / (layout.name + std::string(kTrainsSuffix)));
    // The first file that exists decides: when it fails to read, the later candidates are not
    // tried.
    if (auto found = std::find_if(candidates.begin(), candidates.end(), file_exists);
        found != candidates.end()) {
        read.trains_file = *found;
        if (auto trains = read_trains(*found, read.trains_identity); trains.ok())
            read.trains = std::move(*trains);
        else
            read.trains_error = trains.error();
    }

    // The trains the plan opens with: none when their file did not read.
    read.sim = plan_sim_of(layout, read.trains_error ? TrainsFile{} : read.trains, config, view);
    // `layout` is moved from here on; what follows reads `session->layout()`.
    read.session.emplace(lib, std::move(layout), path);
    read.session->prepare_edits();
    read.ids = LayoutIds::build(read.session->layout());
    read.drawn.refresh(read.session->layout(), 0);
    read.ground_part = ground::read_ground(read.session->layout(), held);
    read.piece_facts = PlanFacts::find(read.session->layout(), lib);
    read.level_counts = layers::objects_per_level(read.session->layout());
    // Taken here, the first edit after the open compares the plan with them
    // instead of copying every edge's texts and counting again on the frame.
    (void)layers::take_level_inputs(read.level_inputs, read.session->layout());
    read.gaps = PlanFacts::find_gaps(read.session->layout());
    return read;
}

// Returns at once when neither job is set.
void PlanOpening::wait() const {
    if (job)
        job->wait();
    if (import)
        import->wait();
}

} // namespace cv::gui
