/*
 * Holds the working rules of the car system: magnet codes and where their poles lie, the steering
 * and swept width of road vehicles, and the commands that IR modules send. Magnet positions and
 * code lengths both come from one list of pole gaps, so they agree. Swept width is traced link by
 * link from the leading vehicle part backwards. IR modules are built from a type, whose presets
 * fill in the states, with one command list per output; the text form of such a list can be
 * written and read back.
 */
#include "cv/layout/cars.hpp"

#include "cv/base/text.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "cv/base/check.hpp"
#include "cv/layout/layout.hpp"

namespace cv {

RoadVehicle::RoadVehicle(const RoadVehicle &) = default;
RoadVehicle::RoadVehicle(RoadVehicle &&) noexcept = default;
RoadVehicle &RoadVehicle::operator=(const RoadVehicle &) = default;
RoadVehicle &RoadVehicle::operator=(RoadVehicle &&) noexcept = default;
RoadVehicle::~RoadVehicle() = default;
bool RoadVehicle::operator==(const RoadVehicle &) const = default;

// ---- Magnet sequences ------------------------------------------------------

Result<MagnetCode> MagnetCode::from_text(std::string_view text) {
    // Only capital N and S pass, and the empty text is refused.
    bool ok = !text.empty() &&
              std::all_of(text.begin(), text.end(), [](char c) { return c == 'N' || c == 'S'; });
    if (!ok)
        return fail(fmt::format("{}: a magnet sequence is written with N and S", text));
    if (text.size() > kMaxMagnetCode)
        return fail(
            fmt::format("a magnet sequence of {} magnets is longer than the {} a vehicle reads",
                        text.size(), kMaxMagnetCode));
    return MagnetCode(std::string(text));
}

// For text the program itself supplies: a bad sequence trips the check instead of returning an
// error.
MagnetCode MagnetCode::from_known(std::string_view text) {
    auto c = from_text(text);
    CV_CHECK(c.ok(), "a magnet sequence");
    return std::move(c).value();
}

MagnetCode MagnetCode::from_poles(const std::vector<Pole> &poles) {
    std::string s;
    for (Pole p : poles)
        s.push_back(p == Pole::N ? 'N' : 'S');
    return MagnetCode(std::move(s));
}

std::vector<Pole> MagnetCode::poles() const {
    std::vector<Pole> out;
    // Relies on the text holding nothing but N and S, since any other letter would come out as S.
    for (char c : text_)
        out.push_back(c == 'N' ? Pole::N : Pole::S);
    return out;
}

namespace {

struct PoleGap {
    Pole pole;
    double gap; // from the pole before; 0 for the first
};

// An invalid code gives no poles, so the functions below then return an empty list or a length of
// 0.
std::vector<PoleGap> pole_gaps(const Magnet &m) {
    std::vector<PoleGap> out;
    auto code = MagnetCode::from_text(m.code);
    if (!code)
        return out;
    std::vector<Pole> poles = code->poles();
    for (std::size_t i = 0; i < poles.size(); ++i) {
        double gap = 0;
        // The separate spacing applies only where the pole changes. For NNS with 10 mm and 14 mm
        // for unlike poles, the gaps are 0, 10 and 14.
        if (i > 0)
            gap = m.spacing_unlike_mm && poles[i] != poles[i - 1] ? *m.spacing_unlike_mm
                                                                  : m.spacing_mm;
        out.push_back({poles[i], gap});
    }
    return out;
}

} // namespace

std::vector<std::pair<Pole, double>> magnet_poles(const Magnet &m) {
    // The side of the track sets the direction in which the code is laid out. From offset 100,
    // gaps of 0, 10 and 14 give 100, 110, 124 on the non-negative side and 100, 90, 76 on the
    // other. The positions are not held to the edge's length.
    double sign = m.lateral_mm >= 0 ? 1.0 : -1.0; // NaN reads towards end A
    double s = m.offset_mm;
    std::vector<std::pair<Pole, double>> out;
    for (const PoleGap &pg : pole_gaps(m)) {
        s += sign * pg.gap;
        out.emplace_back(pg.pole, s);
    }
    return out;
}

double magnet_code_length(const Magnet &m) {
    double sum = 0;
    for (const PoleGap &pg : pole_gaps(m))
        sum += pg.gap;
    return sum;
}

std::vector<std::pair<Pole, std::optional<Vec2>>> magnet_pole_points(const Layout &l,
                                                                     const Magnet &m) {
    std::vector<std::pair<Pole, std::optional<Vec2>>> out;
    for (const auto &[pole, s] : magnet_poles(m))
        out.emplace_back(pole, point_along(l, m.edge, s, m.lateral_mm));
    return out;
}

// ---- Road vehicles ---------------------------------------------------------

std::string pick_localized(const LangMap &m, std::string_view lang) {
    // Falls back from the wanted language to English, then to the map's first entry; an empty map
    // gives an empty text.
    if (auto it = m.find(std::string(lang)); it != m.end())
        return it->second;
    if (auto it = m.find("en"); it != m.end())
        return it->second;
    return m.empty() ? std::string() : m.begin()->second;
}

std::pair<double, double> RoadVehicle::follow_gains() const {
    double o = std::clamp(follow_overshoot, 0.0, 0.95);
    if (std::isnan(o))
        o = 0;
    double zeta = 1;
    // Below this the damping stays at 1, because the logarithm of 0 is infinite and would turn
    // zeta into NaN.
    if (o > 1e-6) {
        double lo = std::log(o);
        // The damping ratio of a second-order system with overshoot o: 0.1 gives about 0.59. The
        // constant is pi squared.
        zeta = -lo / std::sqrt(lo * lo + 9.869604401089358);
    }
    double k1 = follow_max_change_mm_s2 / std::max(cruise_mm_s, 1.0);
    // Solves k1 = 2 * zeta * sqrt(k2) for k2. With k1 = 2, no overshoot gives 1, and an overshoot
    // of 0.1 gives about 2.86.
    double k2 = std::pow(k1 / (2.0 * zeta), 2);
    return {k1, k2};
}

double RoadVehicle::max_steer_deg() const {
    if (max_lock_deg)
        return *max_lock_deg;
    if (links.empty())
        return 45;
    double b = links.front().wheelbase_mm, a = arm_mm, r = min_radius_mm;
    // The rear axle's radius d follows from r² = d² + wheelbase² + arm², the relation swept_reach
    // uses too. For wheelbase 60, arm 20 and radius 150, d is 136 and the lock about 23.8°. If no
    // such d exists, the 45° default applies.
    double q = r * r - b * b - a * a;
    if (q > 0)
        return std::atan(b / std::sqrt(q)) * 57.29577951308232;
    return 45;
}

namespace {

struct BodyRadii {
    double outer, inner;
};

// d is the turning radius at the middle of the link's rear axle; front and rear are the body's
// ends measured forward from that axle. The outermost point is a corner at the end farther from
// the axle.
BodyRadii body_radii(const Link &k, double d) {
    double front = k.wheelbase_mm + k.front_overhang_mm;
    double rear = front - k.length_mm;
    double hw = k.width_mm / 2.0;
    double outer = std::hypot(d + hw, std::max(std::abs(front), std::abs(rear)));
    // Where the body spans the axle line, its nearest point to the turning centre lies right
    // beside the axle, so no lengthwise part is added; otherwise the nearer end counts.
    double m = front >= 0 && rear <= 0 ? 0.0 : std::min(std::abs(front), std::abs(rear));
    double inner = std::hypot(std::max(d - hw, 0.0), m);
    return {outer, inner};
}

} // namespace

// Returns how far the vehicle reaches to the inside and to the outside of a path of radius r,
// neither normally below half the greatest width. One link of wheelbase 60, front overhang 15,
// length 100 and width 30, with arm 20 at r = 150, reaches about 29 mm inward and 18.6 mm outward.
std::pair<double, double> RoadVehicle::swept_reach(double r) const {
    if (links.empty())
        return {0, 0};
    double w = 0;
    for (const Link &k : links)
        w = std::max(w, k.width_mm / 2.0);
    // On straight track the vehicle covers just its own width.
    if (!std::isfinite(r))
        return {w, w};
    const Link &first = links.front();
    double d2 = r * r - first.wheelbase_mm * first.wheelbase_mm - arm_mm * arm_mm;
    if (!(d2 > 0))
        return {w, w};
    double d = std::sqrt(d2);
    BodyRadii br = body_radii(first, d);
    double max_outer = br.outer, min_inner = br.inner;
    for (std::size_t i = 1; i < links.size(); ++i) {
        const Link &k = links[i];
        // The hitch sits behind the previous link's axle, at radius h, and this link's axle runs
        // on a smaller circle. From d = 136 with the hitch 10 mm behind and a wheelbase of 80, the
        // new d is about 110.5, so later links depend on the order of the list.
        double h = std::hypot(k.hitch_behind_mm, d);
        double t = h * h - k.wheelbase_mm * k.wheelbase_mm;
        // The link's axle has no circle of its own here, so the inner reach is taken as the whole
        // radius and the outer one from the links handled so far.
        if (!(t > 0))
            return {r, max_outer - r};
        d = std::sqrt(t);
        br = body_radii(k, d);
        max_outer = std::max(max_outer, br.outer);
        min_inner = std::min(min_inner, br.inner);
    }
    return {std::max(w, r - min_inner), std::max(w, max_outer - r)};
}

// ---- Car profiles and IR module types --------------------------------------

const IrCommandDef *CarProfile::ir_command_by_id(std::string_view id) const {
    // The result points into the profile's own list and holds only while that list is unchanged.
    for (const IrCommandDef &d : ir_commands)
        if (d.id == id)
            return &d;
    return nullptr;
}

const FunctionDef *CarProfile::function_by_id(std::string_view id) const {
    for (const FunctionDef &f : functions)
        if (f.id == id)
            return &f;
    return nullptr;
}

const SequenceDef *CarProfile::sequence_by_code(std::string_view code) const {
    for (const SequenceDef &s : sequences)
        if (s.code.text() == code)
            return &s;
    return nullptr;
}

// Only strictly longer sequences count: with NS and NSN defined, NS continues and NSN does not. A
// code can thus match a sequence and still be the start of another.
bool CarProfile::code_continues(std::string_view code) const {
    return std::any_of(sequences.begin(), sequences.end(), [&](const SequenceDef &s) {
        return s.code.text().size() > code.size() && s.code.text().starts_with(code);
    });
}

// An unknown id falls back to the first preset; null comes back only when the type has no presets.
const IrPreset *IrModuleType::preset_or_first(std::string_view preset_id) const {
    for (const IrPreset &p : presets)
        if (p.id == preset_id)
            return &p;
    return presets.empty() ? nullptr : &presets.front();
}

void IrModuleType::apply_preset(IrModule &m, std::string_view preset_id) const {
    const IrPreset *p = preset_or_first(preset_id);
    if (!p)
        return;
    // An empty name stands for the first preset, which is also what an unknown id ends up as.
    m.preset = p == &presets.front() ? std::string() : p->id;
    std::size_t leds = std::max<std::size_t>(m.outputs.size(), 1);
    // The states are rebuilt from the preset, so earlier changes to them are lost, as are pointers
    // from ir_state_by_name.
    m.states.clear();
    for (const IrState &st : p->states) {
        IrState out{st.name, st.ports, {}};
        for (std::size_t i = 0; i < leds; ++i) {
            // A preset with separate lists gives output i its own list; otherwise every output
            // gets list 0. A missing list becomes an empty one.
            std::size_t from = p->separate ? i : 0;
            out.sends.push_back(from < st.sends.size() ? st.sends[from] : std::vector<IrCommand>{});
        }
        m.states.push_back(std::move(out));
    }
    // The chosen default survives the change if the new states still include it.
    if (!ir_state_by_name(m, m.default_state))
        m.default_state = default_state;
}

bool IrModuleType::leds_share_commands(std::string_view preset_id) const {
    if (!outputs_copy_first)
        return false;
    if (presets.empty())
        return true;
    return !preset_or_first(preset_id)->separate;
}

std::size_t IrModuleType::outputs_for_new_module() const {
    // At least one output results: supplied 0 gives 1, and supplied 4 with a maximum of 2 gives 2.
    u64 n = std::max<u64>(supplied_outputs, 1);
    if (max_outputs)
        n = std::min(n, std::max<u64>(*max_outputs, 1));
    return static_cast<std::size_t>(std::min(n, kMaxIrOutputs));
}

// ---- IR modules ------------------------------------------------------------

std::string ir_command_list_text(const std::vector<IrCommand> &cmds) {
    std::string out;
    // Writes the form parse_ir_command_list reads, leaving out a value of 0: command a, then b
    // with value 3 at short range, gives "a,b:3/s".
    for (std::size_t i = 0; i < cmds.size(); ++i) {
        if (i > 0)
            out += ',';
        out += cmds[i].cmd;
        if (cmds[i].arg != 0)
            out += fmt::format(":{}", cmds[i].arg);
        if (cmds[i].range == IrRange::short_)
            out += "/s";
    }
    return out;
}

namespace {

std::string_view trim(std::string_view s) { return trim_ascii(s); }

std::optional<std::uint16_t> parse_u16(std::string_view s) {
    // from_chars accepts no plus sign, so a single one is removed here. A minus sign, trailing
    // characters or a value above 65535 give no result.
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    if (s.empty())
        return std::nullopt;
    std::uint16_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size())
        return std::nullopt;
    return v;
}

} // namespace

