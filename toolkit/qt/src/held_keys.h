#pragma once

#include <QObject>
#include <QSet>

class QKeyEvent;

namespace toolkit::qt {

// Which keys are down, seen from every event the application gets. Qt marks the keyboard's
// repeats, but not always: a repeat that reaches a window the focus has just come to (a box
// that closed, the window beneath it) arrives as a press of its own. A press of a key already
// down is a repeat, whatever it says.
class HeldKeys : public QObject {
public:
    HeldKeys();
    ~HeldKeys() override;

    // Whether this press is the keyboard repeating a key held down. Any filter may ask, before
    // or after this one has seen the press.
    static bool repeats(const QKeyEvent& press);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void note(const QKeyEvent& press);

    QSet<quint32> down_;
    // A press passes the filters once for each widget on its way, and counts once: it is
    // known by its key and its time.
    quint32 lastKey_ = 0;
    quint64 lastTime_ = 0;
    bool lastRepeated_ = false;
    // The X server repeats a key as a release and a press at the same time; Qt takes the pair
    // for a repeat only when both are queued at once, which a busy program does not see.
    quint32 releasedKey_ = 0;
    quint64 releasedTime_ = 0;
};

} // namespace toolkit::qt
