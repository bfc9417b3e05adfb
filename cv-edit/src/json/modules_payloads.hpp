/*
 * Describes how the payloads of one group of edit commands look in JSON. A payload's tag is the
 * text under `op` that selects it, and its field list names the keys that are read beside the op.
 * The command union gathers the tags through these descriptions, while reading and writing go to
 * codecs that are declared here and compiled elsewhere. The declarations stand before the
 * descriptions, so a file that includes this header calls the compiled codecs and does not build
 * its own.
 */
#pragma once
// The edit commands' payload descriptions: modules, boards, drawings, templates and the layout's
// own records. The codecs are compiled once, in modules_payloads.cpp; the source of the command
// union sees the descriptions for the tags and calls the compiled codecs.

#include "cv/edit/command.hpp"
#include "cv/json/record.hpp"

namespace cv::json {
// A new payload needs a line here, a description below and a definition in the source. The check
// in commands.cpp stops the build when a payload of the variant is neither declared this way nor
// forwarded to a whole record.
CV_JSON_DECLARE_RECORD(cv::edit::RemoveModule);
CV_JSON_DECLARE_RECORD(cv::edit::RemoveOnModule);
CV_JSON_DECLARE_RECORD(cv::edit::SetBoardModule);
CV_JSON_DECLARE_RECORD(cv::edit::FindPlates);
CV_JSON_DECLARE_RECORD(cv::edit::MoveModules);
CV_JSON_DECLARE_RECORD(cv::edit::MoveModule);
CV_JSON_DECLARE_RECORD(cv::edit::JoinPlates);
CV_JSON_DECLARE_RECORD(cv::edit::ImportModule);
CV_JSON_DECLARE_RECORD(cv::edit::PlaceCombination);
CV_JSON_DECLARE_RECORD(cv::edit::UpdateBoard);
CV_JSON_DECLARE_RECORD(cv::edit::RemoveBoard);
CV_JSON_DECLARE_RECORD(cv::edit::UpdateDrawing);
CV_JSON_DECLARE_RECORD(cv::edit::RemoveDrawing);
CV_JSON_DECLARE_RECORD(cv::edit::DrawingsToBoards);
CV_JSON_DECLARE_RECORD(cv::edit::BoardToDrawing);
CV_JSON_DECLARE_RECORD(cv::edit::SetProperties);
CV_JSON_DECLARE_RECORD(cv::edit::Batch);
CV_JSON_DECLARE_RECORD(cv::edit::UpdateTemplate);
CV_JSON_DECLARE_RECORD(cv::edit::ApplyTemplate);

// The order of the descriptions in this header has no effect on the op's index, which follows the
// order of the command variant.
template <> struct Record<edit::RemoveModule> {
    using S = edit::RemoveModule;
    // The tag is what commands carry, so changing it makes existing command texts unreadable; name
    // is separate from it.
    static constexpr std::string_view name = "RemoveModule", tag = "remove_module";
    static constexpr std::tuple fields{
        req("id", &S::id),
    };
};
// Has the same single field as RemoveModule, so the tag is all that tells the two commands apart.
template <> struct Record<edit::RemoveOnModule> {
    using S = edit::RemoveOnModule;
    static constexpr std::string_view name = "RemoveOnModule", tag = "remove_on_module";
    static constexpr std::tuple fields{
        req("id", &S::id),
    };
};
// Both keys are required: a command that gives the board and leaves out the module is refused, not
// taken as a request to clear it.
template <> struct Record<edit::SetBoardModule> {
    using S = edit::SetBoardModule;
    static constexpr std::string_view name = "SetBoardModule", tag = "set_board_module";
    static constexpr std::tuple fields{
        req("board", &S::board),
        req("module", &S::module),
    };
};
template <> struct Record<edit::FindPlates> {
    using S = edit::FindPlates;
    static constexpr std::string_view name = "FindPlates", tag = "find_plates";
    static constexpr std::tuple fields{
        req("id", &S::id),
    };
};
// Just the ids are required. With dx given as 100, the fields dy, rot_deg and about take their
// defaults; with ids alone the command still reads well, so code that applies it has to cope with
// a move that changes nothing.
template <> struct Record<edit::MoveModules> {
    using S = edit::MoveModules;
    static constexpr std::string_view name = "MoveModules", tag = "move_modules";
    static constexpr std::tuple fields{
        req("ids", &S::ids),
        opt("dx", &S::dx),
        opt("dy", &S::dy),
        opt("rot_deg", &S::rot_deg),
        opt("about", &S::about),
    };
};
// The same fields as MoveModules but for a single `id` in place of the list `ids`. A change to the
// movement fields of one usually belongs in the other.
template <> struct Record<edit::MoveModule> {
    using S = edit::MoveModule;
    static constexpr std::string_view name = "MoveModule", tag = "move_module";
    static constexpr std::tuple fields{
        req("id", &S::id),
        opt("dx", &S::dx),
        opt("dy", &S::dy),
        opt("rot_deg", &S::rot_deg),
        opt("about", &S::about),
    };
};
template <> struct Record<edit::JoinPlates> {
    using S = edit::JoinPlates;
    static constexpr std::string_view name = "JoinPlates", tag = "join_plates";
    static constexpr std::tuple fields{
        req("id", &S::id),
    };
};
// Carries the module itself under its key, and unlike a combination or a template it cannot leave
// out where it goes.
template <> struct Record<edit::ImportModule> {
    using S = edit::ImportModule;
    static constexpr std::string_view name = "ImportModule", tag = "import_module";
    static constexpr std::tuple fields{
        req("module", &S::module),
        req("at", &S::at),
    };
};
// Here at and pose are independent options, so the description lets through both, one or neither.
// Which of them counts, and what happens without either, is left to the code that applies the
// command.
template <> struct Record<edit::PlaceCombination> {
    using S = edit::PlaceCombination;
    static constexpr std::string_view name = "PlaceCombination", tag = "place_combination";
    static constexpr std::tuple fields{
        req("combination", &S::combination),
        opt("at", &S::at, Omit::Absent),
        opt("pose", &S::pose, Omit::Absent),
        opt("z", &S::z),
    };
};
// Boards are addressed by index where modules go by id. The index is read as given; whether such a
// board exists cannot be known here, because the reader does not see the layout.
template <> struct Record<edit::UpdateBoard> {
    using S = edit::UpdateBoard;
    static constexpr std::string_view name = "UpdateBoard", tag = "update_board";
    static constexpr std::tuple fields{
        req("index", &S::index),
        req("board", &S::board),
    };
};
template <> struct Record<edit::RemoveBoard> {
    using S = edit::RemoveBoard;
    static constexpr std::string_view name = "RemoveBoard", tag = "remove_board";
    static constexpr std::tuple fields{
        req("index", &S::index),
    };
};
// Built like UpdateBoard: the index says which drawing, and the drawing comes whole under its own
// key.
template <> struct Record<edit::UpdateDrawing> {
    using S = edit::UpdateDrawing;
    static constexpr std::string_view name = "UpdateDrawing", tag = "update_drawing";
    static constexpr std::tuple fields{
        req("index", &S::index),
        req("drawing", &S::drawing),
    };
};
template <> struct Record<edit::RemoveDrawing> {
    using S = edit::RemoveDrawing;
    static constexpr std::string_view name = "RemoveDrawing", tag = "remove_drawing";
    static constexpr std::tuple fields{
        req("index", &S::index),
    };
};
// Takes the list `indices`, while the opposite command below takes a single `index`. The two are
// not mirror images, so undoing one with the other needs one command for each board.
template <> struct Record<edit::DrawingsToBoards> {
    using S = edit::DrawingsToBoards;
    static constexpr std::string_view name = "DrawingsToBoards", tag = "drawings_to_boards";
    static constexpr std::tuple fields{
        req("indices", &S::indices),
    };
};
template <> struct Record<edit::BoardToDrawing> {
    using S = edit::BoardToDrawing;
    static constexpr std::string_view name = "BoardToDrawing", tag = "board_to_drawing";
    static constexpr std::tuple fields{
        req("index", &S::index),
    };
};
// Name and notes are both required, so a client that changes one must send the other along as it
// stands.
template <> struct Record<edit::SetProperties> {
    using S = edit::SetProperties;
    static constexpr std::string_view name = "SetProperties", tag = "set_properties";
    static constexpr std::tuple fields{
        req("name", &S::name),
        req("notes", &S::notes),
    };
};
// The commands are again edit commands, each with its own op. Inside this list an op may also be
// given by its index, which is not accepted for a command on its own.
template <> struct Record<edit::Batch> {
    using S = edit::Batch;
    static constexpr std::string_view name = "Batch", tag = "batch";
    static constexpr std::tuple fields{
        req("name", &S::name),
        req("commands", &S::commands),
    };
};
// Requires params, since an update without them would have nothing to say.
template <> struct Record<edit::UpdateTemplate> {
    using S = edit::UpdateTemplate;
    static constexpr std::string_view name = "UpdateTemplate", tag = "update_template";
    static constexpr std::tuple fields{
        req("id", &S::id),
        req("params", &S::params),
    };
};
// Here params may be left out, so the generator's name alone makes a valid command. As with a
// combination, giving both at and pose is not refused by the reader.
template <> struct Record<edit::ApplyTemplate> {
    using S = edit::ApplyTemplate;
    static constexpr std::string_view name = "ApplyTemplate", tag = "apply_template";
    static constexpr std::tuple fields{
        req("generator", &S::generator),
        opt("params", &S::params),
        opt("at", &S::at, Omit::Absent),
        opt("pose", &S::pose, Omit::Absent),
    };
};

} // namespace cv::json
