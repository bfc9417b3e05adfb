/*
 * Runs the server in-process against a scripted simulator and in-memory clients, and checks the
 * exact JSON lines each client gets back. A test connects clients through a Harness, queues lines
 * with send, and calls poll, which takes in connections and messages, runs the ticks that are due
 * and fills the clients' output. Nothing happens between polls, so the order of send and poll is
 * part of each scenario. The number given to poll is how many milliseconds pass, and
 * Harness::lines empties a client's output, so each read shows only what came since the last.
 */
#include "cv/server/sim_server.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "cv/json/parse.hpp"
#include "harness.hpp"

namespace cv::server {
namespace {

using test::Harness;
using Lines = std::vector<std::string>;

// With start position 0, rfind can match only at the front, so a line of many megabytes costs no
// more to test than a short one. An empty prefix matches any line.
bool starts(const std::string &s, std::string_view p) { return s.rfind(p, 0) == 0; }

// Lines without the frames a poll sends to watchers.
Lines no_frames(Lines l) {
    // Matches on the raw text, which works because the server writes "type" as the first key of a
    // line. Tests that don't study frames filter them this way, since whether one falls due
    // depends on the clock and not on the message under test.
    std::erase_if(l, [](const std::string &s) { return starts(s, R"({"type":"Frame")"); });
    return l;
}

TEST(Hello, ViewerGetsWelcomePowerAndSnapshot) {
    Harness h;
    // nullopt stands for the interface without a name, whose Power line carries no "interface"
    // key; the named one carries it. That gives two Power lines, both with the reason "connect".
    h.sim->power = {{std::nullopt, true}, {"cs2", false}};
    // The addresses are unsorted and 4 appears twice on purpose: the snapshot must list the
    // unnamed interface's sensors sorted and once each, {4, 1, 4} becoming [1,4]. The sensor of
    // "cs2" stays out of that list and goes into on_interfaces as a pair of interface and address.
    h.sim->sensors = {{std::nullopt, 4}, {std::nullopt, 1}, {std::nullopt, 4}, {"cs2", 9}};
    MemoryClient &c = h.connect();
    c.send(R"({"type":"Hello","client":"viewer3d","version":1,"role":"viewer"})"
           "\n");
    h.poll();
    EXPECT_EQ(no_frames(Harness::lines(c)),
              (Lines{R"({"type":"Welcome","sim_version":"0.2.0","protocol_version":1,"layout_name":"loop_with_siding"})",
                     R"({"type":"Power","on":true,"reason":"connect"})",
                     R"({"type":"Power","on":false,"reason":"connect","interface":"cs2"})",
                     R"({"type":"SensorSnapshot","active":[1,4],"sim_time_ms":0,"on_interfaces":[["cs2",9]]})"}));
    EXPECT_EQ(h.last_log(), "viewer3d connected as Viewer from 127.0.0.1:50000 (protocol 1)");
}

TEST(Hello, RolesByWhereTheClientIs) {
    struct Case {
        std::string role, addr;
        bool allow_lan;
        protocol::Role want;
        std::string error; // empty: none
    };
    const std::string lan_edit = R"({"type":"Error","message":"editing is only possible from this computer; connected as a viewer"})";
    const std::string lan_ctl = R"({"type":"Error","message":"controlling is only possible from this computer unless the server allows it; connected as a viewer"})";
    const Case cases[] = {
        {"editor", "192.168.1.20:4000", false, protocol::Role::Viewer, lan_edit},
        {"editor", "[::1]:4000", false, protocol::Role::Editor, ""},
        {"editor", "127.0.0.2:4000", false, protocol::Role::Editor, ""},
        {"editor", "[::ffff:127.0.0.1]:4000", false, protocol::Role::Editor, ""},
        {"editor", "[::ffff:10.0.0.1]:4000", false, protocol::Role::Viewer, lan_edit},
        {"controller", "10.0.0.5:4000", false, protocol::Role::Viewer, lan_ctl},
        {"controller", "10.0.0.5:4000", true, protocol::Role::Controller, ""},
        {"viewer", "10.0.0.5:4000", false, protocol::Role::Viewer, ""},
    };
    for (const Case &k : cases) {
        Harness h;
        h.server->allow_lan_controllers = k.allow_lan;
        MemoryClient &c = h.connect(k.addr);
        c.send(R"({"type":"Hello","client":"x","version":1,"role":")" + k.role + "\"}\n");
        h.poll();
        Lines got = Harness::lines(c);
        // ASSERT rather than EXPECT, as it ends the test at once; going on would index an empty
        // vector in the checks below.
        ASSERT_FALSE(got.empty());
        ASSERT_EQ(h.server->clients.size(), 1u);
        EXPECT_EQ(h.server->clients[0].role, k.want) << k.role << " from " << k.addr;
        // A role that isn't granted does not end the connection: the client is kept as a viewer
        // and the Error comes as its first line. With the role granted, the first line is the
        // Welcome.
        if (k.error.empty())
            EXPECT_TRUE(starts(got[0], R"({"type":"Welcome")")) << got[0];
        else
            EXPECT_EQ(got[0], k.error) << k.addr;
    }
}

// A client from this computer whose socket another user account holds.
MemoryClient &connect_other_account(Harness &h, const std::string &addr = "127.0.0.1:51000") {
    // Built by hand because the flag has to be set on the address before the client exists. The id
    // comes from the server's own counter, so it follows the ids already handed out from it. The
    // vector holds unique_ptrs, so the returned reference stays good when later clients make the
    // vector grow.
    PeerAddr p = *PeerAddr::parse(addr);
    p.other_account = true;
    h.clients.push_back(std::make_unique<MemoryClient>(h.server->inbox_sender, h.server->next_client_id->fetch_add(1), p));
    return *h.clients.back();
}

// Another account's client gets what a client on another computer gets:
// it watches, and drives only where clients of other computers may.
TEST(Hello, AnotherAccountsClientsWatch) {
    // The two refusals differ from those for another computer: they name the user account and the
    // --other-accounts switch. Both end in "connected as a viewer", as the client stays connected.
    const std::string other_edit = R"({"type":"Error","message":"editing is only possible for the user account that runs the server, unless it allows other accounts (--other-accounts); connected as a viewer"})";
    const std::string other_ctl = R"({"type":"Error","message":"controlling is only possible for the user account that runs the server, unless it allows other accounts (--other-accounts); connected as a viewer"})";
    const struct {
        std::string role;
        bool allow_lan;
        protocol::Role want;
        std::string error;
    } cases[] = {
        {"editor", false, protocol::Role::Viewer, other_edit},
        {"editor", true, protocol::Role::Viewer, other_edit},
        {"controller", false, protocol::Role::Viewer, other_ctl},
        {"controller", true, protocol::Role::Controller, ""},
        {"viewer", false, protocol::Role::Viewer, ""},
    };
    // allow_lan_controllers opens driving to other accounts too, but not editing: with it on,
    // "controller" is granted while "editor" still ends as Viewer. The Edit sent afterwards has to
    // fail in all five cases, also for the granted controller.
    for (const auto &k : cases) {
        Harness h;
        h.server->allow_lan_controllers = k.allow_lan;
        MemoryClient &c = connect_other_account(h);
        c.send(R"({"type":"Hello","client":"x","version":1,"role":")" + k.role + "\"}\n");
        h.poll();
        Lines got = Harness::lines(c);
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(h.server->clients[0].role, k.want) << k.role;
        if (k.error.empty())
            EXPECT_TRUE(starts(got[0], R"({"type":"Welcome")")) << got[0];
        else
            EXPECT_EQ(got[0], k.error) << k.role;
        // Nothing it sends edits or drives.
        c.send(R"({"type":"Edit","command":{"op":"add_piece","system":"s","part_no":"p"},"request_id":1})"
               "\n");
        h.poll();
        got = Harness::lines(c);
        ASSERT_FALSE(got.empty());
        EXPECT_TRUE(starts(got[0], R"({"type":"Error")")) << got[0];
    }
}

