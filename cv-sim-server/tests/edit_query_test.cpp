// Headless edits and history on the server's own session, and the queries.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "cv/json/parse.hpp"
#include "cv/json/write.hpp"

#include "cv/server/queries.hpp"
#include "cv/server/sim_server.hpp"
#include "fake_session.hpp"
#include "harness.hpp"

namespace cv::server {
namespace {

using test::Harness;
using Lines = std::vector<std::string>;

// A harness whose server has a plan of its own to edit, played by a fake session. Its replies and
// failures are fixed by the name of the command, so the tests can look at what the server does
// around an edit.
struct Headless : Harness {
    test::FakeSession *session = nullptr;
    Headless() {
        // Frames an hour apart stay out of the lines that the tests compare whole.
        server->frame_interval = std::chrono::hours(1);
        auto s = std::make_unique<test::FakeSession>();
        s->plan.name = "start";
        // One placement the fake simulator takes and one it refuses, to show that a rebuild goes
        // on after a refusal.
        s->trains_file.placements = {Placement{"F1", {"e0", 900, Dir::AtoB}, {}},
                                     Placement{"bad", {"e1", 0, Dir::AtoB}, {}}};
        // Kept for looking into the session later; the server owns it after the move.
        session = s.get();
        server->session = std::move(s);
    }
};

TEST(HeadlessEdit, RebuildsBeforeTheResultAndLogsSkippedPlacements) {
    Headless h;
    MemoryClient &ed = h.hello("editor");
    // A second client on an address of its own shows what everybody is told, as against what only
    // the editor gets.
    MemoryClient &v = h.hello("viewer", "127.0.0.1:2", "v");
    ed.send(R"({"type":"Edit","command":{"op":"add_piece"},"request_id":5})"
            "\n");
    h.poll();
    // What a rebuild sends to each client, in this order: the greeting with the new layout name,
    // the sensors, then the new revision.
    const Lines rebuild{R"({"type":"Welcome","sim_version":"0.2.0","protocol_version":1,"layout_name":"add_piece"})",
                        R"({"type":"SensorSnapshot","active":[],"sim_time_ms":0})",
                        R"({"type":"LayoutChanged","revision":1})"};
    Lines want = rebuild;
    // The result comes last, so an editor that reads it has already been told of the plan it
    // speaks of.
    want.push_back(R"({"type":"EditResult","request_id":5,"ok":true,"result":{"applied":"add_piece"}})");
    EXPECT_EQ(Harness::lines(ed), want);
    EXPECT_EQ(Harness::lines(v), rebuild);
    // The rebuild put another simulator in place. h.sim was set for the one before, so the new one
    // has to be fetched from the server.
    auto *next = dynamic_cast<test::FakeSim *>(h.server->sim.get());
    ASSERT_NE(next, nullptr);
    // F1 stands and "bad" was passed over: one refused train does not stop the rebuild.
    EXPECT_EQ(next->placed.size(), 1u);
    // The whole log is searched, because the rebuild may write other entries around this one.
    bool logged = false;
    for (const LogEntry &e : h.server->log_entries)
        logged |= e.text == "train bad not placed: unknown consist bad";
    EXPECT_TRUE(logged);
    // The set-up's sensor step is not sent as an event.
    h.poll(10);
    // A later poll brings the viewer nothing more.
    EXPECT_TRUE(Harness::lines(v).empty());
}

// The session accepts this edit but no simulator can be built from the result. The reply is
// therefore ok with a warning, and the server goes on with the simulator it has.
TEST(HeadlessEdit, APlanTheSimulatorCannotTakeIsToldToTheEditor) {
    Headless h;
    MemoryClient &ed = h.hello("editor");
    MemoryClient &v = h.hello("viewer", "127.0.0.1:2", "v");
    ed.send(R"({"type":"Edit","command":{"op":"unsimulable"},"request_id":6})"
            "\n");
    h.poll();
    // The edit stands; the simulator, and what the viewers see, stay as they were.
    EXPECT_EQ(Harness::lines(ed),
              Lines{R"({"type":"EditResult","request_id":6,"ok":true,"result":{"applied":"unsimulable","warnings":[)"
                    R"("the changed plan cannot be simulated: edge e1: length nan mm is not a length; )"
                    R"(the simulator keeps the plan it had before this edit"]}})"});
    EXPECT_TRUE(Harness::lines(v).empty());
    // The revision counts rebuilds that took effect, and here none did.
    EXPECT_EQ(h.server->layout_revision, 0u);
    // The log carries the reason alone; the remark about the plan being kept is only in the
    // editor's reply.
    EXPECT_EQ(h.last_log(), "the changed plan cannot be simulated: edge e1: length nan mm is not a length");
    // The very same object, not an equal one built again.
    EXPECT_EQ(h.server->sim.get(), h.sim);

    // A history step to a plan the simulator cannot take says so as well.
    ed.send(R"({"type":"History","action":"redo","request_id":7})"
            "\n");
    h.poll();
    // The warning ends with the name of the action, "redo" here and "edit" above.
    EXPECT_EQ(Harness::lines(ed),
              Lines{R"({"type":"EditResult","request_id":7,"ok":true,"result":{"done":"redo","warnings":[)"
                    R"("the changed plan cannot be simulated: edge e1: length nan mm is not a length; )"
                    R"(the simulator keeps the plan it had before this redo"]}})"});
    EXPECT_TRUE(Harness::lines(v).empty());
    EXPECT_EQ(h.server->sim.get(), h.sim);
}

