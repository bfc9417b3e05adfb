#include "cv/protocol/client_msg.hpp"

#include <algorithm>
#include <array>

#include "cv/json/parse.hpp"
#include "cv/protocol/codecs.hpp"
#include "cv/sim/codecs.hpp"
#include "records/tags.hpp"

namespace cv::protocol {

namespace {

constexpr const char *kNoMatch = "data did not match any variant of untagged enum ClientMsg";

// A tag member that stands exactly once, or none.
const json::Value *single(const json::Value &obj, std::string_view key) {
    const json::Value *found = nullptr;
    for (const json::Member &m : obj.as_object()) {
        if (m.key != key)
            continue;
        if (found)
            return nullptr;
        found = &m.value;
    }
    return found;
}

// An enumeration may come as {"Name": {}}: the reader takes {"Name": null}.
void unit_object(json::Value *v) {
    if (!v || !v->is_object() || v->as_object().size() != 1)
        return;
    json::Value &inner = v->as_object().front().value;
    if (inner.is_object() && inner.as_object().empty())
        inner = json::Value();
}

json::Value *member(json::Value &obj, std::string_view key) {
    json::Value *found = nullptr;
    for (json::Member &m : obj.as_object())
        if (m.key == key)
            found = &m.value;
    return found;
}


// The flat object without its "interface" member, read as a command.
Result<Routed> read_routed(json::Value &v) {
    Routed out;
    json::Object rest;
    bool seen = false;
    for (json::Member &m : v.as_object()) {
        if (m.key != "interface") {
            rest.push_back(std::move(m));
            continue;
        }
        if (seen)
            return fail(kNoMatch);
        seen = true;
        if (m.value.is_string())
            out.interface = std::move(m.value.as_string());
        else if (!m.value.is_null())
            return fail(kNoMatch);
    }
    json::Value cmd(std::move(rest));
    unit_object(member(cmd, "position"));
    auto st = json::read_into(cmd, out.command, json::ReadCtx{});
    if (!st.ok())
        return fail(kNoMatch);
    return out;
}

void keep_canonical(Control &c) {
    std::visit(
        [](auto &m) {
            using M = std::remove_cvref_t<decltype(m)>;
            if constexpr (std::is_same_v<M, ctl::Registry>)
                m.items = canonical(std::move(m.items));
            else if constexpr (std::is_same_v<M, ctl::BusResponse>)
                m.payload = canonical(std::move(m.payload));
            else if constexpr (std::is_same_v<M, ctl::Query>)
                m.args = canonical(std::move(m.args));
            else if constexpr (std::is_same_v<M, ctl::Edit>)
                m.command = canonical(std::move(m.command));
        },
        c);
}

Result<Control> read_control(json::Value &v) {
    if (v.is_object()) {
        const json::Value *tag = single(v, "type");
        if (!tag)
            return fail(kNoMatch);
        if (tag->is_string() && tag->as_string() == "Hello")
            unit_object(member(v, "role"));
    } else if (v.is_array()) {
        auto &&a = v.as_array();
        if (a.size() > 3 && a[0].is_string() && a[0].as_string() == "Hello")
            unit_object(&a[3]);
    } else {
        return fail(kNoMatch);
    }
    Control out;
    auto st = json::read_into(v, out, json::ReadCtx{});
    if (!st.ok())
        return fail(kNoMatch);
    keep_canonical(out);
    return out;
}

} // namespace

Result<ClientMsg> ClientMsg::parse(std::string_view line) {
    // Repeated keys stay in the tree, so that a member given twice can be
    // refused; generic values are brought back to one member per key.
    auto tree = json::parse(trim_unicode(line), json::ParseOptions{.keep_duplicates = true});
    if (!tree.ok())
        return tree.take_error();
    json::Value &v = *tree;
    // The two alternatives' tags do not overlap: an object whose tag names
    // no control message can only be a routed command, and the other way
    // round.
    if (v.is_object()) {
        const json::Value *tag = single(v, "type");
        if (tag && tag->is_string() && !is_control_tag(tag->as_string())) {
            auto r = read_routed(v);
            if (!r.ok())
                return r.take_error();
            return ClientMsg{std::move(*r)};
        }
    }
    auto c = read_control(v);
    if (!c.ok())
        return c.take_error();
    return ClientMsg{std::move(*c)};
}

std::string ClientMsg::to_line() const {
    json::Writer w(false);
    w.reserve(128);
    if (const auto *r = std::get_if<Routed>(&msg)) {
        json::write(w, r->command);
        if (r->interface) {
            // The command's object is complete: its closing brace makes way
            // for the interface member.
            std::string &out = w.buffer();
            out.pop_back();
            out += ",\"interface\":";
            json::append_string(out, *r->interface);
            out.push_back('}');
        }
    } else {
        // Generic values go out with sorted keys, as the server keeps them.
        Control c = std::get<Control>(msg);
        keep_canonical(c);
        json::write(w, c);
    }
    std::string line = w.take();
    line.push_back('\n');
    return line;
}

} // namespace cv::protocol
