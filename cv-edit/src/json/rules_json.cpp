// File form of rule sets: one description per record, keys in declaration
// order. A rule kind this version does not know reads as `unknown`.

#include <tuple>

#include "cv/json/record.hpp"
#include "json/rules_codecs.hpp"
#include "cv/layout/file/codecs.hpp"

namespace cv::json {

// Reads and writes rule sets as JSON: RuleSet::from_json parses the text through the tables here,
// and to_json writes from the same tables, so both directions share one set of keys. Rule kinds
// have a hand-written codec because an unfamiliar name must not fail the whole file, while
// severities come from a fixed name table. These specialisations stand before the Rule description
// that uses them, and the codecs are instantiated last, once every description is visible.
template <> struct Codec<edit::drc::RuleKind> {
    static std::string expected() { return "a rule kind"; }
    static Status read(const Value &v, edit::drc::RuleKind &out, const ReadCtx &ctx) {
        // Only a value of the wrong JSON type is an error, so a number such as 3 fails here, while
        // any string is passed to kind_from_name and the read succeeds.
        if (!v.is_string())
            return ctx.error(v, invalid_type(describe(v), "a string"));
        out = edit::drc::kind_from_name(v.as_string());
        return {};
    }
    static void write(Writer &w, edit::drc::RuleKind k) { w.string(edit::drc::kind_name(k)); }
};

template <> struct EnumNames<edit::drc::RuleSeverity> {
    static constexpr EnumName<edit::drc::RuleSeverity> names[]{
        {edit::drc::RuleSeverity::error, "error"},
        {edit::drc::RuleSeverity::warning, "warning"},
        {edit::drc::RuleSeverity::note, "note"},
    };
};

template <> struct Record<edit::drc::Rule> {
    using S = edit::drc::Rule;
    static constexpr std::string_view name = "Rule";
    // Only kind must be present. Flags with Omit::False are written only when true, so a missing
    // key has to read back as false, which holds as long as the member's default is false.
    static constexpr std::tuple fields{
        req("kind", &S::kind),
        opt("severity", &S::severity),
        opt("source", &S::source, Omit::Empty),
        opt("classes", &S::classes, Omit::Empty),
        opt("value", &S::value, Omit::Absent),
        opt("per_group", &S::per_group, Omit::Absent),
        opt("in_gauges", &S::in_gauges, Omit::False),
        opt("station", &S::station, Omit::Absent),
        opt("curves_nem112", &S::curves_nem112, Omit::False),
        opt("narrow", &S::narrow, Omit::Absent),
        opt("nem", &S::nem, Omit::False),
    };
};

template <> struct Record<edit::drc::RuleSet> {
    using S = edit::drc::RuleSet;
    static constexpr std::string_view name = "RuleSet";
    // A file without format_version still reads; id, name and rules are what a set cannot do
    // without. The S:: qualifier also keeps the struct's member name apart from this description's
    // own static name.
    static constexpr std::tuple fields{
        opt("format_version", &S::format_version),
        req("id", &S::id),
        req("name", &S::name),
        opt("description", &S::description, Omit::Empty),
        opt("wagon_group", &S::wagon_group, Omit::Absent),
        req("rules", &S::rules),
    };
};

} // namespace cv::json

CV_JSON_DEFINE_ENUM(cv::edit::drc::RuleSeverity);
CV_JSON_DEFINE_RECORD(cv::edit::drc::Rule);
CV_JSON_DEFINE_RECORD(cv::edit::drc::RuleSet);

namespace cv::edit::drc {

// Parse and decode failures come back in the Result, so callers must check it before using the
// set.
Result<RuleSet> RuleSet::from_json(std::string_view text) { return json::from_library_text<RuleSet>(text); }

std::string RuleSet::to_json() const { return json::to_text(*this); }

// Ends the text with a newline, as text files usually do; to_json itself adds none.
std::string RuleSet::export_text() const { return to_json() + "\n"; }

} // namespace cv::edit::drc
