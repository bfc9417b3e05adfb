#include "cv/server/scenario.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include <fmt/format.h>
#include <openssl/evp.h>

#include "cv/base/atomic_file.hpp"
#include "cv/base/check.hpp"
#include "cv/base/utf8.hpp"
#include "cv/layout/file/layout_file.hpp"
#include "cv/layout/file/trains_file.hpp"
#include "cv/server/core_sim.hpp"
#include "cv/server/sim_server.hpp"
#include "cv/server/with_trains.hpp"

namespace cv::server::scenario {

namespace {

constexpr u64 kTickMs = 10;
constexpr u64 kDefaultSwitchMs = 300;
constexpr std::size_t kListedOffences = 5;

u64 ceil_div(u64 a, u64 b) { return a / b + (a % b != 0 ? 1 : 0); }

// Read whole as UTF-8 and parsed; errors "<path>: <loader's message>".
template <class T, class Parse>
Result<T> load_text(const std::filesystem::path &path, Parse parse) {
    auto text = read_file(path);
    if (!text.ok())
        return fail(path.string() + ": " + std::string(error_prefix(ErrorKind::io)) +
                    text.error().substr(std::min(text.error().size(), path.string().size() + 2)));
    if (!utf8::valid(*text))
        return fail(path.string() + ": " + std::string(error_prefix(ErrorKind::io)) +
                    "stream did not contain valid UTF-8");
    auto parsed = parse(*text);
    if (!parsed.ok())
        return fail(path.string() + ": " + parsed.error());
    return parsed;
}

std::string list_text(const std::vector<std::uint16_t> &v) {
    std::string out = "[";
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (i)
            out += ", ";
        out += std::to_string(v[i]);
    }
    return out + "]";
}

const sim::event::Sensor *sensor_event(const sim::SimEvent &e) {
    return std::get_if<sim::event::Sensor>(&e.kind);
}

// The evaluation of the expectations over the whole log, in their order.
class Evaluation {
public:
    Evaluation(const std::vector<sim::SimEvent> &events, u64 t0) : events_(events), t0_(t0) {}

    u64 scenario_time(const sim::SimEvent &e) const { return e.t_ms < t0_ ? 0 : e.t_ms - t0_; }

    void check(const expect::SensorActiveBy &x, std::vector<std::string> &out) const {
        for (const sim::SimEvent &e : events_)
            if (auto *s = sensor_event(e); s && s->address == x.address && s->active && scenario_time(e) <= x.by_ms)
                return;
        out.push_back(fmt::format("sensor {} not active by {} ms", x.address, x.by_ms));
    }

    void check(const expect::SensorSequence &x, std::vector<std::string> &out) const {
        std::vector<std::uint16_t> seen;
        for (const sim::SimEvent &e : events_)
            if (auto *s = sensor_event(e); s && s->active &&
                                           std::find(x.addresses.begin(), x.addresses.end(), s->address) !=
                                               x.addresses.end())
                seen.push_back(s->address);
        if (seen != x.addresses)
            out.push_back(fmt::format("sensor sequence {}, expected {}", list_text(seen), list_text(x.addresses)));
    }

    void check(const expect::NoEvents &x, std::vector<std::string> &out) const {
        std::size_t offending = 0;
        for (const sim::SimEvent &e : events_) {
            std::string_view kind = sim::kind_name(e.kind);
            const bool listed = x.kinds.empty() ? sim::is_fault(e)
                                                : std::find(x.kinds.begin(), x.kinds.end(), kind) != x.kinds.end();
            if (!listed)
                continue;
            if (++offending <= kListedOffences)
                out.push_back(
                    fmt::format("unexpected event at {} ms: {}", scenario_time(e), sim::event_kind_text(e.kind)));
        }
        if (offending > kListedOffences)
            out.push_back(fmt::format("... and {} more", offending - kListedOffences));
    }

    void check(const expect::EventOccurs &x, std::vector<std::string> &out) const {
        for (const sim::SimEvent &e : events_)
            if (sim::kind_name(e.kind) == x.kind && (!x.by_ms || scenario_time(e) <= *x.by_ms))
                return;
        out.push_back(x.by_ms ? fmt::format("no {} event by {} ms", x.kind, *x.by_ms)
                              : fmt::format("no {} event", x.kind));
    }

