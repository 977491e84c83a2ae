// The screenshot portal's client against a stand-in portal on a private session bus (a real
// dbus-daemon): what it asks for, the answers it takes and the ones it must not, and the file
// the portal wrote. Each case runs one request through the client's own local event loop.

#include "screenshot_portal.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <functional>

using namespace toolkit::qt;
using namespace std::chrono_literals;

namespace {

// Set by main before any test runs. It stays empty when dbus-daemon is not found, its
// configuration cannot be written or no address arrives within ten seconds; the tests that need
// the bus then skip themselves.
QString busAddress;

// What the stand-in does with one request: the answer's code and results, or none at all,
// and whether the answer goes out before the call's reply.
struct Behaviour {
    // Zero is an answer too, so "no answer" is the empty optional and not a code: the call still
    // gets its reply, but no Response signal follows.
    std::optional<uint> code;
    QVariantMap results;
    bool answerBeforeReply = false;
};

// Works on the bus thread's event loop, which is the one the client spins while it waits, so the
// exported slot and its deferred answer run inside take(). QDBusContext gives the slot access to
// the incoming message and with it the caller's bus name. The options and path of the latest
// request are kept for the tests to read.
class FakePortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Screenshot")

public:
    explicit FakePortal(QDBusConnection bus) : bus_(std::move(bus)) {}

    Behaviour behaviour;
    QVariantMap options;
    QString requestPath;

public slots:
    QDBusObjectPath Screenshot(const QString&, const QVariantMap& opts) {
        options = opts;
        // The request's path is built from the caller's unique name, without its colon and with
        // dots turned to underscores, as object paths allow neither. A caller ":1.42" with token
        // "abc" gets ".../request/1_42/abc".
        QString sender = message().service().mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        requestPath = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
                          .arg(sender, opts.value(QStringLiteral("handle_token")).toString());
        if (behaviour.code) {
            // The call's reply goes out when this slot returns, so a signal sent here precedes it.
            // The zero timer fires only once control is back in the event loop, after the reply.
            if (behaviour.answerBeforeReply)
                answer();
            else
                QTimer::singleShot(0, this, [this] { answer(); });
        }
        return QDBusObjectPath(requestPath);
    }

private:
    // Reads the behaviour when it runs, not when the request came, and needs its code to be set.
    void answer() {
        QDBusMessage signal = QDBusMessage::createSignal(
            requestPath, QStringLiteral("org.freedesktop.portal.Request"),
            QStringLiteral("Response"));
        signal << *behaviour.code << behaviour.results;
        // Goes out on the connection that owns the portal's name, so the bus stamps it with the
        // portal's own sender.
        bus_.send(signal);
    }

    QDBusConnection bus_;
};

struct ScreenshotPortalTest : ::testing::Test {
    void SetUp() override {
        // The members are already built and TearDown still runs after a skip, so both must cope
        // with an empty address.
        if (busAddress.isEmpty())
            GTEST_SKIP() << "no dbus-daemon to run a private session bus";
        ASSERT_TRUE(client.isConnected());
        ASSERT_TRUE(portalBus.isConnected());
        ASSERT_TRUE(portalBus.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
        ASSERT_TRUE(portalBus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"),
                                             &portal, QDBusConnection::ExportAllSlots));
    }

    void TearDown() override {
        portalBus.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
        portalBus.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
        // Connections are registered by name for the whole process. Without this, the next test's
        // connectToBus would be handed the old connection instead of a new one.
        QDBusConnection::disconnectFromBus(QStringLiteral("client"));
        QDBusConnection::disconnectFromBus(QStringLiteral("portal"));
    }

    // A picture file where a portal would write one, and the answer that names it.
    QString writePicture(const QImage& picture) {
        const QString path = folder.filePath(QStringLiteral("Screenshot.png"));
        EXPECT_TRUE(picture.save(path, "PNG"));
        return path;
    }
    static QVariantMap naming(const QString& path) {
        return {{QStringLiteral("uri"), QUrl::fromLocalFile(path).toString()}};
    }

    // The fake portal answers at once; the bounds only guard against a hang on a busy machine.
    PortalScreenshot take(std::chrono::milliseconds answer = 30s) {
        return ScreenshotPortal::take(client, PortalTimeouts{30s, answer});
    }

    QDBusConnection client = QDBusConnection::connectToBus(busAddress, QStringLiteral("client"));
    QDBusConnection portalBus = QDBusConnection::connectToBus(busAddress, QStringLiteral("portal"));
    // Declared after portalBus because it is built from it.
    FakePortal portal{portalBus};
    QTemporaryDir folder;
};

TEST_F(ScreenshotPortalTest, APictureIsAskedForWithoutADialogReadAndItsFileRemoved) {
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(qRgb(12, 200, 99));
    // One odd pixel in the far corner makes a cropped, flipped or shifted picture compare unequal;
    // PNG is lossless, so an exact match can be asked for.
    picture.setPixel(63, 47, qRgb(1, 2, 3));
    for (const bool beforeReply : {false, true}) {
        SCOPED_TRACE(beforeReply ? "answer before the call's reply" : "answer after it");
        // Written anew in each round, since the round before ends with the file removed.
        const QString path = writePicture(picture);
        portal.behaviour = {0u, naming(path), beforeReply};

        const PortalScreenshot shot = take();
        ASSERT_TRUE(shot.picture) << shot.detail.toStdString();
        // A loaded PNG may have another pixel format, which would defeat the comparison.
        EXPECT_EQ(shot.picture->convertToFormat(QImage::Format_RGB32), picture);
        EXPECT_FALSE(QFile::exists(path));
        EXPECT_EQ(portal.options.value(QStringLiteral("interactive")), QVariant(false));
        EXPECT_FALSE(portal.options.value(QStringLiteral("handle_token")).toString().isEmpty());
    }
}