// What another account's client sends changes nothing of the user's, the
// selection the editor and the user's viewers show included; each refusal
// says why, and names the switch that lets it in.
TEST(Roles, AnotherAccountsWatcherChangesNothingOfTheUsers) {
    // The message differs only in its first word, so the table below names just the activity:
    // Select is "selecting", Power and SimControl are "driving", Edit and History are "editing".
    auto refusal = [](const std::string &doing) {
        return doing + " is only possible for the user account that runs the server, unless it allows other "
                       "accounts (--other-accounts)";
    };
    const struct {
        std::string line, error;
    } cases[] = {
        {R"({"type":"Select","ids":["e1"],"look_at":true})", refusal("selecting")},
        {R"({"type":"Power","on":false})", refusal("driving")},
        {R"({"type":"SimControl","action":{"action":"pause"}})", refusal("driving")},
        {R"({"type":"Edit","command":{"op":"delete","edges":["e1"]},"request_id":1})", refusal("editing")},
        {R"({"type":"History","action":"undo","request_id":2})", refusal("editing")},
    };
    for (const auto &k : cases) {
        Harness h;
        // Keeps the frame timer from falling due again during the test, so frames don't mix with
        // the answers.
        h.server->frame_interval = std::chrono::hours(1);
        // With forwarding on, an edit that got through would be queued for the host, so the empty
        // host_requests checked below does show that the edit was refused.
        h.server->forward_to_host = true;
        MemoryClient &mine = h.hello("viewer");
        MemoryClient &other = connect_other_account(h);
        other.send(R"({"type":"Hello","client":"x","version":1,"role":"viewer"})"
                   "\n");
        h.poll();
        // Throws away the answer to the Hello, so that the next read holds the refusal alone.
        Harness::lines(other);
        other.send(k.line + "\n");
        h.poll();
        EXPECT_EQ(no_frames(Harness::lines(other)), Lines{R"({"type":"Error","message":")" + k.error + "\"}"})
            << k.line;
        // A refusal must not reach the user's own viewer, and neither may a Selection or Power
        // line, which would show that the message had taken effect. The checks after it cover the
        // other ways to take effect: a request to the host, a command to the simulation, and a
        // pause, which clears running.
        EXPECT_TRUE(no_frames(Harness::lines(mine)).empty()) << k.line;
        EXPECT_TRUE(h.server->host_requests.empty()) << k.line;
        EXPECT_TRUE(h.sim->commands.empty()) << k.line;
        EXPECT_TRUE(h.server->running) << k.line;
    }
}

// The first Hello names no role, yet its factor counts: 5000 is cut to the upper bound of 1000 and
// logged as applied. The viewer's factor of 2 is within range and still changes nothing, so what
// decides there is the role and not the value.
TEST(Hello, ControllerTimeFactorIsClampedViewersIsIgnored) {
    Harness h;
    MemoryClient &c = h.connect();
    c.send(R"({"type":"Hello","client":"orvinta","version":3,"time_factor":5000})"
           "\n");
    h.poll();
    EXPECT_EQ(h.server->time_factor, 1000.0);
    EXPECT_EQ(h.last_log(), "orvinta runs 1000x as fast: so does the simulation");
    MemoryClient &v = h.connect();
    v.send(R"({"type":"Hello","client":"v","version":1,"role":"viewer","time_factor":2})"
           "\n");
    h.poll();
    EXPECT_EQ(h.server->time_factor, 1000.0);
    // factor_text writes whole numbers without a fraction, which is why the log line above reads
    // "1000x".
    EXPECT_EQ(factor_text(0.5), "0.5");
    EXPECT_EQ(factor_text(2), "2");
}

// A Select of `n` ids.
std::string select_of(int n) {
    // Each id is the same "e", so the limit on a selection is shown to count entries and not
    // distinct ids. For n = 2 the line ends in "ids":["e","e"]}, for n = 0 in "ids":[]}.
    std::string line = R"({"type":"Select","ids":[)";
    for (int i = 0; i < n; ++i)
        line += i ? R"(,"e")" : R"("e")";
    return line + "]}";
}

TEST(Roles, RefusalsGoToTheSenderOnly) {
    struct Case {
        std::string role; // empty: no Hello
        std::string line;
        std::string error;
    };
    // Each line is well formed but sent by the wrong role, before a Hello, or one past a limit:
    // 257 bytes of name where 256 pass, 10001 ids where 10000 pass. The escaped quotes in some of
    // the errors are the JSON text as it goes over the wire.
    const Case cases[] = {
        {"", R"({"type":"Power","on":true})", "send Hello first"},
        {"", R"({"type":"Query","what":"state"})", "send Hello first"},
        {"", R"({"type":"Select","ids":["a"]})", "send Hello first"},
        {"controller", R"({"type":"SimControl","action":{"action":"pause"}})", "SimControl is for viewers"},
        {"viewer", R"({"type":"Edit","command":{"op":"x"}})", R"j(Edit is for editors (Hello with role \"editor\"))j"},
        {"controller", R"({"type":"History","action":"undo"})", "History is for editors"},
        {"viewer", R"({"type":"Registry","kind":"k","items":[]})",
         R"j(registries are for controllers (Hello with role \"controller\"))j"},
        {"editor", R"({"type":"BusResponse","topic":"t","payload":1})",
         R"j(registries are for controllers (Hello with role \"controller\"))j"},
        {"", R"({"type":"Hello","client":")" + std::string(257, 'n') + R"(","version":1})",
         "a client name has at most 256 bytes, this one 257"},
        {"viewer", select_of(10001), "a Select holds at most 10000 ids, this one 10001"},
    };
    for (const Case &k : cases) {
        Harness h;
        MemoryClient &other = h.hello("viewer");
        // An empty role leaves the client ungreeted, so the server's first message from it is the
        // line under test.
        MemoryClient &c = k.role.empty() ? h.connect() : h.hello(k.role);
        c.send(k.line + "\n");
        h.poll();
        // The whole list is compared, so a second line to the sender fails the test as well. The
        // checks after it make sure that the refusal isn't broadcast and that a refused pause left
        // the server running.
        EXPECT_EQ(no_frames(Harness::lines(c)), Lines{R"({"type":"Error","message":")" + k.error + "\"}"}) << k.line;
        EXPECT_TRUE(no_frames(Harness::lines(other)).empty());
        EXPECT_TRUE(h.sim->commands.empty());
        EXPECT_TRUE(h.server->running);
    }
}

