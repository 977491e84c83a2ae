/*
 * Draws a mobile phone as a fixed-size window and turns mouse clicks and keyboard strokes into key
 * presses on a VirtualPhone. Input goes one way: button signals and key events meet in hold() and
 * letGo(), which merge both sources per key before calling press() or release(). State comes back
 * the other way: the phone's changed signal runs refresh(), which rewrites the labels from the
 * phone. Keyboard releases pass through a short per-key timer, so that auto-repeat does not look
 * like repeated presses. The per-key tables share one index, and the constructor must fill them
 * before input arrives.
 */
#include <phone_tool/phone_placement.h>
#include <phone_tool/phone_texts.h>
#include <phone_tool/phone_window.h>

#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>
#include <optional>

namespace phone_tool {

namespace {

// The enumerator's value is the slot in the tables of buttons, holders, timers and stamps, so a
// new key needs a slot in each of them.
std::size_t indexOf(PhoneKey key) {
    return static_cast<std::size_t>(key);
}

// The key as the screen names it: a digit or sign as it is, a named key in the user's words.
QString shownKeyName(PhoneKey key) {
    switch (key) {
    case PhoneKey::Up:
        return texts::tr(texts::KeyUp);
    case PhoneKey::Down:
        return texts::tr(texts::KeyDown);
    case PhoneKey::Left:
        return texts::tr(texts::KeyLeft);
    case PhoneKey::Right:
        return texts::tr(texts::KeyRight);
    case PhoneKey::Joy:
        return texts::tr(texts::KeyJoy);
    default:
        break;
    }
    // The view carries its own length and need not end in a null byte, so the size is passed
    // along.
    const std::string_view name = keyName(key);
    return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

// Returns nothing for a key the phone lacks, which lets the event handlers pass it on to QWidget.
std::optional<PhoneKey> keyForKeyboard(int qtKey) {
    // Relies on the digit keys of PhoneKey having the values 0 to 9: Key_7 minus Key_0 gives 7,
    // the phone's key 7.
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) {
        return static_cast<PhoneKey>(qtKey - Qt::Key_0);
    }
    switch (qtKey) {
    case Qt::Key_Asterisk:
        return PhoneKey::Star;
    case Qt::Key_NumberSign:
        return PhoneKey::Hash;
    case Qt::Key_Up:
        return PhoneKey::Up;
    case Qt::Key_Down:
        return PhoneKey::Down;
    case Qt::Key_Left:
        return PhoneKey::Left;
    case Qt::Key_Right:
        return PhoneKey::Right;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        return PhoneKey::Joy;
    default:
        return std::nullopt;
    }
}

// Latin-1 gives every byte exactly one character, so no input can fail to decode; a multi-byte
// UTF-8 character would show as several characters.
QString shown(const std::string& bytes) {
    return QString::fromLatin1(bytes.data(), bytes.size());
}

// The selectors match the object names set in the constructor and in makeKey(), so a rename must
// be made in both places. The held property lights a key pressed from the keyboard, which Qt's own
// :pressed state does not cover.
constexpr const char* phoneStyle = R"(
#PhoneWindow { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #e8ecf3, stop:1 #c7cfdc); }
#body {
    border-radius: 38px;
    border: 2px solid #11141b;
    background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 #4a5368, stop:0.5 #323949, stop:1 #232836);
}
#speaker { background: #151820; border-radius: 3px; }
#brand { color: #c9d2e6; font: bold 11px "DejaVu Sans"; letter-spacing: 2px; }
#screen {
    border-radius: 10px;
    border: 3px solid #0e1117;
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #d9f0d3, stop:1 #a9d19f);
}
#screen QLabel { color: #1f3a1c; font-family: "DejaVu Sans"; }
#status { font-size: 11px; border-bottom: 1px solid #7fa477; padding-bottom: 3px; }
#menu { font-size: 14px; font-weight: bold; }
#dialog {
    font-size: 13px;
    background: #eef9ea;
    border: 1px solid #5f8757;
    border-radius: 5px;
    padding: 6px;
}
#footer, #command { font-size: 10px; color: #38603a; }
QPushButton {
    color: #f2f5fb;
    font-family: "DejaVu Sans";
    border: 1px solid #0d0f14;
}
QPushButton#digit {
    border-radius: 16px;
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #6b7590, stop:1 #434b5f);
}
QPushButton#digit:pressed, QPushButton#digit[held="true"] {
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #f2a93b, stop:1 #d9822b);
}
QPushButton#nav {
    border-radius: 20px;
    font-size: 15px;
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #5b6479, stop:1 #3a4152);
}
QPushButton#nav:pressed, QPushButton#nav[held="true"] { background: #d9822b; }
QPushButton#joy {
    border-radius: 28px;
    font: bold 13px "DejaVu Sans";
    border: 2px solid #0d0f14;
    background: qradialgradient(cx:0.4, cy:0.35, radius:0.8, stop:0 #9fb4de, stop:1 #4d6596);
}
QPushButton#joy:pressed, QPushButton#joy[held="true"] {
    background: qradialgradient(cx:0.4, cy:0.35, radius:0.8, stop:0 #ffd08a, stop:1 #d9822b);
}
QLabel#face { font-size: 19px; font-weight: bold; color: #f2f5fb; }
QLabel#letters { font-size: 9px; color: #c3cbe0; }
)";

} // namespace

