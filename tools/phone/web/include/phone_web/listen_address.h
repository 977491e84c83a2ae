#pragma once

#include <QHostAddress>
#include <QString>
#include <optional>
#include <string_view>

namespace phone_web {

// Where the keypad page is served, and the address a smartphone on the user's network reaches
// it by.
struct ListenAddress {
    QHostAddress address;
    quint16 port = 0; // 0: a free port that the system picks

    // "ADDR:PORT": an IPv4 address, or an IPv6 address in brackets, and a port 0-65535.
    static std::optional<ListenAddress> parse(const QString& text);
    // The interface of the default route in a Linux route table (/proc/net/route): the one
    // with the lowest metric; nothing when there is no default route.
    static std::optional<QString> defaultRouteInterface(std::string_view routeTable);
    // The IPv4 address of this machine's default-route interface, or nothing.
    static std::optional<QHostAddress> defaultRouteAddress();
    // "address:port", the address in brackets when it is IPv6; an IPv4 address mapped into
    // IPv6 is written as IPv4.
    static QString authority(const QHostAddress& address, quint16 port);
};

} // namespace phone_web
