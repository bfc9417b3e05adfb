// The scenario file's records, described once: keys in any order, unknown
// keys skipped, repeated keys refused, every record also readable in its
// array form.

#include <algorithm>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "cv/base/read_file.hpp"
#include "cv/base/text.hpp"
#include "cv/base/utf8.hpp"
#include "cv/json/record.hpp"
#include "cv/layout/file/codecs.hpp"
#include "cv/server/scenario.hpp"
#include "cv/sim/codecs.hpp"

namespace cv::json {

namespace scn = server::scenario;

// The tag is the value that the union's tag_key selects by, so this trigger reads as {"type":
// "At", "t_ms": 500}.
template <> struct Record<scn::trigger::At> {
    using S = scn::trigger::At;
    static constexpr std::string_view name = "At", tag = "At";
    static constexpr std::tuple fields{
        req("t_ms", &S::t_ms),
    };
};
// Only the address is required. play uses `active` as part of the key it files the item under, and
// adds delay_ms to the time of the report.
template <> struct Record<scn::trigger::Sensor> {
    using S = scn::trigger::Sensor;
    static constexpr std::string_view name = "Sensor", tag = "Sensor";
    static constexpr std::tuple fields{
        req("address", &S::address),
        opt("active", &S::active),
        opt("delay_ms", &S::delay_ms),
    };
};
// An alternative is told by its "type" value, so each record of the variant needs a tag of its
// own.
template <> struct Union<scn::Trigger> {
    static constexpr std::string_view name = "Trigger", tag_key = "type";
};

template <> struct Record<scn::expect::SensorActiveBy> {
    using S = scn::expect::SensorActiveBy;
    static constexpr std::string_view name = "SensorActiveBy", tag = "SensorActiveBy";
    static constexpr std::tuple fields{
        req("address", &S::address),
        req("by_ms", &S::by_ms),
    };
};
template <> struct Record<scn::expect::SensorSequence> {
    using S = scn::expect::SensorSequence;
    static constexpr std::string_view name = "SensorSequence", tag = "SensorSequence";
    static constexpr std::tuple fields{
        req("addresses", &S::addresses),
    };
};
// `whole` chooses between the two tests of train_in_block: touching the block, or lying inside it
// with the whole length.
template <> struct Record<scn::expect::TrainInBlockBy> {
    using S = scn::expect::TrainInBlockBy;
    static constexpr std::string_view name = "TrainInBlockBy", tag = "TrainInBlockBy";
    static constexpr std::tuple fields{
        req("train", &S::train),
        req("block", &S::block),
        req("by_ms", &S::by_ms),
        opt("whole", &S::whole),
    };
};
// A kind spelled wrong ("collision") would match no event: a NoEvents of it
// passes whatever happens, an EventOccurs fails for a reason nobody sees.
inline const std::vector<std::string_view> &event_kind_names() {
    // Builds one default value of each alternative of EventKind and asks for its name, so a kind
    // added to the variant is known here without an edit. Each alternative must therefore be
    // default-constructible. The values are temporaries, so the names must not point into them.
    static const std::vector<std::string_view> names = []<std::size_t... I>(std::index_sequence<I...>) {
        return std::vector<std::string_view>{sim::kind_name(sim::EventKind{std::in_place_index<I>})...};
    }(std::make_index_sequence<std::variant_size_v<sim::EventKind>>{});
    return names;
}
// The match is exact, case included. The error lists the known kinds, so that the right spelling
// can be copied from it.
inline Status known_kind(const std::string &kind) {
    const auto &names = event_kind_names();
    if (std::find(names.begin(), names.end(), kind) != names.end())
        return {};
    return fail(fmt::format("unknown event kind \"{}\": the kinds are {}", shown_text(kind), fmt::join(names, ", ")));
}
// Stops at the first unknown kind. An empty list passes, and has its own meaning in the
// evaluation: any fault offends.
inline Status known_kinds(const std::vector<std::string> &kinds) {
    for (const std::string &k : kinds)
        CV_TRY(known_kind(k));
    return {};
}

template <> struct Record<scn::expect::NoEvents> {
    using S = scn::expect::NoEvents;
    static constexpr std::string_view name = "NoEvents", tag = "NoEvents";
    static constexpr std::tuple fields{
        opt("kinds", &S::kinds).checked(&known_kinds),
    };
};
// Without by_ms the event may come at any time of the run, and the failure text then names no
// limit.
template <> struct Record<scn::expect::EventOccurs> {
    using S = scn::expect::EventOccurs;
    static constexpr std::string_view name = "EventOccurs", tag = "EventOccurs";
    static constexpr std::tuple fields{
        req("kind", &S::kind).checked(&known_kind),
        opt("by_ms", &S::by_ms, Omit::Absent),
    };
};
template <> struct Union<scn::Expectation> {
    static constexpr std::string_view name = "Expectation", tag_key = "type";
};

// Has no tag, as it is not an alternative of a union: the key `on` holds the trigger, which has
// one.
template <> struct Record<scn::ScriptItem> {
    using S = scn::ScriptItem;
    static constexpr std::string_view name = "ScriptItem";
    static constexpr std::tuple fields{
        req("on", &S::on),
        req("commands", &S::commands),
        opt("repeat", &S::repeat),
    };
};

// The limit itself is allowed. play ends only when this time is reached, so it also bounds the
// work: one day is 86,400,000 ms, or 8,640,000 ticks of 10 ms.
inline Status at_most_one_day(const u64 &ms) {
    if (ms <= scn::kMaxSimTimeMs)
        return {};
    return fail(invalid_value(fmt::format("integer `{}`", ms),
                              fmt::format("`max_sim_time_ms` of at most {} (one simulated day)", scn::kMaxSimTimeMs)));
}

// max_sim_time_ms has to be given because nothing else ends play's loop, not even a script that
// has run out or expectations already met.
template <> struct Record<scn::Scenario> {
    using S = scn::Scenario;
    static constexpr std::string_view name = "Scenario";
    static constexpr std::tuple fields{
        opt("name", &S::name),
        req("layout", &S::layout),
        req("trains", &S::trains),
        opt("seed", &S::seed),
        opt("time_factor", &S::time_factor),
        opt("placements", &S::placements),
        opt("turnouts", &S::turnouts),
        opt("script", &S::script),
        opt("expect", &S::expect),
        req("max_sim_time_ms", &S::max_sim_time_ms).checked(&at_most_one_day),
    };
};

} // namespace cv::json