TEST(HeadlessEdit, FailuresAndTheOtherRoads) {
    Headless h;
    MemoryClient &ed = h.hello("editor");
    // The first and last requests have no request_id, and their answers leave the field out
    // instead of sending a zero or null. The two between them change vehicles or save, which needs
    // no new simulator.
    ed.send(R"({"type":"Edit","command":{"op":"fail"}})"
            "\n"
            R"({"type":"Edit","command":{"op":"set_vehicles","kind":"all"},"request_id":1})"
            "\n"
            R"({"type":"History","action":"save","request_id":2})"
            "\n"
            R"({"type":"History","action":"Undo"})"
            "\n");
    h.poll();
    EXPECT_EQ(Harness::lines(ed),
              (Lines{R"({"type":"EditResult","ok":false,"message":"fail: nothing to do"})",
                     R"({"type":"EditResult","request_id":1,"ok":true,"result":{"vehicles":0}})",
                     R"({"type":"EditResult","request_id":2,"ok":true,"result":{"done":"save"}})",
                     R"({"type":"EditResult","ok":false,"message":"unknown history action Undo"})"}));
    EXPECT_EQ(h.server->layout_revision, 0u); // nothing was rebuilt
}

// The opposite order to an edit: the reply to a history action comes first, then the three lines
// of the rebuild.
TEST(HeadlessEdit, UndoAnswersBeforeTheRebuild) {
    Headless h;
    MemoryClient &ed = h.hello("editor");
    ed.send(R"({"type":"History","action":"undo"})"
            "\n");
    h.poll();
    Lines got = Harness::lines(ed);
    // One result and three rebuild lines, Welcome, SensorSnapshot and LayoutChanged. The count is
    // asserted because got[3] is read below.
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0], R"({"type":"EditResult","ok":true,"result":{"done":"undo"}})");
    EXPECT_EQ(got[3], R"({"type":"LayoutChanged","revision":1})");
}

