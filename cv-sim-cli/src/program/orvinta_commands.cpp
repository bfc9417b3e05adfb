#include "program/orvinta_commands.hpp"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "cv/base/read_file.hpp"
#include "cv/base/terminal_text.hpp"
#include "cv/json/parse.hpp"
#include "cv/edit/extensions.hpp"
#include "cv/edit/findings.hpp"
#include "cv/edit/refresh.hpp"
#include "cv/layout/file/layout_file.hpp"
#include "cv/layout/issue.hpp"
#include "cv/layout/severity_word.hpp"
#include "cv/orvinta/assignments.hpp"
#include "cv/orvinta/registry.hpp"
#include "cv/orvinta/rolling_stock.hpp"
#include "cv/orvinta/snapshot.hpp"
#include "cv/tracklib/library.hpp"
#include "program/files.hpp"
#include "program/rocrail.hpp"

namespace cv::program {

namespace {

// Ids and names in the lines come from files: written so that none can
// rewrite the user's terminal.
void print_line(const std::string &line) { std::printf("%s\n", terminal_text(line).c_str()); }

// The registry a snapshot (or a bare registries object) holds; an error
// "reading <path>: <why>".
Result<ov::OvRegistry> read_registry(const Path &path) {
    auto text = read_regular_file(path);
    if (!text.ok())
        return fail(fmt::format("reading {}: {}", path.string(), text.error().reason));
    auto tree = json::parse(*text);
    if (!tree.ok())
        return fail(fmt::format("reading {}: {}", path.string(), tree.error()));
    if (auto known = ov::check_snapshot_version(*tree); !known.ok())
        return fail(fmt::format("reading {}: {}", path.string(), known.error()));
    return ov::OvRegistry::from_json(ov::registries_of(*tree));
}

// "sensor S1 (Bus 12) [Block 1 A enter]", "switch W12 (turnout_left, Bus [12])", …
std::vector<std::string> ov_unassigned(const ov::OvChecklist &c) {
    std::vector<std::string> out;
    for (const ov::SensorRow &s : c.sensors) {
        if (!s.target)
            out.push_back(fmt::format("sensor {} ({} {}) [{}]", s.name, s.interface, s.address, fmt::join(s.uses, ", ")));
        else if (s.problem)
            out.push_back(fmt::format("sensor {} on {}: {}", s.name, *s.target, *s.problem));
    }
    for (const ov::SwitchRow &s : c.switches)
        if (!s.turnout)
            out.push_back(fmt::format("switch {} ({}, {} [{}])", s.name, s.kind, s.interface, fmt::join(s.addresses, ", ")));
    for (const ov::BlockRow &b : c.blocks)
        if (!b.assigned)
            out.push_back(fmt::format("block {} not derived", b.name));
    for (const ov::LocoRow &l : c.locos)
        if (l.address && !l.vehicle)
            out.push_back(fmt::format("loco {} (addr {})", l.name, *l.address));
    for (const ov::TurntableRow &t : c.turntables) {
        if (!t.table) {
            out.push_back(fmt::format("{} {}", t.kind, t.name));
            continue;
        }
        for (const auto &[nr, name] : t.missing)
            out.push_back(fmt::format("{} {} track {} ({}): its block is not reached from {}", t.kind, t.name, nr, name,
                                      *t.table));
    }
    return out;
}

} // namespace

Status run_check(const cmd::Check &args, int &exit_status) {
    CV_ASSIGN_OR_RETURN(Layout layout, load_layout(args.layout).context("reading " + args.layout.string()));
    // The trains named, else those beside the plan, as the editor and
    // cv-mcp open them with it: their findings are the plan's too.
    std::optional<Path> trains_path = args.trains;
    if (!trains_path) {
        Path beside = args.layout.parent_path() /
                      fmt::format("{}.cv-trains.json", layout_name_from_path(args.layout));
        std::error_code ec;
        if (std::filesystem::exists(beside, ec) && !ec)
            trains_path = std::move(beside);
    }
    std::optional<TrainsFile> trains;
    if (trains_path) {
        CV_ASSIGN_OR_RETURN(TrainsFile t,
                            load_trains(*trains_path).context("reading " + trains_path->string()));
        trains = std::move(t);
    }
    const TrainsFile *trains_or_none = trains ? &*trains : nullptr;

    // The findings the editor's problems list and cv-mcp's `check` list, in
    // their words, of the plan as they open it, then the open ends those
    // list apart.
    static const edit::Extensions checks = edit::Extensions::make();
    Layout opened = layout;
    (void)edit::refresh_derived(opened);
    std::vector<Issue> found = checks.run_checks(opened, tracklib::Library::global());
    if (trains)
        edit::put_trains_findings(found, opened, *trains);
    std::vector<const Issue *> lines = edit::problems_of(found);
    for (const Issue &issue : found)
        if (!edit::is_problem(issue))
            lines.push_back(&issue);
    std::size_t problems = 0;
    for (const Issue *issue : lines) {
        problems += issue->severity == Severity::contradiction ? 1 : 0;
        if (args.quiet && issue->severity == Severity::hint)
            continue;
        print_line(fmt::format("{}: {}: {}", severity_word(issue->severity), issue->object,
                               issue->message));
    }

    std::optional<Path> snapshot = args.ov;
    if (!snapshot) {
        Path beside = ov::snapshot_path(args.layout);
        std::error_code ec;
        if (std::filesystem::exists(beside, ec) && !ec)
            snapshot = beside;
    }
    if (snapshot) {
        CV_ASSIGN_OR_RETURN(ov::OvRegistry registry, read_registry(*snapshot));
        const ov::OvChecklist list = ov::ov_checklist(registry, layout, trains_or_none);
        print_line(fmt::format("Orvinta checklist ({})", snapshot->string()));
        bool empty = true;
        for (const auto &[kind, count] : list.counts()) {
            print_line(fmt::format("checklist {}: {}/{}", kind, count.first, count.second));
            empty = empty && count.second == 0;
        }
        // The trains file, `[]` or another program's JSON named as the
        // snapshot is an empty registry: a check against it would pass on
        // nothing. The one beside the plan is the editor's, which writes
        // its lists empty once Orvinta has answered at all: that one holds
        // nothing to check, and is no problem.
        if (empty && args.ov) {
            print_line("the snapshot holds no sensors, switches, blocks or locos");
            ++problems;
        }
        for (const std::string &line : ov_unassigned(list)) {
            print_line("unassigned: " + line);
            ++problems;
        }
    }

    if (args.rocrail) {
        auto plan = rocrail::read_rocrail_file(*args.rocrail);
        if (!plan.ok())
            return fail(plan.error().text()).with_context("reading " + args.rocrail->string());
        const rocrail::RocrailChecklist list = rocrail::rocrail_checklist(*plan, layout, trains_or_none);
        for (const auto &[kind, count] : rocrail::rocrail_checklist_counts(list))
            print_line(fmt::format("checklist {}: {}/{}", kind, count.first, count.second));
        for (const std::string &line : rocrail::rocrail_unassigned(list)) {
            print_line("unassigned: " + line);
            ++problems;
        }
    }

    if (problems == 0) {
        print_line("clean");
        return {};
    }
    print_line(fmt::format("{} problem(s)", problems));
    exit_status = 1;
    return {};
}

Status run_ov_update(const cmd::OvUpdate &args) {
    CV_ASSIGN_OR_RETURN(ov::OvRegistry registry, read_registry(args.ov));
    CV_ASSIGN_OR_RETURN(TrainsFile trains, load_trains(args.trains).context("reading " + args.trains.string()));
    if (args.add) {
        const std::size_t locos = ov::add_ov_locos(trains, registry);
        const std::size_t cars = ov::add_ov_cars(trains, registry);
        print_line(fmt::format("added {} loco(s), {} car(s)", locos, cars));
    }
    const std::size_t locos = ov::update_locos_from_registry(trains, registry);
    const std::size_t cars = ov::update_cars_from_registry(trains, registry);
    const ov::TrainSync sync = ov::sync_ov_trains(trains, registry);
    print_line(fmt::format("updated {} loco(s), {} car(s), {} train(s), added {} train(s)", locos, cars, sync.updated,
                           sync.added));
    if (!sync.not_found.empty())
        print_line(fmt::format("not in the trains file: {}", fmt::join(sync.not_found, ", ")));
    std::fflush(stdout);
    return save_trains(args.trains, trains).context("writing " + args.trains.string());
}

} // namespace cv::program
