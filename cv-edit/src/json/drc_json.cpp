// JSON form of a design-rule run's results. A violation's arguments are
// pairs [name, value]; a value is {"Num": [number, decimals]} or {"Text": text}.

#include <tuple>

#include "cv/edit/drc.hpp"
#include "cv/json/record.hpp"
#include "cv/layout/file/codecs.hpp"
#include "json/rules_codecs.hpp"

namespace cv::json {

// Hand-written because the value is a variant told apart by its single key, which a field list
// cannot express.
template <> struct Codec<IssueArg> {
    static std::string expected() { return "an argument"; }
    static Status read(const Value &v, IssueArg &out, const ReadCtx &ctx) {
        // Exactly one member is demanded: an empty object, or one with both Num and Text, is
        // refused as an invalid type before any key is looked at.
        if (!v.is_object() || v.as_object().size() != 1)
            return ctx.error(v, invalid_type(describe(v), "an argument"));
        auto &m = v.as_object()[0];
        if (m.key == "Text") {
            // Read into a local first, so out keeps its old value when the text is refused.
            IssueText t;
            CV_TRY(read_into(m.value, t.text, ctx));
            out = std::move(t);
            return {};
        }
        if (m.key == "Num") {
            // The pair is a two-element array: {"Num": [12.5, 1]} gives the value 12.5 with 1
            // decimal.
            std::pair<double, unsigned> p;
            CV_TRY(read_into(m.value, p, ctx));
            out = IssueNum{p.first, p.second};
            return {};
        }
        // Keys are compared exactly, so "num" in lower case ends here too.
        return ctx.error(v, "unknown argument kind " + m.key);
    }
    static void write(Writer &w, const IssueArg &a) {
        w.begin_object();
        // The other branch takes for granted that a holds an IssueText, and std::get would throw
        // for anything else. A further alternative needs a branch here and one in read.
        if (const auto *n = std::get_if<IssueNum>(&a)) {
            w.key("Num");
            // The number of decimals travels with the value, so a reader can show 12.50 and 12.5
            // as they were meant.
            Codec<std::pair<double, unsigned>>::write(w, {n->value, n->decimals});
        } else {
            w.key("Text");
            w.string(std::get<IssueText>(a).text);
        }
        w.end_object();
    }
};

// The finished message is required, whereas key and args are dropped from the output when empty. A
// reader must therefore be able to do with the message alone.
template <> struct Record<edit::drc::Violation> {
    using S = edit::drc::Violation;
    static constexpr std::string_view name = "Violation";
    static constexpr std::tuple fields{
        req("object", &S::object),
        opt("at", &S::at),
        req("value", &S::value),
        req("limit", &S::limit),
        req("message", &S::message),
        opt("key", &S::key, Omit::Empty),
        opt("args", &S::args, Omit::Empty),
    };
};

// The violations key is required even for a rule that found nothing; not_checked shows up just
// when it has something to say.
template <> struct Record<edit::drc::RuleResult> {
    using S = edit::drc::RuleResult;
    static constexpr std::string_view name = "RuleResult";
    static constexpr std::tuple fields{
        req("rule", &S::rule),
        req("scope", &S::scope),
        req("limit", &S::limit),
        req("violations", &S::violations),
        opt("not_checked", &S::not_checked, Omit::Empty),
    };
    // These members have no key in the JSON. A result read back from text does not get them from
    // there, so code that needs them must work on the result of the run itself.
    static constexpr std::tuple not_written{&S::rule_index, &S::limit_group, &S::limit_gauge};
};

// All six keys are required, so a group is identified in full even when its results are an empty
// list.
template <> struct Record<edit::drc::GroupResult> {
    using S = edit::drc::GroupResult;
    static constexpr std::string_view name = "GroupResult";
    static constexpr std::tuple fields{
        req("layout", &S::layout),
        req("set_id", &S::set_id),
        req("set_name", &S::set_name),
        req("wagon_group", &S::wagon_group),
        req("group_from", &S::group_from),
        req("results", &S::results),
    };
};

} // namespace cv::json

namespace cv::edit::drc {

// Gives the nested results and violations through the descriptions above, which must therefore be
// visible before this call.
std::string GroupResult::to_json(bool pretty) const { return json::to_text(*this, pretty); }

} // namespace cv::edit::drc