// The accepting side of the limits that RefusalsGoToTheSenderOnly oversteps by one. Keep the two
// tests in step when a limit changes.
TEST(Roles, TheLongestNameAndSelectionPass) {
    Harness h;
    MemoryClient &other = h.hello("viewer");
    MemoryClient &c = h.hello("viewer", "127.0.0.1:50000", std::string(256, 'n'));
    EXPECT_EQ(h.server->clients[1].role, protocol::Role::Viewer);
    c.send(select_of(10000) + "\n");
    h.poll();
    Lines got = no_frames(Harness::lines(other));
    ASSERT_EQ(got.size(), 1u);
    // Repeated ids are passed on as they came, not merged. The failure text is cut to 80
    // characters, as the line itself holds 10000 ids.
    EXPECT_TRUE(starts(got[0], R"({"type":"Selection","ids":["e","e",)")) << got[0].substr(0, 80);
}

TEST(Roles, ClientsOnOtherComputersWatchButDriveOnlyWhenAllowed) {
    // The delimiter j is needed because the message holds a parenthesis followed by a quote, which
    // would end a plain raw string early.
    const std::string drive = R"j({"type":"Error","message":"only clients on this computer may drive (cv-sim serve )j"
                              R"j(--lan-controllers lets others drive)"})j";
    const std::string edit = R"j({"type":"Error","message":"only clients on this computer may edit )j"
                             R"j((--lan-controllers lets others drive, not edit)"})j";
    struct Case {
        std::string role, line;
        bool allow;
        Lines want;  // what the sender gets
        bool drives; // whether the simulation took it
    };
    // A refused Query is answered as a QueryResult with the error inside its data, so the asker
    // still finds the answer under "what". The same query may watch or drive: test_mode without
    // args reads the setting, with args it changes it and is refused. In the last case the Hello
    // as editor had already been turned into a viewer, so with the switch on, the Edit fails for
    // its role and not for where it comes from.
    const Case cases[] = {
        {"controller", R"({"type":"Power","on":true})", false, {drive}, false},
        {"viewer", R"({"type":"LocoSpeed","address":3,"percent":40,"forward":true})", false, {drive}, false},
        {"viewer", R"({"type":"SimControl","action":{"action":"pause"}})", false, {drive}, false},
        {"viewer", R"({"type":"SimControl","action":{"action":"time_factor","factor":50}})", false, {drive}, false},
        {"editor", R"({"type":"Edit","command":{"op":"x"}})", false, {edit}, false},
        {"editor", R"({"type":"History","action":"undo"})", false, {edit}, false},
        {"viewer", R"({"type":"Query","what":"place","args":{"train":"F1","block":"B1","facing":"a"}})", false,
         {R"j({"type":"QueryResult","what":"place","data":{"error":"only clients on this computer may drive )j"
          R"j((cv-sim serve --lan-controllers lets others drive)"}})j"},
         false},
        {"viewer", R"({"type":"Query","what":"test_mode","args":{"enabled":true}})", false,
         {R"j({"type":"QueryResult","what":"test_mode","data":{"error":"only clients on this computer may drive )j"
          R"j((cv-sim serve --lan-controllers lets others drive)"}})j"},
         false},
        // Watching stays open.
        {"viewer", R"({"type":"Query","what":"test_mode"})", false,
         {R"({"type":"QueryResult","what":"test_mode","data":{"enabled":false}})"}, false},
        {"viewer", R"({"type":"Query","what":"layout"})", false,
         {R"({"type":"QueryResult","what":"layout","data":{"layout":"loop_with_siding"}})"}, false},
        // The selection is the user's, as what drives is.
        {"viewer", R"({"type":"Select","ids":["a"]})", false,
         {R"j({"type":"Error","message":"only clients on this computer may select (cv-sim serve )j"
          R"j(--lan-controllers lets others drive and select)"})j"},
         false},
        {"viewer", R"({"type":"Select","ids":["a"]})", true, {}, false},
        // With the switch they drive; editing stays on this computer.
        {"controller", R"({"type":"Power","on":true})", true, {R"({"type":"Power","on":true,"reason":"command"})"},
         true},
        {"viewer", R"({"type":"SimControl","action":{"action":"pause"}})", true, {}, true},
        {"editor", R"({"type":"Edit","command":{"op":"x"}})", true,
         {R"j({"type":"Error","message":"Edit is for editors (Hello with role \"editor\")"})j"}, false},
    };
    for (const Case &k : cases) {
        Harness h;
        // The lines are compared below without no_frames, so a frame falling due would break the
        // match.
        h.server->frame_interval = std::chrono::hours(1);
        h.server->allow_lan_controllers = k.allow;
        MemoryClient &c = h.hello(k.role, "192.168.1.20:4000");
        c.send(k.line + "\n");
        h.poll();
        EXPECT_EQ(Harness::lines(c), k.want) << k.line << " allowed " << k.allow;
        // Driving leaves its mark in different places: Power and LocoSpeed go to the simulator as
        // commands, pause clears the server's running flag, and time_factor changes the server's
        // factor from its initial 1.0. Looking at commands alone would miss the last two; the
        // allowed pause, for instance, leaves commands empty and is seen only through running.
        const bool drove = !h.sim->commands.empty() || !h.server->running || h.server->time_factor != 1.0;
        EXPECT_EQ(drove, k.drives) << k.line << " allowed " << k.allow;
    }
}

TEST(Roles, ParseErrorsAnswerTheSenderAndTheConnectionLives) {
    Harness h;
    MemoryClient &c = h.hello("viewer");
    // Four lines in one send: an object without a type, a line of only a carriage return, one of
    // only spaces, and a valid request. The blank ones get no answer, not even a parse error, so
    // exactly two lines come back, and the second shows that the bad line did not end the
    // connection.
    c.send("{}\n\r\n   \n{\"type\":\"SensorStateRequest\"}\n");
    h.poll();
    Lines got = no_frames(Harness::lines(c));
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0],
              R"({"type":"Error","message":"cannot parse message: data did not match any variant of untagged enum ClientMsg"})");
    EXPECT_TRUE(starts(got[1], R"({"type":"SensorSnapshot")"));
}

