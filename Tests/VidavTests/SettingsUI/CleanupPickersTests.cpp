// The clean-up pickers over a store of their own: the selection from the stored values and armed flags, the
// custom editor's staged slider that stores once at release, and its readouts for values no preset or slider
// position can show.
#include "Vidav/SettingsUI/CleanupPickers.h"

#include "Vidav/L10n/L10n.h"
#include "ZovirOrez/Host/SettingsStore.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vidav {
namespace {

using CleanupPickers::CleanupPicker;

struct CleanupPickersTest : ::testing::Test {
    CleanupPickersTest() {
        defaults.registerDefaults(JSONValue{{"sessionTimeout", 360}, {"pendingDecayHours", 12}});
        for (const char* key : {"sessionTimeout", "pendingDecayHours"})
            defaults.observeKey(key, [this, key] {
                writes.push_back(std::string(key) + "=" + std::to_string(*defaults.integer(key)));
            });
        defaults.observeKey("sessionTimeout", [this] { idle.storedChanged(); });
        defaults.observeKey("sessionCleanupCustomArmed", [this] { idle.storedChanged(); });
        defaults.observeKey("pendingDecayHours", [this] { decay.storedChanged(); });
        defaults.observeKey("pendingDecayCustomArmed", [this] { decay.storedChanged(); });
    }
    /// The page opens: each editor that should show comes into view.
    void open() {
        idle.storedChanged();
        decay.storedChanged();
    }
    /// A drag of the picker's slider through `positions`, released at the last.
    static void drag(CleanupPicker& picker, const std::vector<double>& positions) {
        picker.staged().setEditing(true);
        for (const double position : positions)
            picker.sliderMoved(position);
        picker.staged().setEditing(false);
    }

