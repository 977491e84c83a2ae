// The Qt backend's widgets on Qt's offscreen platform: no X server and no waiting. Each test
// builds a form, lets run() give its controls their widgets, and looks at the widgets; what
// needs a real screen or real time (the snapshot, painting, ticking) is the end-to-end test's.

#include "button_peer.h"
#include "combo_box_peer.h"
#include "conversions.h"
#include "desktop_snapshot.h"
#include "edit_peer.h"
#include "form_window.h"
#include "image_peer.h"
#include "label_peer.h"
#include "panel_peer.h"
#include "timer_binding.h"
#include "user_language.h"

#include <app/chinese_catalogues.h>
#include <app/english_catalogue.h>
#include <toolkit/application.h>
#include <toolkit/button.h>
#include <toolkit/combo_box.h>
#include <toolkit/edit.h>
#include <toolkit/form.h>
#include <toolkit/image.h>
#include <toolkit/label.h>
#include <toolkit/panel.h>
#include <toolkit/qt/qt_platform.h>
#include <toolkit/timer.h>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QGlyphRun>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QRawFont>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextLayout>
#include <QTimer>
#include <QTranslator>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using namespace toolkit;
using namespace toolkit::qt;

namespace {

QtPlatform* thePlatform = nullptr;

struct QtBackendTest : ::testing::Test {
    QtPlatform& platform = *thePlatform;
    Application app{platform};
    Form* form = app.CreateForm<Form>();

    // Shows the form and runs `body` inside the message loop, which ends after it.
    void runLoop(const std::function<void()>& body = [] {}) {
        QTimer::singleShot(0, [this, body] {
            body();
            if (!app.Terminated())
                app.Terminate();
        });
        platform.run(*form);
    }

