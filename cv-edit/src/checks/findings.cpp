/*
 * Merges the findings about a layout with those about its trains into one sorted problem list,
 * without the open ends. The layout's problems come from the registered checks, while the trains'
 * findings are made here and filtered by the layout's ignored issues. They are then inserted into
 * the sorted list, replacing the earlier trains' findings, so they can be renewed without running
 * the layout checks again.
 */
#include "cv/edit/findings.hpp"

#include <algorithm>
#include <map>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "cv/layout/consist.hpp"
#include "cv/layout/layout.hpp"
#include "cv/layout/long_ids.hpp"
#include "cv/layout/trains.hpp"

namespace cv::edit {

bool is_problem(const Issue &issue) { return issue.check != kOpenEndsCheck; }

// The pointers refer to the caller's findings and hold only as long as those are neither moved nor
// changed.
std::vector<const Issue *> problems_of(std::span<const Issue> findings) {
    std::vector<const Issue *> out;
    out.reserve(findings.size());
    for (const Issue &i : findings)
        if (is_problem(i))
            out.push_back(&i);
    return out;
}

std::vector<Issue> plan_problems(const Layout &l, const tracklib::Library &lib, const Extensions &ext) {
    // One issue per open end, none of them listed: not even made.
    std::vector<Issue> all = ext.run_checks(l, lib, kOpenEndsCheck);
    // Keeps the promise of the result whatever the checks return, since an extension may label its
    // issues as it likes.
    std::erase_if(all, [](const Issue &i) { return !is_problem(i); });
    return all;
}

namespace {

// The order of `Extensions::run_checks`: severity (highest first), object,
// message.
bool listed_before(const Issue &a, const Issue &b) {
    // Compared the other way round from the two below, so that the gravest come first.
    if (a.severity != b.severity)
        return a.severity > b.severity;
    if (const int by_object = a.object.compare(b.object))
        return by_object < 0;
    return a.message < b.message;
}

} // namespace

std::vector<Issue> trains_findings(const Layout &l, const TrainsFile &trains) {
    // A locomotive listed twice under one id is one locomotive.
    std::map<std::uint16_t, std::vector<std::string_view>> by_address;
    for (const Vehicle &v : trains.vehicles)
        if (const auto *loco = std::get_if<LocoSpec>(&v.kind)) {
            // The views point into trains, which outlives them here. The map is ordered, so the
            // findings come by rising address.
            std::vector<std::string_view> &ids = by_address[loco->address];
            if (std::find(ids.begin(), ids.end(), v.id) == ids.end())
                ids.push_back(v.id);
        }
    std::vector<Issue> out;
    const auto &ignored = l.settings.ignored_issues;
    // An ignored issue is recognised by its object and its exact message. Changing the wording of
    // a message below therefore brings back findings that users had chosen to ignore.
    auto keep = [&](Issue i) {
        if (std::none_of(ignored.begin(), ignored.end(), [&](const IgnoredIssue &g) {
                return g.object == i.object && g.message == i.message;
            }))
            out.push_back(std::move(i));
    };
    for (const auto &[address, ids] : by_address) {
        if (ids.size() < 2)
            continue;
        // All ids but the last are joined by commas. For a, b and c at address 3 the text reads
        // "a, b and c share address 3: one throttle drives them all", and the issue is attached to
        // a.
        const std::vector<std::string_view> others(ids.begin(), ids.end() - 1);
        const std::string first = fmt::format("{}", fmt::join(others, ", "));
        const std::string message =
            fmt::format("{} and {} share address {}: one throttle drives {}", first, ids.back(),
                        address, ids.size() == 2 ? "both" : "them all");
        Issue i = Issue::make(Severity::warning, std::string(ids.front()), message)
                      .with_check(kTrainsCheck)
                      .with_key(ids.size() == 2 ? "issue-loco-address" : "issue-loco-address-all",
                                {{"locos", IssueText{first}},
                                 {"last", IssueText{std::string(ids.back())}},
                                 {"address", IssueNum{static_cast<double>(address), 0}}});
        keep(std::move(i));
    }
    for (const SharedVehiclePlacement &s : shared_vehicle_placements(trains)) {
        Issue i = Issue::make(Severity::warning, s.train,
                              fmt::format("{} is left off the track: {} already runs in train {}", s.train,
                                          s.vehicle, s.other))
                      .with_check(kTrainsCheck)
                      .with_key("issue-train-shares-vehicle", {{"train", IssueText{s.train}},
                                                               {"vehicle", IssueText{s.vehicle}},
                                                               {"other", IssueText{s.other}}});
        keep(std::move(i));
    }
    for (const LongId &id : long_ids(trains))
        keep(Issue::make(Severity::warning, std::string(id.id), long_id_text(id))
                 .with_check(kTrainsCheck)
                 .with_key("issue-long-id", {{"where", IssueText{id.where}},
                                             {"bytes", IssueNum{static_cast<double>(id.id.size()), 0}},
                                             {"max", IssueNum{static_cast<double>(kMaxIdBytes), 0}}}));
    return out;
}

void put_trains_findings(std::vector<Issue> &findings, const Layout &l, const TrainsFile &trains) {
    put_trains_findings(findings, trains_findings(l, trains));
}

// Expects findings in the order of listed_before, which the binary search relies on, and leaves
// them so. The old trains' findings go first, so calling it again replaces them instead of
// doubling them.
void put_trains_findings(std::vector<Issue> &findings, std::vector<Issue> trains_found) {
    std::erase_if(findings, [](const Issue &i) { return i.check == kTrainsCheck; });
    for (Issue &i : trains_found) {
        // After every finding it does not go before, as a stable sort puts it.
        const auto at = std::upper_bound(findings.begin(), findings.end(), i, listed_before);
        findings.insert(at, std::move(i));
    }
}

std::vector<Issue> plan_problems(const Layout &l, const TrainsFile &trains,
                                 const tracklib::Library &lib, const Extensions &ext) {
    std::vector<Issue> all = plan_problems(l, lib, ext);
    put_trains_findings(all, l, trains);
    return all;
}

} // namespace cv::edit