Result<std::vector<IrCommand>> parse_ir_command_list(std::string_view text,
                                                     const std::vector<IrCommandDef> &defs) {
    std::vector<IrCommand> out;
    std::size_t pos = 0;
    for (;;) {
        std::size_t comma = text.find(',', pos);
        std::string_view piece = trim(text.substr(
            pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos));
        // Empty pieces are skipped, so doubled or trailing commas do no harm; after a trailing
        // comma pos equals the text's length, which substr still allows.
        if (!piece.empty()) {
            IrCommand c;
            std::string_view rest = piece;
            // The range suffix comes off before the colon is sought, since it follows the value
            // and would otherwise spoil the number in "b:3/s".
            if (rest.size() > 1 && rest.ends_with("/s")) {
                c.range = IrRange::short_;
                rest.remove_suffix(2);
            }
            std::size_t colon = rest.find(':');
            std::string_view name = trim(rest.substr(0, colon));
            std::string_view arg =
                colon == std::string_view::npos ? "0" : trim(rest.substr(colon + 1));
            bool known = std::any_of(defs.begin(), defs.end(),
                                     [&](const IrCommandDef &d) { return d.id == name; });
            if (!known)
                return fail(fmt::format("unknown command {}", name));
            auto v = parse_u16(arg);
            if (!v)
                return fail(fmt::format("{}: the value must be a number", piece));
            // Tested before adding, so a full list is still accepted and only one more command
            // fails.
            if (out.size() >= kMaxIrCommands)
                return fail(
                    fmt::format("a command list holds at most {} commands", kMaxIrCommands));
            c.cmd = std::string(name);
            c.arg = *v;
            out.push_back(std::move(c));
        }
        if (comma == std::string_view::npos)
            break;
        pos = comma + 1;
    }
    return out;
}

