// The simulator family of tools/list. The descriptions are the assistant's
// instructions: their wording is part of the interface.

#include "json_util.hpp"
#include "tools.hpp"

namespace cv::mcp {

namespace {

// Builds the list of simulator tools offered to an assistant, as one JSON array in which each
// entry holds a tool's name, its description and the JSON Schema of its arguments. The helper here
// shapes one entry; sim_tools calls it once per tool and returns the array, holding no state
// between calls. Nothing in this code runs a tool or checks an argument, so names, defaults and
// limits given here are promises that the code handling the calls has to keep. The texts also
// refer to each other's tool names, so renaming a tool means searching the other descriptions too.
json::Value tool(std::string_view name, std::string_view description, std::string_view schema) {
    // The three keys are the ones the Model Context Protocol expects in a tools/list entry, so
    // their spelling, including the capital S in inputSchema, is fixed. Only the schema goes
    // through lit, because it is written as JSON text; name and description are plain text.
    return obj({{"name", name}, {"description", description}, {"inputSchema", lit(schema)}});
}

// Even a tool without arguments carries a schema of type object, since the protocol expects
// inputSchema to be one; the empty properties say that there is nothing to pass.
constexpr std::string_view kNoArgs = R"j({"type":"object","properties":{}})j";

} // namespace

// The array is built anew on each call and keeps the order of the push_back calls, with "overview"
// first to match its "Start here". To add a tool, append an entry with a name not used yet.
json::Value sim_tools() {
    json::Array t;
    // The raw string needs its delimiter j: the guide text ends in a parenthesis followed by a
    // quote, which would close a plain raw string early and cut the schema short. The description
    // is made of adjacent literals joined without a separator, so each piece has to bring its own
    // space at the break.
    t.push_back(tool("overview",
                     "Start here. One-page summary: simulator time/power/running, every train (address, "
                     "speed, throttle, the blocks it really occupies), blocks that are not free, and recent "
                     "safety-observer events. The first overview also gives the guide to editing a layout; "
                     "guide: true gives it again.",
                     R"j({"type":"object","properties":{"guide":{"type":"boolean","default":false,
                         "description":"The guide again (only the first overview gives it)"}}})j"));
    // The part names stand twice, in the description and in the enum. A new part has to go into
    // both, or the assistant either never hears of it or is told of a value its schema rules out.
    t.push_back(tool(
        "sim_state",
        "True state from the simulator. part = trains (positions, sections and blocks occupied, speed, "
        "throttle, vehicles), blocks (trains inside vs sensors reporting; status free | occupied | "
        "undetected_train | occupied_without_train), turnouts (position, moving, ports with addresses and "
        "colours, run-through behaviour), sensors (active feedback addresses), cars (the car system's road "
        "vehicles: state cruising | braked | held | off | lost_guide, where the steering magnet is, speed "
        "and target, steering angle, lane, the magnet holding it, why it lost the guide), or all.",
        R"j({"type":"object","properties":{"part":{"type":"string","default":"all",
            "enum":["all","trains","blocks","turnouts","sensors","cars"]}}})j"));
    // The names returned here are the inputs of sim_place_train: a block id for block, a side A or
    // B for facing, a consist id or loco address for train. The explanation of the sides is
    // repeated there, so change both together.
    t.push_back(tool(
        "sim_layout",
        "The simulated layout: every block (id = Orvinta block name, ov_id = Orvinta uuid) with its sections "
        "(feedback addresses), length (including unmonitored track between its sensors), and its two ends: "
        "side A/B (the sides the editor marks beside the block: Orvinta's approach sides, or where those are "
        "not set yet A at the block's first section and B at its last; \"?\" where neither tells) and the "
        "block beyond each end "
        "(\"track end\" at a buffer; beyond a facing turnout it follows the turnout as it lies now). Also "
        "turnouts and the consists that can be placed (with loco address, length, placed or not).",
        kNoArgs));
    // train accepts a string or an integer because it may be a consist id or a loco address.
    // facing is a free string, not an enum, since besides A and B it takes block names and track
    // directions. distance_mm is the one argument that may be left out: 30 puts the front 30 mm
    // inside the chosen end.
    t.push_back(tool(
        "sim_place_train",
        "Put a train into a block in the simulator, e.g. to set up a test for Orvinta's automation. train = "
        "consist id or loco address; block = block id (Orvinta block name); facing = which end the train's "
        "front points to: \"A\" or \"B\" (the sides sim_layout lists and the editor marks beside the block; "
        "on a plan whose approach sides are not set yet, A is the end at the block's first section and B at "
        "its last), the name of the block beyond that end, or its direction along the "
        "track (\"AtoB\" / \"BtoA\", or \"<edge> AtoB\" when ambiguous; see outward in sim_layout). The front "
        "stops distance_mm (default 30) inside that end and the rest of the train extends back into the "
        "block. Forward on the throttle then drives towards that end. Reports the block the front stands in "
        "and every block the train occupies, as the simulator has them, and whether the train fits. Moves "
        "the train if it is already placed (a teleport: Orvinta sees the sensors change). Tell Orvinta where "
        "the train is afterwards (e.g. assign the loco to the block) if its automation needs it.",
        R"j({"type":"object","properties":{"train":{"type":["string","integer"]},"block":{"type":"string"},
            "facing":{"type":"string"},"distance_mm":{"type":"number","default":30}},
            "required":["train","block","facing"]})j"));
    // last carries a default but since does not, because last counts only when since is absent.
    // The backslashes in the kinds example stay in the raw string and serve as JSON escapes, while
    // those in ordinary literals are used up by the C++ compiler.
    t.push_back(tool(
        "sim_events",
        "Simulator event log (sim time in ms): Command (what Orvinta sent: LocoSpeed, Accessory, Power... "
        "with the central), Sensor transitions, TurnoutMoved, AccessoryState, Power, Ignored (commands the "
        "simulator could not act on), and observer findings: Collision, RunThrough, Short, Overrun, "
        "TwoTrainsInBlock, UndetectedInBlock, TurnoutMovedUnderTrain; in test mode ContactLost and "
        "ContactRegained. Each event has an index; pass since=<index> to continue where you left off.",
        R"j({"type":"object","properties":{
            "since":{"type":"integer","description":"First event index to return"},
            "last":{"type":"integer","default":60,"description":"Without since: the last N events"},
            "kinds":{"type":"array","items":{"type":"string"},
                     "description":"Only these kinds, e.g. [\"Command\",\"Sensor\"]"},
            "observer_only":{"type":"boolean","default":false},
            "address":{"type":"integer","description":"Only events about this loco/accessory/feedback address"}}})j"));
    // Only action is required, as the other arguments each belong to particular actions; the
    // schema does not express that pairing. A tick is 10 ms of simulated time, so step with ticks
    // 50 advances 500 ms unless a freeze stops it earlier, and step without ticks advances 10 ms.
    t.push_back(tool(
        "sim_control",
        "Control the simulation clock: pause, play, step (ticks of 10 ms; stops early when frozen), "
        "time_factor, or pause_on_observer: freeze the simulation the moment a safety-observer event happens "
        "(enabled, kinds e.g. [\"Collision\",\"Short\"]; empty = any), so the failure can be inspected. play "
        "clears the freeze. Orvinta keeps running on wall-clock time while the simulation is paused.",
        R"j({"type":"object","properties":{
            "action":{"type":"string","enum":["pause","play","step","time_factor","pause_on_observer"]},
            "ticks":{"type":"integer","default":1},
            "factor":{"type":"number"},
            "enabled":{"type":"boolean","default":true},
            "kinds":{"type":"array","items":{"type":"string"}}},
            "required":["action"]})j"));
    // The defaults are written in the description texts and not as schema default keys, because a
    // setting left out keeps its present value. A default key would tell the client that omitting
    // bounce_ms means 40, even after it had been set to 100. Nothing is required, so a call
    // without arguments is valid too.
    t.push_back(tool(
        "sim_test_mode",
        "Test mode: the simulated layout behaves less perfectly, to test Orvinta's automation. Sections "
        "bounce when a train enters or leaves (bounce_ms) and an occupied section reports free for a moment "
        "now and then (dropout_every_s per section, lasting up to dropout_ms); every train runs up to "
        "speed_variation_pct faster or slower than its speed table, drifting slowly; a loco loses contact on "
        "dirty track on average once every stuck_every_m metres and stands (event ContactLost, sim_state "
        "trains stuck: true) until sim_push_train frees it (or after unstick_after_s, when set). Pass enabled "
        "and any settings to change; the others stay. Returns the settings. Random but reproducible (the "
        "simulation's seed); safety observers judge what really stands on the track, not the bouncing "
        "reports. Stays on when the editor rebuilds the simulation; off frees every stuck train.",
        R"j({"type":"object","properties":{
            "enabled":{"type":"boolean"},
            "bounce_ms":{"type":"integer","description":"Report flickers for up to this long after a change, ms (0 = none; default 40)"},
            "dropout_every_s":{"type":"number","description":"Mean seconds between dropouts per occupied section (0 = never; default 120)"},
            "dropout_ms":{"type":"integer","description":"A dropout lasts up to this long, ms (default 300)"},
            "speed_variation_pct":{"type":"number","description":"Each train ± this percent of its speed table (0 to 50; default 5)"},
            "stuck_every_m":{"type":"number","description":"Mean metres a loco runs between losing contact (0 = never; default 50)"},
            "unstick_after_s":{"type":"number","description":"A stuck loco gets going by itself after this long, s (0 = only a push; default 0)"}}})j"));
    // train is optional and a string only: unlike sim_place_train, this tool is described as
    // taking a consist id, not a loco address. Leaving it out widens the call to every stuck
    // train.
    t.push_back(tool("sim_push_train",
                     "Push a train whose loco lost contact in test mode (sim_state trains stuck: true): it has "
                     "contact again and drives on at the throttle Orvinta set. train = consist id; without "
                     "it, every stuck train. Returns the trains pushed.",
                     R"j({"type":"object","properties":{"train":{"type":"string"}}})j"));
    // observer_only defaults to true here but to false in sim_events: a wait is meant for safety
    // findings, while the log shows everything. The timeout is in seconds, and its cap of 600 is
    // only words in the description, with no maximum in the schema to enforce it.
    t.push_back(tool(
        "sim_wait",
        "Wait until a matching simulator event happens (default: any safety-observer event), then return it "
        "with the simulation state flags. Combine with sim_control pause_on_observer to find the layout "
        "frozen at the moment of failure. Returns at once when the simulation is paused. kinds filters (e.g. "
        "[\"Sensor\"] or [\"Collision\"]); address limits to one loco/accessory/feedback address.",
        R"j({"type":"object","properties":{
            "kinds":{"type":"array","items":{"type":"string"}},
            "observer_only":{"type":"boolean","default":true},
            "address":{"type":"integer"},
            "timeout_s":{"type":"number","default":60,"description":"At most 600"}}})j"));
    // This entry works on files, so it takes paths where the others take trains, blocks or
    // addresses. With layout yard.cv-layout.json and no snapshot, the text promises
    // yard.cv-ov.json in the same folder. Each seed must name both a switch and a turnout, since
    // half a pair assigns nothing.
    t.push_back(tool(
        "mapping_propose",
        "The editor's \"Propose the rest\" on files, read-only, no simulator needed: walks Orvinta's drawn "
        "track plan and the real track side by side from the turnouts already assigned (plus optional "
        "what-if seeds) and returns the switches and sensors it would propose (guessed = not forced, left "
        "unticked in the editor), problems (where the plans disagree), notes, the stretches both sides agree "
        "on (Orvinta ends → turnout ends, edges, length, blocks/sensors drawn on them) and where Orvinta's "
        "blocks would lie (intervals, sections covered). layout = .cv-layout.json path; snapshot defaults to "
        "<name>.cv-ov.json next to it and must hold Orvinta's track plan. Apply proposals in the editor.",
        R"j({"type":"object","properties":{
            "layout":{"type":"string","description":"Path to the .cv-layout.json"},
            "snapshot":{"type":"string","description":"Path to the .cv-ov.json (default: next to the layout)"},
            "seeds":{"type":"array","description":"Extra assumed assignments, not saved",
                     "items":{"type":"object","required":["switch","turnout"],"properties":{
                         "switch":{"type":"string","description":"Orvinta switch name or uuid"},
                         "turnout":{"type":"string","description":"Turnout id, e.g. t30"}}}}},
            "required":["layout"]})j"));
    // The array is handed over by move, as t is not used again; an entry added below this line
    // would never be reached.
    return json::Value(std::move(t));
}

} // namespace cv::mcp