TEST(Connections, The65thIsTurnedAwayAndDisconnectsAreLogged) {
    Harness h;
    MemoryClient &silent = h.connect();
    // These 63 and the silent one fill all 64 slots. Closing the silent one frees a slot, "last"
    // takes it, and the next connection is the 65th.
    for (int i = 0; i < 63; ++i)
        h.hello("viewer");
    h.poll();
    silent.close();
    h.poll();
    // A client that sent no Hello has no name, so the log calls it "client". The one closed
    // further down is logged under the name it gave.
    EXPECT_EQ(h.last_log(), "client (127.0.0.1:50000) disconnected");
    h.hello("viewer", "127.0.0.1:50001", "last");
    MemoryClient &extra = h.connect();
    h.poll();
    EXPECT_EQ(h.server->clients.size(), 64u);
    EXPECT_EQ(Harness::lines(extra), Lines{R"({"type":"Error","message":"too many connections"})"});
    // The connection turned away is told why before it is closed, and it takes no slot, as the
    // size of 64 shows.
    EXPECT_TRUE(extra.closed_by_server());
    // Indexes the harness's own list, which keeps closed clients: entry 0 is the silent one, entry
    // 1 the first of the 63.
    h.clients[1]->close();
    h.poll();
    EXPECT_EQ(h.last_log(), "x (127.0.0.1:50000) disconnected");
    EXPECT_EQ(h.server->clients.size(), 63u);
}

// Connections of another account (or computer) count apart from the
// user's own: holding all of theirs, they do not lock the user out, and
// silent ones make room only among themselves.
TEST(Connections, AnotherAccountCannotLockTheUserOut) {
    Harness h;
    // All 64 send their Hello before the server polls, so none of them counts as waiting, and the
    // cap of 16 silent connections doesn't thin them out before the slots are full.
    for (int i = 0; i < 64; ++i) {
        MemoryClient &c = connect_other_account(h, "127.0.0.1:" + std::to_string(41000 + i));
        c.send(R"({"type":"Hello","client":"held","version":1,"role":"viewer"})"
               "\n");
    }
    h.poll();
    MemoryClient &extra = connect_other_account(h, "127.0.0.1:42000");
    MemoryClient &mine = h.hello("editor", "127.0.0.1:50000", "mine");
    h.poll();
    EXPECT_EQ(Harness::lines(extra), Lines{R"({"type":"Error","message":"too many connections"})"});
    EXPECT_FALSE(mine.closed_by_server());
    // 64 of theirs and one of the user's: the total may pass 64 because the two groups are counted
    // apart.
    EXPECT_EQ(h.server->clients.size(), 65u);
    EXPECT_EQ(h.server->clients.back().role, protocol::Role::Editor);

    // 20 silent ones of theirs close only their own oldest silent ones.
    Harness s;
    MemoryClient &my_silent = s.connect("127.0.0.1:50001");
    for (int i = 0; i < 20; ++i)
        connect_other_account(s, "127.0.0.1:" + std::to_string(43000 + i));
    s.poll();
    // The user's silent connection is the oldest of all, so a shared count would have closed it
    // first. Of the 20 others, 4 go and 16 stay, which with this one makes 17.
    EXPECT_FALSE(my_silent.closed_by_server());
    EXPECT_EQ(s.server->clients.size(), 17u);
}

TEST(Connections, SilentOnesHoldFewSlotsAndNotForLong) {
    Harness h;
    MemoryClient &greeted = h.hello("viewer");
    std::vector<MemoryClient *> silent;
    for (int i = 0; i < 20; ++i)
        silent.push_back(&h.connect("127.0.0.1:" + std::to_string(40000 + i)));
    h.poll();
    // The four oldest made room, each told so.
    const std::string evicted =
        R"({"type":"Error","message":"send Hello first: at most 16 connections may wait for their Hello"})";
    // 20 wait where 16 may, so the 4 with the lowest ports go and the rest hear nothing yet. They
    // go oldest first, so the last log line names port 40003. The greeted viewer isn't counted,
    // which leaves 16 + 1 = 17 slots.
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(silent[i]->closed_by_server(), i < 4) << i;
        EXPECT_EQ(Harness::lines(*silent[i]), i < 4 ? Lines{evicted} : Lines{}) << i;
    }
    EXPECT_EQ(h.server->clients.size(), 17u);
    EXPECT_EQ(h.last_log(), "client (127.0.0.1:40003) closed: more than 16 connections waiting for their Hello");
    // One whose Hello came in is not taken for a silent one.
    silent[4]->send(R"({"type":"Hello","client":"late","version":1,"role":"viewer"})"
                    "\n");
    // After the late Hello, 15 are still waiting (5 to 19). Two more make 17, one too many, so
    // only number 5 goes. Had number 4 still been counted there would be 18, and both 4 and 5
    // would go.
    h.connect();
    h.connect();
    h.poll();
    EXPECT_FALSE(silent[4]->closed_by_server());
    EXPECT_TRUE(silent[5]->closed_by_server());

    // Ten seconds after the poll that first saw them, the others go.
    h.poll(9999);
    EXPECT_FALSE(silent[19]->closed_by_server());
    // The limit is inclusive: at 9999 ms they are still there, at 10000 ms they go. No time had
    // passed between the earlier polls, so the two later connections run out at the same moment,
    // and the last of them gives the log line below its port 50000.
    h.poll(1);
    for (int i = 6; i < 20; ++i) {
        EXPECT_TRUE(silent[i]->closed_by_server()) << i;
        EXPECT_EQ(Harness::lines(*silent[i]), Lines{R"({"type":"Error","message":"send Hello first"})"}) << i;
    }
    EXPECT_EQ(h.last_log(), "client (127.0.0.1:50000) closed: no Hello within 10 s");
    EXPECT_FALSE(greeted.closed_by_server());
    EXPECT_FALSE(silent[4]->closed_by_server());
    // What is left is the viewer greeted at the start and number 4, whose Hello came in time.
    EXPECT_EQ(h.server->clients.size(), 2u);
}

// Each connection is set up on its own thread: one told later than a
// connection accepted after it still takes its place in accepted order.
TEST(Connections, SlotsStandInTheOrderTheConnectionsWereAccepted) {
    Harness h;
    // The ids are given by hand to announce the connections out of order. They stand for the order
    // of acceptance, so the server has to sort by id and not by arrival: 7, 3, 5 becomes 3, 5, 7.
    for (u64 id : {7, 3, 5})
        h.clients.push_back(std::make_unique<MemoryClient>(h.server->inbox_sender, id, *PeerAddr::parse("127.0.0.1:1")));
    h.poll();
    std::vector<u64> ids;
    for (const ClientSlot &c : h.server->clients)
        ids.push_back(c.id);
    EXPECT_EQ(ids, (std::vector<u64>{3, 5, 7}));
}

