// The queries: their routing, the ones the server answers from its
// simulator, and the helpers they share.

#include "cv/server/queries.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "cv/base/base64.hpp"
#include "cv/base/file_names.hpp"
#include "cv/base/folder_path.hpp"
#include "cv/protocol/answers.hpp"
#include "cv/server/geometry_answer.hpp"
#include "cv/server/sim_server.hpp"

namespace cv::server {

namespace fs = std::filesystem;

namespace {

constexpr std::array<std::string_view, 12> kPlanQueries{
    "plan",     "runs",     "parts",     "rules",     "pieces",       "render",
    "library",  "problems", "vehicles",  "open_ends", "substructure", "longest_train"};

constexpr std::array<std::string_view, 3> kOutputMembers{"html", "pdf", "svg"};

json::Value obj(std::vector<json::Member> members) { return json::Value(json::make_object(std::move(members))); }

// Whether `a` and `b` are written as the same text: equal, with numbers of
// the same kind and doubles the same bit for bit (0.0 and -0.0 compare
// equal but are written apart).
bool same_text(const json::Value &a, const json::Value &b) {
    if (a.kind() != b.kind())
        return false;
    switch (a.kind()) {
    case json::Kind::Double:
        return std::bit_cast<std::uint64_t>(a.as_double()) == std::bit_cast<std::uint64_t>(b.as_double());
    case json::Kind::Array:
        return std::ranges::equal(a.as_array(), b.as_array(), same_text);
    case json::Kind::Object:
        return std::ranges::equal(a.as_object(), b.as_object(), [](const json::Member &x, const json::Member &y) {
            return x.key == y.key && same_text(x.value, y.value);
        });
    default:
        return a == b;
    }
}

// A name that leads into `folder` once "..", "." and links are resolved;
// without a folder the editor that writes the file decides.
bool inside_folder(std::string_view name, const std::optional<std::string> &folder) {
    if (name.empty())
        return false;
    return !folder || path_inside_folder(*folder, fs::path(name)).has_value();
}

bool has_extension(std::string_view name, std::string_view ext) {
    if (name.size() <= ext.size() + 1)
        return false;
    std::string_view tail = name.substr(name.size() - ext.size() - 1);
    if (tail.front() != '.')
        return false;
    for (std::size_t i = 0; i < ext.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(tail[i + 1])) != ext[i])
            return false;
    return true;
}

const json::Value *arg(const json::Value &args, std::string_view key) {
    return args.is_object() ? args.find(key) : nullptr;
}

std::optional<double> number_arg(const json::Value &args, std::string_view key) {
    const json::Value *v = arg(args, key);
    if (v && v->is_number())
        return v->to_double();
    return std::nullopt;
}

std::string string_arg(const json::Value &args, std::string_view key) {
    const json::Value *v = arg(args, key);
    return v && v->is_string() ? v->as_string() : std::string();
}

std::optional<double> positive_number(std::string_view s) {
    double v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v) || !(v > 0))
        return std::nullopt;
    return v;
}

} // namespace

std::optional<std::string> id_text(const json::Value &v) {
    if (v.is_string())
        return v.as_string();
    if (v.kind() == json::Kind::UInt)
        return std::to_string(v.as_uint());
    return std::nullopt;
}

std::string base64(std::string_view bytes) { return cv::base64(bytes); }

json::Value error_object(std::string text) { return obj({{"error", std::move(text)}}); }

bool is_plan_query(std::string_view what) {
    return std::find(kPlanQueries.begin(), kPlanQueries.end(), what) != kPlanQueries.end();
}

std::optional<json::Value> check_output_files(const json::Value &args,
                                              const std::optional<std::string> &folder) {
    if (!args.is_object())
        return std::nullopt;
    for (std::string_view ext : kOutputMembers) {
        const json::Value *v = args.find(ext);
        if (!v)
            continue;
        if (v->is_string())
            if (Status named = check_output_name(std::string_view(v->as_string())); !named.ok())
                return error_object(std::move(named).error());
        if (!v->is_string() || !has_extension(v->as_string(), ext))
            return error_object(fmt::format("{} must be a .{} file name in the layout's folder", ext, ext));
        if (!inside_folder(v->as_string(), folder))
            return error_object(fmt::format("{}: {} is not a file name in the layout's folder {}", ext,
                                            v->as_string(), folder.value_or("")));
    }
    return std::nullopt;
}

