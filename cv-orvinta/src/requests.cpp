#include "cv/orvinta/dispatch.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <random>

#include <pthread.h>
#include <unistd.h>

#include <fmt/format.h>
#include <openssl/rand.h>

#include "util.hpp"

namespace cv::ov {

namespace {

json::Value request_id_value(std::string_view id) { return json::Value(id); }

std::string topic_of(std::string_view kind) { return fmt::format("{}.registry.request", kind); }

} // namespace

void Dispatch::request_add_many(std::vector<BusRequest> &out, std::string_view kind, std::string_view request_id,
                                std::vector<std::vector<std::string>> ids, std::vector<json::Value> items) {
    if (items.empty())
        return;
    log.push_back(fmt::format("{}: {} to create", kind, items.size()));
    pending[std::string(request_id)] = std::move(ids);
    json::Value list(json::Array(std::make_move_iterator(items.begin()), std::make_move_iterator(items.end())));
    json::Value payload;
    if (kind == "locomotive")
        payload = detail::obj({{"action", detail::obj({{"AddMany", detail::obj({{"items", std::move(list)}})}})},
                               {"request_id", request_id_value(request_id)}});
    else
        payload = detail::obj({{"action", json::Value("AddMany")},
                               {"items", std::move(list)},
                               {"request_id", request_id_value(request_id)}});
    out.push_back({topic_of(kind), std::move(payload)});
}

void Dispatch::request_updates(std::vector<BusRequest> &out, std::string_view kind, std::vector<OvUpdate> updates) {
    if (updates.empty())
        return;
    log.push_back(fmt::format("{}: {} to update", kind, updates.size()));
    for (std::size_t i = 0; i < updates.size(); ++i) {
        std::string id = fmt::format("cv-update-{}-{}", kind, i);
        json::Value fields = std::move(updates[i].fields);
        if (!fields.is_object())
            fields = json::Value(json::Object{});
        json::Value payload;
        if (kind == "locomotive") {
            payload = detail::obj({{"action", detail::obj({{"Update", std::move(fields)}})},
                                   {"request_id", request_id_value(id)}});
        } else {
            json::Object o = json::make_object(std::move(fields.as_object()));
            json::set_member(o, "action", json::Value("Update"));
            json::set_member(o, "request_id", request_id_value(id));
            payload = json::Value(std::move(o));
        }
        pending[id] = {};
        pending_updates[id] = {std::string(kind), std::move(updates[i].id)};
        out.push_back({topic_of(kind), std::move(payload)});
    }
}

bool Dispatch::awaits(const json::Value &payload) const {
    const json::Value *id = detail::string_member(payload, "request_id");
    return id && pending.count(std::string(id->as_string())) > 0;
}

json::Value ramp_entry(std::string_view sensor, double run_mm, double limit_mm) {
    // A run that is not a number (a block whose length could not be
    // measured) leaves no room rather than the whole ramp.
    const double room = std::isfinite(run_mm) ? std::max(run_mm - 60.0, 0.0) : 0.0;
    const double ramp = std::min(limit_mm, room);
    if (room > ramp)
        return detail::obj({{"pre_at", detail::obj({{"after_mm", detail::mm_value(room - ramp)},
                                                    {"sensor", json::Value(sensor)}})},
                            {"ramp_mm", detail::mm_value(ramp)}});
    return detail::obj({{"ramp_mm", detail::mm_value(ramp)}});
}

namespace {

// Counts the fork() calls this process came through, in the child: a
// pool drawn before the last one is stale. Asking the process id instead
// costs a system call per uuid.
std::atomic<unsigned> g_forks{0};

void count_fork_in_child() { g_forks.fetch_add(1, std::memory_order_relaxed); }

// Random bytes drawn a few hundred at a time: a send asks for a uuid per
// placed item, and each call into the generator costs more than the bytes
// it gives. A process made by fork() draws afresh, so that parent and child
// never hand out the same uuids; bytes handed out are wiped.
class RandomPool {
public:
    RandomPool() {
        static std::once_flag once;
        std::call_once(once, [] { ::pthread_atfork(nullptr, nullptr, count_fork_in_child); });
    }
    void take(unsigned char *out, std::size_t n) {
        if (used_ + n > bytes_.size() || forks_ != g_forks.load(std::memory_order_relaxed))
            refill();
        std::memcpy(out, bytes_.data() + used_, n);
        std::memset(bytes_.data() + used_, 0, n);
        used_ += n;
    }

private:
    void refill() {
        if (RAND_bytes(bytes_.data(), static_cast<int>(bytes_.size())) != 1) {
            // The system's source without OpenSSL's generator in front of it.
            std::random_device dev;
            for (unsigned char &c : bytes_)
                c = static_cast<unsigned char>(dev() & 0xFF);
        }
        used_ = 0;
        forks_ = g_forks.load(std::memory_order_relaxed);
    }

    std::array<unsigned char, 512> bytes_{};
    std::size_t used_ = bytes_.size();
    unsigned forks_ = 0;
};

} // namespace

std::string new_uuid_v4() {
    thread_local RandomPool pool;
    std::array<unsigned char, 16> b{};
    pool.take(b.data(), b.size());
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
    b[8] = static_cast<unsigned char>(((8u + (b[8] & 3u)) << 4) | (b[8] & 0x0Fu));
    // 8-4-4-4-12 lower-case hex digits.
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < b.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            out += '-';
        out += kHex[b[i] >> 4];
        out += kHex[b[i] & 0x0F];
    }
    return out;
}

namespace dispatch {

BusRequest route_generator_request(json::Value payload) {
    return {"route_generator.generate", std::move(payload)};
}

} // namespace dispatch

} // namespace cv::ov
