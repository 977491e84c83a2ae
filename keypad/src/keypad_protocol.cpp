#include <phone_web/keypad_protocol.h>

#include <nlohmann/json.hpp>

namespace phone_web {

namespace {

using Json = nlohmann::json;

// One character per byte: each byte is the Latin-1 character of its value, in UTF-8.
std::string latin1ToUtf8(const std::string& bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (char c : bytes) {
        auto b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            text += c;
        } else {
            text += static_cast<char>(0xC0 | (b >> 6));
            text += static_cast<char>(0x80 | (b & 0x3F));
        }
    }
    return text;
}

// The JSON object `text` holds, if it is one within the bound; discarded otherwise.
Json objectOf(std::string_view text) {
    if (text.size() > KeypadProtocol::maxMessageBytes) {
        return Json::value_t::discarded;
    }
    Json document = Json::parse(text, nullptr, false);
    return document.is_object() ? document : Json(Json::value_t::discarded);
}

} // namespace

bool KeypadProtocol::isHeartbeat(std::string_view text) {
    Json object = objectOf(text);
    if (!object.is_object() || object.size() != 1) {
        return false;
    }
    auto alive = object.find("alive");
    return alive != object.end() && alive->is_boolean() && alive->get<bool>();
}

std::optional<KeypadProtocol::KeyMessage> KeypadProtocol::parse(std::string_view text) {
    Json object = objectOf(text);
    if (!object.is_object() || object.size() != 2) {
        return std::nullopt;
    }
    auto key = object.find("key");
    auto down = object.find("down");
    if (key == object.end() || down == object.end() || !key->is_string() || !down->is_boolean()) {
        return std::nullopt;
    }
    const std::string& name = key->get_ref<const std::string&>();
    std::optional<phone_tool::PhoneKey> phoneKey = phone_tool::keyFromName(name);
    // Only the names as the page writes them, not the other letter cases scripts may use.
    if (!phoneKey || phone_tool::keyName(*phoneKey) != name) {
        return std::nullopt;
    }
    return KeyMessage{*phoneKey, down->get<bool>()};
}

std::string KeypadProtocol::encode(const Screen& screen) {
    // Members in the order of their names, as the page has always been sent them.
    const Json shown = {{"connected", screen.connected},
                        {"dialog", latin1ToUtf8(screen.dialog)},
                        {"menu", latin1ToUtf8(screen.menu)},
                        {"port", latin1ToUtf8(screen.port)},
                        {"reporting", screen.reporting}};
    return Json{{"screen", shown}}.dump();
}

} // namespace phone_web