    template <class W> W& widgetOf(Control& control) {
        auto* widget = dynamic_cast<W*>(control.Peer());
        if (widget == nullptr)
            throw std::logic_error("the control has no widget of that kind");
        return *widget;
    }
};

TEST_F(QtBackendTest, ABorderlessFormIsAFixedWindowOfExactlyItsBounds) {
    form->SetCaption("Form1");
    form->SetBounds(193, 143, 726, 540);
    form->SetBounds(0, 0, 1280, 1024);
    form->SetBorderStyle(BorderStyle::bsNone);
    runLoop();

    auto& window = widgetOf<FormWindow>(*form);
    EXPECT_EQ(window.geometry(), QRect(0, 0, 1280, 1024));
    EXPECT_EQ(window.frameGeometry(), QRect(0, 0, 1280, 1024));
    EXPECT_EQ(window.minimumSize(), window.maximumSize());
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(window.windowTitle(), "Form1");
    EXPECT_EQ(window.devicePixelRatioF(), 1.0);
}

TEST_F(QtBackendTest, GraphicControlsLieBeneathWindowedOnesEachKindInCreationOrder) {
    auto* button = form->Create<Button>(form);
    auto* image = form->Create<Image>(form);
    auto* panel = form->Create<Panel>(form);
    auto* legend = form->Create<Image>(panel);
    auto* exit = form->Create<Button>(panel);
    auto* label = form->Create<Label>(form);
    auto* combo = form->Create<ComboBox>(form);
    runLoop();

    // Qt paints sibling widgets in the order of the parent's child list, last on top.
    auto order = [](QWidget& parent) {
        std::vector<QObject*> widgets;
        for (QObject* child : parent.children())
            if (child->isWidgetType() && !static_cast<QWidget*>(child)->isWindow())
                widgets.push_back(child);
        return widgets;
    };
    EXPECT_EQ(order(widgetOf<FormWindow>(*form)),
              (std::vector<QObject*>{&widgetOf<ImagePeer>(*image), &widgetOf<LabelPeer>(*label),
                                     &widgetOf<ButtonPeer>(*button), &widgetOf<PanelPeer>(*panel),
                                     &widgetOf<ComboBoxPeer>(*combo)}));
    EXPECT_EQ(order(widgetOf<PanelPeer>(*panel)),
              (std::vector<QObject*>{&widgetOf<ImagePeer>(*legend), &widgetOf<ButtonPeer>(*exit)}));
}

TEST_F(QtBackendTest, AnImagePaintsItsCanvasPixels) {
    auto* image = form->Create<Image>(form);
    // Wide enough that a paint converts it a band of rows at a time: the last row is in the
    // third band.
    image->SetBounds(10, 20, 400, 130);
    image->GetCanvas().SetPixel(1, 1, rgb(0x12, 0x34, 0x56));
    image->GetCanvas().SetPixel(2, 129, rgb(0x65, 0x43, 0x21));
    runLoop();

    auto& widget = widgetOf<ImagePeer>(*image);
    EXPECT_EQ(widget.geometry(), QRect(10, 20, 400, 130));
    // Every channel apart, so a swapped byte order shows.
    const auto painted = [&widget](int x, int y) { return widget.grab().toImage().pixel(x, y); };
    EXPECT_EQ(painted(1, 1), qRgb(0x12, 0x34, 0x56));
    EXPECT_EQ(painted(2, 129), qRgb(0x65, 0x43, 0x21));
    EXPECT_EQ(painted(3, 2), qRgb(0, 0, 0));

    Canvas& canvas = image->GetCanvas();
    canvas.SetPixel(0, 0, rgb(0xAA, 0xBB, 0xCC));
    canvas.SetPixel(3, 2, rgb(0x01, 0x02, 0x03));
    image->Repaint();
    EXPECT_EQ(painted(0, 0), qRgb(0xAA, 0xBB, 0xCC));
    EXPECT_EQ(painted(3, 2), qRgb(0x01, 0x02, 0x03));

    // A new picture of another size is painted from its own pixels.
    canvas.SetSize(2, 2, rgb(0x40, 0x50, 0x60));
    image->Repaint();
    EXPECT_EQ(painted(1, 1), qRgb(0x40, 0x50, 0x60));
}

// A paint into an image of a kind the canvas converts straight into writes the pixels of the
// region asked for, where the widget lands in it, and no others; any other kind of image is
// painted the general way, to the same pixels.
TEST_F(QtBackendTest, AnImagePaintsOnlyItsRegionWhereverItLands) {
    auto* image = form->Create<Image>(form);
    image->SetBounds(0, 0, 6, 4);
    Canvas& canvas = image->GetCanvas();
    canvas.SetSize(6, 4, rgb(0x10, 0x20, 0x30));
    canvas.SetPixel(1, 1, rgb(0x12, 0x34, 0x56));
    canvas.SetPixel(4, 3, rgb(0x65, 0x43, 0x21));
    runLoop();
    auto& widget = widgetOf<ImagePeer>(*image);

    const QRgb untouched = qRgb(0xEE, 0xEE, 0xEE);
    const struct {
        const char* what;
        QImage::Format format;
    } cases[] = {
        {"opaque", QImage::Format_RGB32},
        {"premultiplied", QImage::Format_ARGB32_Premultiplied},
        {"another format", QImage::Format_RGB888},
    };
    const QPoint at(5, 7);
    const QRegion region = QRegion(QRect(0, 0, 3, 2)) + QRect(4, 3, 2, 1);
    for (const auto& c : cases) {
        QImage target(20, 20, c.format);
        target.fill(untouched);
        widget.render(&target, at, region, {});
        for (int y = 0; y < target.height(); ++y)
            for (int x = 0; x < target.width(); ++x) {
                const QPoint p = QPoint(x, y) - at;
                const QRgb expected = region.contains(p) ? qRgb(qBlue(canvas.Pixel(p.x(), p.y())),
                                                                qGreen(canvas.Pixel(p.x(), p.y())),
                                                                qRed(canvas.Pixel(p.x(), p.y())))
                                                         : untouched;
                ASSERT_EQ(target.pixel(x, y), expected) << c.what << " at " << x << "," << y;
            }
    }
}

TEST_F(QtBackendTest, AHiddenImageShowsItsPictureOnceItIsShown) {
    auto* image = form->Create<Image>(form);
    image->SetBounds(0, 0, 8, 8);
    image->SetVisible(false);
    image->GetCanvas().SetPixel(2, 2, clWhite);
    runLoop();

    auto& widget = widgetOf<ImagePeer>(*image);
    EXPECT_FALSE(widget.isVisible());
    image->SetVisible(true);
    EXPECT_EQ(widget.grab().toImage().pixel(2, 2), qRgb(255, 255, 255));
}

TEST_F(QtBackendTest, LabelsShowTheirCaptionInTheirFontAndOnlyOpaqueOnesFillTheirBounds) {
    auto* label = form->Create<Label>(form);
    label->SetBounds(376, 400, 73, 15);
    label->SetCaption("Connecting...");
    label->SetColor(clYellow);
    label->SetTransparent(true);
    label->SetFont(Font{"Arial", -12, true, clMaroon});
    runLoop();

    auto& widget = widgetOf<LabelPeer>(*label);
    EXPECT_EQ(widget.text(), "Connecting...");
    EXPECT_FALSE(widget.autoFillBackground());
    EXPECT_EQ(widget.palette().color(QPalette::WindowText), QColor(128, 0, 0));
    EXPECT_EQ(widget.font().pixelSize(), 12);
    EXPECT_TRUE(widget.font().bold());

    label->SetTransparent(false);
    EXPECT_TRUE(widget.autoFillBackground());
    EXPECT_EQ(widget.palette().color(QPalette::Window), QColor(255, 255, 0));
}

TEST_F(QtBackendTest, APressOfAButtonIsItsClickWhileItIsEnabled) {
    auto* button = form->Create<Button>(form);
    button->SetCaption("Go !!");
    int clicks = 0;
    button->OnClick = [&](Object* sender) {
        EXPECT_EQ(sender, button);
        ++clicks;
    };
    runLoop();

    auto& widget = widgetOf<ButtonPeer>(*button);
    EXPECT_EQ(widget.text(), "Go !!");
    widget.click();
    EXPECT_EQ(clicks, 1);
    button->SetEnabled(false);
    EXPECT_FALSE(widget.isEnabled());
    widget.click();
    EXPECT_EQ(clicks, 1);
}

struct ComboBoxTest : QtBackendTest {
    ComboBox* combo = form->Create<ComboBox>(form);
    int changes = 0;

