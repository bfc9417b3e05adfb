// The edit command union: the operation table (variant order is the op
// index), the nine operations whose payload is one whole record, and the
// entries of the envelope.
#include "cv/edit/command.hpp"

#include <span>
#include <type_traits>
#include <utility>

#include "modules_payloads.hpp"
#include "objects_payloads.hpp"
#include "pieces_payloads.hpp"
#include "track_payloads.hpp"

namespace cv::json {

namespace {

// An operation whose payload is one whole record of its own description,
// its members beside "op": the array form names the record ("struct Place
// with 8 elements"), not the command's variant.
template <class T, class R>
struct WholeRecordPayload {
    using WholeRecord = R;
    static std::string expected() { return Codec<R>::expected(); }
    static Status read(const Value &v, T &out, const ReadCtx &ctx) { return Codec<R>::read(v, out, ctx); }
    static Status read_object(const Value &v, T &out, const ReadCtx &ctx, std::string_view skip_key = {}) {
        return Codec<R>::read_object(v, out, ctx, skip_key);
    }
    static Status read_array(const Value &v, T &out, const ReadCtx &ctx, std::size_t skip = 0,
                             std::string_view /*variant_of*/ = {}) {
        return Codec<R>::read_array(v, out, ctx, skip);
    }
    static void write_fields(Writer &w, const T &rec) { Codec<R>::write_fields(w, rec); }
    static void write(Writer &w, const T &rec) { Codec<R>::write(w, rec); }
};

} // namespace

#define CV_WHOLE_RECORD_PAYLOAD(Variant, Base, op)                                                 \
    template <> struct Record<edit::Variant> {                                                     \
        static constexpr std::string_view name = #Variant, tag = op;                               \
    };                                                                                             \
    template <> struct Codec<edit::Variant> : WholeRecordPayload<edit::Variant, Base> {}

CV_WHOLE_RECORD_PAYLOAD(AddFlex, FlexEdit, "add_flex");
CV_WHOLE_RECORD_PAYLOAD(UpdateFlex, FlexEdit, "update_flex");
CV_WHOLE_RECORD_PAYLOAD(SetTerrain, Terrain, "set_terrain");
CV_WHOLE_RECORD_PAYLOAD(AddModule, Module, "add_module");
CV_WHOLE_RECORD_PAYLOAD(UpdateModule, Module, "update_module");
CV_WHOLE_RECORD_PAYLOAD(PlaceTurntable, edit::Place, "place_turntable");
CV_WHOLE_RECORD_PAYLOAD(AddBoard, Board, "add_board");
CV_WHOLE_RECORD_PAYLOAD(AddDrawing, Drawing, "add_drawing");
CV_WHOLE_RECORD_PAYLOAD(SetSettings, LayoutSettings, "set_settings");

#undef CV_WHOLE_RECORD_PAYLOAD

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
    for (const Value &e : arr) {
        out.emplace_back();
        CV_TRY(Codec<edit::EditCommand>::read(e, out.back(), inner));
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