TEST(HeadlessEdit, WithoutAPlanOrWithAHost) {
    // The plain harness sets no session, so there is nothing that an edit could work on.
    Harness h;
    MemoryClient &ed = h.hello("editor");
    ed.send(R"({"type":"Edit","command":{"op":"x"}})"
            "\n"
            R"({"type":"History","action":"redo","request_id":3})"
            "\n");
    h.server->frame_interval = std::chrono::hours(1);
    h.poll();
    // Edits and history actions are turned down with the same words; only the request_id differs.
    const std::string text = "this simulator has no plan to edit (start cv-sim serve with --edit, or use cv-gui)";
    Lines got = Harness::lines(ed);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], R"({"type":"EditResult","ok":false,"message":")" + text + "\"}");
    EXPECT_EQ(got[1], R"({"type":"EditResult","request_id":3,"ok":false,"message":")" + text + "\"}");
    // From here on, edits and selections are queued for the host program, and the client hears
    // nothing until the host answers.
    h.server->forward_to_host = true;
    ed.send(R"({"type":"Edit","command":{"op":"x"},"propose":true,"request_id":9})"
            "\n"
            R"({"type":"Select","ids":["a"],"hover":"b"})"
            "\n");
    h.poll();
    EXPECT_TRUE(Harness::lines(ed).empty());
    ASSERT_EQ(h.server->host_requests.size(), 2u);
    // std::get throws when the request is of another kind, so these lines also check the order in
    // which the two were queued.
    const auto &e = std::get<host::Edit>(h.server->host_requests[0]);
    EXPECT_TRUE(e.propose);
    EXPECT_EQ(e.request_id, 9u);
    EXPECT_EQ(std::get<host::Select>(h.server->host_requests[1]).hover, "b");
    // The host's answer finds its way back by client id and request id, which is why both have to
    // travel with the request.
    h.server->send_edit_result(ed.id(), 9, fail("rejected"));
    EXPECT_EQ(Harness::lines(ed), Lines{R"({"type":"EditResult","request_id":9,"ok":false,"message":"rejected"})"});
}

// The answer a query gets, by the client's role and place.
std::string ask(Harness &h, MemoryClient &c, const std::string &query) {
    // Sends one query, polls once and reads away all that came. The result is the QueryResult
    // line, else the last line, else an empty text, which the tests below use to see that a query
    // was passed on unanswered.
    c.send(query + "\n");
    h.poll();
    Lines got = Harness::lines(c);
    for (const std::string &l : got)
        if (l.rfind(R"({"type":"QueryResult")", 0) == 0)
            return l;
    return got.empty() ? "" : got.back();
}

TEST(Queries, LogWindows) {
    Harness h;
    h.server->frame_interval = std::chrono::hours(1);
    // Each event's reason carries its index, so a window's content can be checked against its
    // "from".
    for (int i = 0; i < 1000; ++i)
        h.sim->add_event(sim::event::Ignored{"r" + std::to_string(i)});
    MemoryClient &c = h.hello("controller");
    struct Case {
        std::string extra;
        u64 from;
        std::size_t count;
    };
    // Without "since" the window is the end of the log: 1000 - 200 = 800 by default, 1000 - 3 =
    // 997 for a limit of 3, and an empty window at 1000 for a limit of 0. A "since" past the end
    // is pulled back to 1000. A "since" of 990 leaves the 10 events up to the end.
    const Case cases[] = {
        {"", 800, 200}, {R"(,"since":990)", 990, 10}, {R"(,"since":5000)", 1000, 0},
        {R"(,"limit":9999,"since":0)", 0, 1000}, {R"(,"limit":0)", 1000, 0}, {R"(,"limit":3)", 997, 3},
    };
    for (const Case &k : cases) {
        // "since" and "limit" stand beside "what" in the query, not inside "args".
        auto got = json::parse(ask(h, c, R"({"type":"Query","what":"log")" + k.extra + "}"));
        ASSERT_TRUE(got.ok());
        const json::Value &data = *got->find("data");
        EXPECT_EQ(data.find("total")->as_uint(), 1000u);
        EXPECT_EQ(data.find("from")->as_uint(), k.from) << k.extra;
        json::ArrayView events = data.find("events")->as_array();
        ASSERT_EQ(events.size(), k.count) << k.extra;
        // An empty window has no front to look at.
        if (!events.empty()) {
            EXPECT_EQ(events.front().find("index")->as_uint(), k.from);
            EXPECT_EQ(events.front().find("reason")->as_string(), "r" + std::to_string(k.from));
        }
    }
    // Now there are 7000 events. The query asks for 9999 from the start and gets 5000, the most
    // that one answer holds.
    for (int i = 0; i < 6000; ++i)
        h.sim->add_event(sim::event::Ignored{"more"});
    auto capped = json::parse(ask(h, c, R"({"type":"Query","what":"log","since":0,"limit":9999})"));
    EXPECT_EQ(capped->find("data")->find("events")->as_array().size(), 5000u);
}