    ComboBoxTest() {
        combo->SetBounds(364, 388, 105, 23);
        combo->SetColor(clBlack);
        combo->SetFont(Font{"Arial", -12, false, clLime});
        combo->SetItemHeight(15);
        combo->SetItems({"COM1", "COM2", "COM3"});
        combo->SetText("請選擇通訊埠");
        combo->OnChange = [this](Object*) { ++changes; };
        runLoop();
    }
};

TEST_F(ComboBoxTest, ShowsItsTextInItsColorsUntilAnItemIsPicked) {
    auto& widget = widgetOf<ComboBoxPeer>(*combo);
    EXPECT_EQ(widget.count(), 3);
    EXPECT_EQ(widget.currentIndex(), -1);
    EXPECT_EQ(widget.currentText(), QString::fromUtf8("請選擇通訊埠"));
    EXPECT_EQ(widget.palette().color(QPalette::Base), QColor(0, 0, 0));
    EXPECT_EQ(widget.palette().color(QPalette::Text), QColor(0, 255, 0));
    EXPECT_EQ(widget.view()->palette().color(QPalette::Base), QColor(0, 0, 0));
    EXPECT_EQ(widget.itemData(2, Qt::SizeHintRole).toSize().height(), 15);
    EXPECT_TRUE(widget.lineEdit()->isReadOnly());
}

TEST_F(ComboBoxTest, AUsersPickIsTheControlsSelectButItsOwnChangesAreNotReported) {
    auto& widget = widgetOf<ComboBoxPeer>(*combo);
    emit widget.activated(2);
    EXPECT_EQ(combo->ItemIndex(), 2);
    EXPECT_EQ(combo->Text(), "COM3");
    EXPECT_EQ(changes, 1);

    combo->SetItemIndex(0);
    EXPECT_EQ(widget.currentIndex(), 0);
    EXPECT_EQ(widget.currentText(), "COM1");
    combo->SetItems({"COM7"});
    EXPECT_EQ(widget.count(), 1);
    EXPECT_EQ(widget.currentText(), "COM7");
    EXPECT_EQ(changes, 1);
}

// The list is brought up to date by the control before it shows.
TEST_F(ComboBoxTest, OpeningTheListLetsTheControlRefreshItsItemsFirst) {
    auto& widget = widgetOf<ComboBoxPeer>(*combo);
    combo->OnDropDown = [this](Object*) { combo->SetItems({"COM1", "COM2 \u2014 phone"}); };
    widget.showPopup();
    EXPECT_EQ(widget.count(), 2);
    EXPECT_EQ(widget.itemText(1), QString::fromUtf8("COM2 \u2014 phone"));
    EXPECT_TRUE(widget.view()->isVisible());
    widget.hidePopup();
}

// The open list shows as many rows as the control asks for before it scrolls.
TEST_F(ComboBoxTest, TheOpenListShowsTheControlsRowsBeforeItScrolls) {
    auto& widget = widgetOf<ComboBoxPeer>(*combo);
    std::vector<std::string> items;
    for (int i = 1; i <= 15; ++i)
        items.push_back("COM" + std::to_string(i));
    combo->SetItems(items);
    for (const int rows : {8, 15}) {
        combo->SetDropDownCount(rows);
        widget.showPopup();
        QCoreApplication::processEvents();
        const QRect last = widget.view()->visualRect(widget.model()->index(14, 0));
        const bool lastShows = widget.view()->viewport()->rect().contains(last);
        EXPECT_EQ(lastShows, rows == 15) << rows;
        EXPECT_EQ(widget.view()->verticalScrollBar()->isVisible(), rows < 15) << rows;
        widget.hidePopup();
    }
}

// With nothing picked yet, the first Down in the open list is the first item, as it is in the
// closed box.
TEST_F(ComboBoxTest, TheFirstDownInTheOpenListPicksTheFirstItem) {
    auto& widget = widgetOf<ComboBoxPeer>(*combo);
    widget.showPopup();
    QCoreApplication::processEvents();
    for (int key : {Qt::Key_Down, Qt::Key_Return}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(widget.view(), &press);
    }
    EXPECT_EQ(combo->ItemIndex(), 0);
    EXPECT_EQ(combo->Text(), "COM1");
    widget.hidePopup();
}

struct KeyTest : QtBackendTest {
    Button* button = form->Create<Button>(form);
    ComboBox* combo = form->Create<ComboBox>(form);
    std::vector<std::pair<KeyCode, ShiftState>> previewed;
    int clicks = 0;