// Keeps a reference to the phone, which must therefore outlive the window. The labels and buttons
// are built first, because refresh() writes to the labels and hold() and letGo() use the buttons
// without checking them.
PhoneWindow::PhoneWindow(VirtualPhone& phone, const QString& portName, QWidget* parent)
    : QWidget(parent), phone_(phone), portName_(portName) {
    setObjectName("PhoneWindow");
    // A QWidget subclass does not paint a style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    setWindowTitle("deskcar-phone " + portName);
    // deskcar's window fills the screen's top-left 1280x1024 and comes up front when clicked;
    // the phone must stay in reach above it.
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setStyleSheet(phoneStyle);
    setFocusPolicy(Qt::StrongFocus);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(14, 14, 14, 14);
    auto* body = new QFrame;
    body->setObjectName("body");
    outer->addWidget(body);

    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(24, 16, 24, 26);
    column->setSpacing(10);

    auto* speaker = new QFrame;
    speaker->setObjectName("speaker");
    speaker->setFixedSize(64, 6);
    column->addWidget(speaker, 0, Qt::AlignHCenter);
    auto* brand = new QLabel("DESKCAR");
    brand->setObjectName("brand");
    column->addWidget(brand, 0, Qt::AlignHCenter);

    auto* screen = new QFrame;
    screen->setObjectName("screen");
    screen->setFixedHeight(176);
    auto* screenColumn = new QVBoxLayout(screen);
    screenColumn->setContentsMargins(10, 6, 10, 6);
    screenColumn->setSpacing(6);
    status_ = new QLabel;
    status_->setObjectName("status");
    menu_ = new QLabel;
    menu_->setObjectName("menu");
    dialog_ = new QLabel;
    dialog_->setObjectName("dialog");
    dialog_->setWordWrap(true);
    dialog_->setAlignment(Qt::AlignCenter);
    lastCommand_ = new QLabel;
    lastCommand_->setObjectName("command");
    footer_ = new QLabel;
    footer_->setObjectName("footer");
    for (QLabel* label : {status_, menu_, dialog_, lastCommand_, footer_}) {
        // With the default automatic format, received text that looks like HTML would be rendered
        // as markup.
        label->setTextFormat(Qt::PlainText);
        // Whatever the other side sends is clipped by the screen, never widens the phone.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    screenColumn->addWidget(status_);
    screenColumn->addWidget(menu_);
    screenColumn->addWidget(dialog_);
    // The stretch takes the spare height, which keeps the last command and the footer at the
    // bottom of the screen.
    screenColumn->addStretch();
    screenColumn->addWidget(lastCommand_);
    screenColumn->addWidget(footer_);
    column->addWidget(screen);

    auto* nav = new QGridLayout;
    nav->setSpacing(4);
    nav->addWidget(makeKey(PhoneKey::Up, QString::fromUtf8("\u25b2"), {}, "nav"), 0, 1);
    nav->addWidget(makeKey(PhoneKey::Left, QString::fromUtf8("\u25c0"), {}, "nav"), 1, 0);
    nav->addWidget(makeKey(PhoneKey::Joy, "OK", {}, "joy"), 1, 1);
    nav->addWidget(makeKey(PhoneKey::Right, QString::fromUtf8("\u25b6"), {}, "nav"), 1, 2);
    nav->addWidget(makeKey(PhoneKey::Down, QString::fromUtf8("\u25bc"), {}, "nav"), 2, 1);
    auto* navRow = new QHBoxLayout;
    navRow->addStretch();
    navRow->addLayout(nav);
    navRow->addStretch();
    column->addLayout(navRow);

    // Indexed by digit: entry 0 is the plus sign under the 0 key, and entry 1 is empty because the
    // 1 key has no letters.
    static const char* const letters[] = {"+",   "",    "abc",  "def", "ghi",
                                          "jkl", "mno", "pqrs", "tuv", "wxyz"};
    auto* pad = new QGridLayout;
    pad->setHorizontalSpacing(12);
    pad->setVerticalSpacing(9);
    // Fills three rows of three from the top left: digit 6 goes to row (6 - 1) / 3 = 1, column (6
    // - 1) % 3 = 2.
    for (int digit = 1; digit <= 9; ++digit) {
        pad->addWidget(
            makeKey(static_cast<PhoneKey>(digit), QString::number(digit), letters[digit], "digit"),
            (digit - 1) / 3, (digit - 1) % 3);
    }
    pad->addWidget(makeKey(PhoneKey::Star, "*", {}, "digit"), 3, 0);
    pad->addWidget(makeKey(PhoneKey::Digit0, "0", letters[0], "digit"), 3, 1);
    pad->addWidget(makeKey(PhoneKey::Hash, "#", {}, "digit"), 3, 2);
    column->addLayout(pad);

    // A timer that runs out means no repeated press followed the release, so the key is really up.
    // The key is captured by value because each timer must let go of its own key.
    for (PhoneKey key : allPhoneKeys) {
        QTimer& timer = releaseTimers_[indexOf(key)];
        timer.setSingleShot(true);
        timer.setInterval(repeatWindowMs);
        connect(&timer, &QTimer::timeout, this, [this, key] { letGo(key, Keyboard); });
    }
    connect(&phone_, &VirtualPhone::changed, this, &PhoneWindow::refresh);
    // The signal reports only later changes, so the starting state has to be filled in here.
    refresh();
    setFixedSize(sizeHint());
}

// The cast holds because the constructor installs a QVBoxLayout, which is a QBoxLayout. Turning
// its direction puts the panel beside the phone body, and the size must be fixed again because the
// constructor locked it to the body alone.
void PhoneWindow::addPanel(QWidget* panel) {
    auto* outer = static_cast<QBoxLayout*>(layout());
    outer->setDirection(QBoxLayout::LeftToRight);
    outer->addWidget(panel);
    setFixedSize(sizeHint());
}

// Builds a button, wires it to hold() and letGo(), and records it for them. The button has no
// parent until the caller adds it to a layout. The style name picks both the style sheet rules and
// the shape.
QPushButton* PhoneWindow::makeKey(PhoneKey key, const QString& face, const QString& letters,
                                  const char* style) {
    auto* button = new QPushButton;
    button->setObjectName(style);
    // Keys must not take the focus: the window itself reads the keyboard, and a focused
    // button would take Space and Enter for clicks.
    button->setFocusPolicy(Qt::NoFocus);
    // A button's text has a single font, so a digit key stacks two labels to show a large digit
    // over small letters.
    if (QString(style) == "digit") {
        button->setFixedSize(66, 44);
        auto* stack = new QVBoxLayout(button);
        stack->setContentsMargins(0, 2, 0, 3);
        stack->setSpacing(0);
        auto* big = new QLabel(face);
        big->setObjectName("face");
        auto* small = new QLabel(letters);
        small->setObjectName("letters");
        for (QLabel* label : {big, small}) {
            label->setAlignment(Qt::AlignCenter);
            // Mouse events pass through the labels to the button beneath, so the whole face of the
            // key responds.
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
            stack->addWidget(label);
        }
    } else {
        button->setText(face);
        // The sides are twice the corner radii in the style sheet, 28 and 20, which makes these
        // keys round; change both together.
        button->setFixedSize(style == QString("joy") ? 56 : 40, style == QString("joy") ? 56 : 40);
    }
    // Pressed and released are used instead of clicked, so the phone sees how long a key is held.
    connect(button, &QPushButton::pressed, this, [this, key] { hold(key, Mouse); });
    connect(button, &QPushButton::released, this, [this, key] { letGo(key, Mouse); });
    buttons_[indexOf(key)] = button;
    return button;
}

// Each key has a set of bits telling which sources hold it, and the phone hears only the first
// press and the last release. If the mouse holds 5 and the keyboard then presses 5, no second
// press is sent; letting go of the mouse leaves the keyboard bit, and the release waits for that.
void PhoneWindow::hold(PhoneKey key, Holder holder) {
    unsigned& holders = holders_[indexOf(key)];
    // Must be read before the new bit goes in, or the key would never count as up.
    bool wasUp = holders == 0;
    holders |= holder;
    if (wasUp) {
        phone_.press(key);
    }
    QPushButton* button = buttons_[indexOf(key)];
    button->setProperty("held", true);
    // Qt does not re-evaluate property selectors when a property changes; the style has to be
    // taken off and applied again for the colour to follow.
    button->style()->unpolish(button);
    button->style()->polish(button);
}

void PhoneWindow::letGo(PhoneKey key, Holder holder) {
    unsigned& holders = holders_[indexOf(key)];
    // A source that does not hold the key changes nothing, so callers may let go of any key
    // without sending the phone a stray release.
    if (!(holders & holder)) {
        return;
    }
    holders &= ~static_cast<unsigned>(holder);
    if (holders == 0) {
        phone_.release(key);
        QPushButton* button = buttons_[indexOf(key)];
        button->setProperty("held", false);
        button->style()->unpolish(button);
        button->style()->polish(button);
    }
}

// A press either starts a hold, continues one that auto-repeat seemed to interrupt, or ends the
// old hold and starts a new one.
void PhoneWindow::keyPressEvent(QKeyEvent* event) {
    std::optional<PhoneKey> key = keyForKeyboard(event->key());
    if (!key) {
        QWidget::keyPressEvent(event);
        return;
    }
    if (event->isAutoRepeat()) {
        return;
    }
    // Remembers what the physical key meant when it went down. Where Shift+3 types #, letting go
    // of Shift first makes the release arrive as 3, and # would stay held without this record.
    // Code 0 means no scan code is known, and storing it would mix up unrelated keys.
    if (event->nativeScanCode() != 0) {
        keyboardKeys_[event->nativeScanCode()] = *key;
    }
    QTimer& pendingRelease = releaseTimers_[indexOf(*key)];
    if (pendingRelease.isActive()) {
        pendingRelease.stop();
        // Auto-repeat stamps its release and its press with the same time; a press at
        // another time is the user pressing again.
        if (event->timestamp() == releaseStamps_[indexOf(*key)]) {
            // The delayed release is cancelled and the keyboard bit is still set, so for the phone
            // the key was never let go.
            return;
        }
        // The earlier release must be delivered now; otherwise hold() would find the key still
        // down and the phone would see one long press instead of two.
        letGo(*key, Keyboard);
    }
    hold(*key, Keyboard);
}

// Does not let go at once: the timer started here does so when it runs out, unless keyPressEvent()
// stops it first. A keyboard release therefore reaches the phone later than a mouse release, which
// is immediate.
void PhoneWindow::keyReleaseEvent(QKeyEvent* event) {
    auto pressedAs = keyboardKeys_.find(event->nativeScanCode());
    // The meaning recorded at the press wins over the one in this event; the event's own key
    // serves only when no scan code was recorded.
    std::optional<PhoneKey> key = pressedAs != keyboardKeys_.end()
                                      ? std::optional(pressedAs->second)
                                      : keyForKeyboard(event->key());
    if (!key) {
        QWidget::keyReleaseEvent(event);
        return;
    }
    // Qt does not always recognise auto-repeat on X11 (it looks for the matching press
    // only among the events already queued), so a release waits briefly for that press.
    if (!event->isAutoRepeat()) {
        // Kept so that keyPressEvent() can tell a repeated press, which carries the same time,
        // from a new one.
        releaseStamps_[indexOf(*key)] = event->timestamp();
        releaseTimers_[indexOf(*key)].start();
    }
}

void PhoneWindow::changeEvent(QEvent* event) {
    // A key let go while another window has the keyboard never reaches this one; let go of
    // every keyboard key when the window loses it, or the car would drive on for ever.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow()) {
        // The pending timers are stopped because the release is delivered here without waiting.
        // Only the keyboard bit is cleared, so a key held with the mouse stays down until the
        // mouse lets go.
        for (PhoneKey key : allPhoneKeys) {
            releaseTimers_[indexOf(key)].stop();
            letGo(key, Keyboard);
        }
    }
    QWidget::changeEvent(event);
}