// Indices stay those of the whole log once the simulator lets its oldest
// events go; "dropped" says how many, and only then.
TEST(Queries, LogAfterOldEventsWereLetGo) {
    Harness h;
    h.server->frame_interval = std::chrono::hours(1);
    // A log that holds 100 events, so the 100 added next just fit and none has to go. The first
    // answer therefore has no "dropped" field, and it is compared whole to show that.
    h.sim->ring = sim::EventLog(100, sim::kMaxHeldBytes);
    for (int i = 0; i < 100; ++i)
        h.sim->add_event(sim::event::Ignored{"r" + std::to_string(i)});
    MemoryClient &c = h.hello("controller");
    EXPECT_EQ(ask(h, c, R"({"type":"Query","what":"log","since":99})"),
              R"({"type":"QueryResult","what":"log","data":{"events":[{"index":99,"kind":"Ignored","reason":"r99","t_ms":0}],"from":99,"total":100}})");
    // Another 900 push out the oldest 900, which leaves indices 900 to 999.
    for (int i = 100; i < 1000; ++i)
        h.sim->add_event(sim::event::Ignored{"r" + std::to_string(i)});
    struct Case {
        std::string extra;
        u64 from;
        std::size_t count;
    };
    // A window cannot start before the oldest event held: "since" 0 becomes 900, and a limit of
    // 500, which would start at 1000 - 500 = 500, also starts at 900 and yields 100 events.
    // Windows that lie within the held events come out as they would from a full log.
    const Case cases[] = {
        {"", 900, 100},           {R"(,"since":0)", 900, 100}, {R"(,"since":950)", 950, 50},
        {R"(,"since":5000)", 1000, 0}, {R"(,"limit":3)", 997, 3},   {R"(,"limit":500)", 900, 100},
    };
    for (const Case &k : cases) {
        auto got = json::parse(ask(h, c, R"({"type":"Query","what":"log")" + k.extra + "}"));
        ASSERT_TRUE(got.ok());
        // The total still counts the events that are gone.
        const json::Value &data = *got->find("data");
        EXPECT_EQ(data.find("total")->as_uint(), 1000u) << k.extra;
        EXPECT_EQ(data.find("dropped")->as_uint(), 900u) << k.extra;
        EXPECT_EQ(data.find("from")->as_uint(), k.from) << k.extra;
        json::ArrayView events = data.find("events")->as_array();
        ASSERT_EQ(events.size(), k.count) << k.extra;
        if (!events.empty()) {
            EXPECT_EQ(events.front().find("index")->as_uint(), k.from);
            EXPECT_EQ(events.front().find("reason")->as_string(), "r" + std::to_string(k.from));
        }
    }
}