TEST(Connections, EveryConnectionTakesItsTurn) {
    // Three flood the server with commands, then a fourth sends one: it is
    // handled in the first round, not behind the others' backlog.
    Harness h;
    std::vector<MemoryClient *> flood;
    for (int i = 0; i < 3; ++i)
        flood.push_back(&h.hello("controller"));
    MemoryClient &late = h.hello("controller");
    for (MemoryClient *c : flood)
        for (int i = 0; i < 100; ++i)
            c->send(R"({"type":"Accessory","address":1,"position":"Red"})"
                    "\n");
    late.send(R"({"type":"Accessory","address":2,"position":"Green"})"
              "\n");
    h.poll();
    // A reference, not a copy, so it also shows the commands that drain adds further down.
    const auto &done = h.sim->commands;
    // One poll handles at most kTurnsPerPoll messages of each connection: all of that from the
    // three that flood, and the single one from the fourth.
    EXPECT_EQ(done.size(), 3 * kTurnsPerPoll + 1);
    auto at = std::find_if(done.begin(), done.end(), [](const auto &c) {
        return std::get<sim::cmd::Accessory>(c.first).address == 2;
    });
    ASSERT_NE(at, done.end());
    // In each round every connection gets one message handled, so the fourth's command has at most
    // the three others' first commands before it and its index is 3 or less. Handled client by
    // client, it would stand behind a whole batch.
    EXPECT_LE(at - done.begin(), 3);
    h.drain();
    // Messages beyond a poll's share wait for later polls and are not lost: 3 × 100 + 1 = 301.
    EXPECT_EQ(done.size(), 301u);
}

TEST(Poll, TicksFollowRealTimeTheFactorAndTheCap) {
    Harness h;
    h.poll();
    EXPECT_EQ(h.sim->tick_count(), 0u); // the first poll has no elapsed time
    // A tick is 10 ms of simulated time, so 35 ms give 3 ticks and leave 5 ms, held in seconds as
    // 0.005, for the next poll.
    h.poll(35);
    EXPECT_EQ(h.sim->tick_count(), 3u);
    EXPECT_NEAR(h.server->accumulator, 0.005, 1e-9);
    // Uncapped, 10 s would give 1000 ticks. After a long gap the server makes up about 2 s, or 200
    // ticks, and drops the rest, which bounds the work of one poll. The range of one tick leaves
    // room for floating-point rounding in the accumulator.
    h.poll(10000);
    EXPECT_GE(h.sim->tick_count(), 3u + 199u);
    EXPECT_LE(h.sim->tick_count(), 3u + 200u);
    Harness half;
    half.server->time_factor = 0.5;
    half.poll();
    // At factor 0.5, 15 ms of real time make 7.5 ms of simulated time, too little for a tick. The
    // next 5 ms add 2.5 ms and complete the first one.
    half.poll(15);
    EXPECT_EQ(half.sim->tick_count(), 0u);
    half.poll(5);
    EXPECT_EQ(half.sim->tick_count(), 1u);
    // Time that passes while paused is not saved up: the accumulator goes to zero, so resuming
    // doesn't set off a burst of ticks.
    half.server->running = false;
    half.poll(1000);
    EXPECT_EQ(half.sim->tick_count(), 1u);
    EXPECT_EQ(half.server->accumulator, 0.0);
}

TEST(Observer, FaultPausesTheRestOfThePollAndIsStillSent) {
    Harness h;
    MemoryClient &v = h.hello("viewer");
    h.server->pause_on_observer = true;
    // The script is keyed by tick number, so this collision happens at tick 2, or 20 ms.
    h.sim->script[2] = {sim::event::Collision{{"A", "B"}}};
    h.poll();
    // 100 ms would be 10 ticks. The server stops after the second and clears the accumulator, so
    // the other 80 ms are not run later. The event that caused the pause still goes out to the
    // viewer in the same poll.
    h.poll(100);
    EXPECT_EQ(h.sim->tick_count(), 2u);
    EXPECT_FALSE(h.server->running);
    EXPECT_EQ(h.server->accumulator, 0.0);
    ASSERT_TRUE(h.server->paused_by);
    EXPECT_EQ(h.last_log(), R"(paused at 20 ms on {"kind":"Collision","trains":["A","B"]})");
    Lines got = no_frames(Harness::lines(v));
    EXPECT_EQ(got, Lines{R"({"type":"Event","event":{"kind":"Collision","t_ms":20,"trains":["A","B"]}})"});
}

TEST(Observer, KindsOutsideTheNineNeverPauseAndOldEventsAreNotRevisited) {
    Harness h;
    h.server->pause_on_observer = true;
    // Two reasons not to pause are tried at once: Stalled is asked for but is not a kind that can
    // pause, and Collision, which does pause in the test above, is not in the set asked for.
    h.server->observed_kinds = {"Stalled"};
    h.sim->script[1] = {sim::event::Stalled{"A", 4.5}};
    h.sim->script[2] = {sim::event::Collision{{"A", "B"}}};
    h.poll();
    h.poll(30);
    EXPECT_TRUE(h.server->running);
    Harness off;
    off.sim->script[1] = {sim::event::Overrun{"A", "n5"}};
    off.poll();
    off.poll(10);
    // The observer's cursor moves on while pausing is off, so the overrun of tick 1 already lies
    // behind it here. If it stood still, switching the option on would pause at once on an old
    // event.
    off.server->pause_on_observer = true;
    off.poll(10);
    EXPECT_TRUE(off.server->running);
    EXPECT_EQ(off.server->observer_cursor, off.sim->events().size());
}

TEST(FanOut, EventsByKindAndPowerReasons) {
    Harness h;
    MemoryClient &ctl = h.hello("controller");
    MemoryClient &v = h.hello("viewer");
    // One tick with events for different audiences: sensor, accessory and power changes go to both
    // clients, the run-through only to the viewer as an Event, and the turnout's move to neither.
    h.sim->script[1] = {sim::event::Sensor{2, true, "s1", std::nullopt},
                        sim::event::AccessoryState{10, sim::Position::Red, "cs"},
                        sim::event::Power{false, std::nullopt},
                        sim::event::TurnoutMoved{"t1", "turnout"},
                        sim::event::RunThrough{"F1", "t1"}};
    h.poll();
    h.poll(10);
    ctl.send(R"({"type":"Power","on":true})"
             "\n");
    h.poll();
    // A power change from the simulation is sent with the reason "external", one a client asked
    // for with "command". The asker gets that line too, so it can take the broadcast as its
    // confirmation.
    const Lines both{R"({"type":"Sensor","address":2,"active":true,"sim_time_ms":10})",
                     R"({"type":"AccessoryState","address":10,"position":"Red","interface":"cs"})",
                     R"({"type":"Power","on":false,"reason":"external"})"};
    Lines want_ctl = both;
    want_ctl.push_back(R"({"type":"Power","on":true,"reason":"command"})");
    EXPECT_EQ(Harness::lines(ctl), want_ctl);
    Lines want_v = both;
    want_v.push_back(R"({"type":"Event","event":{"kind":"RunThrough","t_ms":10,"train":"F1","turnout":"t1"}})");
    want_v.push_back(R"({"type":"Power","on":true,"reason":"command"})");
    EXPECT_EQ(no_frames(Harness::lines(v)), want_v);
}