TEST_F(ScreenshotPortalTest, AnswersWithoutAPictureSayWhy) {
    const QString text = folder.filePath(QStringLiteral("notes.txt"));
    struct Case {
        const char* what;
        uint code;
        QVariantMap results;
        PortalFailure failure;
    };
    // Codes 1 and 2 fail by themselves. The other three cases say success with 0, so the failure
    // has to be found in the results: no uri, a uri that is not a file, and a file that does not
    // decode.
    const Case cases[] = {
        {"refused", 1, {}, PortalFailure::Refused},
        {"failed", 2, {}, PortalFailure::Failed},
        {"no uri", 0, {}, PortalFailure::Unreadable},
        {"not a local file",
         0,
         {{QStringLiteral("uri"), QStringLiteral("https://example.invalid/shot.png")}},
         PortalFailure::Unreadable},
        {"not a picture", 0, naming(text), PortalFailure::Unreadable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a picture");
        file.close();
        portal.behaviour = {c.code, c.results, false};
        const PortalScreenshot shot = take();
        EXPECT_FALSE(shot.picture);
        EXPECT_EQ(shot.failure, c.failure);
        // The result is ignored, so it does not matter whether the client has already removed the
        // file.
        QFile::remove(text);
    }
}

TEST_F(ScreenshotPortalTest, APortalThatNeverAnswersIsGivenUpInTime) {
    // The call is replied to but never answered, so it is the 200 ms wait for the answer that runs
    // out.
    portal.behaviour = {};
    const PortalScreenshot shot = take(200ms);
    EXPECT_FALSE(shot.picture);
    EXPECT_EQ(shot.failure, PortalFailure::NoAnswer);
}

// Only the portal answers a request: an answer from any other client, naming a file of its
// choosing, is neither read nor is its file removed.
TEST_F(ScreenshotPortalTest, AnAnswerFromAnotherClientIsIgnored) {
    QDBusConnection other = QDBusConnection::connectToBus(busAddress, QStringLiteral("other"));
    const QString path = writePicture(QImage(8, 8, QImage::Format_RGB32));
    portal.behaviour = {};
    // Fires inside take()'s loop and relies on the request having reached the fake by then, as
    // that sets requestPath. The signal matches a real answer in path, interface and contents;
    // only its sender differs.
    QTimer::singleShot(50, [&] {
        QDBusMessage signal = QDBusMessage::createSignal(
            portal.requestPath, QStringLiteral("org.freedesktop.portal.Request"),
            QStringLiteral("Response"));
        signal << 0u << naming(path);
        other.send(signal);
    });
    const PortalScreenshot shot = take(500ms);
    EXPECT_FALSE(shot.picture);
    EXPECT_EQ(shot.failure, PortalFailure::NoAnswer);
    // NoAnswer alone would not show that the named file was left untouched.
    EXPECT_TRUE(QFile::exists(path));
    QDBusConnection::disconnectFromBus(QStringLiteral("other"));
}

TEST(ScreenshotPortalWithoutPortal, NoPortalOnTheBusIsSaidSo) {
    if (busAddress.isEmpty())
        GTEST_SKIP() << "no dbus-daemon to run a private session bus";
    // The bus can be reached, but nobody owns the portal's name on it.
    const QDBusConnection bus = QDBusConnection::connectToBus(busAddress, QStringLiteral("alone"));
    const PortalScreenshot shot = ScreenshotPortal::take(bus);
    EXPECT_FALSE(shot.picture);
    EXPECT_EQ(shot.failure, PortalFailure::NoPortal);
    QDBusConnection::disconnectFromBus(QStringLiteral("alone"));
}

// Needs no daemon, so it runs even where the other tests skip.
TEST(ScreenshotPortalWithoutPortal, NoBusIsSaidSo) {
    const QDBusConnection bus = QDBusConnection::connectToBus(
        QStringLiteral("unix:path=/nonexistent/deskcar-test-bus"), QStringLiteral("nowhere"));
    const PortalScreenshot shot = ScreenshotPortal::take(bus);
    EXPECT_FALSE(shot.picture);
    EXPECT_EQ(shot.failure, PortalFailure::NoBus);
    QDBusConnection::disconnectFromBus(QStringLiteral("nowhere"));
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    // A bus that starts no services: the desktop's own portal must not answer in the fake's
    // place, nor be started where there is no fake.
    QTemporaryDir configFolder;
    const QString config = configFolder.filePath(QStringLiteral("bus.conf"));
    QFile configFile(config);
    if (configFolder.isValid() && configFile.open(QIODevice::WriteOnly)) {
        // With "unix:dir=" the daemon picks a socket name of its own in the folder, so the address
        // to connect to is known only from what it prints.
        configFile.write(QStringLiteral(R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)")
                             .arg(configFolder.path())
                             .toUtf8());
        // Flushes the text to disk before the daemon reads it.
        configFile.close();
    }
    QProcess daemon;
    const QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (!program.isEmpty() && QFile::exists(config)) {
        // Without forking, the daemon remains this process's child, so terminate() below reaches
        // it.
        daemon.start(program, {QStringLiteral("--config-file=") + config,
                               QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        if (daemon.waitForReadyRead(10000))
            busAddress = QString::fromUtf8(daemon.readLine()).trimmed();
    }
    // Kept so that the daemon can be stopped before main returns and the temporary folder with its
    // socket is removed.
    const int result = RUN_ALL_TESTS();
    daemon.terminate();
    daemon.waitForFinished(5000);
    return result;
}

#include "screenshot_portal_test.moc"
