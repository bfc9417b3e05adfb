/*
 * Describes the JSON payloads of the commands that place, change and remove objects, blocks and
 * electrical settings on the plan. A tag selects the record, whose field list then decides which
 * keys must be there and which may be missing. Most placing commands wrap a whole object under one
 * key, and the removing ones name it by id. Whether an id, section or edge exists is not checked
 * at this level, since the descriptions see nothing of the layout.
 */
#pragma once
// The edit commands' payload descriptions: objects placed on the plan and removed from it. The
// codecs are compiled once, in objects_payloads.cpp; the source of the command union sees the
// descriptions for the tags and calls the compiled codecs.

#include "cv/edit/command.hpp"
#include "cv/json/record.hpp"

namespace cv::json {
// These come ahead of the descriptions so that users of the header refer to the compiled codecs. A
// payload added below needs its line here and a definition in the source of the group.
CV_JSON_DECLARE_RECORD(cv::edit::PlaceBuilding);
CV_JSON_DECLARE_RECORD(cv::edit::PlaceBuildings);
CV_JSON_DECLARE_RECORD(cv::edit::RemoveBuilding);
CV_JSON_DECLARE_RECORD(cv::edit::SetTable);
CV_JSON_DECLARE_RECORD(cv::edit::PlaceScene);
CV_JSON_DECLARE_RECORD(cv::edit::RemoveScene);
CV_JSON_DECLARE_RECORD(cv::edit::PlacePhoto);
CV_JSON_DECLARE_RECORD(cv::edit::RemovePhoto);
CV_JSON_DECLARE_RECORD(cv::edit::PlaceCableCar);
CV_JSON_DECLARE_RECORD(cv::edit::RemoveCableCar);
CV_JSON_DECLARE_RECORD(cv::edit::PlaceHatch);
CV_JSON_DECLARE_RECORD(cv::edit::RemoveHatch);
CV_JSON_DECLARE_RECORD(cv::edit::PlaceSignal);
CV_JSON_DECLARE_RECORD(cv::edit::RemoveSignal);
CV_JSON_DECLARE_RECORD(cv::edit::PlaceMagnet);
CV_JSON_DECLARE_RECORD(cv::edit::RemoveMagnet);
CV_JSON_DECLARE_RECORD(cv::edit::PlaceIrModule);
CV_JSON_DECLARE_RECORD(cv::edit::RemoveIrModule);
CV_JSON_DECLARE_RECORD(cv::edit::ProposeBlocks);
CV_JSON_DECLARE_RECORD(cv::edit::AddBlock);
CV_JSON_DECLARE_RECORD(cv::edit::RemoveBlock);
CV_JSON_DECLARE_RECORD(cv::edit::RenameBlock);
CV_JSON_DECLARE_RECORD(cv::edit::SwapBlockSides);
CV_JSON_DECLARE_RECORD(cv::edit::SplitBlock);
CV_JSON_DECLARE_RECORD(cv::edit::BlockOfSection);
CV_JSON_DECLARE_RECORD(cv::edit::SetBlockStop);
CV_JSON_DECLARE_RECORD(cv::edit::SetSectionPower);
CV_JSON_DECLARE_RECORD(cv::edit::SetContactAction);
CV_JSON_DECLARE_RECORD(cv::edit::SetSectionAddress);
CV_JSON_DECLARE_RECORD(cv::edit::PlaceBridge);
CV_JSON_DECLARE_RECORD(cv::edit::RemoveBridge);
CV_JSON_DECLARE_RECORD(cv::edit::FillBridges);
CV_JSON_DECLARE_RECORD(cv::edit::ClearBridges);
CV_JSON_DECLARE_RECORD(cv::edit::PlaceOutput);
CV_JSON_DECLARE_RECORD(cv::edit::RemoveOutput);
CV_JSON_DECLARE_RECORD(cv::edit::SetLight);

// The building sits under its own key, as in {"op": "place_building", "building": {...}}. Its
// fields therefore cannot clash with `op`, and adding one to the building needs no change here.
template <> struct Record<edit::PlaceBuilding> {
    using S = edit::PlaceBuilding;
    static constexpr std::string_view name = "PlaceBuilding", tag = "place_building";
    static constexpr std::tuple fields{
        req("building", &S::building),
    };
};
// Takes a list under the plural key, so the singular `building` does not satisfy it. An empty list
// fits the description.
template <> struct Record<edit::PlaceBuildings> {
    using S = edit::PlaceBuildings;
    static constexpr std::string_view name = "PlaceBuildings", tag = "place_buildings";
    static constexpr std::tuple fields{
        req("buildings", &S::buildings),
    };
};
template <> struct Record<edit::RemoveBuilding> {
    using S = edit::RemoveBuilding;
    static constexpr std::string_view name = "RemoveBuilding", tag = "remove_building";
    static constexpr std::tuple fields{
        req("id", &S::id),
    };
};
// Each setting may be missing on its own, so a command can carry a new speed and nothing else.
// Omit::Absent keeps an unset one out of the written text, which preserves the difference between
// a setting that was not given and one that was.
template <> struct Record<edit::SetTable> {
    using S = edit::SetTable;
    static constexpr std::string_view name = "SetTable", tag = "set_table";
    static constexpr std::tuple fields{
        req("id", &S::id),
        opt("default_position", &S::default_position, Omit::Absent),
        opt("speed", &S::speed, Omit::Absent),
        opt("address", &S::address, Omit::Absent),
    };
};
// Follows the pattern of PlaceBuilding, with the object under `scene`.
template <> struct Record<edit::PlaceScene> {
    using S = edit::PlaceScene;
    static constexpr std::string_view name = "PlaceScene", tag = "place_scene";
    static constexpr std::tuple fields{
        req("scene", &S::scene),
    };
};
template <> struct Record<edit::RemoveScene> {
    using S = edit::RemoveScene;
    static constexpr std::string_view name = "RemoveScene", tag = "remove_scene";
    static constexpr std::tuple fields{
        req("id", &S::id),
    };
};
template <> struct Record<edit::PlacePhoto> {
    using S = edit::PlacePhoto;
    static constexpr std::string_view name = "PlacePhoto", tag = "place_photo";
    static constexpr std::tuple fields{
        req("photo", &S::photo),
    };
};
template <> struct Record<edit::RemovePhoto> {
    using S = edit::RemovePhoto;
    static constexpr std::string_view name = "RemovePhoto", tag = "remove_photo";
    static constexpr std::tuple fields{
        req("id", &S::id),
    };
};
// The key is `car`, shorter than the tag's cable_car. Clients that derive the key from the tag
// would be refused for a missing field.
template <> struct Record<edit::PlaceCableCar> {
    using S = edit::PlaceCableCar;
    static constexpr std::string_view name = "PlaceCableCar", tag = "place_cable_car";
    static constexpr std::tuple fields{
        req("car", &S::car),
    };
};
template <> struct Record<edit::RemoveCableCar> {
    using S = edit::RemoveCableCar;
    static constexpr std::string_view name = "RemoveCableCar", tag = "remove_cable_car";
    static constexpr std::tuple fields{
        req("id", &S::id),
    };
};
// The hatch is required as a whole; there is no form of this command that changes part of one by
// id.
template <> struct Record<edit::PlaceHatch> {
    using S = edit::PlaceHatch;
    static constexpr std::string_view name = "PlaceHatch", tag = "place_hatch";
    static constexpr std::tuple fields{
        req("hatch", &S::hatch),
    };
};
template <> struct Record<edit::RemoveHatch> {
    using S = edit::RemoveHatch;
    static constexpr std::string_view name = "RemoveHatch", tag = "remove_hatch";
    static constexpr std::tuple fields{
        req("id", &S::id),
    };
};
// The object is keyed `signal`, and its own record decides which of its fields are needed.
template <> struct Record<edit::PlaceSignal> {
    using S = edit::PlaceSignal;
    static constexpr std::string_view name = "PlaceSignal", tag = "place_signal";
    static constexpr std::tuple fields{
        req("signal", &S::signal),
    };
};
template <> struct Record<edit::RemoveSignal> {
    using S = edit::RemoveSignal;
    static constexpr std::string_view name = "RemoveSignal", tag = "remove_signal";
    static constexpr std::tuple fields{
        req("id", &S::id),
    };
};
template <> struct Record<edit::PlaceMagnet> {
    using S = edit::PlaceMagnet;
    static constexpr std::string_view name = "PlaceMagnet", tag = "place_magnet";
    static constexpr std::tuple fields{
        req("magnet", &S::magnet),
    };
};
template <> struct Record<edit::RemoveMagnet> {
    using S = edit::RemoveMagnet;
    static constexpr std::string_view name = "RemoveMagnet", tag = "remove_magnet";
    static constexpr std::tuple fields{
        req("id", &S::id),
    };
};
// The key is `module`, not ir_module. It has nothing to do with the `module` of import_module in
// the modules group, as the op decides which record reads it.
template <> struct Record<edit::PlaceIrModule> {
    using S = edit::PlaceIrModule;
    static constexpr std::string_view name = "PlaceIrModule", tag = "place_ir_module";
    static constexpr std::tuple fields{
        req("module", &S::module),
    };
};
template <> struct Record<edit::RemoveIrModule> {
    using S = edit::RemoveIrModule;
    static constexpr std::string_view name = "RemoveIrModule", tag = "remove_ir_module";
    static constexpr std::tuple fields{
        req("id", &S::id),
    };
};
// With an empty field list the op is the whole command, and the help text for it reads
// "propose_blocks takes nothing beside op".
template <> struct Record<edit::ProposeBlocks> {
    using S = edit::ProposeBlocks;
    static constexpr std::string_view name = "ProposeBlocks", tag = "propose_blocks";
    static constexpr std::tuple<> fields{};
};
// Gives the edges and no id or name, so a client cannot choose either through this command.
template <> struct Record<edit::AddBlock> {
    using S = edit::AddBlock;
    static constexpr std::string_view name = "AddBlock", tag = "add_block";
    static constexpr std::tuple fields{
        req("edges", &S::edges),
    };
};
template <> struct Record<edit::RemoveBlock> {
    using S = edit::RemoveBlock;
    static constexpr std::string_view name = "RemoveBlock", tag = "remove_block";
    static constexpr std::tuple fields{
        req("id", &S::id),
    };
};
// Both are required, so leaving out the name is an error and not a way to reset it.
template <> struct Record<edit::RenameBlock> {
    using S = edit::RenameBlock;
    static constexpr std::string_view name = "RenameBlock", tag = "rename_block";
    static constexpr std::tuple fields{
        req("id", &S::id),
        req("name", &S::name),
    };
};
// Needs no side, because the command concerns both; compare SetBlockStop, which has to name one.
template <> struct Record<edit::SwapBlockSides> {
    using S = edit::SwapBlockSides;
    static constexpr std::string_view name = "SwapBlockSides", tag = "swap_block_sides";
    static constexpr std::tuple fields{
        req("id", &S::id),
    };
};
// Besides the block, `after` is required to say where it is split; there is no default place.
template <> struct Record<edit::SplitBlock> {
    using S = edit::SplitBlock;
    static constexpr std::string_view name = "SplitBlock", tag = "split_block";
    static constexpr std::tuple fields{
        req("id", &S::id),
        req("after", &S::after),
    };
};
// Addressed by section, not by id as the other commands on a single block are.
template <> struct Record<edit::BlockOfSection> {
    using S = edit::BlockOfSection;
    static constexpr std::string_view name = "BlockOfSection", tag = "block_of_section";
    static constexpr std::tuple fields{
        req("section", &S::section),
    };
};
// The side must be named, while stop_mm may be missing. A command without it is valid and differs
// from one that gives 0, so code that applies it must treat the two cases separately.
template <> struct Record<edit::SetBlockStop> {
    using S = edit::SetBlockStop;
    static constexpr std::string_view name = "SetBlockStop", tag = "set_block_stop";
    static constexpr std::tuple fields{
        req("id", &S::id),
        req("side", &S::side),
        opt("stop_mm", &S::stop_mm, Omit::Absent),
    };
};
// The two options differ: power is left out of the written text when unset, while circuit carries
// no such mark. Code that compares written commands should not expect both to behave alike.
template <> struct Record<edit::SetSectionPower> {
    using S = edit::SetSectionPower;
    static constexpr std::string_view name = "SetSectionPower", tag = "set_section_power";
    static constexpr std::tuple fields{
        req("section", &S::section),
        opt("power", &S::power, Omit::Absent),
        opt("circuit", &S::circuit),
    };
};
// The sensor alone is a valid command, so the absence of an action has a meaning of its own for
// the code that applies it and must not be turned into some default action.
template <> struct Record<edit::SetContactAction> {
    using S = edit::SetContactAction;
    static constexpr std::string_view name = "SetContactAction", tag = "set_contact_action";
    static constexpr std::tuple fields{
        req("sensor", &S::sensor),
        opt("action", &S::action, Omit::Absent),
    };
};
// Follows the same pattern: the section is required, and a missing address is kept as missing.
template <> struct Record<edit::SetSectionAddress> {
    using S = edit::SetSectionAddress;
    static constexpr std::string_view name = "SetSectionAddress", tag = "set_section_address";
    static constexpr std::tuple fields{
        req("section", &S::section),
        opt("address", &S::address, Omit::Absent),
    };
};
// Places one bridge given in full, in contrast to FillBridges, which is given edges.
template <> struct Record<edit::PlaceBridge> {
    using S = edit::PlaceBridge;
    static constexpr std::string_view name = "PlaceBridge", tag = "place_bridge";
    static constexpr std::tuple fields{
        req("bridge", &S::bridge),
    };
};
template <> struct Record<edit::RemoveBridge> {
    using S = edit::RemoveBridge;
    static constexpr std::string_view name = "RemoveBridge", tag = "remove_bridge";
    static constexpr std::tuple fields{
        req("id", &S::id),
    };
};
// The edges are required but the kit is not, so the code that applies the command must be ready to
// work without a named kit.
template <> struct Record<edit::FillBridges> {
    using S = edit::FillBridges;
    static constexpr std::string_view name = "FillBridges", tag = "fill_bridges";
    static constexpr std::tuple fields{
        req("edges", &S::edges),
        opt("kit", &S::kit, Omit::Absent),
    };
};
// Takes edges like FillBridges and no kit, so a client cannot limit the clearing to one kit. To
// take away a single bridge by id there is RemoveBridge.
template <> struct Record<edit::ClearBridges> {
    using S = edit::ClearBridges;
    static constexpr std::string_view name = "ClearBridges", tag = "clear_bridges";
    static constexpr std::tuple fields{
        req("edges", &S::edges),
    };
};
// The whole output is given under `output`; its address and other details belong to that object's
// own record.
template <> struct Record<edit::PlaceOutput> {
    using S = edit::PlaceOutput;
    static constexpr std::string_view name = "PlaceOutput", tag = "place_output";
    static constexpr std::tuple fields{
        req("output", &S::output),
    };
};
template <> struct Record<edit::RemoveOutput> {
    using S = edit::RemoveOutput;
    static constexpr std::string_view name = "RemoveOutput", tag = "remove_output";
    static constexpr std::tuple fields{
        req("id", &S::id),
    };
};
// The light is named through its building and has no id of its own here.
template <> struct Record<edit::SetLight> {
    using S = edit::SetLight;
    static constexpr std::string_view name = "SetLight", tag = "set_light";
    // The address may be left out of an object, but required_in_array makes it compulsory in the
    // array form. An object with just `building` is read, while an array that holds just the
    // building is refused. The order matters for that form: building first, then address.
    static constexpr std::tuple fields{
        req("building", &S::building),
        opt("address", &S::address, Omit::Absent).required_in_array(),
    };
};

} // namespace cv::json
