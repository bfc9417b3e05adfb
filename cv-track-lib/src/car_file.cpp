/*
 * Ties the car data structs to their JSON keys through field tables and gives a parsed profile its
 * lookups. CarFile::from_json reads a text by the CarFile table, whose lists lead on to the
 * profiles and their commands and functions. The lookups share one linear search and return
 * pointers into the profile's own vectors. for_layout goes the other way and cuts a profile down
 * to what the layout type holds.
 */
#include "cv/tracklib/car_file.hpp"

#include "cv/json/record.hpp"

namespace cv::json {

// The strings in these tables are the file format: renaming one makes existing files unreadable,
// while a member can be renamed freely as long as its pointer follows.
template <> struct Record<tracklib::IrCommandDef> {
    using S = cv::tracklib::IrCommandDef;
    static constexpr std::string_view name = "IrCommandDef";
    static constexpr std::tuple fields{
        req("id", &S::id),
        req("does", &S::does),
        opt("codes", &S::codes, Omit::Default),
        opt("function", &S::function, Omit::Absent),
        opt("label", &S::label, Omit::Absent),
        opt("note", &S::note, Omit::Empty),
    };
};

template <> struct Record<tracklib::FunctionDef> {
    using S = cv::tracklib::FunctionDef;
    static constexpr std::string_view name = "FunctionDef";
    static constexpr std::tuple fields{
        req("id", &S::id),
        opt("sound", &S::sound, Omit::False),
        req("name", &S::name),
    };
};

template <> struct Record<tracklib::CarProfile> {
    using S = cv::tracklib::CarProfile;
    static constexpr std::string_view name = "CarProfile";
    static constexpr std::tuple fields{
        req("id", &S::id),
        req("name", &S::name),
        req("magnet_spacing_mm", &S::magnet_spacing_mm),
        opt("magnet_spacing_unlike_mm", &S::magnet_spacing_unlike_mm, Omit::Absent),
        opt("sequence_gap_mm", &S::sequence_gap_mm, Omit::Absent),
        req("magnet_lateral_mm", &S::magnet_lateral_mm),
        req("sequences", &S::sequences),
        opt("magnet_patterns", &S::magnet_patterns, Omit::Empty),
        opt("lanes", &S::lanes, Omit::Zero),
        opt("default_lane", &S::default_lane, Omit::Absent),
        req("ir_commands", &S::ir_commands),
        req("functions", &S::functions),
        opt("notes", &S::notes, Omit::Empty),
    };
};

template <> struct Record<tracklib::CarFile> {
    using S = cv::tracklib::CarFile;
    static constexpr std::string_view name = "CarFile";
    static constexpr std::tuple fields{
        opt("profiles", &S::profiles, Omit::Empty),
        opt("ir_modules", &S::ir_modules, Omit::Empty),
        opt("vehicles", &S::vehicles, Omit::Empty),
        opt("notes", &S::notes, Omit::Empty),
    };
};

} // namespace cv::json

// These come after the tables because an explicit specialisation must be declared before anything
// that would instantiate it.
CV_JSON_DEFINE_RECORD(cv::tracklib::IrCommandDef);
CV_JSON_DEFINE_RECORD(cv::tracklib::FunctionDef);
CV_JSON_DEFINE_RECORD(cv::tracklib::CarProfile);
CV_JSON_DEFINE_RECORD(cv::tracklib::CarFile);

namespace cv::tracklib {

namespace {
// The first match in list order wins, so a later entry with the same key stays hidden. The pointer
// is good only until the vector changes.
template <class T, class Key>
const T *first_with(const std::vector<T> &list, Key key, std::string_view wanted) {
    for (const T &e : list)
        if (key(e) == wanted)
            return &e;
    return nullptr;
}
} // namespace

// Compares the code's text exactly as text() gives it; another spelling of the same code finds
// nothing.
const SequenceDef *CarProfile::sequence_by_code(std::string_view code) const {
    return first_with(sequences, [](const SequenceDef &s) -> const std::string & { return s.code.text(); }, code);
}

// The spelled-out return type keeps the lambda from copying a string for each element compared.
const IrCommandDef *CarProfile::command_by_id(std::string_view id) const {
    return first_with(ir_commands, [](const IrCommandDef &c) -> const std::string & { return c.id; }, id);
}

const FunctionDef *CarProfile::function_by_id(std::string_view id) const {
    return first_with(functions, [](const FunctionDef &f) -> const std::string & { return f.id; }, id);
}

// Sequences go over whole, functions and commands as bare ids; names, magnet distances, lanes and
// notes stay behind.
cv::CarProfile CarProfile::for_layout() const {
    cv::CarProfile out;
    out.id = id;
    out.sequences = sequences;
    for (const FunctionDef &f : functions)
        out.functions.push_back({f.id});
    for (const IrCommandDef &c : ir_commands)
        out.ir_commands.push_back({c.id});
    return out;
}

Result<CarFile> CarFile::from_json(std::string_view text) { return json::from_library_text<CarFile>(text); }

} // namespace cv::tracklib