    KeyTest() {
        button->SetBounds(8, 8, 57, 25);
        button->OnClick = [this](Object*) { ++clicks; };
        combo->SetBounds(364, 388, 105, 23);
        combo->SetItems({"COM1", "COM2", "COM3"});
        form->SetBounds(0, 0, 640, 480);
        // As the program's: a sizeable form's window is made anew on each change, which
        // takes the focus from it.
        form->SetBorderStyle(BorderStyle::bsNone);
        form->OnKeyDown = [this](Object*, KeyCode& key, ShiftState shift) {
            previewed.emplace_back(key, shift);
            if (key == vkEscape)
                key = 0;
        };
    }

    void press(QWidget& target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent down(QEvent::KeyPress, key, modifiers);
        QCoreApplication::sendEvent(&target, &down);
        QKeyEvent up(QEvent::KeyRelease, key, modifiers);
        QCoreApplication::sendEvent(&target, &up);
    }
};

// The form sees each key once, before the widget with the focus; what it takes goes no
// further, the rest does what the widget does with it.
TEST_F(KeyTest, TheFormPreviewsKeysForTheFocusedWidget) {
    form->SetActiveControl(combo);
    runLoop([this] {
        auto& window = widgetOf<FormWindow>(*form);
        window.activateWindow();
        QApplication::processEvents();
        auto& comboWidget = widgetOf<ComboBoxPeer>(*combo);
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        EXPECT_TRUE(focused == &comboWidget || focused->parentWidget() == &comboWidget);
        press(*focused, Qt::Key_Down);
        EXPECT_EQ(combo->ItemIndex(), 0);
        press(*focused, Qt::Key_Q, Qt::ControlModifier);
        press(*focused, Qt::Key_Escape);
        press(*focused, Qt::Key_Return);
        press(*focused, Qt::Key_F5);
        EXPECT_EQ(previewed,
                  (std::vector<std::pair<KeyCode, ShiftState>>{
                      {vkDown, {}}, {'Q', {.Ctrl = true}}, {vkEscape, {}}, {vkReturn, {}}}));

        // Space presses a focused button; a key the form takes does not.
        form->SetActiveControl(button);
        auto& buttonWidget = widgetOf<ButtonPeer>(*button);
        EXPECT_EQ(QApplication::focusWidget(), &buttonWidget);
        press(buttonWidget, Qt::Key_Space);
        EXPECT_EQ(clicks, 1);
        form->OnKeyDown = [](Object*, KeyCode& key, ShiftState) { key = 0; };
        press(buttonWidget, Qt::Key_Space);
        EXPECT_EQ(clicks, 1);
    });
}

// An open list has Enter and Esc: Enter picks the row it shows lit, Esc closes it, and the
// form sees neither; once the list is closed they are the form's again.
TEST_F(KeyTest, AnOpenListHasEnterAndEscapeTheFormOnlyOnceItIsClosed) {
    form->SetActiveControl(combo);
    runLoop([this] {
        auto& window = widgetOf<FormWindow>(*form);
        window.activateWindow();
        QApplication::processEvents();
        auto& comboWidget = widgetOf<ComboBoxPeer>(*combo);
        const auto typeInList = [&](std::initializer_list<int> keys) {
            for (const int key : keys) {
                QWidget* focused = QApplication::focusWidget();
                ASSERT_NE(focused, nullptr);
                press(*focused, key);
            }
            QApplication::processEvents();
        };

        comboWidget.showPopup();
        QApplication::processEvents();
        ASSERT_TRUE(comboWidget.view()->isVisible());
        typeInList({Qt::Key_Down, Qt::Key_Down, Qt::Key_Return});
        EXPECT_FALSE(comboWidget.view()->isVisible()) << "Enter closes the list";
        EXPECT_EQ(combo->ItemIndex(), 1) << "with the row it showed lit picked";

        comboWidget.showPopup();
        QApplication::processEvents();
        typeInList({Qt::Key_Escape});
        EXPECT_FALSE(comboWidget.view()->isVisible()) << "Esc closes the list";
        EXPECT_TRUE(previewed.empty()) << "the form saw none of the list's keys";

        typeInList({Qt::Key_Return, Qt::Key_Escape});
        EXPECT_EQ(previewed,
                  (std::vector<std::pair<KeyCode, ShiftState>>{{vkReturn, {}}, {vkEscape, {}}}));
    });
}

// The focus the user moves (Tab, a click) is the form's active control too.
TEST_F(KeyTest, TheFormFollowsTheFocusTheUserMoves) {
    form->SetActiveControl(combo);
    runLoop([this] {
        auto& window = widgetOf<FormWindow>(*form);
        window.activateWindow();
        QApplication::processEvents();
        EXPECT_EQ(form->ActiveControl(), combo);
        widgetOf<ButtonPeer>(*button).setFocus(Qt::TabFocusReason);
        EXPECT_EQ(form->ActiveControl(), button);
        widgetOf<ComboBoxPeer>(*combo).lineEdit()->setFocus(Qt::MouseFocusReason);
        EXPECT_EQ(form->ActiveControl(), combo);
    });
}

// A form can keep the focus itself: a control hidden then does not pass it on to the next.
TEST_F(KeyTest, AFormThatTakesTheFocusKeepsItWhenItsControlGoes) {
    form->SetActiveControl(combo);
    runLoop([this] {
        auto& window = widgetOf<FormWindow>(*form);
        window.activateWindow();
        QApplication::processEvents();
        form->SetActiveControl(nullptr);
        combo->SetVisible(false);
        EXPECT_EQ(QApplication::focusWidget(), &window);
        press(window, Qt::Key_Space);
        EXPECT_EQ(clicks, 0);
    });
}

TEST_F(QtBackendTest, MessageBoxesCarryTheIconOfTheirKind) {
    std::vector<QMessageBox::Icon> icons;
    for (MessageKind kind : {MessageKind::Information, MessageKind::Warning, MessageKind::Error}) {
        QTimer::singleShot(0, [&icons] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            icons.push_back(box->icon());
            box->accept();
        });
        app.ShowMessage("text", kind);
    }
    EXPECT_EQ(icons, (std::vector<QMessageBox::Icon>{QMessageBox::Information, QMessageBox::Warning,
                                                     QMessageBox::Critical}));
}

