// Drives the demo with every fault on and prints its event log, one event
// line per line: `cv-sim-demo-driver <seed> <ticks>`. The replay test runs
// it twice as separate processes and compares what they print.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "cv/sim/codecs.hpp"
#include "cv/sim/fixtures.hpp"
#include "cv/sim/lib.hpp"

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: cv-sim-demo-driver <seed> <ticks>\n");
        return 2;
    }
    const cv::u64 seed = std::strtoull(argv[1], nullptr, 10);
    const long ticks = std::strtol(argv[2], nullptr, 10);
    auto built = cv::sim::Sim::create(cv::sim::demo::layout(), cv::sim::SimConfig{.seed = seed});
    if (!built.ok()) {
        std::fprintf(stderr, "%s\n", built.error().c_str());
        return 1;
    }
    cv::sim::Sim s = std::move(built).value();
    s.set_trains(cv::sim::demo::trains());
    if (s.place(s.trains_file.placements[0])) {
        std::fprintf(stderr, "the demo train does not fit\n");
        return 1;
    }
    cv::sim::Realism faults;
    faults.enabled = true;
    faults.dropout_every_s = 2;
    faults.stuck_every_m = 5;
    faults.unstick_after_s = 1;
    s.set_realism(faults);
    s.apply_command(cv::sim::cmd::Power{true});
    s.apply_command(cv::sim::cmd::LocoSpeed{3, 100, true, {}});
    for (long i = 0; i < ticks; ++i)
        s.tick();
    for (const cv::sim::SimEvent &e : s.events)
        std::printf("%s\n", cv::sim::event_line(e).c_str());
    return 0;
}
