/*
 * Decodes a command on trial and tells the client, in its own terms, what was not read and why the
 * command was refused. The decoded command itself is dropped; what counts is the trail that the
 * reader fills on the way. Paths in the trail are prefixed with the name of the client's argument
 * before they are reported.
 */
#include "cv/edit/command.hpp"
#include "cv/edit/command_fields.hpp"
#include "cv/json/codec.hpp"

namespace cv::edit {

CommandReading read_command_for_client(const json::Value &command, std::string_view argument) {
    // A change of vehicles is no edit command: the session reads it by its
    // own reader, as it takes it.
    if (command.is_object())
        if (const json::Value *op = command.find("op");
            op && op->is_string() && op->as_string() == "set_vehicles")
            return {};
    // The context holds a pointer to this trail, so it has to be declared before the read and stay
    // alive until the refusal has been worded.
    json::ReadTrail trail;
    const json::ReadCtx ctx{.source = {}, .route = json::Route::Command, .trail = &trail};
    const Result<EditCommand> c = json::read<EditCommand>(command, ctx);
    CommandReading out;
    // Done before the result is looked at, so an accepted command can still report fields that
    // nobody read.
    for (const std::string &p : trail.skipped)
        out.unread.push_back(json::path_join(argument, p));
    if (c.ok())
        return out;
    // The decoder's own message, where no field is to blame.
    const std::string &message = c.error();
    if (!trail.refusal) {
        out.refusal = argument.empty() ? message : std::string(argument) + ": " + message;
        return out;
    }
    const json::ReadTrail::Refusal &r = *trail.refusal;
    std::string path = json::path_join(argument, r.path);
    // Both the argument and the path are empty when the refusal concerns the top of an unnamed
    // command.
    if (path.empty())
        path = "the command";
    // Taken from the wording of what was wanted; it lets found_words describe a number with whole
    // numbers in mind.
    const bool whole = r.wanted.find("whole number") != std::string::npos;
    // Missing comes first, since there is then no found value to quote: path z wanting "a number"
    // gives "z is required (a number)". The later branches go by the start of the decoder's
    // message, so rewording a message there sends it to the plain last branch.
    if (r.missing)
        out.refusal = path + " is required (" + r.wanted + ")";
    else if (message.starts_with("invalid type: "))
        out.refusal =
            path + " must be " + r.wanted + "; it was " + json::found_words(r.found, whole);
    else if (message.starts_with("unknown variant "))
        out.refusal = path + " must be " + r.wanted + "; " + json::to_string(r.found, false) +
                      " is none of them";
    else if (message.starts_with("invalid value: "))
        out.refusal = path + " must be " + r.wanted + "; it was " +
                      (r.found.is_string() ? json::to_string(r.found, false)
                                           : json::found_words(r.found, true));
    else
        out.refusal = path + ": " + message;
    return out;
}

} // namespace cv::edit
