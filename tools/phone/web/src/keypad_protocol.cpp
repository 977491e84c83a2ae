/*
 * Reads the keypad page's JSON messages and writes the screen's state as JSON. Both readers go
 * through objectOf(), which bounds the size before parsing, and then accept only an exact shape,
 * so that a message with a missing, extra or mistyped member is neither a heartbeat nor a key. No
 * state is kept between calls.
 */
#include <phone_web/keypad_protocol.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace phone_web {

namespace {

// Each byte becomes the character of the same number, so bytes that are not valid UTF-8 still give
// a string: 0xE9 becomes U+00E9.
QString latin1(const std::string& bytes) {
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// The JSON object `text` holds, if it is one within the bound.
std::optional<QJsonObject> objectOf(std::string_view text) {
    if (text.size() > KeypadProtocol::maxMessageBytes) {
        return std::nullopt;
    }
    QJsonParseError error{};
    QJsonDocument document = QJsonDocument::fromJson(
        QByteArray(text.data(), static_cast<qsizetype>(text.size())), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    return document.object();
}

} // namespace

bool KeypadProtocol::isHeartbeat(std::string_view text) {
    std::optional<QJsonObject> object = objectOf(text);
    return object && object->size() == 1 && object->value("alive") == QJsonValue(true);
}

std::optional<KeypadProtocol::KeyMessage> KeypadProtocol::parse(std::string_view text) {
    std::optional<QJsonObject> parsed = objectOf(text);
    if (!parsed) {
        return std::nullopt;
    }
    const QJsonObject& object = *parsed;
    QJsonValue key = object.value("key");
    QJsonValue down = object.value("down");
    // With the size fixed at two and both members typed, nothing else can be present; an absent
    // member reads as undefined and fails its type check.
    if (object.size() != 2 || !key.isString() || !down.isBool()) {
        return std::nullopt;
    }
    std::string name = key.toString().toStdString();
    std::optional<phone_tool::PhoneKey> phoneKey = phone_tool::keyFromName(name);
    // Only the names as the page writes them, not the other letter cases scripts may use.
    if (!phoneKey || phone_tool::keyName(*phoneKey) != name) {
        return std::nullopt;
    }
    return KeyMessage{*phoneKey, down.toBool()};
}

std::string KeypadProtocol::encode(const Screen& screen) {
    QJsonObject shown{{"port", latin1(screen.port)},
                      {"connected", screen.connected},
                      {"menu", latin1(screen.menu)},
                      {"dialog", latin1(screen.dialog)},
                      {"reporting", screen.reporting}};
    return QJsonDocument(QJsonObject{{"screen", shown}})
        .toJson(QJsonDocument::Compact)
        .toStdString();
}

} // namespace phone_web