    InMemorySettingsBackend defaults;
    L10n l10n{[] { return std::vector<std::string>{"en"}; }};
    CleanupPicker idle = CleanupPicker::idle(defaults);
    CleanupPicker decay = CleanupPicker::decay(defaults);
    std::vector<std::string> writes;
};

TEST_F(CleanupPickersTest, FirstRunShowsThePresetsAndNoEditor) {
    open();
    EXPECT_EQ(idle.selection(), 360);
    EXPECT_EQ(decay.selection(), 12);
    EXPECT_FALSE(idle.editorShown());
    EXPECT_FALSE(decay.editorShown());
    EXPECT_EQ(idle.readout(l10n), "6 h");
    EXPECT_TRUE(writes.empty());
    EXPECT_EQ(defaults.storedValue("sessionCleanupCustomArmed"), std::nullopt);
}

TEST_F(CleanupPickersTest, CustomOverAPresetArmsAndAReleasedDragStoresOnce) {
    open();
    idle.choose(CleanupPickers::custom);
    EXPECT_EQ(idle.selection(), CleanupPickers::custom) << "custom although 360 is a preset";
    EXPECT_TRUE(idle.editorShown());
    EXPECT_EQ(defaults.boolean("sessionCleanupCustomArmed"), true);
    EXPECT_EQ(idle.staged().hours(), 6);
    EXPECT_EQ(idle.readout(l10n), "6 h");
    EXPECT_EQ(defaults.integer("sessionTimeout"), 360);
    EXPECT_TRUE(writes.empty());

    idle.staged().setEditing(true);
    idle.sliderMoved(7.2);
    idle.sliderMoved(9.4);
    EXPECT_EQ(idle.readout(l10n), "9 h");
    EXPECT_EQ(defaults.integer("sessionTimeout"), 360) << "nothing stored during the drag";
    // An outside write during the drag is not followed by the slider.
    defaults.setValue("sessionTimeout", 120);
    EXPECT_EQ(idle.staged().hours(), 9);
    writes.clear();
    idle.staged().setEditing(false);
    EXPECT_EQ(writes, std::vector<std::string>{"sessionTimeout=540"});
    EXPECT_EQ(idle.staged().hours(), 9);
    EXPECT_EQ(idle.readout(l10n), "9 h");

    // A step that is not a drag (keys, a screen reader) is stored at once.
    writes.clear();
    idle.sliderMoved(10);
    EXPECT_EQ(writes, std::vector<std::string>{"sessionTimeout=600"});
    // The same whole hour again stores nothing.
    idle.sliderMoved(10.3);
    EXPECT_EQ(writes.size(), 1u);

    // A preset chosen while editing is stored, disarms and hides the editor.
    idle.choose(30);
    EXPECT_EQ(defaults.integer("sessionTimeout"), 30);
    EXPECT_EQ(defaults.boolean("sessionCleanupCustomArmed"), false);
    EXPECT_FALSE(idle.editorShown());
    EXPECT_EQ(idle.selection(), 30);
}

TEST_F(CleanupPickersTest, StoredValuesNoPresetOrSliderShowsOpenTheEditorAndKeepTheirValue) {
    struct Case {
        long long minutes;
        int slider;
        std::string readout;
    };
    for (const Case& each : {Case{45, 1, "45 min"}, Case{20000, 168, "20000 min"}, Case{540, 9, "9 h"},
                             Case{-30, 1, "-30 min"}}) {
        SCOPED_TRACE(each.minutes);
        InMemorySettingsBackend store;
        store.setValue("sessionTimeout", each.minutes);
        CleanupPicker picker = CleanupPicker::idle(store);
        picker.storedChanged();
        EXPECT_EQ(picker.selection(), CleanupPickers::custom);
        EXPECT_TRUE(picker.editorShown());
        EXPECT_EQ(picker.staged().hours(), each.slider);
        EXPECT_EQ(picker.readout(l10n), each.readout);
        EXPECT_EQ(store.integer("sessionTimeout"), each.minutes) << "shown, never rewritten";
        EXPECT_EQ(store.boolean("sessionCleanupCustomArmed"), true);
    }

    defaults.setValue("sessionTimeout", 45);
    open();
    writes.clear();
    idle.sliderMoved(2);
    EXPECT_EQ(writes, std::vector<std::string>{"sessionTimeout=120"});
    EXPECT_EQ(idle.readout(l10n), "2 h");
}

TEST_F(CleanupPickersTest, NeverBehindTheEditorReadsAWeekUntilTheSliderMoves) {
    defaults.setValue("sessionTimeout", 0);
    open();
    EXPECT_EQ(idle.selection(), 0);
    idle.choose(CleanupPickers::custom);
    EXPECT_EQ(idle.staged().hours(), 168);
    EXPECT_EQ(idle.readout(l10n), "168 h");
    EXPECT_EQ(defaults.integer("sessionTimeout"), 0);
    drag(idle, {167.6, 100.2});
    EXPECT_EQ(defaults.integer("sessionTimeout"), 6000);
}

TEST_F(CleanupPickersTest, DecayStoresWholeHoursAndReadsLargeValuesAsTheyAre) {
    open();
    decay.choose(CleanupPickers::custom);
    EXPECT_EQ(decay.staged().hours(), 12);
    drag(decay, {20, 30.4});
    EXPECT_EQ(defaults.integer("pendingDecayHours"), 30);
    EXPECT_EQ(decay.readout(l10n), "30 h");

    // Written elsewhere while the editor shows: the slider follows, held to its range.
    defaults.setValue("pendingDecayHours", 200);
    EXPECT_EQ(decay.staged().hours(), 168);
    EXPECT_EQ(decay.readout(l10n), "200 h");
    defaults.setValue("pendingDecayHours", 0);
    EXPECT_EQ(decay.readout(l10n), "168 h");
    EXPECT_EQ(decay.selection(), CleanupPickers::custom) << "armed: custom although 0 is a preset";
}

TEST(CleanupPickersSliderTests, SliderPositionsRoundHalfAwayAndStayInTheWeek) {
    struct Case {
        double position;
        int hours;
    };
    for (const Case each : {Case{0.2, 1}, Case{1.49, 1}, Case{1.5, 2}, Case{9.4, 9}, Case{167.5, 168},
                            Case{500, 168}, Case{-3, 1}, Case{std::nan(""), 1}})
        EXPECT_EQ(CleanupPickers::sliderHours(each.position), each.hours) << each.position;
}

} // namespace
} // namespace vidav
