/*
 * Gets a picture of the desktop by an asynchronous D-Bus call whose real answer arrives
 * separately, as a Response signal on a request object. take() listens on the path it expects,
 * makes the call and waits in its own event loop until the signal, a failed call or the deadline
 * ends the wait. The signal and reply handlers both store into outcome_, where the first result
 * stands; an outcome_ still empty after the loop is reported as no answer.
 */
#include "screenshot_portal.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QRandomGenerator>
#include <QTimer>
#include <QUrl>

namespace toolkit::qt {

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString screenshotInterface = QStringLiteral("org.freedesktop.portal.Screenshot");
const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");
const QString requestRoot = QStringLiteral("/org/freedesktop/portal/desktop/request/");

// The path the portal gives the request: its documented form, so that the answer can be
// listened for before the call is made (it may come before the call's own reply).
QString requestPathFor(const QDBusConnection& bus, const QString& token) {
    // A bus name of ":1.42" becomes "1_42", since an object path allows neither colon nor dot;
    // with the token "deskcar7" the path ends in "request/1_42/deskcar7".
    QString sender = bus.baseService();
    if (sender.startsWith(QLatin1Char(':')))
        sender.remove(0, 1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return requestRoot + sender + QLatin1Char('/') + token;
}

// Errors that mean nobody offers the method become NoPortal and the three kinds of timeout
// NoAnswer; whatever else the bus reports, such as a denied access, is CallFailed.
PortalFailure failureOf(const QDBusError& error) {
    switch (error.type()) {
    case QDBusError::ServiceUnknown:
    case QDBusError::UnknownObject:
    case QDBusError::UnknownInterface:
    case QDBusError::UnknownMethod:
        return PortalFailure::NoPortal;
    case QDBusError::NoReply:
    case QDBusError::Timeout:
    case QDBusError::TimedOut:
        return PortalFailure::NoAnswer;
    default:
        return PortalFailure::CallFailed;
    }
}

// Reads the picture a successful answer names, then removes its file: it was written for this
// request only.
PortalScreenshot readAnswer(const QVariantMap& results) {
    const QUrl uri(results.value(QStringLiteral("uri")).toString());
    if (!uri.isLocalFile())
        return {std::nullopt, PortalFailure::Unreadable,
                QStringLiteral("the answer names no local file: \"%1\"").arg(uri.toString())};
    const QString path = uri.toLocalFile();
    const QFileInfo file(path);
    // isFile() follows links, so a link to a file would pass without the second test. Returning
    // here leaves a link or a directory in place, as the removal comes later.
    if (!file.isFile() || file.isSymLink())
        return {std::nullopt, PortalFailure::Unreadable,
                QStringLiteral("\"%1\" is not a picture file").arg(path)};
    QImageReader reader(path);
    QImage picture = reader.read();
    // Removed before the result is looked at, so that a file that fails to decode goes too; the
    // reader still holds its error text.
    QFile::remove(path);
    if (picture.isNull())
        return {std::nullopt, PortalFailure::Unreadable,
                QStringLiteral("\"%1\": %2").arg(path, reader.errorString())};
    return {std::move(picture), PortalFailure::None, {}};
}

} // namespace

ScreenshotPortal::ScreenshotPortal(QDBusConnection bus, QEventLoop& loop)
    : bus_(std::move(bus)), loop_(loop) {}

bool ScreenshotPortal::listen(const QString& requestPath) {
    // Kept because unlisten() must name the same path to drop the subscription.
    requestPath_ = requestPath;
    // Only the portal's answer counts: the match names its bus name, so no other client can
    // hand over a file of its choosing (which would then be removed).
    return bus_.connect(portalService, requestPath, requestInterface, QStringLiteral("Response"),
                        this, SLOT(onResponse(uint, QVariantMap)));
}

void ScreenshotPortal::unlisten() {
    if (requestPath_.isEmpty())
        return;
    bus_.disconnect(portalService, requestPath_, requestInterface, QStringLiteral("Response"), this,
                    SLOT(onResponse(uint, QVariantMap)));
    requestPath_.clear();
}

void ScreenshotPortal::onResponse(uint code, const QVariantMap& results) {
    // A result already stored, be it an answer or a failed call, is not replaced by a later
    // signal.
    if (outcome_)
        return;
    switch (code) {
    case 0:
        outcome_ = readAnswer(results);
        break;
    case 1:
        outcome_ = PortalScreenshot{std::nullopt, PortalFailure::Refused, {}};
        break;
    default:
        outcome_ = PortalScreenshot{std::nullopt, PortalFailure::Failed,
                                    QStringLiteral("the portal answered %1").arg(code)};
        break;
    }
    loop_.quit();
}

PortalScreenshot ScreenshotPortal::take(QDBusConnection bus, PortalTimeouts timeouts) {
    if (!bus.isConnected())
        return {std::nullopt, PortalFailure::NoBus, bus.lastError().message()};

    QEventLoop loop;
    ScreenshotPortal portal(bus, loop);
    // The mask keeps 31 bits, so the number runs from 0 to 2147483647. The token sets this
    // request's path apart from others made on the same connection.
    const QString token =
        QStringLiteral("deskcar%1").arg(QRandomGenerator::global()->generate() & 0x7FFFFFFF);
    const QString expectedPath = requestPathFor(bus, token);
    if (!portal.listen(expectedPath))
        return {std::nullopt, PortalFailure::NoBus, bus.lastError().message()};

    QDBusMessage call = QDBusMessage::createMethodCall(portalService, portalPath,
                                                       screenshotInterface, "Screenshot");
    call << QString()
         << QVariantMap{{QStringLiteral("handle_token"), token},
                        {QStringLiteral("interactive"), false}};
    QDBusPendingCallWatcher watcher(bus.asyncCall(call, static_cast<int>(timeouts.call.count())));
    // Started only once the call has been answered, so the two limits add up: with the defaults,
    // 25 s for the call and then 30 s for the answer. Until then the call's own timeout ends the
    // wait, through the error branch below.
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    QString requestPath = expectedPath;
    QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &portal, [&] {
        const QDBusPendingReply<QDBusObjectPath> reply = watcher;
        if (reply.isError()) {
            // The signal may overtake the reply; a picture already received outlives an error
            // reported here.
            if (!portal.outcome_)
                portal.outcome_ = PortalScreenshot{std::nullopt, failureOf(reply.error()),
                                                   reply.error().message()};
            loop.quit();
            return;
        }
        // Portals before version 0.9 choose the path themselves.
        requestPath = reply.value().path();
        if (requestPath != expectedPath && !portal.outcome_) {
            // Must come before listen(), which overwrites the one stored path and would leave the
            // old subscription behind.
            portal.unlisten();
            portal.listen(requestPath);
        }
        deadline.start(timeouts.answer);
    });
    // quit() has no effect on a loop that is not yet running, so a result already stored must skip
    // the wait. User input is held back meanwhile, so clicks and keys don't reach the program's
    // windows from inside this call.
    if (!portal.outcome_)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    portal.unlisten();
    if (portal.outcome_)
        return std::move(*portal.outcome_);

    // Nothing came in time: withdraw the request, so that no late dialog asks the user and no
    // late file is written for it.
    bus.send(QDBusMessage::createMethodCall(portalService, requestPath, requestInterface,
                                            QStringLiteral("Close")));
    return {std::nullopt, PortalFailure::NoAnswer, {}};
}

} // namespace toolkit::qt
