// `cv-sim run` on the demo files: result lines, event lines, the log file
// and its digest, failures and a scenario that cannot run.

#include <cstdio>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "cv/testing/earlier_files.hpp"
#include "process.hpp"
#include "program/run.hpp"

namespace cv::program::test {
namespace {

// The digest by the system's own tool, independent of the program's.
std::string sha256sum(const fs::path &p) {
    // The single quotes keep blanks and other shell characters of the path literal, so the path
    // itself must not hold a single quote.
    std::string cmd = "sha256sum '" + p.string() + "'";
    FILE *f = ::popen(cmd.c_str(), "r");
    // sha256sum prints the digest first, as 64 hex characters, then the file name. Reading stops
    // after those 64, and the extra byte stays zero.
    char buf[65] = {};
    // When popen fails, n is 0 and an empty string is returned, so the caller's comparison fails
    // instead of the test crashing.
    std::size_t n = f ? std::fread(buf, 1, 64, f) : 0;
    if (f)
        ::pclose(f);
    return std::string(buf, n);
}

// The temporary stream is closed at the end of the statement, so the text is complete on disk
// before the program under test is started.
void write(const fs::path &p, const std::string &text) { std::ofstream(p) << text; }

// Other tests make their variants by replacing or inserting text here. The two demo file names,
// each 19 characters long, and the key "max_sim_time_ms" must therefore keep this spelling. The
// 12000 ms appear as 12.0 in the result line.
const std::string kPass = R"({"name": "power", "layout": "demo.cv-layout.json", "trains": "demo.cv-trains.json",
  "max_sim_time_ms": 12000,
  "script": [{"on": {"type": "At", "t_ms": 0}, "commands": [{"type": "Power", "on": true}]}],
  "expect": [{"type": "EventOccurs", "kind": "Power", "by_ms": 0}, {"type": "NoEvents"}]})";
// There is no script, so no command is given in the 500 ms and both expectations must miss. There
// is no name either, which makes the result line fall back to the path.
const std::string kFail = R"({"layout": "demo.cv-layout.json", "trains": "demo.cv-trains.json",
  "max_sim_time_ms": 500,
  "expect": [{"type": "SensorActiveBy", "address": 99, "by_ms": 100}, {"type": "EventOccurs", "kind": "Collision"}]})";

// The groups are the verdict, the name, the simulated seconds, the seconds taken, the events, the
// observer's events and the start of the digest. The raw string leaves the \x escapes to the regex
// engine, which reads them as the three UTF-8 bytes of the dash. A name with blanks would not
// match.
const std::regex kResult(
    R"((PASS|FAIL) (\S+) \xE2\x80\x94 (\d+\.\d) s sim in (\d+\.\d\d) s, (\d+) events \((\d+) observer\), hash ([0-9a-f]{16})\n)");

TEST(RunCommand, PassingScenarioWithEventsAndLog) {
    TempDir dir;
    ASSERT_EQ(run({"demo", "s"}, dir.path()).status, 0);
    // The scenario goes into the folder the demo files were written to, because its layout and
    // trains are looked up beside it and not in the working directory.
    write(dir / "s/power.json", kPass);
    Ran r = run({"run", "s/power.json", "--log", "--events"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.out, m, kResult)) << r.out;
    EXPECT_EQ(m[1], "PASS");
    EXPECT_EQ(m[2], "power");
    EXPECT_EQ(m[3], "12.0");
    EXPECT_EQ(m[6], "0");
    const std::string log = slurp(dir / "s/log.jsonl");
    // The hash of the result line is the first 16 of the digest's 64 hex digits.
    EXPECT_EQ(sha256sum(dir / "s/log.jsonl").substr(0, 16), m[7].str());
    // One event line per log line, before the result line.
    std::size_t lines = 0;
    for (char c : log)
        lines += c == '\n' ? 1 : 0;
    EXPECT_EQ(std::to_string(lines), m[5].str());
    // A reverse search from position 0 can match only at the very start, so this checks how the
    // log begins.
    EXPECT_EQ(log.rfind("{\"t_ms\":", 0), 0u);
    std::regex event_line(R"(  [ \d]{9} ms  \{"kind":"[A-Za-z]+".*\}\n)");
    std::size_t event_lines = 0;
    for (auto it = std::sregex_iterator(r.out.begin(), r.out.end(), event_line); it != std::sregex_iterator(); ++it)
        ++event_lines;
    EXPECT_EQ(event_lines, lines);
    // The result line never has two blanks in a row, so the first pair found belongs to an event
    // line. Without event lines the search gives npos and the check fails.
    EXPECT_LT(r.out.find("  "), r.out.find("PASS"));
}