std::optional<PlaceholderSize> placeholder_size(std::string_view part_no) {
    PlaceholderSize s;
    std::size_t space = part_no.find(' ');
    if (space == std::string_view::npos)
        return std::nullopt;
    std::string_view shape = part_no.substr(0, space);
    if (shape == "round")
        s.round = true;
    else if (shape != "box")
        return std::nullopt;
    std::string_view dims = part_no.substr(space + 1);
    std::array<double *, 3> out{&s.length, &s.width, &s.height};
    for (std::size_t i = 0; i < 3; ++i) {
        std::size_t x = i < 2 ? dims.find('x') : dims.size();
        if (x == std::string_view::npos)
            return std::nullopt;
        auto v = positive_number(dims.substr(0, x));
        if (!v)
            return std::nullopt;
        *out[i] = *v;
        dims = i < 2 ? dims.substr(x + 1) : std::string_view();
    }
    return s;
}

// ---- routing ---------------------------------------------------------------------

std::optional<json::Value> SimServer::route_query(u64 client, protocol::ctl::Query q) {
    const ClientSlot *c = slot(client);
    const bool local_editor = c && c->addr.on_this_computer() && c->role == protocol::Role::Editor;
    // Files are written only for an editor on this computer, and only into
    // the layout's folder.
    if (q.args.is_object()) {
        if (!local_editor) {
            std::erase_if(q.args.as_object(), [](const json::Member &m) {
                return std::find(kOutputMembers.begin(), kOutputMembers.end(), m.key) != kOutputMembers.end();
            });
        } else {
            std::optional<std::string> folder = session ? session->folder() : std::nullopt;
            bool need_folder = !forward_to_host;
            if (need_folder && !folder) {
                for (std::string_view ext : kOutputMembers)
                    if (q.args.find(ext))
                        return error_object(fmt::format(
                            "{}: this simulator has no layout folder to write into (it writes beside a layout "
                            "file it edits: cv-sim serve --layout FILE --edit)",
                            ext));
            }
            if (auto bad = check_output_files(q.args, folder))
                return bad;
        }
    }
    const std::string &w = q.what;
    // The stand-in of a plan still being read has none of its trains: a
    // train placed or pushed there would be refused for a name the plan has.
    if (plan_to_come && (w == "push" || w == "place"))
        return error_object(std::string(kPlanToComeRefusal));
    if (w == "push")
        return push(q.args);
    if (w == "place")
        return place_train(q.args);
    // What a host with a frame answers on threads of its own: reading a
    // kit's model file, and the view document of the whole plan.
    if (forward_to_host && (w == "model" || w == "geometry")) {
        push_host_request(
            host::Query{client, std::move(q.what), std::move(q.args), q.since, q.limit});
        return std::nullopt;
    }
    if (w == "geometry") {
        auto ask = geometry_ask(q.args, q.since, q.limit);
        if (!ask.ok())
            return error_object(std::move(ask).error());
        send_line(client, geometry_parts_.answer(sim.get(), *ask, Clock::now(), kMaxQueuedOut).line);
        return std::nullopt;
    }
    if (w == "model")
        return model(q.args);
    if (w == "test_mode")
        return test_mode(q.args);
    if (is_plan_query(w)) {
        if (forward_to_host) {
            push_host_request(
                host::Query{client, std::move(q.what), std::move(q.args), q.since, q.limit});
            return std::nullopt;
        }
        if (w == "longest_train")
            return longest_train(q.args);
        if (session)
            return session->run_query(w, q.args);
        return services_->plan_query(w, q.args, sim->layout(), sim->trains());
    }
    if (w == "state") {
        send_line(client, state_line());
        return std::nullopt;
    }
    return query(w, q.since, q.limit);
}