    static void check(const expect::TrainInBlockBy &x, std::optional<u64> met, std::vector<std::string> &out) {
        if (!met)
            out.push_back(fmt::format("train {} never {} block {}", x.train, x.whole ? "wholly inside" : "in", x.block));
        else if (*met > x.by_ms)
            out.push_back(fmt::format("train {} reached block {} at {} ms, after {} ms", x.train, x.block, *met,
                                      x.by_ms));
    }

private:
    const std::vector<sim::SimEvent> &events_;
    u64 t0_;
};

struct Pending {
    u64 due = 0;
    std::size_t item = 0;
};

} // namespace

bool train_in_block(const sim::Sim &s, std::string_view train, std::string_view block, bool whole) {
    const sim::SimTrain *t = nullptr;
    for (const sim::SimTrain &c : s.trains)
        if (c.name == train) {
            t = &c;
            break;
        }
    const Block *b = nullptr;
    for (const Block &c : s.layout.blocks)
        if (c.id == block) {
            b = &c;
            break;
        }
    if (!t || !b)
        return false;

    struct Span {
        std::string_view edge;
        double low, high;
    };
    std::vector<Span> spans;
    for (const std::string &sid : b->sections) {
        const Section *sec = section_by_id(s.layout, sid);
        if (!sec)
            continue;
        for (const Interval &iv : sec->intervals) {
            double from = std::isnan(iv.from_mm) ? iv.to_mm : iv.from_mm;
            double to = std::isnan(iv.to_mm) ? iv.from_mm : iv.to_mm;
            spans.push_back({iv.edge, std::min(from, to), std::max(from, to)});
        }
    }
    auto on_edge = [&](const sim::EdgeInterval &iv, auto pred) {
        const std::string &edge = s.layout.edges[iv.edge].id;
        return std::any_of(spans.begin(), spans.end(),
                           [&](const Span &sp) { return sp.edge == edge && pred(sp); });
    };
    const std::vector<sim::EdgeInterval> covered = t->path.intervals_between(s.index, 0, t->length_mm);
    if (whole)
        return std::all_of(covered.begin(), covered.end(), [&](const sim::EdgeInterval &iv) {
            return on_edge(iv, [&](const Span &sp) {
                return iv.from_mm >= sp.low - 0.5 && iv.to_mm <= sp.high + 0.5;
            });
        });
    return std::any_of(covered.begin(), covered.end(), [&](const sim::EdgeInterval &iv) {
        return on_edge(iv, [&](const Span &sp) { return iv.from_mm < sp.high && iv.to_mm > sp.low; });
    });
}

std::string event_log_hash(const std::vector<sim::SimEvent> &events) {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    CV_CHECK(ctx && EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) == 1, "SHA-256 is not available");
    std::string line;
    for (const sim::SimEvent &e : events) {
        line = sim::event_line(e);
        line.push_back('\n');
        CV_CHECK(EVP_DigestUpdate(ctx.get(), line.data(), line.size()) == 1, "SHA-256 update failed");
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    CV_CHECK(EVP_DigestFinal_ex(ctx.get(), digest, &len) == 1, "SHA-256 final failed");
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(2 * len);
    for (unsigned int i = 0; i < len; ++i) {
        out.push_back(kHex[digest[i] >> 4]);
        out.push_back(kHex[digest[i] & 0xf]);
    }
    return out;
}

u64 settle_ticks(const Layout &layout) {
    u64 n = ceil_div(kDefaultSwitchMs, kTickMs);
    for (const Turnout &t : layout.turnouts)
        n = std::max(n, ceil_div(t.switch_time_ms.value_or(kDefaultSwitchMs), kTickMs));
    return n;
}

Result<ScenarioResult> run(const Scenario &s, Layout layout, TrainsFile trains) {
    sim::SimConfig config;
    config.tick_ms = kTickMs;
    config.seed = s.seed;
    config.default_switch_ms = kDefaultSwitchMs;
    config.clearance_mm = 45.0;
    if (!s.placements.empty())
        trains.placements = s.placements;
    const u64 settle = settle_ticks(layout);

    CV_ASSIGN_OR_RETURN(sim::Sim created, sim::Sim::create(std::move(layout), config));
    auto owned = std::make_unique<CoreSim>(std::move(created));
    CoreSim *core = owned.get();
    CV_ASSIGN_OR_RETURN(std::unique_ptr<Simulator> sim, with_trains(std::move(owned), trains));
    return play(s, *sim, settle, [core](std::string_view train, std::string_view block, bool whole) {
        return train_in_block(core->core(), train, block, whole);
    });
}

