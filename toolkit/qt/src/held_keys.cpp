#include "held_keys.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>

namespace toolkit::qt {

namespace {

HeldKeys* theKeys = nullptr;

// The key itself, not the character it gives: Shift pressed while a key is held changes the
// character, not the key.
quint32 keyOf(const QKeyEvent& event) {
    return event.nativeScanCode() != 0 ? event.nativeScanCode()
                                       : static_cast<quint32>(event.key()) | 0x80000000u;
}

} // namespace

HeldKeys::HeldKeys() {
    theKeys = this;
    QCoreApplication::instance()->installEventFilter(this);
}

HeldKeys::~HeldKeys() {
    theKeys = nullptr;
}

bool HeldKeys::repeats(const QKeyEvent& press) {
    if (theKeys == nullptr)
        return press.isAutoRepeat();
    theKeys->note(press);
    return press.isAutoRepeat() || theKeys->lastRepeated_;
}

void HeldKeys::note(const QKeyEvent& press) {
    const quint32 key = keyOf(press);
    if (key == lastKey_ && press.timestamp() == lastTime_)
        return;
    lastKey_ = key;
    lastTime_ = press.timestamp();
    lastRepeated_ =
        down_.contains(key) || (key == releasedKey_ && press.timestamp() == releasedTime_);
    down_.insert(key);
}

bool HeldKeys::eventFilter(QObject*, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
        note(*static_cast<QKeyEvent*>(event));
        break;
    case QEvent::KeyRelease: {
        const auto* release = static_cast<QKeyEvent*>(event);
        if (!release->isAutoRepeat()) {
            down_.remove(keyOf(*release));
            releasedKey_ = keyOf(*release);
            releasedTime_ = release->timestamp();
        }
        break;
    }
    case QEvent::ApplicationDeactivate:
        // Releases go to another program's window now: whatever is held here is let go.
        down_.clear();
        break;
    default:
        break;
    }
    return false;
}

} // namespace toolkit::qt
