/*
 * Converts between listening addresses and text, and finds this machine's own address by its
 * default route. defaultRouteAddress() reads the kernel's table, has defaultRouteInterface()
 * choose a name from it, then looks up that interface's IPv4 address; the choice works on plain
 * text, so it needs no real network. A step that finds nothing makes the whole search return
 * nothing.
 */
#include <phone_web/listen_address.h>

#include <QFile>
#include <QNetworkInterface>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <string>

namespace phone_web {

std::optional<ListenAddress> ListenAddress::parse(const QString& text) {
    // The last colon parts host from port, as IPv6 has colons of its own: "[::1]:80" gives "[::1]"
    // and "80".
    qsizetype colon = text.lastIndexOf(':');
    if (colon <= 0) {
        return std::nullopt;
    }
    QString host = text.left(colon);
    QString portText = text.mid(colon + 1);
    bool bracketed = host.startsWith('[') && host.endsWith(']');
    if (bracketed) {
        host = host.mid(1, host.size() - 2);
    }
    bool ok = false;
    uint port = portText.toUInt(&ok);
    QHostAddress address;
    // toUInt() alone would take "+80", so the first character must be a digit.
    if (!ok || portText.isEmpty() || !portText.front().isDigit() || port > 65535 ||
        !address.setAddress(host)) {
        return std::nullopt;
    }
    bool ipv6 = address.protocol() == QAbstractSocket::IPv6Protocol;
    // Brackets and IPv6 must go together: "::1:80" would otherwise be read as host "::1", port 80.
    if (ipv6 != bracketed) {
        return std::nullopt;
    }
    return ListenAddress{address, static_cast<quint16>(port)};
}

std::optional<QString> ListenAddress::defaultRouteInterface(std::string_view routeTable) {
    std::istringstream lines{std::string(routeTable)};
    std::string line;
    std::getline(lines, line); // the column names
    std::optional<QString> best;
    long bestMetric = std::numeric_limits<long>::max();
    while (std::getline(lines, line)) {
        std::istringstream columns(line);
        std::string name, destination, gateway, flags, refCount, use, metric, mask;
        if (!(columns >> name >> destination >> gateway >> flags >> refCount >> use >> metric >>
              mask)) {
            continue;
        }
        constexpr unsigned long routeUp = 0x1;
        char* flagsEnd = nullptr;
        char* metricEnd = nullptr;
        unsigned long flagBits = std::strtoul(flags.c_str(), &flagsEnd, 16);
        long m = std::strtol(metric.c_str(), &metricEnd, 10);
        // A default route has destination and mask both zero; flags are hexadecimal, so "0003" has
        // the up bit set.
        if (destination != "00000000" || mask != "00000000" || *flagsEnd != '\0' ||
            *metricEnd != '\0' || !(flagBits & routeUp)) {
            continue;
        }
        // Strictly less, so of two routes with equal metrics the first listed wins.
        if (m < bestMetric) {
            bestMetric = m;
            best = QString::fromStdString(name);
        }
    }
    return best;
}

std::optional<QHostAddress> ListenAddress::defaultRouteAddress() {
    QFile table("/proc/net/route");
    if (!table.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    std::optional<QString> name = defaultRouteInterface(table.readAll().toStdString());
    if (!name) {
        return std::nullopt;
    }
    for (const QNetworkAddressEntry& entry :
         QNetworkInterface::interfaceFromName(*name).addressEntries()) {
        if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol) {
            return entry.ip();
        }
    }
    return std::nullopt;
}

QString ListenAddress::authority(const QHostAddress& address, quint16 port) {
    bool isIpv4 = false;
    quint32 ipv4 = address.toIPv4Address(&isIpv4);
    if (isIpv4) {
        return QHostAddress(ipv4).toString() + ':' + QString::number(port);
    }
    QHostAddress plain = address;
    // A scope such as "%eth0" means something only on this machine.
    plain.setScopeId({});
    return '[' + plain.toString() + "]:" + QString::number(port);
}

} // namespace phone_web
