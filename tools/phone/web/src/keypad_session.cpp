#include <phone_web/keypad_session.h>

namespace phone_web {

KeypadSession::KeypadSession(KeySink sink)
    : sink_(std::move(sink)), rate_(messagesPerSecond, messageBurst) {}

KeypadSession::Outcome KeypadSession::refuse() {
    ++refused_;
    return Outcome::Refused;
}

KeypadSession::Outcome KeypadSession::receive(std::string_view message, std::int64_t nowUs) {
    if (!rate_.take(nowUs)) {
        // A release may be among what is refused: let every key go rather than leave the car
        // driving on a key that the page has already let go.
        releaseAll();
        return refuse();
    }
    std::optional<KeypadProtocol::KeyMessage> parsed = KeypadProtocol::parse(message);
    if (!parsed) {
        return refuse();
    }
    bool& down = down_[static_cast<std::size_t>(parsed->key)];
    if (down == parsed->down) {
        return Outcome::Unchanged;
    }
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

} // namespace phone_web