json::Object SimServer::state_members() const {
    json::Array kinds;
    for (const std::string &k : observed_kinds)
        kinds.emplace_back(k);
    json::Array list;
    for (const ClientInfo &c : client_list())
        list.push_back(obj({{"name", c.name}, {"role", protocol::to_value(c.role)}, {"peer", c.addr.to_string()}}));
    json::Object o;
    o.reserve(6);
    o.push_back({json::Key("running"), json::Value(running)});
    o.push_back({json::Key("pause_on_observer"),
                 obj({{"enabled", pause_on_observer}, {"kinds", json::Value(std::move(kinds))}})});
    o.push_back({json::Key("paused_by"), paused_by ? protocol::event_value(*paused_by) : json::Value()});
    o.push_back({json::Key("time_factor"), json::Value(time_factor)});
    o.push_back({json::Key("clients"), json::Value(std::move(list))});
    // What becomes of an editor's Edit: the editor decides (applied at
    // once or offered to its user), the headless session applies it at
    // once whatever the client asked, or there is no plan to edit.
    o.push_back({json::Key("edits"), json::Value(forward_to_host ? "editor" : session ? "at_once" : "refused")});
    return o;
}

const std::string &SimServer::state_line() {
    json::Object members = state_members();
    KeptState &kept = kept_state_;
    const u64 serial = sim->state_serial();
    if (!kept.line.empty() && serial == kept.serial &&
        std::equal(members.begin(), members.end(), kept.members.begin(), kept.members.end(),
                   [](const json::Member &a, const json::Member &b) {
                       return a.key == b.key && same_text(a.value, b.value);
                   })) {
        ++kept.reused;
        return kept.line;
    }
    const std::size_t reused = kept.reused;
    kept = state_of(*sim, std::move(members));
    kept.reused = reused;
    return kept.line;
}

SimServer::KeptState SimServer::state_of(const Simulator &s, json::Object members) {
    KeptState made;
    made.serial = s.state_serial();
    made.members = members;
    made.line = protocol::ServerMsg(protocol::msg::QueryResult{"state", s.state_json_with(std::move(members))})
                    .to_line();
    return made;
}

void SimServer::take_state(KeptState made) {
    if (made.line.empty() || made.serial != sim->state_serial())
        return;
    made.reused = kept_state_.reused;
    kept_state_ = std::move(made);
}

std::size_t SimServer::states_from_kept() const { return kept_state_.reused; }

json::Value SimServer::query(std::string_view what, std::optional<u64> since, std::optional<std::size_t> limit) {
    if (what == "log") {
        const sim::EventLog &events = sim->events();
        const u64 total = events.size();
        const u64 lim = limit ? std::min<u64>(*limit, 5000) : 200;
        // Indices count from the first event ever logged; a window that
        // starts before the oldest event held starts at it instead.
        const u64 from = std::max(since ? std::min(*since, total) : (total > lim ? total - lim : 0), events.first());
        json::Array list;
        for (u64 i = from; i < total && i - from < lim; ++i) {
            json::Value e = protocol::event_value(events[i]);
            if (!e.is_object())
                e = json::Value(json::Object{});
            json::set_member(e.as_object(), "index", json::Value(static_cast<std::uint64_t>(i)));
            list.push_back(std::move(e));
        }
        json::Value answer = obj({{"total", json::Value(static_cast<std::uint64_t>(total))},
                                  {"from", json::Value(static_cast<std::uint64_t>(from))},
                                  {"events", json::Value(std::move(list))}});
        // Only once events were let go, so that answers before stay as they were.
        if (events.first() > 0)
            json::set_member(answer.as_object(), "dropped", json::Value(static_cast<std::uint64_t>(events.first())));
        return answer;
    }
    if (what == "state")
        return sim->state_json_with(state_members());
    if (what == "layout")
        return sim->layout_summary();
    if (what == "geometry")
        return sim->geometry();
    if (what == "placements") {
        json::Array list;
        for (const Placement &p : sim->placements())
            list.push_back(protocol::to_value(p));
        return json::Value(std::move(list));
    }
    // The name is echoed in `what` already: the text quotes only its start.
    constexpr std::size_t kQuoted = 200; // characters
    std::size_t cut = 0;
    for (std::size_t chars = 0; cut < what.size(); ++cut)
        if ((static_cast<unsigned char>(what[cut]) & 0xC0) != 0x80 && chars++ == kQuoted)
            break;
    return error_object(std::string("unknown query ") + std::string(what.substr(0, cut)) +
                        (cut < what.size() ? "..." : "") +
                        "; use \"state\", \"log\", \"layout\", \"placements\" or \"place\"");
}