const IrState *ir_state_by_name(const IrModule &m, std::string_view name) {
    for (const IrState &s : m.states)
        if (s.name == name)
            return &s;
    return nullptr;
}

IrOutput ir_output_for_type(const IrModuleType &t, u64 n, std::string edge, double offset_mm,
                            double lateral_mm, Dir aim) {
    IrOutput o;
    o.name = fmt::format("{}{}", t.output_prefix, n);
    o.edge = std::move(edge);
    o.offset_mm = offset_mm;
    o.lateral_mm = lateral_mm;
    o.aim = aim;
    o.range_mm = t.led.range_mm;
    o.short_range_mm = t.led.short_range_mm;
    o.cone_deg = t.led.cone_deg;
    return o;
}

// Copies the type's states as they are and sets up a single output; ir_module_from_type afterwards
// fits the command lists to the number of outputs.
IrModule ir_module_create(const IrModuleType &t, std::string id, std::uint16_t address,
                          IrOutput first) {
    IrModule m;
    m.id = std::move(id);
    m.kind = t.id;
    m.outputs.push_back(std::move(first));
    m.states = t.states;
    m.default_state = t.default_state;
    m.ports.push_back(Port{address, std::nullopt});
    return m;
}

IrModule ir_module_from_type(const IrModuleType &t, std::string id, std::uint16_t address,
                             std::string edge, double offset_mm, double lateral_mm, Dir aim) {
    // The edge name is copied, not moved, because the further outputs below need it again.
    IrModule m = ir_module_create(t, std::move(id), address,
                                  ir_output_for_type(t, 1, edge, offset_mm, lateral_mm, aim));
    std::size_t leds = t.outputs_for_new_module();
    // Further outputs alternate sides: the 2nd lies opposite the first, the 3rd on the same side
    // again.
    for (std::size_t n = 2; n <= leds; ++n)
        m.outputs.push_back(
            ir_output_for_type(t, n, edge, offset_mm, n % 2 == 1 ? lateral_mm : -lateral_mm, aim));
    if (!t.presets.empty()) {
        // Has to follow the loop above, as the preset makes one command list per output already
        // present.
        t.apply_preset(m, "");
        return m;
    }
    for (IrState &st : m.states) {
        // Copied out before assign overwrites the lists. The first output keeps its commands in
        // either case; the others repeat them or start empty.
        std::vector<IrCommand> first =
            st.sends.empty() ? std::vector<IrCommand>{} : st.sends.front();
        st.sends.assign(m.outputs.size(), t.outputs_copy_first ? first : std::vector<IrCommand>{});
        st.sends.front() = first;
    }
    return m;
}

// Gives 2 when the type does not copy the first output or the module keeps its own commands per
// LED, 1 when the preset has separate lists, and 0 when all LEDs share one. Unlike
// leds_share_commands, it takes the module's own setting into account.
int ir_command_sharing(const IrModuleType &t, const IrModule &m) {
    if (!t.outputs_copy_first || m.own_per_led)
        return 2;
    if (t.presets.empty())
        return 0;
    return t.preset_or_first(m.preset)->separate ? 1 : 0;
}

} // namespace cv