// One table of queries and the exact data each is answered with. All of them run against the same
// server, so a query that changes something is seen by those after it.
TEST(Queries, AnswersByName) {
    Harness h;
    h.server->frame_interval = std::chrono::hours(1);
    // These two are the trains that a push query finds held: asked about train 7 it names both,
    // asked about F3 none.
    h.sim->held = {"F1", "F2"};
    h.sim->placed = {Placement{"ic2", {"12.1", 40, Dir::AtoB}, {}}};
    MemoryClient &c = h.hello("viewer", "127.0.0.1:3", "tablet");
    struct Case {
        std::string query, data;
    };
    // "é" takes two bytes in UTF-8, so 200 of them are 400 bytes. The limit on quoted names must
    // count characters, or the name of exactly 200 would already be cut.
    auto times = [](int n, std::string_view s) {
        std::string out;
        for (int i = 0; i < n; ++i)
            out += s;
        return out;
    };
    const std::string use = R"(; use \"state\", \"log\", \"layout\", \"placements\" or \"place\")";
    // The order matters for test_mode: it is switched on, then an unknown setting is refused, and
    // the query without arguments must still find it on. For "place", a train may be the number 3,
    // which is answered as the text "3", while -3 and 3.5 are no ids and count as missing. A
    // placeholder with a height of 0 has no valid size, which is a different error from a valid
    // size that cannot be drawn.
    const Case cases[] = {
        {R"({"type":"Query","what":"LOG"})",
         R"({"error":"unknown query LOG; use \"state\", \"log\", \"layout\", \"placements\" or \"place\""})"},
        // Long names are quoted by their first 200 characters.
        {R"({"type":"Query","what":")" + times(200, "é") + "\"}",
         R"({"error":"unknown query )" + times(200, "é") + use + "\"}"},
        {R"({"type":"Query","what":")" + times(250, "é") + "\"}",
         R"({"error":"unknown query )" + times(200, "é") + "..." + use + "\"}"},
        {R"({"type":"Query","what":"State"})",
         R"({"error":"unknown query State; use \"state\", \"log\", \"layout\", \"placements\" or \"place\""})"},
        {R"({"type":"Query","what":"state"})",
         R"({"clients":[{"name":"tablet","peer":"127.0.0.1:3","role":"viewer"}],"edits":"refused","layout":"loop_with_siding","pause_on_observer":{"enabled":false,"kinds":[]},"paused_by":null,"running":true,"time_factor":1.0})"},
        {R"({"type":"Query","what":"placements"})",
         R"([{"consist":"ic2","front":{"edge":"12.1","heading":"AtoB","offset_mm":40.0}}])"},
        {R"({"type":"Query","what":"layout"})", R"({"layout":"loop_with_siding"})"},
        {R"({"type":"Query","what":"place","args":{"train":3,"block":"B1","facing":"a"}})",
         R"({"block":"B1","distance_mm":30.0,"facing":"a","train":"3"})"},
        {R"({"type":"Query","what":"place","args":{"train":-3,"block":"B1","facing":"a"}})",
         R"({"error":"train, block and facing are required"})"},
        {R"({"type":"Query","what":"place","args":{"train":3.5,"block":"B1","facing":"a"}})",
         R"({"error":"train, block and facing are required"})"},
        {R"({"type":"Query","what":"place","args":{"train":"F1","block":"nowhere","facing":"a","distance_mm":5}})",
         R"({"error":"no block nowhere"})"},
        {R"({"type":"Query","what":"push","args":{"train":7}})", R"({"pushed":["F1","F2"]})"},
        {R"({"type":"Query","what":"push","args":{"train":"F3"}})", R"({"pushed":[]})"},
        {R"({"type":"Query","what":"push","args":{"train":"ghost"}})", R"({"error":"no train ghost"})"},
        {R"({"type":"Query","what":"model","args":{"maker":"placeholder","part_no":"box 10x20x0"}})",
         R"({"error":"not a placeholder's size","maker":"placeholder","part_no":"box 10x20x0"})"},
        {R"({"type":"Query","what":"model","args":{"maker":"placeholder","part_no":"round 40x40x120"}})",
         R"({"error":"placeholder models need the 3D model writer","maker":"placeholder","part_no":"round 40x40x120"})"},
        {R"({"type":"Query","what":"model","args":{"maker":"Faller","part_no":"1"}})",
         R"({"error":"no model for that kit","maker":"Faller","part_no":"1"})"},
        {R"({"type":"Query","what":"test_mode","args":{"enabled":true}})", R"({"enabled":true})"},
        {R"({"type":"Query","what":"test_mode","args":{"zz":1}})", R"({"error":"unknown test-mode setting"})"},
        {R"({"type":"Query","what":"test_mode"})", R"({"enabled":true})"},
        {R"({"type":"Query","what":"plan"})", R"({"error":"plan: not built yet"})"},
        {R"({"type":"Query","what":"longest_train"})", R"({"runs":[]})"},
    };
    for (const Case &k : cases) {
        auto want = json::parse(k.query);
        std::string what = want->find("what")->as_string();
        // The name is echoed as it was sent, whatever its case or length; only the error text
        // shortens it.
        EXPECT_EQ(ask(h, c, k.query), R"({"type":"QueryResult","what":")" + what + R"(","data":)" + k.data + "}")
            << k.query;
    }
}