// These lines must stay below the specialisations above, since a template specialisation has to be
// declared before its first use.
CV_JSON_DEFINE_RECORD(cv::server::scenario::trigger::At);
CV_JSON_DEFINE_RECORD(cv::server::scenario::trigger::Sensor);
CV_JSON_DEFINE_CODEC(cv::server::scenario::Trigger);
CV_JSON_DEFINE_RECORD(cv::server::scenario::expect::SensorActiveBy);
CV_JSON_DEFINE_RECORD(cv::server::scenario::expect::SensorSequence);
CV_JSON_DEFINE_RECORD(cv::server::scenario::expect::TrainInBlockBy);
CV_JSON_DEFINE_RECORD(cv::server::scenario::expect::NoEvents);
CV_JSON_DEFINE_RECORD(cv::server::scenario::expect::EventOccurs);
CV_JSON_DEFINE_CODEC(cv::server::scenario::Expectation);
CV_JSON_DEFINE_RECORD(cv::server::scenario::ScriptItem);
CV_JSON_DEFINE_RECORD(cv::server::scenario::Scenario);

namespace cv::server::scenario {

Result<Scenario> Scenario::from_json(std::string_view text) { return json::from_library_text<Scenario>(text); }

// The size limit applies while reading, before any parsing. UTF-8 and parse errors get the path
// put in front here; an error of read_file is passed on as it is. The layout and trains paths stay
// as written, and run_file resolves them.
Result<Scenario> Scenario::load(const std::filesystem::path &path) {
    CV_ASSIGN_OR_RETURN(std::string text, read_file(path, FileLimit{kMaxFileBytes, "a scenario file"}));
    if (!utf8::valid(text))
        return fail(path.string() + ": stream did not contain valid UTF-8");
    auto s = from_json(text);
    if (!s.ok())
        return fail(path.string() + ": " + s.error());
    return s;
}

} // namespace cv::server::scenario
