// The edit command union: the operation table (variant order is the op
// index) and the entries of the envelope; the nine operations whose payload
// is one whole record forward to its codec (whole_record_payloads.hpp).
#include "cv/edit/command.hpp"

#include <span>
#include <type_traits>
#include <utility>

#include "modules_payloads.hpp"
#include "objects_payloads.hpp"
#include "pieces_payloads.hpp"
#include "track_payloads.hpp"
#include "whole_record_payloads.hpp"

namespace cv::json {

namespace {

// Each payload's reader and writer is compiled in the source of its group
// (pieces, track, objects, modules) or forwards to a whole record's; this
// file compiles only the dispatch on the op.
template <class A>
constexpr bool compiled_apart = std::is_base_of_v<DeclaredRecordCodec<A>, Codec<A>> ||
                                requires { typename Codec<A>::WholeRecord; };

template <std::size_t... I>
constexpr bool every_payload_compiled_apart(std::index_sequence<I...>) {
    return (compiled_apart<std::variant_alternative_t<I, edit::EditCommandVariant>> && ...);
}
static_assert(every_payload_compiled_apart(std::make_index_sequence<edit::EditCommand::op_count>{}),
              "a payload's codec is declared in its group's header and defined in its source");

} // namespace

template <> struct Union<edit::EditCommand> {
    static constexpr std::string_view name = "EditCommand", tag_key = "op";
    // An op by index only inside a batch's commands.
    static constexpr bool index_tags_in_lists = true;
};

CV_JSON_DEFINE_CODEC(cv::edit::EditCommand);

Status Codec<std::vector<edit::EditCommand>>::read(const Value &v, std::vector<edit::EditCommand> &out,
                                                   const ReadCtx &ctx) {
    if (!v.is_array())
        return ctx.error(v, invalid_type(describe(v), "a sequence"));
    ReadCtx inner = ctx;
    inner.in_command_list = true;
    auto &&arr = v.as_array();
    out.clear();
    out.reserve(list_reservation<edit::EditCommand>(arr.size()));
    for (std::size_t i = 0; i < arr.size(); ++i) {
        out.emplace_back();
        CV_TRY(ctx.trail ? detail::read_step(arr[i], out.back(), inner, element_step(i))
                         : Codec<edit::EditCommand>::read(arr[i], out.back(), inner));
    }
    return {};
}

void Codec<std::vector<edit::EditCommand>>::write(Writer &w, const std::vector<edit::EditCommand> &list) {
    w.begin_array();
    for (const edit::EditCommand &c : list)
        Codec<edit::EditCommand>::write(w, c);
    w.end_array();
}

} // namespace cv::json

namespace cv::edit {

bool Batch::operator==(const Batch &o) const { return name == o.name && commands == o.commands; }

namespace {
using Ops = json::UnionCodec<EditCommand>;
constexpr json::ReadCtx kCommand{.source = {}, .route = json::Route::Command};
constexpr json::ReadCtx kListed{.source = {}, .route = json::Route::Command, .in_command_list = true};
} // namespace

Result<EditCommand> EditCommand::from_value(json::Value v) { return json::read<EditCommand>(std::move(v), kCommand); }

Result<EditCommand> EditCommand::from_content(json::Value v) {
    return json::read<EditCommand>(std::move(v), kListed);
}

Result<EditCommand> EditCommand::from_json(const json::Value &v) {
    auto c = from_value(v);
    if (!c.ok())
        return Error{"not an edit command: " + std::move(c).error()};
    return c;
}

Result<EditCommand> EditCommand::from_text(std::string_view text) {
    auto tree = json::parse(text);
    if (!tree.ok())
        return Error{"not an edit command: " + std::move(tree).error()};
    auto c = from_value(std::move(*tree));
    if (!c.ok())
        return Error{"not an edit command: " + std::move(c).error()};
    return c;
}

Result<std::size_t> EditCommand::op_from_name(std::string_view name) { return Ops::tag_index(name); }

Result<std::size_t> EditCommand::op_from_index(std::uint64_t n) {
    return Ops::variant_index(json::Value(n), kListed);
}

Result<std::size_t> EditCommand::op_from_value(const json::Value &v) { return Ops::variant_index(v, kCommand); }

std::string_view EditCommand::op_name(std::size_t op) {
    CV_CHECK(op < op_count, "edit operation index out of range");
    return Ops::tags[op];
}

std::string EditCommand::to_text(bool pretty) const { return json::to_text(*this, pretty); }

} // namespace cv::edit
