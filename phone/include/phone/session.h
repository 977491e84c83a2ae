#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace phone {

// One keypad event report: the key and whether it went down.
struct KeyReport {
    char Key = 0;
    bool Pressed = false;
    friend bool operator==(const KeyReport&, const KeyReport&) = default;
};

// Why a session ended.
enum class Loss {
    Removed,       // the port's device went away
    HungUp,        // the device's link went down: the phone hung up
    LinesDropped,  // the modem lines fell from held to all low
    WritesRefused, // the phone took nothing for seconds
    NoAnswer,      // the phone said nothing at all after the handshake
};

struct SessionEvent {
    enum class Kind {
        Ready, // the handshake's last command is out: the phone reports keys from now on
        Lost,  // the session is over, for `reason`
    };
    Kind kind = Kind::Ready;
    Loss reason = Loss::NoAnswer; // Lost only
    friend bool operator==(const SessionEvent&, const SessionEvent&) = default;
};

// One command of the handshake and when it is due, in milliseconds after "Go !!".
struct HandshakeStep {
    std::int64_t atMs;
    std::string command;
};

// The dialogue with the phone over one connection, driven by its caller: the caller's clock
// (milliseconds, only going forward), the bytes read from the port, the port's discards and
// its loss. It says what to write, which keys were reported and what became of the session;
// it reads no clock and touches no port.
class Session {
public:
    using Millis = std::int64_t;

    // How long the phone has, after the handshake's last command, to say anything at all.
    static constexpr Millis AnswerWaitMs = 2000;
    // A line the phone never ends is given up past this many bytes.
    static constexpr std::size_t MaxLineLength = 4096;
    // Reports kept until the caller takes them. A drive tick takes them every 20 to 60 ms, and
    // at 9600 baud a report takes 13 ms on the line, so only a flood from a misbehaving peer
    // fills this; the oldest go first, because the latest say what is held now.
    static constexpr std::size_t MaxPendingReports = 64;
    // The speed the handshake's dialog shows, as the car starts.
    static constexpr int StartSpeed = 3;

    // The commands that prepare the phone: its accessory menu entry, the speed dialog, and
    // keypad event reporting (every press and release reported as +CKEV).
    static const std::vector<HandshakeStep>& handshake();
    // The dialog command showing `speed` (1 to 3).
    static std::string speedCommand(int speed);
    // Whether a line to write (with its carriage return) is a speed command: a newer one
    // makes an older one that has not gone out yet pointless.
    static bool isSpeedCommand(std::string_view line);
    // One line as the phone sends it, without its line end: a well-formed keypad event report,
    // or nothing.
    static std::optional<KeyReport> decode(std::string_view line);

    // A new connection: everything of the last one is forgotten, the handshake starts over.
    void start(Millis now);
    // The clock moved: commands that fell due, and the answer deadline.
    void advance(Millis now);
    // Bytes as they were read, in whatever pieces they arrived; ignored between sessions.
    // Framed, then each whole line decoded.
    void receive(std::string_view bytes);
    // The framing alone: the lines that the bytes complete, without their line ends (empty
    // lines and lines given up as overlong left out). The end of a line still arriving is
    // kept for the next call. Nothing between sessions.
    std::vector<std::string> frame(std::string_view bytes);
    // One whole line, without its line end.
    void receiveLine(std::string_view line);
    // The port threw queued input away unread: what came before the gap cannot be joined
    // with what comes after it.
    void discarded();
    // The port's link is lost.
    void lose(Loss reason);
    // A line of ours was not taken. The first handshake command refused means no phone is
    // there to answer yet (a link that is still coming up counts the same); other refusals are
    // for the port to judge, by how long they last.
    void refused(std::string_view line);
    // The speed the car now runs at. Several chosen before the lines are next taken make one
    // command, for the last: each may wait its line time on a slow line, and the phone's dialog
    // only needs the last.
    void chooseSpeed(int speed);

    // What to write, in order: each a command line ended by its carriage return.
    std::vector<std::string> takeLines();
    // The reports decoded since the last call, oldest first.
    std::vector<KeyReport> takeReports();
    std::vector<SessionEvent> takeEvents();
    // The last report decoded (0 and released before any).
    KeyReport last() const { return last_; }
    // Between start() and the session's loss.
    bool active() const { return active_; }

private:
    void end(Loss reason);

    bool active_ = false;
    Millis startedAt_ = 0;
    std::size_t nextStep_ = 0;            // the handshake's next command
    std::optional<Millis> handshakeDone_; // when its last command went out
    bool heard_ = false;                  // anything at all read since start
    std::optional<int> speed_;            // chosen, not yet written
    std::string partial_;                 // the unterminated end of what has arrived
    bool overlong_ = false;               // the current line outgrew MaxLineLength: skip it
    KeyReport last_;
    std::deque<KeyReport> reports_;
    std::vector<std::string> lines_;
    std::vector<SessionEvent> events_;
};

} // namespace phone