// The form's controls are made while its font stands in for the application's; a message box
// shown after them still has the desktop's.
TEST_F(QtBackendTest, MessageBoxesKeepTheDesktopsFontAfterTheFormsControlsAreMade) {
    form->SetFont(Font{"Arial Black", -20, false, clWindowText});
    form->Create<Edit>(form);
    const QFont desktop = QApplication::font();
    std::optional<QFont> boxFont;
    runLoop([&] {
        QTimer::singleShot(0, [&boxFont] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            boxFont = box->font();
            box->accept();
        });
        app.ShowMessage("text", MessageKind::Information);
    });
    EXPECT_EQ(QApplication::font(), desktop);
    ASSERT_TRUE(boxFont);
    EXPECT_EQ(*boxFont, desktop);
}

TEST(UserLanguage, TheFirstLanguageDecidesAndChineseByItsScriptOrRegion) {
    using enum Language;
    struct Case {
        QStringList languages;
        Language language;
    };
    for (const Case& c :
         {Case{{"zh-TW"}, TraditionalChinese}, Case{{"zh-HK"}, TraditionalChinese},
          Case{{"zh-Hant-TW", "en"}, TraditionalChinese}, Case{{"zh"}, TraditionalChinese},
          Case{{"zh-CN"}, SimplifiedChinese}, Case{{"zh_CN.UTF-8"}, SimplifiedChinese},
          Case{{"zh-SG", "zh-Hans-SG"}, SimplifiedChinese}, Case{{"zh-Hans"}, SimplifiedChinese},
          Case{{"en-US", "zh-TW"}, English}, Case{{"C"}, English}, Case{{"de-DE", "de"}, English},
          Case{{"zha"}, English}, Case{{}, English}})
        EXPECT_EQ(languageOf(c.languages), c.language) << c.languages.join(',').toStdString();
}

// The catalogues built into the program, and Qt's own texts beside them. Each test installs
// into the one application, so this one takes its translators out again.
TEST_F(QtBackendTest, EachLanguageGetsItsCatalogueAndQtsOwnButtons) {
    const std::string placeholder = "請選擇通訊埠";
    struct Case {
        Language language;
        std::span<const unsigned char> catalogue;
        std::string placeholder;
        std::string connecting;
        QString ok;
    };
    for (const Case& c :
         {Case{Language::English, assets::embedded::englishCatalogue(), "Choose a port",
               "Connecting...", "OK"},
          Case{Language::TraditionalChinese, assets::embedded::traditionalCatalogue(), placeholder,
               "連線中...", QString::fromUtf8("確定")},
          Case{Language::SimplifiedChinese, assets::embedded::simplifiedCatalogue(), "请选择通讯埠",
               "连线中...", QString::fromUtf8("确定")}}) {
        SCOPED_TRACE(static_cast<int>(c.language));
        ASSERT_TRUE(useCatalogue(c.language, c.catalogue));
        EXPECT_EQ(app.Translate(placeholder), c.placeholder);
        EXPECT_EQ(app.Translate("Connecting..."), c.connecting);
        EXPECT_EQ(app.Translate("Go !!"), "Go !!");
        // The button's text as Qt's message boxes take it.
        EXPECT_TRUE(QCoreApplication::translate("QPlatformTheme", "OK").startsWith(c.ok))
            << QCoreApplication::translate("QPlatformTheme", "OK").toStdString();
        for (QTranslator* installed : QCoreApplication::instance()->findChildren<QTranslator*>())
            delete installed;
        EXPECT_EQ(app.Translate(placeholder), placeholder);
    }
}

