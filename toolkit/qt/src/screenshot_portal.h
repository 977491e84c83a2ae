#pragma once

#include <QDBusConnection>
#include <QImage>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <chrono>
#include <optional>

class QEventLoop;

namespace toolkit::qt {

// Why the screenshot portal gave no picture.
enum class PortalFailure {
    None,
    NoBus,      // no session bus to ask
    NoPortal,   // nothing on the bus offers screenshots
    CallFailed, // the portal turned the call down
    Refused,    // the user or the desktop's policy said no
    Failed,     // the portal tried and gave up
    NoAnswer,   // no answer within the time allowed
    Unreadable, // the answer named no picture that could be read
};

struct PortalScreenshot {
    std::optional<QImage> picture;
    PortalFailure failure = PortalFailure::None;
    // What the bus or the portal said, for standard error.
    QString detail;
};

struct PortalTimeouts {
    // For the call itself, which may first start the portal and its backends: seconds on a
    // busy machine. D-Bus's own default.
    std::chrono::milliseconds call{25000};
    // For the answer: a desktop may first ask the user whether deskcar may take screenshots.
    std::chrono::milliseconds answer{30000};
};

// A non-interactive screenshot of the whole desktop through the desktop's screenshot portal
// (org.freedesktop.portal.Screenshot), the only way a Wayland client may see the screen. The
// file the portal writes for the request is read and then removed, so that no screenshots pile
// up in the user's folders. Runs a local event loop until the answer comes.
class ScreenshotPortal : public QObject {
    Q_OBJECT

public:
    static PortalScreenshot take(QDBusConnection bus, PortalTimeouts timeouts = {});

private:
    ScreenshotPortal(QDBusConnection bus, QEventLoop& loop);

    bool listen(const QString& requestPath);
    void unlisten();

private slots:
    void onResponse(uint code, const QVariantMap& results);

private:
    QDBusConnection bus_;
    QEventLoop& loop_;
    QString requestPath_;
    std::optional<PortalScreenshot> outcome_;
};

} // namespace toolkit::qt