// A tick that logs more than the simulator holds: what was let go is
// neither sent nor looked at by the observer; the rest is, as usual.
TEST(FanOut, EventsLetGoBeforeTheyWereSentAreSkipped) {
    Harness h;
    MemoryClient &v = h.hello("viewer");
    h.server->frame_interval = std::chrono::hours(1);
    h.server->pause_on_observer = true;
    // Room for three events. Tick 1 logs five, so the first collision and sensor 1 are pushed out
    // before the server gets to look at them, and sensor 2, the power change and sensor 3 remain.
    h.sim->ring = sim::EventLog(3, sim::kMaxHeldBytes);
    h.sim->script[1] = {sim::event::Collision{{"A", "B"}}, sim::event::Sensor{1, true, "s1", std::nullopt},
                        sim::event::Sensor{2, true, "s2", std::nullopt},
                        sim::event::Power{false, std::nullopt},
                        sim::event::Sensor{3, true, "s3", std::nullopt}};
    h.sim->script[2] = {sim::event::Collision{{"C", "D"}}};
    h.poll();
    h.poll(10);
    EXPECT_TRUE(h.server->running) << "the first collision was let go";
    EXPECT_EQ(no_frames(Harness::lines(v)),
              (Lines{R"({"type":"Sensor","address":2,"active":true,"sim_time_ms":10})",
                     R"({"type":"Power","on":false,"reason":"external"})",
                     R"({"type":"Sensor","address":3,"active":true,"sim_time_ms":10})"}));
    h.poll(10);
    EXPECT_FALSE(h.server->running);
    ASSERT_TRUE(h.server->paused_by);
    // The pause must come from tick 2: after skipping the lost events the observer still has to
    // find new ones at the right place in the log.
    EXPECT_EQ(*h.server->paused_by, (sim::SimEvent{20, sim::event::Collision{{"C", "D"}}}));
}

TEST(Frames, OnlyWatchersGetThemAtMostEveryInterval) {
    Harness h;
    h.hello("controller");
    h.poll();
    // Without a watcher no frame is built at all, yet last_frame is set, so the timer runs on. A
    // viewer that joins gets its first frame when the next one falls due.
    EXPECT_EQ(h.sim->frames_built, 0);
    EXPECT_TRUE(h.server->last_frame);
    MemoryClient &v = h.hello("viewer", "127.0.0.1:1", "v");
    h.poll(100);
    // The frame goes out at 100 ms, and 50 ms later the next isn't due yet, so one line is there.
    // After another 100 ms one is due again, also while paused, which is how watchers learn that
    // running is false.
    h.poll(50);
    Lines frames = Harness::lines(v);
    EXPECT_EQ(frames.size(), 1u);
    h.server->running = false;
    h.poll(100);
    Lines paused = Harness::lines(v);
    ASSERT_EQ(paused.size(), 1u);
    EXPECT_NE(paused[0].find(R"("running":false)"), std::string::npos);
}

TEST(ReplaceSim, GreetedClientsGetWelcomeAndSnapshotStartEventsStayUnsent) {
    Harness h;
    h.server->frame_interval = std::chrono::hours(1);
    MemoryClient &a = h.hello("viewer");
    MemoryClient &b = h.hello("controller");
    MemoryClient &quiet = h.connect();
    h.poll();
    h.sim->realism_.enabled = true;
    auto next = std::make_unique<test::FakeSim>("other");
    // Logged before the server takes the simulator over. Such events must not be sent as news: the
    // clients get a fresh Welcome and snapshot instead, and the poll at the end shows that nothing
    // follows.
    next->add_event(sim::event::Sensor{1, true, "s0", std::nullopt});
    h.server->replace_sim(std::move(next));
    const Lines want{R"({"type":"Welcome","sim_version":"0.2.0","protocol_version":1,"layout_name":"other"})",
                     R"({"type":"SensorSnapshot","active":[],"sim_time_ms":0})"};
    EXPECT_EQ(Harness::lines(a), want);
    EXPECT_EQ(Harness::lines(b), want);
    EXPECT_TRUE(Harness::lines(quiet).empty());
    // The realism settings are carried over from the old simulator to the new one. The new one is
    // read through the server, since h.sim was obtained before the exchange.
    EXPECT_TRUE(h.server->sim->realism().enabled);
    h.poll();
    EXPECT_TRUE(Harness::lines(a).empty());
}

TEST(Broadcast, SkipsTheExceptedClientAndControllers) {
    Harness h;
    MemoryClient &v1 = h.hello("viewer", "127.0.0.1:1", "v1");
    MemoryClient &v2 = h.hello("viewer", "127.0.0.1:2", "v2");
    MemoryClient &ed = h.hello("editor", "127.0.0.1:3", "ed");
    MemoryClient &ctl = h.hello("controller");
    v1.send(R"({"type":"Select","ids":["e1"],"look_at":true})"
            "\n");
    h.server->frame_interval = std::chrono::hours(1);
    h.poll();
    // The sender is left out, as it already knows its own selection; the others learn from "from"
    // whose it is. The viewer and the editor get it, the controller gets no line at all.
    const Lines want{R"({"type":"Selection","ids":["e1"],"look_at":true,"from":"v1"})"};
    EXPECT_TRUE(no_frames(Harness::lines(v1)).empty());
    EXPECT_EQ(no_frames(Harness::lines(v2)), want);
    EXPECT_EQ(no_frames(Harness::lines(ed)), want);
    EXPECT_TRUE(Harness::lines(ctl).empty());
}

TEST(SimControl, StepRunsInSlicesAndLaterMessagesWait) {
    Harness h;
    // Paused, so that the ticks counted below come from the step alone.
    h.server->running = false;
    MemoryClient &v = h.hello("viewer");
    h.poll();
    v.send(R"({"type":"SimControl","action":{"action":"step","ticks":1000000}})"
           "\n"
           R"({"type":"SimControl","action":{"action":"time_factor","factor":5000}})"
           "\n");
    h.poll();
    EXPECT_EQ(h.sim->tick_count(), kStepSlice);
    // Later messages of the client wait until the step is done, so a script of step and then
    // another action takes effect in the order it was sent.
    EXPECT_EQ(h.server->time_factor, 1.0); // waits behind the step
    int polls = 1;
    // The million ticks asked for are cut to kMaxStepTicks and run kStepSlice at a time, which
    // lets a poll return between slices. The count starts at 1 for the poll above, and the bound
    // of 100 ends the loop if a step never finishes.
    while (h.server->pending_step > 0 && polls < 100) {
        h.poll();
        ++polls;
    }
    EXPECT_EQ(h.sim->tick_count(), kMaxStepTicks);
    EXPECT_EQ(polls, static_cast<int>(kMaxStepTicks / kStepSlice));
    // The waiting message is handled one poll after the last slice, and its 5000 is clamped to
    // 1000 like the factor in a Hello.
    h.poll();
    EXPECT_EQ(h.server->time_factor, 1000.0);
}