// The real simulator drives F1 round the loop; sensor 3 stops it.
TEST(RunCommand, ATrainStoppedBySensorReport) {
    TempDir dir;
    ASSERT_EQ(run({"demo", "."}, dir.path()).status, 0);
    // Address 3 is used twice here: for the loco in LocoSpeed and for the contact in Sensor. The
    // second entry has no time of its own. It fires on the sensor's report and sets the same loco
    // to 0 percent.
    write(dir / "stop.json", R"({"name": "stop", "layout": "demo.cv-layout.json", "trains": "demo.cv-trains.json",
      "max_sim_time_ms": 20000,
      "script": [
        {"on": {"type": "At", "t_ms": 0}, "commands": [{"type": "Power", "on": true},
          {"type": "LocoSpeed", "address": 3, "percent": 60, "forward": true}]},
        {"on": {"type": "Sensor", "address": 3}, "commands": [{"type": "LocoSpeed", "address": 3, "percent": 0,
          "forward": true}]}],
      "expect": [{"type": "SensorActiveBy", "address": 2, "by_ms": 15000},
                 {"type": "SensorSequence", "addresses": [2, 3]},
                 {"type": "TrainInBlockBy", "train": "F1", "block": "B2", "by_ms": 20000},
                 {"type": "NoEvents", "kinds": ["Collision"]}]})");
    Ran r = run({"run", "stop.json", "--log"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.out;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.out, m, kResult)) << r.out;
    EXPECT_EQ(m[1], "PASS");
    EXPECT_EQ(sha256sum(dir / "log.jsonl").substr(0, 16), m[7].str());
    // The stop command follows the report of sensor 3 in the same tick's pass.
    const std::string log = slurp(dir / "log.jsonl");
    const std::size_t report = log.find(R"("kind":"Sensor","address":3,"active":true)");
    ASSERT_NE(report, std::string::npos);
    // The search begins at the report, so a zero speed logged earlier cannot satisfy it.
    EXPECT_NE(log.find(R"("percent":0.0)", report), std::string::npos);
}

// A missed expectation gives status 1 but does not end the run: the next scenario is still run and
// its result printed.
TEST(RunCommand, FailuresAndTheirExitStatus) {
    TempDir dir;
    ASSERT_EQ(run({"demo", "."}, dir.path()).status, 0);
    write(dir / "pass.json", kPass);
    write(dir / "fail.json", kFail);
    Ran r = run({"run", "fail.json", "pass.json"}, dir.path());
    EXPECT_EQ(r.status, 1);
    std::smatch m;
    // The first match is the line of fail.json, since scenarios run in the order typed.
    ASSERT_TRUE(std::regex_search(r.out, m, kResult)) << r.out;
    EXPECT_EQ(m[1], "FAIL");
    EXPECT_EQ(m[2], "fail.json"); // no name: the path as typed
    EXPECT_EQ(m[3], "0.5");
    // This one string pins the layout of the output: a line of four blanks and a reason for each
    // miss, in the order of the expect list, with the next scenario's result directly after.
    EXPECT_NE(r.out.find("\n    sensor 99 not active by 100 ms\n    no Collision event\nPASS power "), std::string::npos)
        << r.out;
}

TEST(RunCommand, AScenarioThatCannotRunStopsTheRest) {
    TempDir dir;
    ASSERT_EQ(run({"demo", "."}, dir.path()).status, 0);
    write(dir / "a.json", kPass);
    std::string broken = kPass;
    // 19 is the length of the name that is cut out. The new name is as long, but need not be.
    broken.replace(broken.find("demo.cv-layout.json"), 19, "gone.cv-layout.json");
    write(dir / "b.json", broken);
    write(dir / "c.json", kPass);
    Ran r = run({"run", "a.json", "b.json", "c.json", "--log"}, dir.path());
    EXPECT_EQ(r.status, 1);
    // The single line is the result of a.json. The error of b.json goes to the error output, and
    // c.json is not started.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
    EXPECT_EQ(r.err.rfind("Error: running b.json\n\nCaused by:\n    ./gone.cv-layout.json: i/o: ", 0), 0u) << r.err;
    EXPECT_TRUE(fs::exists(dir / "a.log.jsonl"));
    // With several scenarios in one folder the logs take the scenarios' names, so this is where
    // the log of c.json would be.
    EXPECT_FALSE(fs::exists(dir / "c.log.jsonl"));
}