TEST_F(QtBackendTest, AnEditBoxAndItsControlShareOneText) {
    auto* edit = form->Create<Edit>(form);
    edit->SetText("AT+CMER=3,2,0,0,0");
    runLoop();

    auto& widget = widgetOf<EditPeer>(*edit);
    EXPECT_EQ(widget.text(), "AT+CMER=3,2,0,0,0");
    // What typing does: the box changes its text, then reports the edit.
    widget.setText("AT+CKPD");
    widget.setCursorPosition(2);
    emit widget.textEdited("AT+CKPD");
    EXPECT_EQ(edit->Text(), "AT+CKPD");
    EXPECT_EQ(widget.cursorPosition(), 2);
}

struct ClosingTest : QtBackendTest {
    int closes = 0;
    CloseAction answer = CloseAction::caHide;

    ClosingTest() {
        form->OnClose = [this](Object*, CloseAction& action) {
            ++closes;
            if (answer == CloseAction::caNone)
                action = CloseAction::caNone;
        };
    }
};

TEST_F(ClosingTest, ClosingTheWindowRunsTheFormsCloseOnceAndEndsTheLoop) {
    bool loopEnded = false;
    runLoop([&] {
        widgetOf<FormWindow>(*form).close();
        // Terminated: the loop must end without the test's help.
        loopEnded = app.Terminated();
    });
    EXPECT_TRUE(loopEnded);
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(form->Visible());
    EXPECT_FALSE(widgetOf<FormWindow>(*form).isVisible());
}

TEST_F(ClosingTest, AFormThatRefusesToCloseStaysOpen) {
    answer = CloseAction::caNone;
    bool stillOpen = false;
    runLoop([&] {
        widgetOf<FormWindow>(*form).close();
        stillOpen = !app.Terminated() && widgetOf<FormWindow>(*form).isVisible();
    });
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(closes, 1);
}

struct ExceptionTest : QtBackendTest {
    Button* button = form->Create<Button>(form);
    int clicks = 0;

    ExceptionTest() {
        button->OnClick = [this](Object*) {
            ++clicks;
            throw std::runtime_error("boom");
        };
    }
};

TEST_F(ExceptionTest, AnExceptionInAHandlerEndsTheLoopAndLeavesRun) {
    EXPECT_THROW(runLoop([&] { widgetOf<ButtonPeer>(*button).click(); }), std::runtime_error);
    EXPECT_EQ(clicks, 1);
}

TEST_F(ExceptionTest, AnExceptionCaughtOutsideTheLoopLeavesProcessMessagesOnce) {
    runLoop();
    auto& widget = widgetOf<ButtonPeer>(*button);
    widget.click();
    // While the exception is on its way out, nothing else reaches the program.
    widget.click();
    EXPECT_EQ(clicks, 1);
    EXPECT_THROW(platform.processMessages(), std::runtime_error);
    EXPECT_NO_THROW(platform.processMessages());
}

TEST_F(QtBackendTest, ATimerRunsOnAPreciseQtTimerOnlyWhileEnabledWithAnInterval) {
    auto* timer = app.Create<Timer>();
    const QTimer& qtimer = static_cast<TimerBinding*>(timer->backendData)->qtimer();
    EXPECT_EQ(qtimer.timerType(), Qt::PreciseTimer);
    EXPECT_TRUE(qtimer.isActive());

    timer->SetEnabled(false);
    timer->SetInterval(20);
    EXPECT_FALSE(qtimer.isActive());
    timer->SetEnabled(true);
    EXPECT_TRUE(qtimer.isActive());
    EXPECT_EQ(qtimer.interval(), 20);
    // A Qt timer of 0 ms fires whenever the loop is idle; the program's timers never do.
    timer->SetInterval(0);
    EXPECT_FALSE(qtimer.isActive());
}

// The conversions take whole eights of a row at a time where the processor can, and the rest
// pixel by pixel: every width from 0 to 19 puts each pixel of a row in both parts. Alpha is
// dropped one way and set the other.
TEST(QtConversions, PicturesCrossBothWaysPixelForPixelAtEveryRowLength) {
    for (int width = 0; width < 20; ++width) {
        Canvas canvas(width, 3);
        QImage image(std::max(width, 1), 3, QImage::Format_ARGB32);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < width; ++x) {
                const auto r = static_cast<std::uint8_t>(x * 13 + y);
                const auto g = static_cast<std::uint8_t>(x * 7 + 100 * y);
                const auto b = static_cast<std::uint8_t>(255 - x * 11);
                canvas.SetPixel(x, y, rgb(r, g, b));
                image.setPixel(x, y, qRgba(r, g, b, x * 17));
            }

        QImage shown(std::max(width, 1), 2, QImage::Format_RGB32);
        copyToImage(canvas, Rect{0, 1, width, 3}, shown);
        for (int y = 1; y < 3; ++y)
            for (int x = 0; x < width; ++x) {
                const Color c = canvas.Pixel(x, y);
                ASSERT_EQ(reinterpret_cast<const QRgb*>(shown.constScanLine(y - 1))[x],
                          qRgb(redOf(c), greenOf(c), blueOf(c)))
                    << width << " wide, at " << x << "," << y;
            }

        const Canvas read = toCanvas(image.copy(0, 0, width, 3));
        ASSERT_EQ(read.Width(), width);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < width; ++x)
                ASSERT_EQ(read.Pixel(x, y), canvas.Pixel(x, y))
                    << width << " wide, at " << x << "," << y;
    }
}

