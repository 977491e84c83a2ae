/*
 * Drives controls on a form through a headless platform that plays the user and the clock: it
 * clicks, presses keys, picks items and opens lists. Handlers count or record what arrives, and
 * the tests compare that with the state of the controls. Every test gets its own platform,
 * application and form from the fixture, so nothing carries over between tests.
 */
#include <toolkit/application.h>
#include <toolkit/button.h>
#include <toolkit/combo_box.h>
#include <toolkit/form.h>
#include <toolkit/headless/headless_platform.h>
#include <toolkit/image.h>
#include <toolkit/label.h>
#include <toolkit/panel.h>

#include <gtest/gtest.h>

using namespace toolkit;
using toolkit::headless::HeadlessPlatform;

namespace {

// Member order matters: the application refers to the platform and creates the form, so the
// platform must be built first and destroyed last.
struct ControlsTest : ::testing::Test {
    HeadlessPlatform platform;
    Application app{platform};
    Form* form = app.CreateForm<Form>();
};

TEST_F(ControlsTest, AnImageWithoutAPictureGetsABitmapOfItsSizeWhenFirstDrawnOn) {
    auto* image = form->Create<Image>(form);
    image->SetBounds(3, 4, 145, 193);
    EXPECT_FALSE(image->HasPicture());
    // Resized before the first drawing, so the bitmap must come out at 1280 x 1024, not at the
    // earlier 145 x 193.
    image->SetBounds(0, 0, 1280, 1024);
    Canvas& canvas = image->GetCanvas();
    EXPECT_EQ(canvas.Width(), 1280);
    EXPECT_EQ(canvas.Height(), 1024);
    // A second call must hand back the same canvas, or earlier drawing would be lost.
    EXPECT_EQ(&canvas, &image->GetCanvas());
}

TEST_F(ControlsTest, AnAutoSizedImageTakesItsPicturesSize) {
    auto* image = form->Create<Image>(form);
    image->SetBounds(560, 368, 10, 10);
    image->SetAutoSize(true);
    image->SetPicture(Canvas(119, 54, 0x42));
    // The corner stays at 560, 368 while the 10 x 10 size gives way to the picture's 119 x 54; the
    // last pixel is therefore at 118, 53.
    EXPECT_EQ(image->BoundsRect(), Rect::ofSize(560, 368, 119, 54));
    EXPECT_EQ(image->GetCanvas().Pixel(118, 53), 0x42u);
}

TEST_F(ControlsTest, ButtonsClickOnlyWhenVisibleAndEnabled) {
    auto* button = form->Create<Button>(form);
    int clicks = 0;
    Object* sender = nullptr;
    button->OnClick = [&](Object* s) { ++clicks, sender = s; };
    platform.click(*button);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(sender, button);
    button->SetEnabled(false);
    platform.click(*button);
    // Enabled again before it is hidden, so the next click can be refused for its invisibility
    // alone.
    button->SetEnabled(true);
    button->SetVisible(false);
    platform.click(*button);
    EXPECT_EQ(clicks, 1);
}

TEST_F(ControlsTest, AComboBoxShowsItsTextUntilAnItemIsPicked) {
    auto* combo = form->Create<ComboBox>(form);
    combo->SetItems({"COM1", "COM2"});
    combo->SetText("choose");
    EXPECT_EQ(combo->ItemIndex(), -1);
    EXPECT_EQ(combo->Text(), "choose");
    platform.select(*combo, 1);
    EXPECT_EQ(combo->ItemIndex(), 1);
    EXPECT_EQ(combo->Text(), "COM2");
    // With two items, index 7 is out of range and clears the selection instead of stopping at the
    // last item.
    combo->SetItemIndex(7);
    EXPECT_EQ(combo->ItemIndex(), -1);
}

TEST_F(ControlsTest, ControlsKeepTheirParentAndCreationOrder) {
    auto* panel = form->Create<Panel>(form);
    auto* image = form->Create<Image>(panel);
    auto* button = form->Create<Button>(panel);
    auto* label = form->Create<Label>(form);
    // Only direct children are listed: the image and the button belong to the panel's list,
    // although the form owns them.
    EXPECT_EQ(form->Controls(), (std::vector<Control*>{panel, label}));
    EXPECT_EQ(panel->Controls(), (std::vector<Control*>{image, button}));
    EXPECT_TRUE(panel->Windowed());
    EXPECT_TRUE(button->Windowed());
    EXPECT_FALSE(image->Windowed());
    EXPECT_FALSE(label->Windowed());
}

TEST_F(ControlsTest, ClosingTheMainFormRunsOnCloseAndEndsTheLoop) {
    int closes = 0;
    form->OnClose = [&](Object*, CloseAction& action) {
        // The first close is vetoed with caNone and leaves the application running; the second
        // keeps the action it was given, and closing the main form ends the loop.
        if (++closes == 1)
            action = CloseAction::caNone;
    };
    form->Close();
    EXPECT_FALSE(app.Terminated());
    form->Close();
    EXPECT_EQ(closes, 2);
    EXPECT_TRUE(app.Terminated());
    EXPECT_TRUE(platform.terminated());
}

// The form previews every key; what it leaves goes on to the control with the focus, which does
// with it what a desktop's control does.
TEST_F(ControlsTest, KeysReachTheFormFirstThenTheFocusedControl) {
    auto* button = form->Create<Button>(form);
    auto* combo = form->Create<ComboBox>(form);
    combo->SetItems({"COM1", "COM2"});
    int clicks = 0;
    button->OnClick = [&](Object*) { ++clicks; };
    std::vector<KeyCode> previewed;
    form->OnKeyDown = [&](Object* sender, KeyCode& key, ShiftState) {
        EXPECT_EQ(sender, form);
        previewed.push_back(key);
        if (key == 'X')
            key = 0;
    };

    form->SetActiveControl(button);
    platform.pressKey(*form, vkSpace);
    EXPECT_EQ(clicks, 1);
    platform.pressKey(*form, vkDown);
    // The button has the focus, so the arrow key must not reach the combo box.
    EXPECT_EQ(combo->ItemIndex(), -1);

    form->SetActiveControl(combo);
    platform.pressKey(*form, vkSpace);
    EXPECT_EQ(clicks, 1);
    // Three downs in a list of two must stop at index 1, so the last up ends at 0; a list that
    // wrapped round would end elsewhere.
    for (KeyCode key : {vkUp, vkDown, vkDown, vkDown, vkUp})
        platform.pressKey(*form, key);
    EXPECT_EQ(combo->ItemIndex(), 0);
    // The preview saw three single keys and the five of the loop, whichever control had the focus.
    EXPECT_EQ(previewed.size(), 8u);

    // A key set to 0 in the preview goes no further; otherwise this down would move the selection
    // to 1.
    form->OnKeyDown = [](Object*, KeyCode& key, ShiftState) { key = 0; };
    platform.pressKey(*form, vkDown);
    EXPECT_EQ(combo->ItemIndex(), 0);
}

TEST_F(ControlsTest, AHiddenOrDestroyedControlHasNoFocus) {
    auto* panel = form->Create<Panel>(form);
    // Held here rather than by its owner, so the test can destroy it first.
    auto button = std::make_unique<Button>(form, panel);
    form->SetActiveControl(button.get());
    EXPECT_EQ(form->ActiveControl(), button.get());
    // Hiding the parent is enough to take the focus away, but the form remembers its choice and
    // gives it back once the panel shows again.
    panel->SetVisible(false);
    EXPECT_EQ(form->ActiveControl(), nullptr);
    panel->SetVisible(true);
    EXPECT_EQ(form->ActiveControl(), button.get());
    // Destroying the control must make the form forget it, or ActiveControl would return a
    // dangling pointer.
    button.reset();
    EXPECT_EQ(form->ActiveControl(), nullptr);
}

TEST_F(ControlsTest, AListBeingOpenedIsToldOnlyWhenItCanOpen) {
    auto* combo = form->Create<ComboBox>(form);
    int drops = 0;
    combo->OnDropDown = [&](Object* sender) {
        EXPECT_EQ(sender, combo);
        ++drops;
    };
    platform.dropDown(*combo);
    combo->SetEnabled(false);
    platform.dropDown(*combo);
    combo->SetEnabled(true);
    combo->SetVisible(false);
    platform.dropDown(*combo);
    // Only the first call counts; the other two met a disabled and then a hidden combo box.
    EXPECT_EQ(drops, 1);
}

TEST_F(ControlsTest, RunShowsTheFormAndStopsWhenTerminated) {
    auto* button = form->Create<Button>(form);
    button->OnClick = [&](Object*) { form->Close(); };
    // The click at 700 closes the main form from inside the loop, so the clock must stand at 700
    // afterwards and not at the 5000 allowed for the run.
    platform.postAt(700, [&] { button->Click(); });
    platform.setRunFor(5000);
    app.Run();
    EXPECT_EQ(platform.shownForm(), form);
    EXPECT_TRUE(app.Terminated());
    EXPECT_EQ(platform.now(), 700);
}

} // namespace