ScenarioResult play(const Scenario &s, Simulator &sim, u64 settle, const InBlock &in_block) {
    const u64 tick_ms = sim.config().tick_ms;
    for (const auto &[id, position] : s.turnouts)
        sim.command(sim::cmd::SetTurnout{id, position}, std::nullopt);
    for (u64 i = 0; i < settle; ++i)
        sim.tick();
    const u64 t0 = sim.tick_count() * tick_ms;

    std::vector<bool> fired(s.script.size(), false);
    std::vector<std::optional<u64>> met(s.expect.size());
    std::vector<Pending> pending;
    std::size_t cursor = sim.events().size();
    auto send = [&](const ScriptItem &item) {
        for (const sim::Command &c : item.commands)
            sim.command(c, std::nullopt);
    };

    u64 now = 0;
    for (;;) {
        now = sim.tick_count() * tick_ms - t0;
        for (std::size_t i = 0; i < s.expect.size(); ++i)
            if (auto *x = std::get_if<expect::TrainInBlockBy>(&s.expect[i]);
                x && !met[i] && in_block(x->train, x->block, x->whole))
                met[i] = now;
        for (std::size_t i = 0; i < s.script.size(); ++i)
            if (auto *at = std::get_if<trigger::At>(&s.script[i].on); at && !fired[i] && now >= at->t_ms) {
                fired[i] = true;
                send(s.script[i]);
            }
        std::stable_sort(pending.begin(), pending.end(), [](const Pending &a, const Pending &b) {
            return a.due != b.due ? a.due < b.due : a.item < b.item;
        });
        std::size_t due = 0;
        while (due < pending.size() && pending[due].due <= now)
            send(s.script[pending[due++].item]);
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(due));
        if (now >= s.max_sim_time_ms)
            break;

        sim.tick();
        const u64 after = sim.tick_count() * tick_ms - t0;
        const std::vector<sim::SimEvent> &log = sim.events();
        for (; cursor < log.size(); ++cursor) {
            const sim::event::Sensor *report = sensor_event(log[cursor]);
            if (!report)
                continue;
            for (std::size_t i = 0; i < s.script.size(); ++i) {
                auto *on = std::get_if<trigger::Sensor>(&s.script[i].on);
                if (!on || on->address != report->address || on->active != report->active)
                    continue;
                if (!s.script[i].repeat && fired[i])
                    continue;
                fired[i] = true;
                const u64 at = after + on->delay_ms < after ? UINT64_MAX : after + on->delay_ms;
                pending.push_back({at, i});
            }
        }
    }

    ScenarioResult r;
    r.name = s.name;
    r.events = sim.events();
    Evaluation eval(r.events, t0);
    for (std::size_t i = 0; i < s.expect.size(); ++i)
        std::visit(
            [&](const auto &x) {
                using X = std::decay_t<decltype(x)>;
                if constexpr (std::is_same_v<X, expect::TrainInBlockBy>)
                    Evaluation::check(x, met[i], r.failures);
                else
                    eval.check(x, r.failures);
            },
            s.expect[i]);
    r.hash = event_log_hash(r.events);
    r.sim_ms = now;
    r.passed = r.failures.empty();
    return r;
}

Result<ScenarioResult> run_file(const std::filesystem::path &path) {
    CV_ASSIGN_OR_RETURN(Scenario s, Scenario::load(path));
    const std::filesystem::path base = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    const std::filesystem::path layout_path = base / s.layout;
    const std::filesystem::path trains_path = base / s.trains;
    CV_ASSIGN_OR_RETURN(Layout layout,
                        load_text<Layout>(layout_path, [](std::string_view t) { return layout_from_json(t); }));
    CV_ASSIGN_OR_RETURN(TrainsFile trains,
                        load_text<TrainsFile>(trains_path, [](std::string_view t) { return trains_from_json(t); }));
    return run(s, std::move(layout), std::move(trains));
}

} // namespace cv::server::scenario