TEST(SimControl, StepStopsAtTheObserversPause) {
    Harness h;
    MemoryClient &v = h.hello("editor");
    h.sim->script[10] = {sim::event::Short{"F1", "t1"}};
    // The two messages use both spellings of an action, the object with named fields and the array
    // of name and value. The order matters too: pausing has to be on before the step reaches tick
    // 10.
    v.send(R"({"type":"SimControl","action":{"action":"pause_on_observer","enabled":true}})"
           "\n"
           R"({"type":"SimControl","action":["step",1000]})"
           "\n");
    h.poll();
    EXPECT_EQ(h.sim->tick_count(), 10u);
    // The remaining 990 ticks are dropped and not kept for later, so play goes on from tick 10
    // without them and clears the reason for the pause.
    EXPECT_EQ(h.server->pending_step, 0u);
    v.send(R"({"type":"SimControl","action":{"action":"play"}})"
           "\n");
    h.poll();
    EXPECT_TRUE(h.server->running);
    EXPECT_FALSE(h.server->paused_by);
}

TEST(Registry, StoredOnceAndBoundedInKinds) {
    Harness h;
    MemoryClient &c = h.hello("controller");
    // Both lists hold the same values with the keys in another order. They compare as equal, so
    // the second is not stored again and the revision stays at 1.
    c.send(R"({"type":"Registry","kind":"sensors","items":[{"b":1,"a":2},3]})"
           "\n"
           R"({"type":"Registry","kind":"sensors","items":[{"a":2,"b":1},3]})"
           "\n");
    h.poll();
    EXPECT_EQ(h.server->registry_revision, 1u);
    EXPECT_EQ(h.last_log(), "controller registry: 2 sensors");
    // With "sensors" these 63 fill the 64 kinds. One more new kind is refused and the stored ones
    // stay. The items need not be an array: an empty object is taken as well.
    for (int i = 0; i < 63; ++i)
        c.send(R"({"type":"Registry","kind":"k)" + std::to_string(i) + R"(","items":{}})" + "\n");
    c.send(R"({"type":"Registry","kind":"one too many","items":1})"
           "\n");
    h.drain();
    EXPECT_EQ(h.server->registries.size(), 64u);
    Lines got = Harness::lines(c);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back(), R"j({"type":"Error","message":"too many registry kinds (64)"})j");
}

TEST(HostQueues, BoundedAndBusAnswersNeedAHost) {
    Harness h;
    MemoryClient &c = h.hello("controller");
    c.send(R"({"type":"BusResponse","topic":"t","payload":1})"
           "\n");
    h.poll();
    // Without a host there is nobody to collect the answer, so it is dropped and not queued.
    EXPECT_TRUE(h.server->bus_responses.empty());
    h.server->forward_to_host = true;
    for (int i = 0; i < 1030; ++i)
        c.send(R"({"type":"BusResponse","topic":"t)" + std::to_string(i) + R"(","payload":1})" + "\n");
    MemoryClient &ed = h.hello("editor");
    for (int i = 0; i < 1030; ++i)
        ed.send(R"({"type":"Edit","command":{"op":"x"},"request_id":)" + std::to_string(i) + "}\n");
    h.drain();
    EXPECT_EQ(h.server->bus_responses.size(), kMaxHostQueue);
    // When full, the queue drops its oldest entry for the newest: of t0 to t1029, t0 to t5 are
    // gone, which leaves 1024. The edits go through a queue of their own with the same bound and
    // lose their first six in the same way.
    EXPECT_EQ(h.server->bus_responses.front().topic, "t6");
    EXPECT_EQ(h.server->host_requests.size(), kMaxHostQueue);
    EXPECT_EQ(std::get<host::Edit>(h.server->host_requests.front()).request_id, 6u);
}

TEST(Log, KeepsTheLastTenThousandLines) {
    Harness h;
    for (int i = 0; i < 10005; ++i)
        h.server->log("line " + std::to_string(i));
    EXPECT_EQ(h.server->log_entries.size(), kMaxLogEntries);
    EXPECT_EQ(h.server->log_entries.front().text, "line 5");
    EXPECT_EQ(h.server->log_dropped, 5u);
}

TEST(Log, ClientTextCannotStartLinesOrCommandTheTerminal) {
    struct Case {
        std::string name; // as JSON text
        std::string logged;
    };
    // The names are JSON escapes, so parsing turns \n into a real line break, and the log must
    // write it back as an escape. U+009B counts as a control character as well: it is the
    // one-character form of ESC [, which starts terminal sequences. Letters outside ASCII stay
    // readable.
    const Case cases[] = {
        {R"(a\nb [cv_sim_server] forged)", R"(a\nb [cv_sim_server] forged)"},
        {R"(\r\t\u001b[2J\u007f)", R"(\r\t\u001b[2J\u007f)"},
        {R"(\u009b31m)", R"(\u009b31m)"},
        {"Zürich – Süd", "Zürich – Süd"},
    };
    for (const Case &k : cases) {
        Harness h;
        MemoryClient &c = h.connect();
        c.send(R"({"type":"Hello","client":")" + k.name + R"(","version":1,"role":"viewer"})"
               "\n");
        h.poll();
        EXPECT_EQ(h.last_log(), k.logged + " connected as Viewer from 127.0.0.1:50000 (protocol 1)") << k.name;
    }
    Harness h;
    MemoryClient &c = h.hello("controller");
    // A registry's kind is client text that reaches the log by another path than the name, so it
    // is tried separately.
    c.send(R"({"type":"Registry","kind":"k\n1","items":[]})"
           "\n");
    h.poll();
    EXPECT_EQ(h.last_log(), R"(controller registry: 0 k\n1)");
}

