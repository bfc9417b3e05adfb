/*
 * Draws the plan settings window and turns what the user changes in it into edit commands. Each
 * frame reads the values afresh from the layout, lets the widgets alter local copies, and sends a
 * changed copy through `apply_merging` under a key of its section, with the frame's time. A
 * settings command carries a whole `LayoutSettings`, so each section starts from a full copy and
 * changes its own members. The limits and the look of the track share one command, and a held drag
 * of theirs folds into one undo step. What must outlast a frame sits in the app's state and in
 * ImGui's storage: the uncut name, the gesture's edit count and whether the window is open.
 */
#include "ui/inspector/properties_ui.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/app.hpp"
#include "app/windows/window_id.hpp"
#include "app/inspector/plan_props.hpp"
#include "cv/base/text.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/i18n/numbers.hpp"
#include "cv/json/codec.hpp"
#include "cv/layout/file/codecs.hpp"
#include "cv/tracklib/kits.hpp"
#include "ui/core/context.hpp"
#include "ui/core/window_place.hpp"
#include "ui/plan_objects/catenary_ui.hpp"
#include "ui/widgets/style.hpp"
#include "ui/widgets/widgets.hpp"

namespace cv::gui {

namespace {

// Scales a length with the fonts: 200 at scale 1.5 gives 300. A scale of zero or less counts as 1,
// so the widths do not collapse to nothing.
float points(float p) {
    const float s = style::fonts().scale;
    return p * (s > 0 ? s : 1.0f);
}

// The formatter handed to the number fields for limits, blend, span and mast side.
std::string one_decimal(double v) {
    return i18n::fmt_decimal(v, 1);
}

// A look row: the label, then a list of the enum's values by their
// message "<prefix><name>"; true when another value than the shown one
// was picked.
template <class E, std::size_t N>
bool look_row(std::string_view label_key, std::string_view id, std::string_view prefix,
              const std::array<E, N> &values, std::optional<E> &setting, E unset) {
    ui::text(label_key, i18n::tr(label_key));
    ImGui::SameLine();
    std::vector<ui::Choice> choices;
    // Stays at the first entry when the shown value is not among `values`.
    std::size_t current = 0;
    // An empty setting is shown as `unset`. Picking that same entry counts as no change and leaves
    // the setting empty; with `rails` empty the row shows `used`, and only another pick stores a
    // value. Nothing here empties a setting again.
    const E shown = setting.value_or(unset);
    for (std::size_t i = 0; i < N; ++i) {
        // The JSON name serves both as the tail of the choice's id and as the tail of its message
        // key, so renaming it in the codec needs the messages to follow. With the prefix
        // "ballast-" a name x looks up "ballast-x".
        const std::string name(json::name(values[i]));
        choices.push_back({std::string(id) + "-" + name, i18n::tr(std::string(prefix) + name)});
        if (values[i] == shown)
            current = i;
    }
    const auto chosen = ui::combo({}, id, choices, current);
    if (!chosen || values[*chosen] == shown)
        return false;
    setting = values[*chosen];
    return true;
}

} // namespace

void ui::props_body(App &ed, double now) {
    const Layout &l = ed.layout();
    // The scale and car controls apply copies of `s` at once, whereas the limits and look rows
    // write into `s` itself and apply it once after the last of them.
    LayoutSettings s = l.settings;

    // Name and scale.
    // The labels take what they need; the fields fill the rest of the row.
    if (ImGui::BeginTable("props", 2)) {
        ImGui::TableSetupColumn("label", ImGuiTableColumnFlags_WidthFixed);
        ImGui::TableSetupColumn("value", ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        ui::text("props-name-label", i18n::tr("props-name"));
        ImGui::TableNextColumn();
        // A name from a damaged file may be many MB, which the field would
        // copy and ImGui lay out in every frame: past kShownChars characters
        // the field holds the name cut, and says so. Its buffer takes any
        // cut name whole (a character is at most 4 bytes, "…" 3).
        const std::string shown = shown_text(l.name);
        // Cutting one character later gives a different text only when the name is longer than the
        // field shows. A name of exactly `kShownChars` characters comes out the same both times
        // and is not marked as cut.
        const bool cut = shown_text(l.name, kShownChars + 1) != shown;
        std::array<char, 4 * kShownChars + 4> name{};
        // The array starts zeroed and the copy stops one byte short of its end, so the text is
        // always terminated.
        std::copy_n(shown.data(), std::min(shown.size(), name.size() - 1), name.data());
        ImGui::SetNextItemWidth(-FLT_MIN);
        // While active ImGui keeps the field's own text and hands it back
        // whenever it differs from the buffer: after an undo or another
        // change from elsewhere (a client's) since the field took the
        // keyboard or last changed the name, the field lets go and shows
        // the plan's name instead of writing its text back over it. The
        // edit count is kept low 32 bits only, which tell a change.
        ImGuiStorage &kept = *ImGui::GetStateStorage();
        // Keeps, in the window's ImGui storage, the edit count the field's text belongs to.
        const ImGuiID synced = ImGui::GetID("props-name-synced");
        const int count = static_cast<int>(ed.edit_count);
        // Has to run before `InputText`, and under the same ID stack, or the ID would not match
        // the field's. A field activated at count 7 keeps 7; once another edit makes it 8, the
        // field is released before it can hand back its old text.
        if (ImGui::GetActiveID() == ImGui::GetID("###props-name") && kept.GetInt(synced) != count) {
            ImGui::ClearActiveID();
            ed.props_name_start.reset();
        }
        const bool typed = ImGui::InputText("###props-name", name.data(), name.size());
        // Asks about the item submitted last, so it must directly follow the `InputText`.
        if (ImGui::IsItemActivated()) {
            kept.SetInt(synced, count);
            ed.props_name_start = cut ? std::optional<std::string>(l.name) : std::nullopt;
        }
        // A cut name is compared in its cut form: text equal to that stands for the whole starting
        // name. Without this, typing a letter and deleting it again would store the shortened text
        // over the long name.
        if (typed) {
            std::string edited = name.data();
            if (ed.props_name_start && edited == shown_text(*ed.props_name_start))
                edited = *ed.props_name_start;
            // While the field holds more than it shows of the name, ImGui
            // hands its text back every frame: only a change is a change.
            if (edited != l.name) {
                (void)ed.apply_merging(
                    "props-name", edit::EditCommand(edit::SetProperties{std::move(edited), l.notes}),
                    now);
                // The field's own edit may have moved the count. Unless the new one is kept, the
                // check above would take it for a foreign change in the next frame and drop the
                // keyboard focus.
                kept.SetInt(synced, static_cast<int>(ed.edit_count));
            }
        }
        if (ImGui::IsItemDeactivated())
            ed.props_name_start.reset();
        ui::probe_item("props-name", name.data());
        if (cut)
            ui::note("props-name-cut", i18n::tr("props-name-cut", {{"n", kShownChars}}));
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        ui::text("props-scale-label", i18n::tr("props-scale"));
        ImGui::TableNextColumn();
        double scale = s.limits().scale;
        if (ui::labelled_number("props-scale", scale)) {
            // The command replaces the settings as a whole, so the copy brings the other members
            // along unchanged.
            LayoutSettings next = s;
            next.scale = scale;
            (void)ed.apply_merging("props-scale", edit::EditCommand(edit::SetSettings{next}), now);
        }
        ImGui::EndTable();
    }
    ImGui::PushStyleColor(ImGuiCol_Text, style::theme(ui::context().dark).weak_text);
    ui::text_wrapped("props-scale-text", i18n::tr("props-scale-text"));
    ImGui::PopStyleColor();
    ImGui::Dummy(ImVec2(0, points(6)));

    // The car system, for a plan with a guide strip.
    if (has_guide_edges(l)) {
        const tracklib::CarCatalogue &cars = tracklib::CarCatalogue::global();
        // One string serves the closed combo and the list, so the automatic choice reads the same
        // in both.
        const std::string auto_text = i18n::tr(
            "props-car-system-auto", {{"system", plan_props::auto_car_system(cars, ed.trains)}});
        ui::text("props-car-system-label", i18n::tr("props-car-system"));
        ImGui::SameLine();
        const std::string shown = plan_props::car_system_text(cars, s.car_profile, auto_text);
        const bool open =
            ImGui::BeginCombo(ui::label({}, "props-car-system").c_str(), shown.c_str());
        ui::probe_item("props-car-system", shown, open ? "open" : "");
        // Filled inside the list but applied after `EndCombo`, which may be called only when
        // `BeginCombo` returned true.
        std::optional<std::string> picked;
        if (open) {
            const auto entries = plan_props::car_system_entries(cars, auto_text);
            for (std::size_t i = 0; i < entries.size(); ++i)
                if (ui::selectable(entries[i].text, "props-car-system-" + std::to_string(i),
                                   entries[i].id == s.car_profile))
                    picked = entries[i].id;
            ImGui::EndCombo();
        }
        // Picking the system already set makes no edit and thus no undo step.
        if (picked && *picked != s.car_profile) {
            LayoutSettings next = s;
            next.car_profile = *picked;
            (void)ed.apply_merging("props-car-system", edit::EditCommand(edit::SetSettings{next}),
                                now);
        }
        ImGui::PushStyleColor(ImGuiCol_Text, style::theme(ui::context().dark).weak_text);
        ui::text_wrapped("props-car-system-text", i18n::tr("props-car-system-text"));
        ImGui::PopStyleColor();
        bool painted = s.car_guide_painted;
        if (ui::checkbox(i18n::tr("props-car-painted"), "props-car-painted", painted,
                         i18n::tr("props-car-painted-tip"))) {
            LayoutSettings next = s;
            next.car_guide_painted = painted;
            (void)ed.apply_merging("props-car-painted", edit::EditCommand(edit::SetSettings{next}),
                                now);
        }
        ImGui::Dummy(ImVec2(0, points(6)));
    }

    // Limits and the look of the track.
    {
        style::FontScope semibold(style::Family::Semibold, style::kBody);
        ui::text("props-limits", i18n::tr("props-limits"));
    }
    // The rows read their values and ranges from this copy while changes go into `s`, so a change
    // in one row does not shift the rows below it until the next frame.
    const LayoutSettings before = l.settings;
    bool changed = false;
    for (const plan_props::LimitRow &row : plan_props::kLimitRows) {
        ui::text(std::string(row.label_key) + "-label", i18n::tr(row.label_key));
        ImGui::SameLine(points(200));
        double v = plan_props::shown_value(row, before);
        const plan_props::Range r = plan_props::range_of(row, before);
        ImGui::SetNextItemWidth(points(140));
        if (ui::number_field(row.label_key, v, r.lo, r.hi, 0.1f, one_decimal, row.suffix)) {
            // `row.setting` is a pointer to a member, so a new entry in `kLimitRows` gets its
            // field here without further code.
            s.*row.setting = v;
            changed = true;
        }
        ImGui::SameLine();
        ImGui::PushStyleColor(ImGuiCol_Text, style::theme(ui::context().dark).weak_text);
        ui::text_wrapped(std::string(row.label_key) + "-from",
                         plan_props::limit_origin(row, l, ed.edit_session().library()));
        ImGui::PopStyleColor();
    }
    using B = BallastColour;
    using K = SleeperKind;
    using R = RailLook;
    // `|=` evaluates its right side even when `changed` is already true. A short-circuiting `||`
    // would leave the combo undrawn in any frame where a row above it changed.
    changed |=
        look_row("set-ballast", "plan-ballast", "ballast-",
                 std::array{B::granite, B::basalt, B::brown_grey, B::rust, B::mixed, B::none},
                 s.ballast, B::granite);
    ui::text("set-blend-label", i18n::tr("set-blend"));
    ImGui::SameLine(points(200));
    // An unset blend shows the default worked out from the settings; it is stored only once the
    // user changes the field.
    double blend = before.blend_mm.value_or(plan_props::blend_default(before));
    ImGui::SetNextItemWidth(points(140));
    if (ui::number_field("set-blend", blend, 0, 500, 1.0f, one_decimal, " mm",
                         i18n::tr("set-blend-tip"))) {
        s.blend_mm = blend;
        changed = true;
    }
    changed |= look_row("set-sleepers", "plan-sleepers", "sleepers-",
                        std::array{K::wood, K::weathered, K::concrete}, s.sleepers, K::wood);
    changed |= look_row("set-rails", "plan-rails", "rails-", std::array{R::new_, R::used, R::rusty},
                        s.rails, R::used);
    if (changed) {
        // One step per gesture: a drag's later frames fold into its first
        // step while the field stays held, however long it pauses.
        edit::EditCommand c(edit::SetSettings{s});
        // The count after the gesture's first step is remembered. If that was 12 and the count is
        // still 12, the last step is this gesture's and takes the new values. At 13 another edit
        // came in between, so a step of its own is applied rather than altering the foreign one.
        if (ImGui::IsAnyItemActive() && ed.props_gesture && *ed.props_gesture == ed.edit_count)
            (void)ed.apply_into_last_step(std::move(c), ed.edit_count);
        else if (ed.apply_merging("settings", std::move(c), now))
            ed.inspector_state().props_gesture = ed.edit_count;
    }
    // Nothing held means the gesture is over, and the next change starts again with
    // `apply_merging`. A combo pick with no item left active ends in the same frame.
    if (!ImGui::IsAnyItemActive())
        ed.inspector_state().props_gesture.reset();

    // Catenary, on a working copy of the plan's (wire on, all else unset
    // without one).
    ImGui::Dummy(ImVec2(0, points(6)));
    {
        style::FontScope semibold(style::Family::Semibold, style::kBody);
        ui::text("props-catenary", i18n::tr("props-catenary"));
    }
    // Read from the layout again, so edits applied further up in this frame are seen. For a plan
    // without catenary both copies start as the defaults, and merely showing the section stores
    // nothing.
    const CatenarySettings stored = ed.layout().settings.catenary.value_or(CatenarySettings{});
    CatenarySettings cat = stored;
    if (ImGui::BeginTable("props-catenary", 2)) {
        ImGui::TableSetupColumn("label", ImGuiTableColumnFlags_WidthFixed);
        ImGui::TableSetupColumn("value", ImGuiTableColumnFlags_WidthStretch);
        // The next item beside the last, or under it when the cell is full.
        auto beside = [](std::string_view text, float extra) {
            // The text, the frame padding on both sides and `extra`, which is the room for a radio
            // button's circle.
            const float width = ImGui::CalcTextSize(text.data(), text.data() + text.size()).x +
                                2 * ImGui::GetStyle().FramePadding.x + extra;
            // The space left can be measured only after `SameLine` has moved the cursor beside the
            // last item; `NewLine` then takes that back. With 80 left and 95 needed, the item goes
            // below.
            ImGui::SameLine();
            if (ImGui::GetContentRegionAvail().x < width)
                ImGui::NewLine();
        };
        // Leaves the cursor in the value column, so the widget submitted next lands beside its
        // label.
        auto row = [&](std::string_view key) {
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            ui::text(std::string(key) + "-label", i18n::tr(key));
            ImGui::TableNextColumn();
        };
        row("props-catenary-system");
        const auto systems = plan_props::catenary_systems();
        const std::size_t current = plan_props::catenary_system_index(cat.system);
        // Choices are added in the order of `systems`, which lets the chosen index be used on
        // both.
        std::vector<ui::Choice> system_choices;
        for (std::size_t i = 0; i < systems.size(); ++i)
            system_choices.push_back(
                ui::Choice{"props-catenary-system-" + std::to_string(i), systems[i].text});
        if (auto chosen = ui::combo({}, "props-catenary-system", system_choices, current))
            cat.system = systems[*chosen].system;

        row("props-catenary-mast");
        const tracklib::KitCatalogue &kits = tracklib::KitCatalogue::global();
        const std::string mast = plan_props::mast_text(kits, cat.mast_model);
        const bool open = ImGui::BeginCombo(ui::label({}, "props-catenary-mast").c_str(), mast.c_str());
        ui::probe_item("props-catenary-mast", mast, open ? "open" : "");
        // The result can be dropped because a change to `cat.mast_model` is found by the
        // comparison with `stored` below.
        if (open) {
            (void)catenary_ui::mast_model_items(cat.mast_model, plan_props::mast_models(kits));
            ImGui::EndCombo();
        }
        // An own mast model is made in the own-models window.
        beside(i18n::tr("own-add-short"), 0);
        if (ui::button(i18n::tr("own-add-short"), "own-add-short"))
            open_window(ed, WindowId::OwnModels);

        row("props-catenary-kind");
        // Taken before either button is drawn, so in the frame of a click both still show the old
        // state and never appear on together.
        bool wire = !cat.masts_only;
        if (ImGui::RadioButton(ui::label(i18n::tr("props-catenary-wire"), "props-catenary-wire").c_str(), wire))
            cat.masts_only = false;
        ui::probe_item("props-catenary-wire", i18n::tr("props-catenary-wire"), wire ? "on" : "");
        beside(i18n::tr("props-catenary-masts-only"), ImGui::GetFrameHeight());
        if (ImGui::RadioButton(
                ui::label(i18n::tr("props-catenary-masts-only"), "props-catenary-masts-only").c_str(),
                !wire))
            cat.masts_only = true;
        ui::probe_item("props-catenary-masts-only", i18n::tr("props-catenary-masts-only"),
                       wire ? "" : "on");

        row("props-catenary-span");
        // The shown span may be worked out from the layout; it enters `cat` only when the user
        // changes the field.
        double span = plan_props::shown_span(ed.layout(), cat);
        if (ui::number_field("props-catenary-span", span, 50, 2000, 5.0f, one_decimal, " mm",
                             i18n::tr("props-catenary-span-tip")))
            cat.span_mm = span;

        row("props-catenary-side");
        const double nem = plan_props::nem_mast_distance(ed.layout());
        double side = plan_props::shown_mast_side(ed.layout(), cat);
        // The upper end is never below the lower one: a `nem` of 40 gives 40 to 200, and one of
        // 230 gives 230 to 230.
        if (ui::number_field("props-catenary-side", side, nem, std::max(nem, 200.0), 0.5f,
                             one_decimal, " mm", i18n::tr("props-catenary-side-tip")))
            plan_props::set_mast_side(ed.layout(), cat, side);
        ImGui::PushStyleColor(ImGuiCol_Text, style::theme(ui::context().dark).weak_text);
        ui::text_wrapped("props-catenary-nem",
                         i18n::tr("props-catenary-nem", {{"mm", i18n::fmt_decimal(nem, 1)}}));
        ImGui::PopStyleColor();
        ImGui::EndTable();
    }
    if (cat != stored) {
        // Starts from the layout's present settings rather than from `s`, which would lack a scale
        // or car system applied earlier in this frame.
        LayoutSettings next = ed.layout().settings;
        next.catenary = plan_props::stored_catenary(cat);
        (void)ed.apply_merging("props-catenary", edit::EditCommand(edit::SetSettings{next}), now);
    }

    // Notes.
    ImGui::Dummy(ImVec2(0, points(6)));
    ui::text("props-notes-label", i18n::tr("props-notes"));
    // The buffer is rebuilt from the stored notes in every frame with 4096 zero bytes behind them:
    // 100 bytes of notes give 4196, of which 4195 can hold text. The room thus moves on as the
    // notes grow, and the last byte is left for the terminator.
    std::vector<char> notes(ed.layout().notes.begin(), ed.layout().notes.end());
    notes.resize(notes.size() + 4096, '\0');
    // `SetProperties` carries name and notes together, so each of the two fields passes the
    // other's current value along.
    if (ImGui::InputTextMultiline("###props-notes", notes.data(), notes.size(),
                                  ImVec2(-1, points(100))))
        (void)ed.apply_merging("props-notes",
                            edit::EditCommand(edit::SetProperties{ed.layout().name, notes.data()}),
                            now);
    ui::probe_item("props-notes", notes.data());
}

namespace ui {

void properties_window(App &ed) {
    if (!ed.props_open)
        return;
    // Read once, so all the edits of one frame carry the same time for merging.
    const double now = ImGui::GetTime();
    bool open = true;
    // Takes effect at the next `Begin` and must come before it. Height 0 lets the window fit its
    // content, and FirstUseEver leaves a size the user has set alone.
    ImGui::SetNextWindowSize(ImVec2(points(480), 0), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSizeConstraints(ImVec2(0, 0), ImVec2(points(560), FLT_MAX));
    const std::string window_name = label(i18n::tr("props-title"), "props-title");
    ui::place_window(window_name.c_str());
    if (ImGui::Begin(window_name.c_str(), &open))
        ui::props_body(ed, now);
    // ImGui needs `End` after every `Begin`, even when that returned false for a collapsed window
    // and the body was skipped.
    ImGui::End();
    // `Begin` clears `open` when the close button is pressed; storing it makes the next frame
    // return at the top.
    ed.inspector_state().props_open = open;
}

} // namespace ui

} // namespace cv::gui
