#pragma once
// The nine operations whose payload is one whole record of its own
// description, its members beside "op": the array form names the record
// ("struct Place with 8 elements"), not the command's variant. The codecs
// read and write the record; `WholeRecord` names it, for what lists an
// op's fields.

#include "cv/edit/command.hpp"
#include "modules_payloads.hpp"
#include "objects_payloads.hpp"
#include "pieces_payloads.hpp"
#include "track_payloads.hpp"

namespace cv::json {

template <class T, class R> struct WholeRecordPayload {
    using WholeRecord = R;
    static std::string expected() { return Codec<R>::expected(); }
    static std::string words(bool plural) { return Codec<R>::words(plural); }
    static Status read(const Value &v, T &out, const ReadCtx &ctx) {
        return Codec<R>::read(v, out, ctx);
    }
    static Status read_object(const Value &v, T &out, const ReadCtx &ctx,
                              std::string_view skip_key = {}) {
        return Codec<R>::read_object(v, out, ctx, skip_key);
    }
    static Status read_array(const Value &v, T &out, const ReadCtx &ctx, std::size_t skip = 0,
                             std::string_view /*variant_of*/ = {}) {
        return Codec<R>::read_array(v, out, ctx, skip);
    }
    static void write_fields(Writer &w, const T &rec) { Codec<R>::write_fields(w, rec); }
    static void write(Writer &w, const T &rec) { Codec<R>::write(w, rec); }
};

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

} // namespace cv::json