json::Value SimServer::place_train(const json::Value &args) {
    auto field = [&](std::string_view k) -> std::optional<std::string> {
        const json::Value *v = arg(args, k);
        return v ? id_text(*v) : std::nullopt;
    };
    auto train = field("train"), block = field("block"), facing = field("facing");
    if (!train || !block || !facing)
        return error_object("train, block and facing are required");
    double distance = number_arg(args, "distance_mm").value_or(30.0);
    auto r = sim->place_in_block(*train, *block, *facing, distance);
    if (!r.ok())
        return error_object(std::move(r).error());
    return std::move(*r);
}

json::Value SimServer::push(const json::Value &args) {
    std::optional<std::string> train;
    if (const json::Value *v = arg(args, "train"); v && v->is_string())
        train = v->as_string();
    auto r = sim->push(train);
    if (!r.ok())
        return error_object(std::move(r).error());
    json::Array ids;
    for (std::string &id : *r)
        ids.emplace_back(std::move(id));
    return obj({{"pushed", json::Value(std::move(ids))}});
}

json::Value model_answer(const Services &services, const json::Value &args) {
    std::string maker = string_arg(args, "maker"), part_no = string_arg(args, "part_no");
    auto failed = [&](std::string text) {
        return obj({{"maker", maker}, {"part_no", part_no}, {"error", std::move(text)}});
    };
    if (maker == "placeholder") {
        auto size = placeholder_size(part_no);
        if (!size)
            return failed("not a placeholder's size");
        auto glb = services.placeholder_glb(size->length, size->width, size->height, size->round);
        if (!glb.ok())
            return failed(std::move(glb).error());
        return obj({{"maker", maker}, {"part_no", part_no}, {"glb", base64(*glb)}});
    }
    // Bounded before anything is read: the answer's line carries the model
    // in base64 (4 bytes for each 3) and must stay within kMaxQueuedOut.
    constexpr std::uint64_t kMaxGlb = (kMaxQueuedOut - (std::uint64_t{1} << 20)) / 4 * 3;
    auto kit = services.kit_model(maker, part_no, kMaxGlb);
    if (!kit)
        return failed("no model for that kit");
    if (kit->too_large > 0)
        return failed(fmt::format("the kit's model is {:.1f} MB, more than the {:.1f} MB a model answer can carry",
                                  static_cast<double>(kit->too_large) / (1 << 20),
                                  static_cast<double>(kMaxGlb) / (1 << 20)));
    return obj({{"maker", maker},
                {"part_no", part_no},
                {"glb", base64(kit->glb)},
                {"animation", std::move(kit->animation)},
                {"lamps", std::move(kit->lamps)}});
}

json::Value SimServer::model(const json::Value &args) { return model_answer(*services_, args); }

json::Value SimServer::test_mode(const json::Value &args) {
    if (args.is_object() && !args.as_object().empty()) {
        auto r = sim->patch_realism(args);
        if (!r.ok())
            return error_object(std::move(r).error());
        sim->set_realism(*r);
    }
    return sim->realism_json(sim->realism());
}

json::Value SimServer::longest_train(const json::Value &args) {
    const Layout &layout = session ? session->layout() : sim->layout();
    const TrainsFile &trains = session ? session->trains() : sim->trains();
    double least = number_arg(args, "min_grade_pct").value_or(0.5);
    auto runs = services_->longest_train(layout, trains, least);
    if (!runs.ok())
        return error_object(std::move(runs).error());
    json::Array list;
    for (const sim::GradeRun &r : *runs)
        list.push_back(protocol::to_value(r));
    return obj({{"runs", json::Value(std::move(list))}});
}

} // namespace cv::server
