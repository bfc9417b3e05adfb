/*
 * Connects the server's edit and query interfaces to the editing session, the track library and
 * the mesh writer. `SessionHost` passes changes to its session and words the replies;
 * `EditServices` answers from the layout and trains it is given and from the catalogue, without a
 * session.
 */
#include "cv/server/edit_host.hpp"

#include "cv/edit/queries.hpp"
#include "cv/json/parse.hpp"
#include "cv/mesh/glb.hpp"
#include "cv/tracklib/kits.hpp"

namespace cv::server {

std::optional<std::string> SessionHost::folder() const {
    const auto &p = session_.path();
    if (!p)
        return std::nullopt;
    auto dir = p->parent_path();
    // A bare file name has an empty parent, which stands for the current folder: "plan.json" gives
    // ".", "plans/a.json" gives "plans".
    return dir.empty() ? std::string(".") : dir.string();
}

Result<EditHost::Applied> SessionHost::apply(const json::Value &command) {
    CV_ASSIGN_OR_RETURN(edit::SessionCommand c, edit::session_command_from_json(command));
    // Vehicle changes have their own session call and reply, and return false as the second member
    // of `Applied`, where edit commands return true.
    if (const auto *v = std::get_if<edit::SetVehicles>(&c)) {
        auto changed = session_.set_vehicles(v->request);
        if (!changed)
            return changed.take_error();
        return Applied{edit::reply_json(*changed), false};
    }
    // `std::get` throws for any other alternative, so a further kind of session command needs its
    // own branch before this line.
    auto outcome = session_.apply(std::get<edit::EditCommand>(c));
    if (!outcome)
        return outcome.take_error();
    return Applied{edit::reply_json(session_, *outcome), true};
}

Result<json::Value> SessionHost::history(std::string_view action) {
    auto step = session_.history(action);
    if (!step)
        return step.take_error();
    return edit::reply_json(session_, *step);
}

json::Value EditServices::plan_query(std::string_view what, const json::Value &args,
                                     const Layout &layout, const TrainsFile &trains) const {
    return edit::query(layout, trains, *lib_, extensions_, what, args);
}

Result<std::string> EditServices::placeholder_glb(double length, double width, double height,
                                                  bool round) const {
    return mesh::glb::write_glb(mesh::Mesh::prism(length, width, height, round), mesh::glb::kPlaceholderGrey);
}

std::optional<Services::KitModel> EditServices::kit_model(std::string_view maker, std::string_view part_no,
                                                          std::uint64_t max_glb_bytes) const {
    const tracklib::Kit *kit = tracklib::kits::find_kit(maker, part_no);
    if (!kit || !kit->model)
        return std::nullopt;
    // Tells two failures apart: above zero with no bytes means the model passed the limit, and the
    // answer carries that number alone; still zero means there is no model to give.
    std::uint64_t over = 0;
    auto glb = tracklib::kits::model_bytes(*kit->model, max_glb_bytes, &over);
    if (!glb && over > 0)
        return KitModel{{}, {}, {}, over};
    if (!glb)
        return std::nullopt;
    // The records' written form read back: objects ordered by key, as
    // answers are.
    auto animation = json::parse(json::to_text(kit->animation, false));
    auto lamps = json::parse(json::to_text(kit->lamps, false));
    // Either text failing to parse drops the whole answer, even though the model's bytes were
    // read.
    if (!animation.ok() || !lamps.ok())
        return std::nullopt;
    return KitModel{std::move(*glb), std::move(*animation), std::move(*lamps)};
}

} // namespace cv::server
