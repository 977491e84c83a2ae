/*
 * Turns the page's messages into key presses and releases on sink_, and lets held keys go when
 * messages come too fast or stop coming. Each message goes through admit, which spends from rate_
 * before anything is parsed. down_ holds what the sink was last told, so a repeat never reaches it
 * and releaseAll knows which keys to release. No timer runs here: silence is acted on only when
 * the caller calls letGoIfQuiet, and letGoAtUs tells it when.
 */
#include <phone_web/keypad_session.h>

#include <algorithm>

namespace phone_web {

KeypadSession::KeypadSession(KeySink sink)
    : sink_(std::move(sink)), rate_(messagesPerSecond, messageBurst) {}

KeypadSession::Outcome KeypadSession::refuse() {
    ++refused_;
    return Outcome::Refused;
}

// The result of admit is ignored because the answer is a refusal either way; the call still
// charges the rate. If admit has already released the keys, the second releaseAll finds none down
// and calls no sink.
KeypadSession::Outcome KeypadSession::refuseAndLetGo(std::int64_t nowUs) {
    admit(nowUs, false);
    releaseAll();
    return refuse();
}

bool KeypadSession::admit(std::int64_t nowUs, bool heard) {
    if (!rate_.take(nowUs)) {
        // A release may be among what is refused: let every key go rather than leave the car
        // driving on a key that the page has already let go.
        releaseAll();
        return false;
    }
    if (heard) {
        lastHeardUs_ = nowUs;
    }
    return true;
}

KeypadSession::Outcome KeypadSession::ping(std::int64_t nowUs) {
    return admit(nowUs) ? Outcome::Heard : refuse();
}

// Spends from the rate like ping, but passes false so that lastHeardUs_ stays put: such traffic
// cannot keep a key held.
KeypadSession::Outcome KeypadSession::unasked(std::int64_t nowUs) {
    return admit(nowUs, false) ? Outcome::Unchanged : refuse();
}

KeypadSession::Outcome KeypadSession::receive(std::string_view message, std::int64_t nowUs) {
    if (!admit(nowUs)) {
        return refuse();
    }
    if (KeypadProtocol::isHeartbeat(message)) {
        return Outcome::Heard;
    }
    std::optional<KeypadProtocol::KeyMessage> parsed = KeypadProtocol::parse(message);
    if (!parsed) {
        return refuse();
    }
    bool& down = down_[static_cast<std::size_t>(parsed->key)];
    if (down == parsed->down) {
        return Outcome::Unchanged;
    }
    // Stored before the sink runs, so that a sink calling back into the session sees the new
    // state.
    down = parsed->down;
    sink_(parsed->key, parsed->down);
    return parsed->down ? Outcome::Pressed : Outcome::Released;
}

void KeypadSession::releaseAll() {
    for (phone_tool::PhoneKey key : phone_tool::allPhoneKeys) {
        bool& down = down_[static_cast<std::size_t>(key)];
        if (down) {
            down = false;
            sink_(key, false);
        }
    }
}

std::optional<std::int64_t> KeypadSession::letGoAtUs() const {
    if (std::none_of(down_.begin(), down_.end(), [](bool down) { return down; })) {
        return std::nullopt;
    }
    return lastHeardUs_ + quietLimitUs;
}

bool KeypadSession::letGoIfQuiet(std::int64_t nowUs) {
    std::optional<std::int64_t> due = letGoAtUs();
    if (!due || nowUs < *due) {
        return false;
    }
    releaseAll();
    return true;
}

} // namespace phone_web