// Records the arguments the plan queries get.
class RecordingServices : public Services {
public:
    // Mutable because plan_query is const and yet has to write down its calls.
    mutable std::vector<std::string> seen;
    json::Value plan_query(std::string_view what, const json::Value &args, const Layout &,
                           const TrainsFile &) const override {
        // Name and arguments in one text show what reached the services after the server had dealt
        // with the query.
        seen.push_back(std::string(what) + " " + json::to_string(args, false));
        return json::Value(json::make_object({{"ok", true}}));
    }
    Result<std::vector<sim::GradeRun>> longest_train(const Layout &, const TrainsFile &,
                                                          double least) const override {
        // The limit is handed back as the run's grade, so the answer shows which value arrived:
        // min_grade_pct 2 comes out as grade_pct 2.0. The other fields get different numbers, so a
        // mix-up between them would show.
        return std::vector<sim::GradeRun>{{"r", "e", least, "t", 1, 2, 3, std::nullopt, "x"}};
    }
};

TEST(Queries, PlanQueriesByHostAndFilesOnlyForTheLocalEditor) {
    // Shared with the server, so the test can read `seen` while the server uses the same object.
    auto services = std::make_shared<RecordingServices>();
    Harness h(services);
    h.server->frame_interval = std::chrono::hours(1);
    // A viewer at another machine's address, as against the editor on the loopback address below.
    MemoryClient &lan = h.hello("viewer", "10.0.0.5:9", "lan");
    // The file name is taken out for this client and the rest goes on: the services see only the
    // scale, and no file is asked for.
    ask(h, lan, R"({"type":"Query","what":"render","args":{"svg":"a.svg","scale":2}})");
    MemoryClient &local = h.hello("editor", "127.0.0.1:9", "ed");
    // The local editor may name files, but a server without a layout folder has no place for them.
    // The query is refused before it reaches the services.
    std::string bad = ask(h, local, R"({"type":"Query","what":"render","args":{"svg":"a.svg"}})");
    EXPECT_EQ(bad, R"j({"type":"QueryResult","what":"render","data":{"error":"svg: this simulator has no layout folder to write into (it writes beside a layout file it edits: cv-sim serve --layout FILE --edit)"}})j");
    // A single entry, from the viewer's query; the editor's refused one is not in the list.
    EXPECT_EQ(services->seen, std::vector<std::string>{R"(render {"scale":2})"});
    EXPECT_EQ(ask(h, local, R"({"type":"Query","what":"longest_train","args":{"min_grade_pct":2}})"),
              R"({"type":"QueryResult","what":"longest_train","data":{"runs":[{"edge":"e","entry_speed_mm_s":2.0,"grade_pct":2.0,"min_speed_mm_s":3.0,"run":"r","text":"x","train":"t","train_length_mm":1.0}]}})");

    h.server->forward_to_host = true;
    // With a host in charge the query is passed on with its file name, and the client gets no line
    // yet.
    EXPECT_EQ(ask(h, local, R"({"type":"Query","what":"plan","since":3,"args":{"pdf":"p.pdf"}})"), "");
    ASSERT_EQ(h.server->host_requests.size(), 1u);
    const auto &q = std::get<host::Query>(h.server->host_requests[0]);
    EXPECT_EQ(q.what, "plan");
    EXPECT_EQ(json::to_string(q.args, false), R"({"pdf":"p.pdf"})");
    // A host with a frame makes the view document and the models itself,
    // for any viewer.
    for (const char *what : {"geometry", "model"}) {
        // Emptied before each round, so that the count of one belongs to this query alone.
        h.server->host_requests.clear();
        EXPECT_EQ(ask(h, local, std::string(R"({"type":"Query","what":")") + what + R"("})"), "");
        ASSERT_EQ(h.server->host_requests.size(), 1u) << what;
        EXPECT_EQ(std::get<host::Query>(h.server->host_requests[0]).what, what);
    }
}

// An output file is accepted only if its path, once followed to where it leads, lies in the
// layout's folder and its ending fits the key. The table runs on real folders because links can
// only be followed on disk.
TEST(Queries, OutputFilesStayInTheLayoutsFolder) {
    namespace fs = std::filesystem;
    // The process id in the names keeps test runs at the same time out of each other's folders.
    fs::path dir = fs::temp_directory_path() / ("cv-out-" + std::to_string(::getpid()));
    fs::create_directories(dir / "sub");
    fs::path outside = fs::temp_directory_path() / ("cv-outside-" + std::to_string(::getpid()));
    fs::create_directories(outside);
    std::error_code ec;
    // This link lies inside the folder but leads out of it. The form with an error code does not
    // throw where links cannot be made.
    fs::create_directory_symlink(outside, dir / "link", ec);
    const std::optional<std::string> folder = dir.string();
    struct Case {
        std::string args;
        bool ok;
    };
    // Endings are compared without regard to case, but must belong to the key: sub/plan.SVG passes
    // for "svg", plan.svg fails for "pdf". A bare ".svg" has no name before its ending. A name
    // with a zero character is refused because system calls stop reading there and would open
    // plan.cv-layout.json. Arguments without a file key have nothing to check.
    const Case cases[] = {
        {R"({"svg":"plan.svg"})", true},     {R"({"svg":"sub/plan.SVG"})", true},
        {R"({"pdf":"plan.svg"})", false},    {R"({"svg":"../plan.svg"})", false},
        {R"({"svg":"/tmp/plan.svg"})", false}, {R"({"html":"link/r.html"})", false},
        {R"({"svg":7})", false},            {R"({"svg":".svg"})", false},
        {R"({"html":"plan.cv-layout.json\u0000.html"})", false},
        {R"({"scale":1})", true},
        // A name counts by where it leads.
        {R"({"svg":)" + json::to_string(json::Value((dir / "plan.svg").string()), false) + "}", true},
        {R"({"svg":"sub/../plan.svg"})", true},
        {R"({"svg":)" + json::to_string(json::Value((outside / "plan.svg").string()), false) + "}", false},
    };
    for (const Case &k : cases) {
        auto args = json::parse(k.args);
        // The check returns an error text or nothing, so no value means accepted.
        auto err = check_output_files(*args, folder);
        EXPECT_EQ(!err.has_value(), k.ok) << k.args;
    }
    // remove_all deletes the link itself and does not follow it, so the outside folder needs a
    // call of its own.
    fs::remove_all(dir);
    fs::remove_all(outside);
}

TEST(QueryHelpers, IdTextBase64AndPlaceholderSizes) {
    // An id may be a text or a whole number that is not negative. 7.0 is refused because it was
    // written as a float, even though its value is whole.
    EXPECT_EQ(id_text(json::Value(7)), "7");
    EXPECT_EQ(id_text(json::Value("B1")), "B1");
    EXPECT_FALSE(id_text(json::Value(-7)));
    EXPECT_FALSE(id_text(json::Value(7.0)));
    EXPECT_FALSE(id_text(json::Value()));
    // RFC 4648's test vectors.
    const std::pair<std::string, std::string> vectors[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
    // The lengths 0 to 6 cover each remainder by three: one byte over gives two characters and
    // "==", two bytes over give three characters and "=", and full groups of three have no
    // padding.
    for (const auto &[in, out] : vectors)
        EXPECT_EQ(base64(in), out);
    // A size is a shape, one space and three measures joined by x; the last is the height.
    // Fractions such as 1.5 are allowed.
    auto round = placeholder_size("round 40x40x120");
    ASSERT_TRUE(round);
    EXPECT_TRUE(round->round);
    EXPECT_EQ(round->height, 120);
    EXPECT_TRUE(placeholder_size("box 1.5x2x3"));
    // In turn: a zero measure, one missing, an unknown shape, a negative measure, one too many, no
    // space after the shape, and an empty measure between two x.
    for (const char *bad : {"box 10x20x0", "box 10x20", "cube 1x1x1", "box -1x1x1", "box 1x1x1x1", "box1x1x1", "box 1xx1"})
        EXPECT_FALSE(placeholder_size(bad)) << bad;
}

} // namespace
} // namespace cv::server