TEST(QtFonts, TheDesignsFontsMapToDebiansFaces) {
    struct Case {
        Font font;
        const char* family;
        int pixelSize;
        bool bold;
    };
    const Case cases[] = {
        {Font{"MS Sans Serif", -11, false, clBlack}, "Liberation Sans", 11, false},
        {Font{"Arial", -12, true, clMaroon}, "Liberation Sans", 12, true},
        {Font{"Arial Black", -12, false, clBlack}, "DejaVu Sans", 12, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.font.Name);
        const QFontInfo info(toQFont(c.font));
        EXPECT_EQ(info.family(), c.family);
        EXPECT_EQ(info.pixelSize(), c.pixelSize);
        EXPECT_EQ(info.bold(), c.bold);
    }
}

TEST(QtFonts, TraditionalChineseIsDrawnFromATraditionalChineseFace) {
    QTextLayout layout(QString::fromUtf8("請選擇通訊埠"),
                       toQFont(Font{"Arial", -12, false, clLime}));
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    ASSERT_FALSE(runs.isEmpty());
    for (const QGlyphRun& run : runs) {
        EXPECT_EQ(run.rawFont().familyName(), "Noto Sans CJK TC");
        for (const quint32 glyph : run.glyphIndexes())
            EXPECT_NE(glyph, 0u) << "a character without a glyph";
    }
}

// The face is tens of megabytes: with the English texts shown, no control's font asks for it.
TEST(QtFonts, TheChineseFaceIsNamedOnlyWhileChineseTextsAreShown) {
    const Font arial{"Arial", -12, false, clLime};
    const QString chinese = QStringLiteral("Noto Sans CJK TC");
    EXPECT_TRUE(toQFont(arial).families().contains(chinese));
    showChineseTexts(false);
    EXPECT_FALSE(toQFont(arial).families().contains(chinese));
    EXPECT_EQ(toQFont(arial).families().first(), QStringLiteral("Liberation Sans"));
    showChineseTexts(true);
    EXPECT_TRUE(toQFont(arial).families().contains(chinese));
}

// Pixels brighter than the background the words are drawn on: their letters.
int brightPixels(const Canvas& canvas, const Rect& area) {
    int count = 0;
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x)
            count += greenOf(canvas.Pixel(x, y)) > 200 ? 1 : 0;
    return count;
}

// The facts, for the program to say; the picture is the pane's size whatever the screen.
TEST(QtDesktop, WithoutAnX11DisplayThereIsNoSnapshotAndThePlatformSaysWhy) {
    const DesktopSnapshot snapshot = takeDesktopSnapshot(QSize(1280, 1024));
    EXPECT_FALSE(snapshot.picture);
    EXPECT_EQ(snapshot.failure.kind, DesktopFailure::Kind::NotADesktop);
    EXPECT_EQ(snapshot.failure.platform, "offscreen");

    const Canvas& desktop = thePlatform->desktop();
    ASSERT_TRUE(thePlatform->desktopFailure());
    EXPECT_EQ(thePlatform->desktopFailure()->kind, DesktopFailure::Kind::NotADesktop);
    EXPECT_EQ(thePlatform->desktopFailure()->platform, "offscreen");
    EXPECT_EQ(desktop.Width(), 1280);
    EXPECT_EQ(desktop.Height(), 1024);
    EXPECT_EQ(&desktop, &thePlatform->desktop());
    // The offscreen platform's one screen is smaller than the pane: the rest is named.
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    int uncovered = 0;
    for (const Rect& part : thePlatform->desktopFailure()->uncovered)
        uncovered += part.width() * part.height();
    EXPECT_EQ(uncovered,
              1280 * 1024 - std::min(screen.width(), 1280) * std::min(screen.height(), 1024));
}

// Words drawn into a picture lie where they are put, in the font's colour, and stop at the
// width given, ending in an ellipsis.
TEST(QtDesktop, TextIsDrawnIntoAPictureWhereItIsPutAndCutAtItsWidth) {
    const Font white{"DejaVu Sans", -14, true, rgb(255, 255, 255)};
    Canvas picture(1280, 1024, rgb(60, 90, 120));
    thePlatform->drawText(picture, 12, 112, "No picture of the desktop: the words of the program.",
                          white, 1256);
    EXPECT_GT(brightPixels(picture, Rect{8, 106, 1272, 134}), 200);
    EXPECT_EQ(brightPixels(picture, Rect{0, 0, 1280, 106}), 0);
    EXPECT_EQ(brightPixels(picture, Rect{0, 134, 1280, 1024}), 0);
    EXPECT_EQ(picture.Pixel(640, 512), rgb(60, 90, 120));

    Canvas cut(1280, 1024, rgb(60, 90, 120));
    thePlatform->drawText(cut, 12, 112, std::string(300, 'W'), white, 200);
    EXPECT_GT(brightPixels(cut, Rect{12, 106, 214, 134}), 200);
    EXPECT_EQ(brightPixels(cut, Rect{214, 0, 1280, 1024}), 0);
}