// Only regular files are read: /dev/zero would fill the memory and a FIFO
// would wait for a writer for ever.
TEST(RunCommand, FilesThatAreNotRegularFilesEndTheRunAtOnce) {
    TempDir dir;
    ASSERT_EQ(run({"demo", "."}, dir.path()).status, 0);
    // One FIFO stands in for a layout and the other for a scenario, so both ways of reading are
    // tried.
    ASSERT_EQ(::mkfifo((dir / "x.cv-layout.json").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((dir / "fifo.json").c_str(), 0600), 0);
    auto with_layout = [](const std::string &layout) {
        std::string s = kPass;
        return s.replace(s.find("demo.cv-layout.json"), 19, layout);
    };
    write(dir / "zero.json", with_layout("/dev/zero"));
    write(dir / "pipe.json", with_layout("x.cv-layout.json"));
    // A relative layout is named from the scenario's folder, hence the leading "./", while an
    // absolute one stays as it is. The error for the scenario file itself has no "i/o:".
    const std::pair<std::string, std::string> cases[] = {
        {"zero.json", "Error: running zero.json\n\nCaused by:\n    /dev/zero: i/o: not a regular file\n"},
        {"pipe.json", "Error: running pipe.json\n\nCaused by:\n    ./x.cv-layout.json: i/o: not a regular file\n"},
        {"fifo.json", "Error: running fifo.json\n\nCaused by:\n    fifo.json: not a regular file\n"},
    };
    for (const auto &[scenario, error] : cases) {
        Process p({"run", scenario}, dir.path());
        // A run that hangs fails here; the process is stopped at the end.
        ASSERT_FALSE(p.running_after(20000)) << scenario << " still running";
        EXPECT_EQ(p.wait(), 1) << scenario;
        EXPECT_EQ(p.err(), error);
    }
}

TEST(RunCommand, TrainsThatCannotBePlaced) {
    TempDir dir;
    ASSERT_EQ(run({"demo", "."}, dir.path()).status, 0);
    std::string s = kPass;
    // The text goes in just before an existing key and ends in a comma, so the scenario stays
    // valid JSON.
    s.insert(s.find("\"max_sim_time_ms\""),
             R"("placements": [{"consist": "F9", "front": {"edge": "e0", "offset_mm": 900, "heading": "AtoB"}}], )");
    write(dir / "p.json", s);
    Ran r = run({"run", "p.json"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error: running p.json\n\nCaused by:\n    unknown consist F9\n");
}

// An earlier editor's trains file whose train X holds L3, which F1 holds
// too: the run goes with X left off, said in a warning naming both trains.
TEST(RunCommand, ATrainSharingAVehicleWithAnEarlierOneIsLeftOff) {
    TempDir dir;
    cv::test::copy_earlier_plan("shared-vehicle", dir.path());
    std::string s = kPass;
    // Each name is looked up in the text as it then stands, since the first replacement makes it
    // longer: 29 characters take the place of 19.
    s.replace(s.find("demo.cv-layout.json"), 19, "shared-vehicle.cv-layout.json");
    s.replace(s.find("demo.cv-trains.json"), 19, "shared-vehicle.cv-trains.json");
    write(dir / "p.json", s);
    Ran r = run({"run", "p.json"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(r.out.starts_with("PASS power ")) << r.out;
    EXPECT_NE(r.out.find("\n    warning: train X not placed: L3 already runs in train F1: a vehicle is on the "
                         "track in one train at a time\n"),
              std::string::npos)
        << r.out;
}

TEST(RunCommand, LogPathsOfScenariosSharingAFolder) {
    // A scenario alone in its folder logs to log.jsonl. Several in one folder each get their own
    // name with the last ending replaced, so d.scn.json becomes d.scn.log.jsonl. Folders are
    // compared with ".." resolved, which counts x/../x with x, but the path returned keeps the
    // form typed.
    EXPECT_EQ(log_paths({"x/a.json", "x/b.json", "y/c.json", "x/../x/d.scn.json"}),
              (std::vector<Path>{"x/a.log.jsonl", "x/b.log.jsonl", "y/log.jsonl", "x/../x/d.scn.log.jsonl"}));
    EXPECT_EQ(log_paths({"a.json"}), std::vector<Path>{"log.jsonl"});
}

} // namespace
} // namespace cv::program::test
