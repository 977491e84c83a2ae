#pragma once

#include <phone_tool/at_interpreter.h>
#include <phone_tool/json_log.h>
#include <phone_tool/paced_writer.h>
#include <phone_tool/phone_key.h>

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace phone_tool {

// The phone on its line: it reads what the other side sends from the pseudo-terminal's
// controlling side, answers through its AT interpreter, sends key reports, and paces
// everything it writes like a 9600 baud line (or not, in burst mode). It notices the other
// side opening and closing the port.
class VirtualPhone : public QObject {
    Q_OBJECT
public:
    VirtualPhone(int masterFd, bool burst, JsonLog& log, QObject* parent = nullptr);

    void press(PhoneKey key) { sendKey(key, true); }
    void release(PhoneKey key) { sendKey(key, false); }

    bool connected() const { return connected_; }
    // Nothing left to write.
    bool idle() const { return writer_.empty(); }
    const AtInterpreter& interpreter() const { return at_; }
    // The last key reported, and whether that was a press.
    std::optional<PhoneKey> lastKey() const { return lastKey_; }
    bool lastKeyPressed() const { return lastKeyPressed_; }
    // The last command line answered, without its CR.
    const std::string& lastCommand() const { return lastCommand_; }

signals:
    // A complete command line other than an empty or overlong one, without its CR.
    void commandReceived(const QByteArray& command);
    // Something the phone's screen shows has changed.
    void changed();
    // The output queue has run empty.
    void drained();
    // The other side has closed the port.
    void disconnected();

private:
    void sendKey(PhoneKey key, bool pressed);
    void readAvailable();
    void writeDue();
    void scheduleWrite();
    void queue(std::string_view bytes, std::string_view what);
    void checkPeer();
    void setConnected(bool connected);
    std::int64_t nowUs() const;

    int fd_;
    JsonLog& log_;
    AtInterpreter at_;
    PacedWriter writer_;
    QElapsedTimer clock_;
    QSocketNotifier readNotifier_;
    QTimer writeTimer_;
    QTimer peerTimer_;
    bool connected_ = false;
    std::optional<PhoneKey> lastKey_;
    bool lastKeyPressed_ = false;
    std::string lastCommand_;
};

} // namespace phone_tool