TEST(OutQueue, AReplyTooLargeForAnyClientIsRefusedNotTheAsker) {
    Harness h;
    h.server->frame_interval = std::chrono::hours(1);
    MemoryClient &c = h.hello("viewer");
    // The string alone is as long as the limit, so the quotes and the rest of the message push the
    // line past it. The exact size depends on that wrapping, so the test looks only at its first
    // digits.
    h.sim->state = json::Value(json::make_object({{"layout", std::string(kMaxQueuedOut, 'x')}}));
    c.send(R"({"type":"Query","what":"state"})"
           "\n");
    h.poll();
    Lines got = Harness::lines(c);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(starts(got[0], R"({"type":"Error","message":"reply too large: 1677)")) << got[0];
    EXPECT_TRUE(got[0].ends_with(R"( bytes, the limit is 16777216"})")) << got[0];
    // The refusal takes the place of the reply and the connection lives on: the same query works
    // again as soon as the state is small.
    EXPECT_FALSE(c.closed_by_server());
    h.sim->state = json::Value(json::make_object({{"layout", "small"}}));
    c.send(R"({"type":"Query","what":"state"})"
           "\n");
    h.poll();
    got = Harness::lines(c);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(starts(got[0], R"({"type":"QueryResult","what":"state")")) << got[0];
}

// An applied edit whose reply would be too large to send is still answered
// ok: the lists go, the plan's first, and a warning says which; a failure
// keeps its word with its message cut.
TEST(OutQueue, AnAppliedEditsReplyTooLargeKeepsItsResult) {
    const std::string mib(std::size_t{1} << 20, 'x');
    // 17 entries of a MiB: more than any reply may hold.
    auto bulk = [&] {
        json::Array a;
        for (int i = 0; i < 17; ++i)
            a.emplace_back(mib);
        return json::Value(std::move(a));
    };
    auto report = [&](bool big_plan, bool big_changed) {
        json::Value r = *json::parse(R"({"changed":["e1"],"name":"Move","new_ends":[],)"
                                     R"("state":{"open_ends":["o"],"pieces":1,"problems":["p"]},"warnings":["w"]})");
        // Only open_ends is made too large, but problems is expected to go with it, as the plan's
        // lists are left out together.
        if (big_plan)
            *r.find("state")->find("open_ends") = bulk();
        if (big_changed)
            *r.find("changed") = bulk();
        return r;
    };
    // The doubled braces come out of fmt as a literal {}, a place for the byte count, which isn't
    // known until the full reply has been built in the loop below. The backslashes before the
    // quotes are kept, as this is compared with JSON text.
    auto note = [](std::string_view lists) {
        // As the JSON text of the line writes it.
        return fmt::format("the reply of {{}} bytes was more than the 16777216 a reply may hold: {}; what it "
                           R"(reports stands (ask for \"open_ends\" or \"problems\"))",
                           lists);
    };
    json::Value wrapped = json::make_object({{"accepted", json::Value(true)}, {"result", report(true, false)}});
    json::Value long_name = report(false, false);
    *long_name.find("name") = json::Value(mib + mib + mib + mib + mib + mib + mib + mib + mib + mib + mib + mib +
                                          mib + mib + mib + mib + mib);
    // The steps go from the least loss to the greatest: the plan's lists, then the edit's own,
    // then everything but the note. The existing warning "w" survives the first two. new_ends is
    // already empty, so the note doesn't list it. In an accepted proposal the report sits one
    // level deeper and is cut there, with "accepted" kept.
    const struct {
        std::string what;
        json::Value reply;
        std::string kept; // the reply's result as sent, "{}" standing for the size
    } cases[] = {
        {"plan's lists", report(true, false),
         R"({"changed":["e1"],"name":"Move","new_ends":[],"state":{"open_ends":[],"pieces":1,"problems":[]},)"
         R"("warnings":["w",")" +
             note("its lists open_ends, problems were left out") + R"("]})"},
        {"the edit's lists too", report(false, true),
         R"({"changed":[],"name":"Move","new_ends":[],"state":{"open_ends":[],"pieces":1,"problems":[]},)"
         R"("warnings":["w",")" +
             note("its lists open_ends, problems, changed were left out") + R"("]})"},
        {"an accepted proposal", wrapped,
         R"({"accepted":true,"result":{"changed":["e1"],"name":"Move","new_ends":[],)"
         R"("state":{"open_ends":[],"pieces":1,"problems":[]},"warnings":["w",")" +
             note("its lists open_ends, problems were left out") + R"("]}})"},
        {"a label too long", long_name, R"({"warnings":[")" + note("nothing but this note is sent") + R"("]})"},
    };
    for (const auto &k : cases) {
        Harness h;
        MemoryClient &c = h.hello("editor");
        // The size the note must state is that of the whole line as it would have been sent, so it
        // is measured on the same message with the uncut reply.
        const std::size_t full =
            protocol::ServerMsg(protocol::msg::EditResult{7, true, "", k.reply}).to_line().size();
        h.server->send_edit_result(c.id(), 7, json::Value(k.reply));
        Lines got = no_frames(Harness::lines(c));
        ASSERT_EQ(got.size(), 1u) << k.what;
        EXPECT_LE(got[0].size(), kMaxQueuedOut) << k.what;
        std::string want = k.kept;
        // Replaces the first {} only. That works because none of the expected texts has an empty
        // object ahead of the note.
        want.replace(want.find("{}"), 2, std::to_string(full));
        EXPECT_EQ(got[0], R"({"type":"EditResult","request_id":7,"ok":true,"result":)" + want + "}")
            << k.what << ": " << got[0].substr(0, 600);
    }
    Harness h;
    MemoryClient &c = h.hello("editor");
    // A failure has no lists to leave out, so its 17 MiB message is cut to 300 characters and an
    // ellipsis, and ok stays false.
    h.server->send_edit_result(c.id(), 8, fail(mib + mib + mib + mib + mib + mib + mib + mib + mib + mib + mib +
                                               mib + mib + mib + mib + mib + mib));
    Lines got = no_frames(Harness::lines(c));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], R"({"type":"EditResult","request_id":8,"ok":false,"message":")" + std::string(300, 'x') +
                          "\u2026\"}");
}

TEST(OutQueue, AClientThatDoesNotReadIsDropped) {
    Harness h;
    MemoryClient &slow = h.hello("viewer", "127.0.0.1:7", "slow");
    MemoryClient &fast = h.hello("viewer", "127.0.0.1:8", "fast");
    h.server->frame_interval = std::chrono::hours(1);
    std::string big(1 << 20, 'x');
    // 17 lines of a MiB pass the 16 MiB that may wait for one client. The fast one is read after
    // each line and so stays far below, which shows that the limit applies to what is waiting for
    // a client and not to what was sent in total.
    for (int i = 0; i < 17; ++i) {
        h.server->broadcast(protocol::msg::Error{big});
        Harness::lines(fast);
    }
    h.poll();
    // The client over the limit is closed and its slot removed, while the other keeps its
    // connection.
    EXPECT_EQ(h.server->clients.size(), 1u);
    EXPECT_EQ(h.server->clients[0].name, "fast");
    EXPECT_TRUE(slow.closed_by_server());
    EXPECT_NE(h.last_log().find("slow (127.0.0.1:7) dropped"), std::string::npos) << h.last_log();
}

TEST(HostTimeFactor, FiniteAndWithinRange) {
    Harness h;
    // Both ends of the range are allowed. Unlike a client's factor, one outside it is refused and
    // not clamped, and the last accepted value stays. NaN needs a check of its own kind, since it
    // compares false with both bounds and a test for "below 0 or above 1000" would let it through.
    EXPECT_TRUE(h.server->set_time_factor(0));
    EXPECT_TRUE(h.server->set_time_factor(1000));
    EXPECT_FALSE(h.server->set_time_factor(1000.5));
    EXPECT_FALSE(h.server->set_time_factor(-1));
    EXPECT_FALSE(h.server->set_time_factor(std::numeric_limits<double>::infinity()));
    EXPECT_FALSE(h.server->set_time_factor(std::nan("")));
    EXPECT_EQ(h.server->time_factor, 1000.0);
}

} // namespace
} // namespace cv::server
