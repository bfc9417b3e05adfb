// The editing family of tools/list, in the order of the work on a plan.
// The descriptions are the assistant's instructions: their wording is part
// of the interface.

#include "json_util.hpp"
#include "tools.hpp"

namespace cv::mcp {

namespace {

// An entry; `ends` puts open-end schemas in as the named properties.
json::Value tool(std::string_view name, std::string_view description, std::string_view schema,
                 std::vector<std::pair<std::string, std::string>> ends = {}) {
    // The schema arrives as JSON text and becomes a tree here, because the end properties have to
    // be put in as members. It is parsed anew at each call, so what is added to one entry's schema
    // does not show up in another's.
    json::Value s = lit(schema);
    // The result of find is used without a test, so a schema that comes with ends needs a
    // "properties" object, even an empty one as join has. With ends a and b, properties gains two
    // members, each an edge plus end object. The names must match those in the text's "required"
    // list: connect_ends requires a and b, and both come only from here. An empty list leaves the
    // schema as it was parsed.
    for (auto &[key, desc] : ends)
        json::set_member(s.find("properties")->as_object(), key, end_schema(desc));
    // The three member names are those the Model Context Protocol gives a tool in tools/list,
    // inputSchema with its capital S included, so a client finds an entry's parts only under this
    // spelling. The tree is moved because s is done with here.
    return obj({{"name", name}, {"description", description}, {"inputSchema", std::move(s)}});
}

// An object schema with no properties, for the tools that are called without arguments. The type
// stays "object" because the protocol's input schema is always an object.
constexpr std::string_view kNoArgs = R"j({"type":"object","properties":{}})j";

} // namespace

// Builds the one form in which a track end is named as an argument. The helper tool() above calls
// it before this definition, so its declaration has to come from an included header. It sits
// outside the unnamed namespace for the same reason: it has external linkage.
json::Value end_schema(std::string_view description) {
    // Both members are required since an edge has two ends: the edge id alone would leave open
    // which one is meant. An argument that fits is {"edge": <id>, "end": "B"}; a lower-case "b" is
    // outside the enum. set_profile spells out the same two members in its own items, so a change
    // to the end letters has to be made there too.
    json::Value s = lit(R"j({"type":"object","required":["edge","end"],
        "properties":{"edge":{"type":"string"},"end":{"type":"string","enum":["A","B"]}}})j");
    // The description is set on the parsed tree and not pasted into the JSON text, so a quote or
    // backslash in it needs no escaping.
    json::set_member(s.as_object(), "description", description);
    return s;
}

// The filters that vehicles and set_vehicles have in common, as the bare properties object without
// the schema around it. Each call returns a value of its own, so the members set_vehicles adds do
// not turn up among the filters of vehicles.
json::Value vehicle_filter_properties() {
    // The delimiter j in the raw string is needed: the text contains a closing parenthesis
    // followed by a quote, after "(train", which would end a plain raw string in the middle of the
    // schema. The same goes for the closure descriptions in add_flex and connect_ends.
    return lit(R"j({
        "ids":{"type":"array","items":{"type":"string"},"description":"Exactly these vehicles"},
        "kind":{"type":"string","enum":["car","loco","all"]},
        "consist":{"type":"string","description":"The vehicles of this consist (train)"},
        "name_contains":{"type":"string","description":"In the id or the name, any case"}})j");
}

