// Payload readers: the records only commands carry, the flattened point of
// `set_profile`, the `connect` union, combinations and element forms.
#include "cv/edit/command.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace cv::edit {
namespace {

// Gives a single string for either result, the command written back or the reader's message, so a
// table can mix accepted and refused input.
std::string outcome(std::string_view text) {
    auto c = EditCommand::from_text(text);
    if (!c.ok())
        return c.error();
    return c->to_text();
}

struct Case {
    std::string text;
    std::string result; // the command written back, or the error
};

// Uses EXPECT so that one wrong row doesn't hide the rest; the input text is printed to tell which
// row it was.
void expect_cases(std::span<const Case> cases) {
    for (const Case &c : cases)
        EXPECT_EQ(outcome(c.text), c.result) << c.text;
}

// from_text puts this in front of the reader's own message, so expected errors are built with
// err() and tables hold just the part that differs.
constexpr std::string_view kNot = "not an edit command: ";

std::string err(std::string_view msg) { return std::string(kNot) + std::string(msg); }

// `how` may be an object with its tag in `with`, or an array with the tag as its first element.
// Both forms must be written back as the same object.
TEST(PayloadConnect, HowIsATaggedUnion) {
    // The edge ends are given as arrays here but are written back as objects with `edge` and
    // `end`.
    const std::string ends = R"("a":["e1","A"],"b":["e2","B"],)";
    // The writer spells out values the input left to their defaults, down to the solve options.
    const std::string pieces_default =
        R"({"op":"connect","a":{"edge":"e1","end":"A"},"b":{"edge":"e2","end":"B"},"how":{"with":"pieces",)"
        R"("system":"s","index":0,"options":{"max_pieces":8,"allow_s":false,"turnouts":false,"only":[],)"
        R"("budget":3000000}}})";
    const std::string flex_empty = R"({"op":"connect","a":{"edge":"e1","end":"A"},"b":{"edge":"e2","end":"B"},)"
                                   R"("how":{"with":"flex","part_no":""}})";
    const std::string wrong_kind = err("invalid type: string \"flex\", expected internally tagged enum ConnectHow");
    const std::string unknown = err("unknown variant `x`, expected `flex` or `pieces`");
    const std::string index = err("invalid value: integer `2`, expected variant index 0 <= i < 2");
    const std::string t1 = R"({"op":"connect",)" + ends + R"("how":{"with":"pieces","system":"s"}})";
    // In an array the tag can be the variant's index: 0 is flex and 1 is pieces. The next element
    // is then the system.
    const std::string t2 = R"({"op":"connect",)" + ends + R"("how":[1,"s"]})";
    const std::string t3 = R"({"op":"connect",)" + ends + R"("how":{"with":"flex"}})";
    // A bare tag name isn't enough, even though flex has no required member, as the object form
    // just above it shows.
    const std::string t4 = R"({"op":"connect",)" + ends + R"("how":"flex"})";
    const std::string t5 = R"({"op":"connect",)" + ends + R"("how":{"with":"x"}})";
    // A number under `with` is read as a variant index as well, so 2 fails on its range and not on
    // its type.
    const std::string t6 = R"({"op":"connect",)" + ends + R"("how":{"with":2}})";
    // null is not the same as a key left out: `index` has a default, but a null there is refused.
    const std::string t7 = R"({"op":"connect",)" + ends + R"("how":{"with":"pieces","system":"s","index":null}})";
    // The length in the message counts the elements after the op name: `a` and `b` are there,
    // `how` is missing.
    const std::string t8 = R"(["connect",["e1","A"],["e2","B"]])";
    // The tag doesn't count towards the length here either, so an array holding nothing else has
    // length 0.
    const std::string t9 = R"({"op":"connect",)" + ends + R"("how":["pieces"]})";
    const Case cases[] = {
        {t1, pieces_default},
        {t2, pieces_default},
        {t3, flex_empty},
        {t4, wrong_kind},
        {t5, unknown},
        {t6, index},
        {t7, err("invalid type: null, expected usize")},
        {t8, err("invalid length 2, expected struct variant EditCommand::Connect with 3 elements")},
        {t9, err("invalid length 0, expected struct variant ConnectHow::Pieces with 3 elements")},
    };
    expect_cases(cases);
}

TEST(PayloadProfilePoint, EdgeEndFlattenedBesideZ) {
    // A point is read from an object whose keys may come in any order, and unknown keys are
    // skipped. That is also why the nested `at` object ends in a missing `edge`. The array form,
    // which other records accept, is refused for this one. A `z` left out stays out when the point
    // is written back.
    const Case cases[] = {
        {R"({"op":"set_profile","points":[{"edge":"e1","end":"B","z":12,"note":1},{"end":"A","edge":"e2"}]})",
         R"({"op":"set_profile","points":[{"edge":"e1","end":"B","z":12.0},{"edge":"e2","end":"A"}]})"},
        {R"({"op":"set_profile","points":[["e1","B",12]]})",
         err("invalid type: sequence, expected struct ProfilePoint")},
        {R"({"op":"set_profile","points":[{"at":{"edge":"e1","end":"B"}}]})", err("missing field `edge`")},
        {R"({"op":"set_profile","points":[{"edge":"e1"}]})", err("missing field `end`")},
        {R"({"op":"set_profile","points":[{"edge":"e1","end":"C"}]})",
         err("unknown variant `C`, expected `A` or `B`")},
        // The point's own member is read first, whatever the names.
        {R"({"op":"set_profile","points":[{"edge":1,"z":"x"}]})", err("invalid type: string \"x\", expected f64")},
    };
    expect_cases(cases);
}

// The length reported for a short array is the position of the first required element that isn't
// there. The lone op name gives 1 and not 0, since `id` at position 0 has a default and `system`
// at position 1 has none. Optional `tracks` are left out of the output unless given. An empty
// options array means all defaults, while one element too many is an error.
TEST(PayloadPlace, TurntableAndSolveOptions) {
    const Case cases[] = {
        {R"({"op":"place_turntable","system":"s","part_no":"t","centre":[1,2]})",
         R"({"op":"place_turntable","id":"","system":"s","part_no":"t","centre":{"x":1.0,"y":2.0},)"
         R"("heading":0.0,"z":0.0,"layer":""})"},
        {R"({"op":"place_turntable","system":"s","part_no":"t","centre":[1,2],"tracks":[0,5]})",
         R"({"op":"place_turntable","id":"","system":"s","part_no":"t","centre":{"x":1.0,"y":2.0},)"
         R"("heading":0.0,"z":0.0,"tracks":[0,5],"layer":""})"},
        {R"(["place_turntable"])", err("invalid length 1, expected struct Place with 8 elements")},
        {R"({"op":"place_turntable","system":"s","part_no":"t"})", err("missing field `centre`")},
        {R"({"op":"place_turntable","system":"s","part_no":"t","centre":[0,0],"tracks":[-1]})",
         err("invalid value: integer `-1`, expected usize")},
        {R"({"op":"connect","a":["e","A"],"b":["f","B"],"how":{"with":"pieces","system":"s","options":[]}})",
         R"({"op":"connect","a":{"edge":"e","end":"A"},"b":{"edge":"f","end":"B"},"how":{"with":"pieces",)"
         R"("system":"s","index":0,"options":{"max_pieces":8,"allow_s":false,"turnouts":false,"only":[],)"
         R"("budget":3000000}}})"},
        {R"({"op":"connect","a":["e","A"],"b":["f","B"],"how":{"with":"pieces","system":"s","options":{"allow_s":1}}})",
         err("invalid type: integer `1`, expected a boolean")},
        {R"({"op":"connect","a":["e","A"],"b":["f","B"],"how":{"with":"pieces","system":"s","options":[8,false,false,[],1,2]}})",
         err("invalid length 6, expected 5 elements in sequence")},
    };
    expect_cases(cases);
}

TEST(PayloadCombination, RecordsOfTheCombinationFile) {
    // Leaves the outer object open; each case closes it with its own last brace.
    const std::string head = R"({"op":"place_combination","combination":)";
    // The reader takes any version that fits the type, so 99 passes and is written back unchanged.
    const std::string ok_min = head + R"({"format_version":99,"name":"X","pieces":[]}})";
    // Unlike the saved file, the command form writes an empty description, flex and gaps. The end
    // and the pose, both unset, are left out.
    const std::string ok_min_out = R"({"op":"place_combination","combination":{"format_version":99,"name":"X",)"
                                   R"("description":"","pieces":[],"flex":[],"gaps":[]},"z":0.0})";
    // `piece` is optional, so null means unset and the key disappears on output. `edge` is a plain
    // number with a default: it may be left out but not be null, which the last case checks.
    const std::string gap = head + R"({"format_version":1,"name":"X","pieces":[],"gaps":[{"offset_mm":5,"piece":null}]}})";
    const std::string gap_out = R"({"op":"place_combination","combination":{"format_version":1,"name":"X",)"
                                R"("description":"","pieces":[],"flex":[],"gaps":[{"edge":0,"offset_mm":5.0,)"
                                R"("rail":"both"}]},"z":0.0})";
    const std::string v_neg = head + R"({"format_version":-1,"name":"X","pieces":[]}})";
    // A number written with a decimal point is a float to the reader, even when its value is
    // whole.
    const std::string v_float = head + R"({"format_version":1.0,"name":"X","pieces":[]}})";
    // Length 3, not 2: the description at position 2 has a default, so the first element really
    // missed is `pieces` at position 3.
    const std::string short_arr = head + R"([1,"X"]})";
    // Counted the same way: three elements are given, the fourth has a default, and the required
    // shape at position 4 is what is missing.
    const std::string flex3 = head + R"({"format_version":1,"name":"X","pieces":[],"flex":[[[0,0,0],[1,0,0],0]]}})";
    const std::string flex_obj = head + R"({"format_version":1,"name":"X","pieces":[],"flex":[{"start":{"x":0},"end":[0,0,0],"shape":{"id":"f","from":["e","A"]}}]}})";
    // A point of the flex is exactly three numbers, so a fourth is refused instead of being
    // dropped.
    const std::string flex4 = head + R"({"format_version":1,"name":"X","pieces":[],"flex":[{"start":[0,0,0,0],"end":[0,0,0],"shape":{"id":"f","from":["e","A"]}}]}})";
    // A piece's `z` may be left out but its heading may not, so the error is about `heading`
    // although both are absent.
    const std::string no_heading = head + R"({"format_version":1,"name":"X","pieces":[{"system":"s","part_no":"p","x":0,"y":0}]}})";
    const std::string gap_edge_null = head + R"({"format_version":1,"name":"X","pieces":[],"gaps":[{"offset_mm":5,"edge":null}]}})";
    const Case cases[] = {
        {ok_min, ok_min_out},
        {gap, gap_out},
        {v_neg, err("invalid value: integer `-1`, expected u32")},
        {v_float, err("invalid type: floating point `1.0`, expected u32")},
        {short_arr, err("invalid length 3, expected struct Combination with 6 elements")},
        {flex3, err("invalid length 4, expected struct ComboFlex with 5 elements")},
        {flex_obj, err("invalid type: map, expected an array of length 3")},
        {flex4, err("invalid length 4, expected 3 elements in sequence")},
        {no_heading, err("missing field `heading`")},
        {gap_edge_null, err("invalid type: null, expected usize")},
    };
    expect_cases(cases);
}

// Pairs are strict about their length in both directions, and the two directions have different
// messages. A plain variant such as "main" may also come as a one-key map with null, and is
// written back as the bare name; a variant that carries a value, such as "signal", can't be given
// by name alone.
TEST(PayloadElements, PairsAndFixedArrays) {
    const Case cases[] = {
        {R"({"op":"set_heights","nodes":[["n1",12.5]]})", R"({"op":"set_heights","nodes":[["n1",12.5]]})"},
        {R"({"op":"set_heights","nodes":[["n1"]]})", err("invalid length 1, expected a tuple of size 2")},
        {R"({"op":"set_heights","nodes":[{"n1":1}]})", err("invalid type: map, expected a tuple of size 2")},
        {R"({"op":"set_heights","nodes":[["n1",1,2]]})", err("invalid length 3, expected 2 elements in sequence")},
        {R"({"op":"set_piece_values","edge":"e","values":[]})", err("invalid type: sequence, expected a map")},
        {R"({"op":"set_piece_values","edge":"e","values":{"r":"x"}})",
         err("invalid type: string \"x\", expected f64")},
        {R"({"op":"set_track_class","edges":[],"class":{}})",
         err("invalid value: map, expected map with a single key")},
        {R"({"op":"set_track_class","edges":[],"class":{"main":null}})",
         R"({"op":"set_track_class","edges":[],"class":"main"})"},
        {R"({"op":"set_track_class","edges":[],"class":0})", err("invalid type: integer `0`, expected string or map")},
        {R"({"op":"set_section_power","section":"s","power":"signal"})",
         err("invalid type: unit variant, expected newtype variant")},
        {R"({"op":"add_piece","system":"s","part_no":"p","port":1.5})",
         err("invalid type: floating point `1.5`, expected usize")},
        {R"(["add_piece","s","p"])", R"({"op":"add_piece","system":"s","part_no":"p","port":0})"},
        {R"(["fill_bridges",[],null,1])", err("invalid length 3, expected 2 elements in sequence")},
        {R"(["set_section_address","s"])", R"({"op":"set_section_address","section":"s"})"},
        {R"({"op":"propose_blocks","junk":[1,2]})", R"({"op":"propose_blocks"})"},
    };
    expect_cases(cases);
}

// Builds one default command for each index in the pack. Choosing by index rather than by type
// means an op added to the union is covered without a change here.
template <std::size_t... I>
std::vector<EditCommand> defaults_of_each(std::index_sequence<I...>) {
    return {EditCommand(std::in_place_index<I>)...};
}

TEST(EditCommandJson, EveryOpRoundTrips) {
    // The magnet patched below has to be at index 39; if the order of the ops changed, std::get
    // would throw instead of editing the wrong command.
    std::vector<EditCommand> all = defaults_of_each(std::make_index_sequence<EditCommand::op_count>{});
    // The file refuses a magnet without poles.
    std::get<PlaceMagnet>(all[39]).magnet.code = "NS";
    // Default commands are mostly empty, so commands with real values are added, starting with a
    // batch of three different ops.
    Batch batch{"several", {Raise{{"e1", "e2"}, -2.5}, SetLight{"h", 12}, ProposeBlocks{}}};
    all.push_back(batch);
    // A batch inside a batch makes both the reader and the writer call themselves.
    all.push_back(Batch{"nested", {batch, Delete{{"e"}, true}}});
    all.push_back(ApplyTemplate{"oval", json::Value(json::make_object({{"radius", 360}, {"right", true}})),
                                EdgeEnd{"e", End::B}, Pose{{1, 2}, 90}});
    // One point with a height and one without, so that an unset height comes back as unset and not
    // as zero.
    all.push_back(SetProfile{{ProfilePoint{{"e1", End::B}, 3.5}, ProfilePoint{{"e2", End::A}, std::nullopt}}});
    // Reads back the to_text(true) form, while the tables above compare the default form. The
    // ASSERT comes before the result is dereferenced, which needs a command to be there.
    for (const EditCommand &c : all) {
        auto back = EditCommand::from_text(c.to_text(true));
        ASSERT_TRUE(back.ok()) << back.error() << "\n" << c.to_text(true);
        EXPECT_EQ(*back, c) << c.to_text();
    }
}

// A key that is left out has to mean unset, so the writers skip empty optionals but still write
// plain members that hold zero, such as a gap's edge and offset.
TEST(EditSideWriters, LeaveOutWhatIsUnset) {
    FlexEdit f;
    f.id = "f1";
    f.from = EdgeEnd{"e", End::B};
    EXPECT_EQ(json::to_text(f, false), R"({"id":"f1","from":{"edge":"e","end":"B"}})");
    EXPECT_EQ(json::to_text(ComboGap{}, false), R"({"edge":0,"offset_mm":0.0,"rail":"both"})");
    // The unset member lies between two set ones; the 4 after it must keep its own key, `h_out`,
    // and not move up.
    EXPECT_EQ(json::to_text(FlexPin{1, 2, 3, std::nullopt, 4}, false),
              R"({"x":1.0,"y":2.0,"heading":3.0,"h_out":4.0})");
}

// Arrays can give an op by its index, so the order is part of the format. Checking the first, the
// last and some in between catches an op inserted or moved in the middle.
TEST(EditCommandOps, NamesAndIndices) {
    EXPECT_EQ(EditCommand::op_count, 106u);
    EXPECT_EQ(EditCommand::op_name(0), "add_piece");
    EXPECT_EQ(EditCommand::op_name(83), "raise");
    EXPECT_EQ(EditCommand::op_name(105), "apply_template");
    EXPECT_EQ(*EditCommand::op_from_name("set_grade_between"), 85u);
    EXPECT_EQ(*EditCommand::op_from_index(43), 43u);
    // With 106 ops the last index is 105, so 106 is the first one out of range.
    EXPECT_EQ(EditCommand::op_from_index(106).error(),
              "invalid value: integer `106`, expected variant index 0 <= i < 106");
    // 83 is a valid index, that of "raise", but as a JSON value the op has to be a name, so the
    // number is refused for its type.
    EXPECT_EQ(EditCommand::op_from_value(json::Value(83)).error(),
              "invalid type: integer `83`, expected variant identifier");
    EXPECT_EQ(*EditCommand::op_from_value(json::Value("batch")), 101u);
}

} // namespace
} // namespace cv::edit