// Uses the window's size at the time of the call, so panels should be added before it. Without a
// screen the window stays where it is.
void PhoneWindow::placeBesideDeskcar() {
    const QScreen* screen = this->screen();
    if (screen == nullptr)
        return;
    // deskcar lays its pane out in device pixels, whatever the screen's scale.
    const qreal ratio = screen->devicePixelRatio();
    // Converts Qt's logical units to device pixels for the calculation, and move() gets the result
    // converted back. At a ratio of 2, a 400x700 window counts as 800x1400, plus the allowance
    // 808x1436, and a result of x = 2600 becomes 1300.
    const QRect available = screen->availableGeometry();
    const QRect availableDevice(available.topLeft() * ratio, available.size() * ratio);
    // The frame is not known before the window manager has put it on: allow for a title bar
    // and thin borders.
    const QSize frameAllowance(8, 36);
    const QPoint at = phonePlacement(availableDevice, size() * ratio + frameAllowance);
    move(at / ratio);
}

// Rebuilds every label from the phone's present state and keeps nothing from earlier calls, so it
// can run at any time once the labels exist.
void PhoneWindow::refresh() {
    const AtInterpreter& at = phone_.interpreter();
    status_->setText(portName_ +
                     (phone_.connected()
                          ? QString::fromUtf8("   \u25cf ") + texts::tr(texts::Connected)
                          : QString::fromUtf8("   \u25cb ") + texts::tr(texts::Waiting)));
    menu_->setText(QString::fromUtf8("\u2630  ") + (at.menuEntry().empty()
                                                        ? texts::tr(texts::NoAccessoryMenu)
                                                        : shown(at.menuEntry())));
    // A dialog text comes first, even while the phone is not connected; the hint about the port
    // shows only when there is no dialog and no connection.
    if (!at.dialogText().empty()) {
        dialog_->setText(shown(at.dialogText()));
    } else if (!phone_.connected()) {
        // The first thing a user sees of the phone: what to do next.
        dialog_->setText(texts::tr(texts::PickThePort).arg(portName_));
    } else {
        dialog_->setText(texts::tr(texts::NoDialog));
    }
    QString keys = texts::tr(at.keypadReporting() ? texts::KeysReported : texts::KeysNotReported);
    // Until there is a last key, the footer says only whether keys are reported. After that it
    // adds the key's name and an arrow, down for pressed and up for released.
    if (std::optional<PhoneKey> last = phone_.lastKey()) {
        keys +=
            QString("   ") + texts::tr(texts::LastKey).arg(shownKeyName(*last)) +
            (phone_.lastKeyPressed() ? QString::fromUtf8(" \u2193") : QString::fromUtf8(" \u2191"));
    }
    footer_->setText(keys);
    // Elided, so that a long command cannot widen the screen.
    const QString command = shown(phone_.lastCommand());
    lastCommand_->setText(lastCommand_->fontMetrics().elidedText(
        command.isEmpty() ? QString() : QString::fromUtf8("\u203a ") + command, Qt::ElideRight,
        lastCommand_->width()));
}

} // namespace phone_tool