// Takes no arguments and reads no state, so the list is the same whether the running editor or a
// file is the target, and in propose mode as well. That is why limits such as "refused in propose
// mode" or "needs the running editor" are written into the descriptions: a tool is not left out of
// the list when it cannot be used.
json::Value editing_tools() {
    // Entries keep the order in which they are pushed, so the place of a push_back below is its
    // place in the list.
    json::Array t;
    // "default" in a JSON Schema is only a note to the caller and puts nothing into the arguments.
    // A call without limit arrives without it, so the code that reads the arguments needs the same
    // 60 of its own, and the two numbers have to be changed together. This holds for the other
    // defaults in this table too.
    t.push_back(tool(
        "plan_summary",
        "Start here when editing. The plan in short: name, track systems, boards (position and size, mm), "
        "levels, piece and turnout counts, every open end (edge + end A/B, x, y, z, heading = direction "
        "pointing out of the track), problems (severity, message), trains, the limits (tolerance, grades, "
        "clearance, radii) and the templates with their parameters. Paged by limit.",
        R"j({"type":"object","properties":{"limit":{"type":"integer","default":60}}})j"));
    // Nothing is required, since a call with no arguments has a meaning of its own: it lists the
    // systems. kind is a plain string without an enum, and the description's list of kinds ends in
    // "...", so the schema does not turn away a kind that is not named there.
    t.push_back(tool(
        "library_search",
        "The track library, the only source of part numbers and geometry: never invent a part number or a "
        "radius. Without arguments: the systems (a system marked `discontinued` is no longer made: use it "
        "only when the user has that track). With system and/or query (part number or words, e.g. \"24130\" "
        "or \"curved turnout\") and/or kind (track, turnout, crossing, buffer, flex, double_slip, ...): the "
        "parts with length, radius, angle, ports, turnout roads. Needs no plan: with no editor running, "
        "cv-mcp's own track library answers.",
        R"j({"type":"object","properties":{"system":{"type":"string"},"query":{"type":"string"},
            "kind":{"type":"string"}}})j"));
    // Only part_no is required because there are two ways to place a piece, at an open end or by
    // x, y and heading, and this schema leaves that choice to the description. With count 3 at an
    // open end, the first piece joins that end, the second joins the first one's continuation and
    // the third the second's. The range 1 to 100 stands both in the words and in the schema, so
    // both change together.
    t.push_back(tool(
        "add_piece",
        "Add a library part. At an open end (at = {edge, end}): its connection point `port` (0 = the part's "
        "first point, e.g. a turnout's toe; 1 = the other end; curves turn the other way with the other "
        "port) joins exactly. Or in free space: x, y (where the port lies), heading (the direction the track "
        "runs from there, degrees, 0 = +x, 90 = +y which is down on the plan), z. count (1 to 100) repeats "
        "the part, each at the previous piece's continuation. Returns the new open ends (the continuation "
        "first) and the plan's state.",
        R"j({"type":"object","properties":{
            "system":{"type":"string","description":"Default: the plan's first system"},
            "part_no":{"type":"string"},
            "port":{"type":"integer","default":0},
            "x":{"type":"number"},"y":{"type":"number"},"heading":{"type":"number"},"z":{"type":"number"},
            "count":{"type":"integer","default":1,"minimum":1,"maximum":100}},
            "required":["part_no"]})j",
        {{"at", "Open end to attach to"}}));
    // Only the start is required: the target is either the end "to" or the point x, y, and the
    // description says which arguments go together. radius_mm belongs to the first case only.
    // "from" and "to" are missing from the schema text because they are passed as ends in the last
    // argument.
    t.push_back(tool(
        "add_flex",
        "Lay flex track from an open end to another open end (to), or to a free point (x, y; it bends the "
        "way flex bends by hand). radius_mm (to an end only) lays straight + arc of that radius + straight "
        "with transition curves. part_no: a flex type from the library (split into its maximum lengths); "
        "without it, the plan's system's own flex type (flex of no type where the system has none).",
        R"j({"type":"object","properties":{
            "x":{"type":"number"},"y":{"type":"number"},"radius_mm":{"type":"number"},
            "part_no":{"type":"string"},
            "closure":{"type":"boolean","description":"A closure: track not in the plan being copied (drawn dashed, listed apart in the parts list)"}},
            "required":["from"]})j",
        {{"from", "Start (open end)"}, {"to", "Target open end"}}));
    // Both ends are required and come from the last argument. solution counts from 0, so the third
    // best is 2. The search depth is told in two places: up to 8 pieces in the description, and 2
    // more in the text of search_further, which together makes 10; a change to either number
    // touches both texts.
    t.push_back(tool(
        "connect_ends",
        "Close the gap between two open ends: with = \"flex\" (largest minimum radius, or radius_mm) or "
        "\"pieces\" (the solver: library pieces of `system` that close it; exact fits first, then those "
        "within the joints' play (sectional track gives way at each joint; M track most), then those only "
        "within the tolerance; plain track before special parts, no S-curves unless allow_s; solution = "
        "which of the solutions, 0 = best; turnouts to use curved turnouts; up to 8 pieces, search_further "
        "for more). The deviation the final join absorbs is reported, and \"fits within play\" when the play "
        "takes it up.",
        R"j({"type":"object","properties":{
            "with":{"type":"string","default":"pieces","enum":["flex","pieces"]},
            "system":{"type":"string"},"radius_mm":{"type":"number"},
            "solution":{"type":"integer","default":0},
            "allow_s":{"type":"boolean"},"turnouts":{"type":"boolean"},"max_pieces":{"type":"integer"},
            "search_further":{"type":"boolean","description":"Search deeper (2 more pieces) with a larger budget, as the editor's \"Search further\""},
            "closure":{"type":"boolean","description":"Mark what closes the gap as a closure (not in the plan being copied)"}},
            "required":["a","b"]})j",
        {{"a", "First end"}, {"b", "Second end"}}));
    // The empty "properties" object looks needless but is what the two ends are put into; without
    // it the lookup in tool() would have nothing to fill.
    t.push_back(tool("join",
                     "Join two open ends that are within the tolerance (plan_summary's limits): the free "
                     "strand moves so they meet exactly; when neither can move it is closed by bending.",
                     R"j({"type":"object","properties":{},"required":["a","b"]})j",
                     {{"a", "First end"}, {"b", "Second end"}}));
    // dz may be left out for a move in the plane, while dx and dy are both required, so a move
    // along x alone is sent as dx 100, dy 0.
    t.push_back(tool("move",
                     "Move pieces (edge ids; whole pieces are taken) by dx, dy (mm) and dz. strand (default "
                     "true) carries the connected track along; false detaches them first.",
                     R"j({"type":"object","properties":{
                         "edges":{"type":"array","items":{"type":"string"}},
                         "dx":{"type":"number"},"dy":{"type":"number"},"dz":{"type":"number"},
                         "strand":{"type":"boolean","default":true}},
                         "required":["edges","dx","dy"]})j"));
    // Positive turns look clockwise because y grows downwards on the plan: track with heading 0
    // runs along +x, and after deg 90 it runs along +y, which is down. x and y are optional, as
    // the centre of the turn has a default.
    t.push_back(tool("rotate",
                     "Rotate pieces (with their strand) by deg (positive = clockwise on the plan) about (x, "
                     "y), by default about where the strand is attached or its centre.",
                     R"j({"type":"object","properties":{
                         "edges":{"type":"array","items":{"type":"string"}},
                         "deg":{"type":"number"},"x":{"type":"number"},"y":{"type":"number"}},
                         "required":["edges","deg"]})j"));
    // edges is a list even for one piece, the same form move and rotate take. An id stands for its
    // whole piece, so naming one edge of a turnout takes all of the turnout.
    t.push_back(tool("delete",
                     "Delete pieces (edge ids; the whole piece). close_up pulls a free strand up to close "
                     "the gap.",
                     R"j({"type":"object","properties":{
                         "edges":{"type":"array","items":{"type":"string"}},
                         "close_up":{"type":"boolean"}},
                         "required":["edges"]})j"));
    // Only edge is required, since a height left out has a meaning: that end keeps the height it
    // has. This differs from set_profile, where z must be given and null is what releases a point.
    t.push_back(tool("set_grade",
                     "The run (stretch between turnouts) containing edge climbs from start_z to end_z (mm); "
                     "the height profile is a smooth spline, turnouts stay level (a level zone around each), "
                     "the steepest grade is reported; start_z or end_z left out: that end keeps its height, "
                     "which the answer gives. Use runs to see the stretches.",
                     R"j({"type":"object","properties":{
                         "edge":{"type":"string"},"start_z":{"type":"number"},"end_z":{"type":"number"}},
                         "required":["edge"]})j"));
    // z has to be present in each point but may be null, so a release is written out, as in
    // {"edge": <id>, "end": "A", "z": null}, and cannot come about by forgetting the member. The
    // edge and end members stand directly in the item beside z, which is why end_schema is not
    // used for them.
    t.push_back(tool(
        "set_profile",
        "Heights at points of the track: points = [{edge, end, z}, ...] (an end as open ends and edits name "
        "them; z in mm, null releases a held point). Each point is held and every run through the points is "
        "smoothed between them (turnouts stay level), e.g. a line that climbs into a tunnel, runs level and "
        "comes down again: hold the top's two ends and the bottoms. Returns the steepest grade.",
        R"j({"type":"object","properties":{
            "points":{"type":"array","items":{"type":"object","required":["edge","end","z"],"properties":{
                "edge":{"type":"string"},"end":{"type":"string","enum":["A","B"]},
                "z":{"type":["number","null"]}}}}},
            "required":["points"]})j"));
    // Each entry of nodes is a pair of a string and a number, for example [["p1:n0", 25]] for 25
    // mm. The schema only says that the items are arrays, so the order, node first and height
    // second, is told by the description alone.
    t.push_back(tool("set_heights",
                     "Heights of nodes (track joints, e.g. p1:n0; an edge id is none), mm: [[node, z], ...]; "
                     "a node the plan does not have is named in the warnings. refit_edge: then the run of "
                     "that edge is smoothed.",
                     R"j({"type":"object","properties":{
                         "nodes":{"type":"array","items":{"type":"array"}},
                         "refit_edge":{"type":"string"}},
                         "required":["nodes"]})j"));
    // params is an open object because its members depend on the generator: the ones for "oval"
    // differ from those for "helix". A helix takes its rise in one of two forms: 3 turns with
    // rise_per_turn 80 climb as far as total_rise 240. "at" is optional, since without it the
    // template is placed on the board.
    t.push_back(tool(
        "apply_template",
        "Place a template: generator \"oval\" (the largest oval of standard pieces on the board; params "
        "passing_loop true/false, sidings 0–2, radius mm, width and height mm, system) or \"helix\" (params "
        "radius mm, turns 0.25–20, rise_per_turn or total_rise mm, right true/false, system, tracks 1–3: "
        "double or triple track on the next radii out; at an open end or centred on the board). A radius is "
        "one of the system's curves. plan_summary lists the templates and their parameters (kind, choices, "
        "min, max). A param the template does not have, of another type or beyond its range is named in the "
        "warnings with what was taken instead.",
        R"j({"type":"object","properties":{"generator":{"type":"string"},"params":{"type":"object"}},
            "required":["generator"]})j",
        {{"at", "Open end to start at"}}));
    // The schema checks no more than that command is an object or an array, so this text is where
    // a caller learns the ops and their members; an op or member that changes its name has to
    // change here too. The text is one string made of adjacent literals: each piece needs its own
    // space at the break, and a comma between two pieces would start a new argument of tool().
    t.push_back(tool(
        "edit",
        "Any edit command of the editor as JSON (op = add_piece, add_flex, update_flex, delete, move, rotate, "
        "mirror, join, unjoin, pin, set_tunnel, set_bridge {edges, bridge}, set_catenary {edges, catenary} "
        "(masts and wire computed along the stretch; settings.catenary {system: "
        "maerklin|maerklin-old|viessmann|sommerfeldt (absent: NEM 201), masts_only, span_mm, mast_side_mm} "
        "through set_settings), set_mast_pins {pins: [{edge, offset_mm, side?}]} (masts moved by hand, all of "
        "them; the others are worked out around them), place_cable_car {car: {id, name, stations: [{pos: {x, "
        "y}, z?}, {pos, z?}], masts?, kind: to_and_fro|circulating, cabins, speed_mm_s, address?}}, "
        "remove_cable_car {id}, place_hatch {hatch: {id, name, outline}}, remove_hatch {id}, place_turntable "
        "{system, part_no, centre: {x, y}, heading, z, tracks?: [stops from 0], id?} (Märklin 7186/7286: 48 "
        "stops; track attaches at the ring tracks' open ends), set_table {id, default_position?, speed?, "
        "address?}, place_scene {scene: {id, label, name, pos: {x, y}, radius_mm, note}} (a printed plan's "
        "numbered scene marked; an empty id adds one), remove_scene {id}, set_terrain (the whole terrain: "
        "contours, points, walls, waters, portals, pier_interval_mm, as the layout file's terrain member holds "
        "it), set_layer {edges, "
        "layer, plan?, boards?, drawings?}, rename_layer {from, to}, add_layer {name, index?}, delete_layer "
        "{name}, move_layer {name, index}, set_layer_flags {name, hidden?, locked?} (nothing on a locked layer "
        "can be changed), merge_layer {from, into}, split_layer {name}, set_heights, raise, set_grade, refit, "
        "lock_height, turnout_grade, set_track_end, add_board, set_settings, batch, connect, parallel, "
        "apply_template, update_template {id, params} to change a placed helix). For what the other tools do "
        "not cover. A command that does not decode is refused naming the field (command.points[0].z) and what "
        "it takes; members its op does not read are named in arguments_not_read. In propose mode every command "
        "waits for the user's Accept, set_layer_flags too.",
        R"j({"type":"object","properties":{"command":{"type":["object","array"]}},"required":["command"]})j"));
    // There is no argument for whose edit is taken back, so the description has to warn that the
    // last one may be the user's own.
    t.push_back(tool("undo",
                     "Undo the last edit, whoever made it (the user's own too). In propose mode it waits for "
                     "the user's Accept, as an edit does.",
                     kNoArgs));
    // Worded like undo on purpose of use: both wait for the user's Accept in propose mode, so a
    // caller cannot count on the plan having changed when the call returns there.
    t.push_back(tool("redo",
                     "Redo the last undone edit. In propose mode it waits for the user's Accept, as an edit "
                     "does.",
                     kNoArgs));
    // Unlike undo and redo, which wait for the user in propose mode, this one is refused there. In
    // file mode each change is written to the file as it is made.
    t.push_back(tool("save", "Save the layout file. Refused in propose mode: the user saves in the editor.",
                     kNoArgs));
    {
        // This entry is put together by hand because tool() takes its schema as text and can add
        // only track ends, while the properties here come as a finished value. The braces around
        // the entry keep the local names out of the rest of the function.
        json::Value s = lit(R"j({"type":"object"})j");
        // The filters are all there is in this schema, and none is required: a call without
        // arguments sets no filter.
        json::set_member(s.as_object(), "properties", vehicle_filter_properties());
        // The members are the same three that tool() writes, so a change to the form of an entry
        // has to be made there, here and in set_vehicles.
        t.push_back(obj({{"name", "vehicles"},
                         {"description",
                          "The trains file's vehicles (locos and cars): id, name, kind, detected (seen by "
                          "occupancy detection: only detected vehicles occupy sections and trigger sensors in "
                          "the simulator), length over buffers, the consists they are in. Filters, all "
                          "optional and combined: ids, kind (car, loco, all), consist, name_contains (id or "
                          "name, any case). With counts."},
                         {"inputSchema", std::move(s)}}));
    }
    {
        // The filters and the new values share one properties object, so a filter added to
        // vehicle_filter_properties must not be called detected or length_mm: the member set below
        // would then collide with it.
        json::Value props = vehicle_filter_properties();
        // Here detected is the value to write and not a filter, although vehicles reports a member
        // of the same name. {"kind": "car", "detected": true} makes all cars detected; it does not
        // pick those that already are.
        json::set_member(props.as_object(), "detected", lit(R"j({"type":"boolean"})j"));
        // In mm over the buffers, like the length that vehicles reports. It is given to every
        // vehicle picked, so vehicles of different lengths take one call each.
        json::set_member(props.as_object(), "length_mm", lit(R"j({"type":"number"})j"));
        // That at least one filter is needed is told in the description alone; the schema has no
        // "required" list, as no single filter is the one that must be there. To reach every
        // vehicle the caller has to say so with kind "all".
        t.push_back(obj(
            {{"name", "set_vehicles"},
             {"description",
              "Change many vehicles of the trains file at once: detected (true: draws current and is seen by "
              "occupancy detection, e.g. cars with lighting or resistor axles) and/or length_mm (over "
              "buffers). Pick them with the filters (at least one; kind \"all\" for every vehicle): ids, kind "
              "(car, loco, all), consist, name_contains. Returns how many were picked and changed. In the "
              "running editor the change is live at once, in propose mode once the user accepts it (the "
              "trains file is marked changed; save saves it); "
              "in file mode the trains file beside the layout is saved. Send to Dispatcher passes cars' "
              "detection and length on to Orvinta."},
             {"inputSchema", obj({{"type", "object"}, {"properties", std::move(props)}})}}));
    }
    // The one argument is optional and off by default, so a plain call sends without drawing a
    // track plan.
    t.push_back(tool(
        "send_to_dispatcher",
        "The editor's \"Send to Dispatcher\": Orvinta (the Dispatcher) gets what it lacks (sensors, switches, "
        "signals, lights, blocks, the trains file's locos, cars and trains, each mapped to the plan) and what "
        "it has is updated: the blocks' lengths measured along the track, their sensors and braking "
        "distances, the main signals at their exits, the locos' lengths and speed curves, the cars' lengths. "
        "Then its route generator runs. Needs the running editor (not a file) with Orvinta connected and "
        "blocks in the plan. Returns the send's log once Orvinta has answered. draw: also draw a track plan "
        "on a panel of its own. Refused in propose mode: the user sends from the editor.",
        R"j({"type":"object","properties":{"draw":{"type":"boolean","default":false}}})j"));
    // The image grows with the board: at 0.5 px per mm the 2440 mm board that new_layout makes by
    // default is 1220 px wide, and at 1 it is 2440 px. Both defaults, 0.5 and true, stand only in
    // the description and not in the schema.
    t.push_back(tool("render_plan",
                     "The plan as an image (PNG): boards, track, turnouts, tunnels, with part numbers "
                     "(part_numbers, default true). Look at it to judge the plan as a person would, or to "
                     "compare it with a drawing or photo. px_per_mm default 0.5 (a 2 m board is 1000 px "
                     "wide).",
                     R"j({"type":"object","properties":{"px_per_mm":{"type":"number"},
                         "part_numbers":{"type":"boolean"}}})j"));
    // Covers problems and open ends without the rest of plan_summary, so it suits a look after
    // each edit. Measuring against a rule set is left to design_rules.
    t.push_back(tool("check",
                     "The problems of the plan (grades, vertical radius, clearance where tracks cross, flex "
                     "radius, graph errors), and the open ends.",
                     kNoArgs));
    // The first edge given for a stretch is what set_grade can take as its edge, since any edge of
    // a run names the whole run there.
    t.push_back(tool("runs",
                     "The stretches between turnouts: first edge, pieces, length, heights at both ends, "
                     "steepest grade, closed loop or not.",
                     kNoArgs));
    // min_grade_pct is not mentioned in the description, so its name and default are all a caller
    // has: 0.5 percent is a rise of 5 mm over 1000 mm of track.
    t.push_back(tool("run_longest_train",
                     "Drive the longest train of the trains file (or a default train) up every graded "
                     "stretch in the simulator; the result in words per stretch (climbs with the speed "
                     "drop, or stalls where).",
                     R"j({"type":"object","properties":{"min_grade_pct":{"type":"number","default":0.5}}})j"));
    // Takes no reference list as an argument: the comparison uses the one set earlier with
    // set_reference_parts, so that call comes first.
    t.push_back(tool("parts_list",
                     "The parts list: per part number the count in the plan, owned (the user's inventory) "
                     "and missing; flex as length and whole pieces; closures (closure: true) apart. With a "
                     "reference parts list (set_reference_parts), reference_differences lists the parts "
                     "whose counts differ from it (closures not counted; old and current numbers of a part "
                     "are one part).",
                     kNoArgs));
    // Neither argument is required because an empty call is a valid one that clears the list. The
    // two line forms put the numbers in opposite order: "2200 12" and "12 × 2200" both mean twelve
    // of part 2200, so the × decides which number is the count.
    t.push_back(tool("set_reference_parts",
                     "Set the parts list of the plan being copied (a book's), to compare the plan's parts "
                     "with (parts_list's reference_differences). text: one part per line, \"2200 12\" or "
                     "\"12 × 2200\"; or parts: [{part_no, count}]. Empty clears it.",
                     R"j({"type":"object","properties":{"text":{"type":"string"},
                         "parts":{"type":"array","items":{"type":"object","properties":{
                             "part_no":{"type":"string"},"count":{"type":"integer"}}}}}})j"));
    // Without pdf and svg the call only reports. The two are file names in the layout's folder,
    // and replace is false by default, so a file that is already there is written over only when
    // the caller asks for it.
    t.push_back(tool("substructure",
                     "Roadbed and risers under raised or graded track: the construction settings "
                     "in force, roadbed pieces (split at the longest piece, a riser under each joint), risers "
                     "with their heights, sheets, and the cut list. pdf / svg: paths to write the 1:1 cutting "
                     "templates to (PDF tiled on A4), file names in the layout's folder (replace: true writes over files "
                     "that are there). Change the values with edit {op: set_settings} "
                     "(settings.construction; presets portable, stationary, metal).",
                     R"j({"type":"object","properties":{"pdf":{"type":"string"},"svg":{"type":"string"},
                         "replace":{"type":"boolean","default":false,"description":"Write over files that are there"}}})j"));
    // Everything is optional: an empty call measures the plan against its own set. wagon_group is
    // a plain string because any case is accepted, and an enum of A, B and C would shut out "b".
    // replace matters only together with html.
    t.push_back(tool(
        "design_rules",
        "The design rule check: the plan measured against a rule set (home = the layout's own "
        "limits; nem = NEM 111/112/113/102; fremo-h0; maerklin-3rail; the user's own sets; rules include "
        "useful_length (station and staging tracks between their turnouts against the longest train) and "
        "vehicle_radius (each vehicle of the trains file with min_radius_mm against the track)). Each rule "
        "passed or failed with its limit and source, each violation with value, limit and where (object id, "
        "x, y). list=true lists the sets with their rules. set: a set's id (default the plan's, "
        "settings.rule_set; list=true names them); wagon_group A, B or C, any case (default the layout's, "
        "else from the trains file); html: a file name in the layout's folder to write the report to "
        "(replace: true writes over one that is there). Limits depend on the track class (edit {op: set_track_class, edges, "
        "class: main|branch|station|siding|hidden|tram}; tram track is measured only by rules that name the "
        "tram class); choose the plan's set with edit {op: set_settings} (rule_set), a module's with its "
        "rule_set. Fix violations with the editing tools, then check again.",
        R"j({"type":"object","properties":{"list":{"type":"boolean"},"set":{"type":"string"},
            "wagon_group":{"type":"string"},"html":{"type":"string"},
            "replace":{"type":"boolean","default":false,"description":"Write over an html file that is there"}}})j"));
    // Only path is required. The board size of 2440 × 1220 mm is given in the description but not
    // as schema defaults, so the words are what has to follow a change of it. overwrite is false
    // by default, so a path that is taken leads to a refusal.
    t.push_back(tool("new_layout",
                     "File mode: start a new layout file (path) with a board (width_mm × depth_mm, default "
                     "2440 × 1220, one sheet) and a track system, whose scale the plan takes (1:160 for N); later "
                     "edits go to this file and are saved "
                     "after each. Refuses an existing file unless overwrite is true.",
                     R"j({"type":"object","properties":{"path":{"type":"string"},
                         "width_mm":{"type":"number"},"depth_mm":{"type":"number"},
                         "system":{"type":"string"},"overwrite":{"type":"boolean","default":false}},
                         "required":["path"]})j"));
    // Stands last together with new_layout, as both change which plan the tools above work on
    // instead of changing the plan itself.
    t.push_back(tool("open_layout",
                     "File mode: edit this .cv-layout.json directly (saved after each edit). Without it, "
                     "edits go to the running editor (cv-gui).",
                     R"j({"type":"object","properties":{"path":{"type":"string"}},"required":["path"]})j"));
    // The array is moved so that the value can take over the entries instead of copying them; t is
    // not used again.
    return json::Value(std::move(t));
}

} // namespace cv::mcp