// The screenshot of a desktop whose every pixel tells where it lies, in logical pixels.
QImage desktopPicture(QSize size, double scale) {
    QImage image(size * scale, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(int(x / scale) % 256, int(y / scale) % 256, 0));
    return image;
}

TEST(QtDesktop, ThePaneIsTheTopLeftOfTheDesktopInTheWindowsPixels) {
    struct Case {
        QSize desktop;
        double scale;
        QSize pane;
    };
    for (const Case& c :
         {Case{{1280, 1024}, 1.0, {1280, 1024}}, Case{{1920, 1080}, 1.0, {1280, 1024}},
          Case{{1024, 768}, 1.0, {1024, 768}}, Case{{1920, 1080}, 2.0, {1280, 1024}},
          Case{{1600, 900}, 1.5, {1280, 900}}}) {
        const QImage pane =
            paneOfDesktop(desktopPicture(c.desktop, c.scale), c.desktop, QSize(1280, 1024));
        SCOPED_TRACE(c.scale);
        ASSERT_EQ(pane.size(), c.pane) << c.desktop.width() << "x" << c.desktop.height();
        EXPECT_EQ(pane.format(), QImage::Format_RGB32);
        for (const QPoint p : {QPoint(0, 0), QPoint(700, 300), QPoint(c.pane.width() - 1, 10),
                               QPoint(10, c.pane.height() - 1)}) {
            const QRgb pixel = pane.pixel(p);
            // Scaling blends a pixel with its neighbours.
            EXPECT_NEAR(qRed(pixel), p.x() % 256, 1) << p.x() << "," << p.y();
            EXPECT_NEAR(qGreen(pixel), p.y() % 256, 1) << p.x() << "," << p.y();
        }
    }
}

// Values kept from run to run: in $XDG_CONFIG_HOME/deskcar, whole, and only ever read from a
// plain, small file.
TEST(QtKeptValues, AreKeptInTheUsersConfigFolderAndReadOnlyFromAPlainSmallFile) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    const QString folder = home.path() + "/config/deskcar";

    EXPECT_FALSE(thePlatform->remembered("last-port")) << "nothing kept yet";
    ASSERT_TRUE(thePlatform->remember("last-port", "COM3\n"));
    EXPECT_EQ(thePlatform->remembered("last-port"), "COM3\n");
    QFile kept(folder + "/last-port");
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "COM3\n");
    kept.close();
    ASSERT_TRUE(thePlatform->remember("last-port", "COM12\n"));
    EXPECT_EQ(thePlatform->remembered("last-port"), "COM12\n") << "replaced whole";
    // A name that would lead elsewhere is refused.
    EXPECT_FALSE(thePlatform->remember("../escaped", "x"));
    EXPECT_FALSE(QFile::exists(home.path() + "/config/escaped"));
    EXPECT_FALSE(thePlatform->remembered("../deskcar/last-port"));

    // Not a plain file, or too large to be one the program wrote: not read. A pipe would
    // otherwise hold the start up.
    ASSERT_TRUE(QDir().mkpath(folder + "/a-folder"));
    EXPECT_FALSE(thePlatform->remembered("a-folder"));
    ASSERT_EQ(mkfifo((folder + "/a-pipe").toLocal8Bit().constData(), 0600), 0);
    EXPECT_FALSE(thePlatform->remembered("a-pipe"));
    QFile large(folder + "/large");
    ASSERT_TRUE(large.open(QIODevice::WriteOnly));
    large.write(QByteArray(4096, 'C'));
    large.close();
    EXPECT_FALSE(thePlatform->remembered("large"));

    // A relative XDG_CONFIG_HOME is ignored, as the base directory rules say: ~/.config.
    qputenv("XDG_CONFIG_HOME", "relative");
    qputenv("HOME", home.path().toUtf8());
    ASSERT_TRUE(thePlatform->remember("last-port", "COM1\n"));
    EXPECT_TRUE(QFile::exists(home.path() + "/.config/deskcar/last-port"));

    qputenv("XDG_CONFIG_HOME", oldConfig);
    qputenv("HOME", oldHome);
}

// Once released, the picture is gone for good: a new one could show the program's own window.
TEST(QtDesktop, AReleasedPictureIsNotTakenAgain) {
    thePlatform->desktop();
    thePlatform->releaseDesktop();
    EXPECT_THROW(thePlatform->desktop(), std::logic_error);
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QtPlatform platform(argc, argv);
    // As the program does: the desktop's picture covers its pane on a smaller screen.
    platform.setPaneSize(1280, 1024);
    thePlatform = &platform;
    return RUN_ALL_TESTS();
}
