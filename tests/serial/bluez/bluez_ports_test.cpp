// Paired Bluetooth phones through BlueZ's D-Bus API, against the mock BlueZ of
// bluez_profiles.py on a private system bus (with_mock_bluez.sh). The phone's end of each
// connection arrives here over a Unix socket, so the test speaks as the phone.
#include <serial/bluez_ports.h>
#include <serial/fake/fake_ports.h>

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>

namespace serial {
namespace {

using Clock = std::chrono::steady_clock;
const QString Adapter = QStringLiteral("hci0");
// BlueZ derives a device's object path from the adapter and the address with underscores for the
// colons, so on hci0 this phone is /org/bluez/hci0/dev_00_1B_DC_0F_AA_01. Two tests below spell
// that path out, so the address, the adapter name and those paths have to change together.
const QString PhoneAddress = QStringLiteral("00:1B:DC:0F:AA:01");
const Description usbPhone{Description::Kind::UsbDevice, "/dev/ttyACM0", "Nokia 6310i"};

// QCoreApplication takes argc by reference and keeps using argv, so both must live as long as the
// application object. That is why they have static storage, and why the name is a writable array
// and the list ends in a null pointer.
int argc = 1;
char name[] = "bluez_ports_test";
char* argv[] = {name, nullptr};

// Sends one call and blocks until the reply comes. An error reply is recorded with the method's
// name and the bus's message, but does not stop the test. No Qt events are run by the test while
// it waits, so a call during which BlueZ must call back into this process has to go through
// asyncCall instead, as the disconnect test does.
QDBusMessage mock(const QString& method, const QVariantList& arguments,
                  const QString& path = QStringLiteral("/"),
                  const QString& interface = QStringLiteral("org.bluez.Mock")) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(QStringLiteral("org.bluez"), path, interface, method);
    call.setArguments(arguments);
    QDBusMessage reply = QDBusConnection::systemBus().call(call);
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage)
        << method.toStdString() << ": " << reply.errorMessage().toStdString();
    return reply;
}

// Runs Qt's events until `done` or the generous bound that guards against a hang.
bool pumpUntil(const std::function<bool()>& done, int boundMs = 5000) {
    // The steady clock keeps the bound right even if the system time is changed during a run.
    const auto end = Clock::now() + std::chrono::milliseconds(boundMs);
    // The condition is asked before the deadline, so one that already holds returns true without
    // running any events, and one fulfilled in the last round still counts.
    while (!done()) {
        if (Clock::now() > end)
            return false;
        // The 5 ms is an upper limit on handling pending events, not a wait for them. The short
        // sleep after it keeps the loop from spinning at full speed while nothing arrives.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        ::usleep(1000);
    }
    return true;
}

class BluezPortsTest : public ::testing::Test {
protected:
    // The application object is made once for the whole process, because Qt allows only one, and
    // is left alive to its end. D-Bus replies and timers need it for their event delivery.
    static void SetUpTestSuite() {
        if (std::getenv("DBUS_SYSTEM_BUS_ADDRESS") == nullptr)
            GTEST_SKIP() << "needs the private system bus of with_mock_bluez.sh";
        if (QCoreApplication::instance() == nullptr)
            new QCoreApplication(argc, argv);
    }

    // The order matters: the mock is emptied first, then given an adapter, and the socket is
    // listening before a test can add a phone whose connection would be sent to it.
    void SetUp() override {
        if (std::getenv("DBUS_SYSTEM_BUS_ADDRESS") == nullptr)
            GTEST_SKIP();
        // The mock outlives each test, so phones, pairings and connect errors set by an earlier
        // one would otherwise show up in this listing.
        mock(QStringLiteral("Reset"), {}, QStringLiteral("/"),
             QStringLiteral("org.freedesktop.DBus.Mock"));
        mock(QStringLiteral("AddAdapter"), {Adapter, QStringLiteral("deskcar-test")});
        // The process id keeps test processes that run at the same time from sharing a socket
        // path.
        folder = std::filesystem::temp_directory_path() /
                 ("deskcar-bluez-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        phoneSocket = (folder / "phone").string();
        // bind fails on a path that already exists, even when the socket behind it is long dead,
        // for example after a killed run whose process id has come round again.
        std::filesystem::remove(phoneSocket);
        listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // copy writes no terminating zero. The structure is zeroed above and one byte is held
        // back, so the path stays terminated even at full length; a longer one would be cut short.
        phoneSocket.copy(address.sun_path, sizeof address.sun_path - 1);
        ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(::listen(listener, 4), 0);
        // The wired port takes COM1, which is why the first phone shows up as COM2 throughout
        // these tests.
        wired.port("COM1").description = usbPhone;
    }

    void TearDown() override {
        // Runs after a failed assertion as well. A test that closes the phone's end itself sets it
        // back to -1, since a second close could hit an unrelated descriptor that had been given
        // the same number.
        if (phone >= 0)
            ::close(phone);
        if (listener >= 0)
            ::close(listener);
        std::filesystem::remove_all(folder);
    }

    // Hands the mock the path of the listening socket along with the phone; that is where
    // awaitPhone picks up the phone's end of a connection.
    void addPhone(const QString& alias = QStringLiteral("Nokia 6310i"),
                  const QString& address = PhoneAddress) {
        mock(QStringLiteral("AddSerialPhone"),
             {Adapter, address, alias, QString::fromStdString(phoneSocket)});
    }

    // The phone's end of the next connection the mock makes, or -1.
    int awaitPhone(int boundMs = 5000) {
        int end = -1;
        // Waits by running events, not by blocking in accept: the device under test makes its
        // connection through this same event loop, so a blocked thread would keep the connection
        // from ever being made.
        pumpUntil(
            [&] {
                // A zero timeout only asks whether someone is there, so the accept that follows
                // does not block and the loop keeps turning.
                pollfd ready{listener, POLLIN, 0};
                if (::poll(&ready, 1, 0) <= 0)
                    return false;
                // This connection only carries a descriptor across. The descriptor received is a
                // separate socket and stays open when the carrier is closed.
                const int carrier = ::accept(listener, nullptr, nullptr);
                char byte;
                // CMSG_SPACE counts the header and its padding as well as the one descriptor. With
                // a smaller buffer the kernel would cut off the control data and the descriptor
                // would not arrive.
                char control[CMSG_SPACE(sizeof(int))] = {};
                // On a Unix stream socket a descriptor has to travel with at least one byte of
                // ordinary data. The byte's value is not looked at, only that recvmsg returned 1.
                iovec data{&byte, 1};
                msghdr message{};
                message.msg_iov = &data;
                message.msg_iovlen = 1;
                message.msg_control = control;
                message.msg_controllen = sizeof control;
                if (::recvmsg(carrier, &message, 0) == 1) {
                    const cmsghdr* header = CMSG_FIRSTHDR(&message);
                    if (header != nullptr && header->cmsg_type == SCM_RIGHTS)
                        std::memcpy(&end, CMSG_DATA(header), sizeof end);
                }
                ::close(carrier);
                // Ends the wait even if no descriptor came with the message; the result is then
                // still -1, the same as on a timeout, and callers check for it.
                return true;
            },
            boundMs);
        return end;
    }

    std::unique_ptr<SerialDevice> open(const std::string& port, OpenFailure& failure) {
        return ports.open(port, failure);
    }

    // Gives 0 both for an empty queue and for a device whose status can no longer be read. Tests
    // that must tell the two apart call clearError themselves.
    std::uint32_t queued(SerialDevice& device) {
        std::uint32_t errors = 0;
        CommStatus status;
        return device.clearError(errors, status) ? status.cbInQue : 0;
    }

    // Declared before the ports that refer to it: members are built in this order and destroyed in
    // reverse, so the reference stays valid for the whole life of the Bluetooth ports.
    fake::FakePorts wired;
    BluezPorts ports{wired};
    std::filesystem::path folder;
    std::string phoneSocket;
    int listener = -1;
    int phone = -1;
};

// The 15 entries are the wired port, the phone and 13 names without a description. The headset is
// paired but must not take one of those names.
TEST_F(BluezPortsTest, PairedSerialPhonesAreListedByNameOnTheFreeNamesBesideWiredPorts) {
    addPhone();
    // A paired headset offers no serial service; a phone that is not paired is not offered.
    mock(QStringLiteral("AddDevice"),
         {Adapter, QStringLiteral("00:1B:DC:0F:AA:02"), QStringLiteral("Headset")});
    mock(QStringLiteral("PairDevice"),
         {Adapter, QStringLiteral("00:1B:DC:0F:AA:02"), static_cast<int>(0x240404)});
    const std::vector<PortDescription> listing = ports.list();
    ASSERT_EQ(listing.size(), 15u);
    EXPECT_EQ(listing[0], (PortDescription{"COM1", usbPhone}));
    EXPECT_EQ(listing[1],
              (PortDescription{"COM2", {Description::Kind::BluetoothPhone, {}, "Nokia 6310i"}}));
    for (std::size_t i = 2; i < listing.size(); ++i)
        EXPECT_TRUE(listing[i].description.empty()) << listing[i].name;

    // Refreshed at each listing: Bluetooth switched off shows.
    mock(QStringLiteral("SetPowered"), {Adapter, false});
    // The phone keeps its place and its name when Bluetooth goes off; only the kind of its
    // description changes, so the user still finds it under COM2.
    EXPECT_EQ(ports.list()[1].description,
              (Description{Description::Kind::BluetoothPhoneOff, {}, "Nokia 6310i"}));
}

TEST_F(BluezPortsTest, ANameTheListingDidNotGiveToAPhoneOpensTheWiredPort) {
    addPhone();
    ports.list();
    OpenFailure failure;
    auto device = open("COM1", failure);
    ASSERT_NE(device, nullptr);
    // The one listing is the explicit one above. Opening a wired name must not make the wired
    // ports be listed a second time.
    EXPECT_EQ(wired.listings(), 1);
}

TEST_F(BluezPortsTest, APhoneConnectsThroughItsProfileAndCarriesTheLinkUntilItHangsUp) {
    addPhone();
    ports.list();
    OpenFailure failure;
    const auto clicked = Clock::now();
    auto device = open("COM2", failure);
    ASSERT_NE(device, nullptr) << failure.reason;
    // Connecting: a line-less device with nothing to say yet.
    std::uint32_t bits = 0;
    ASSERT_TRUE(device->modemStatus(bits));
    // A phone's link has no modem lines of its own, so clear to send and data set ready are
    // reported as on from the start, before there is any connection.
    EXPECT_EQ(bits, ModemCtsOn | ModemDsrOn);
    EXPECT_EQ(queued(*device), 0u);

    // Kept in the fixture, so TearDown closes it if one of the assertions below ends the test
    // early.
    phone = awaitPhone();
    ASSERT_GE(phone, 0) << "the mock handed no connection to the phone";
    ASSERT_EQ(::write(phone, "OK\r\n", 4), 4);
    // Four bytes were written, so the queue has to reach exactly 4. Since queued gives 0 while the
    // device is still connecting, this also waits for the connection to come up on the device's
    // side.
    ASSERT_TRUE(pumpUntil([&] { return queued(*device) == 4; }));
    const auto connected = Clock::now();
    std::cout << "[ figure ] open to connected through the mock BlueZ: "
              << std::chrono::duration<double, std::milli>(connected - clicked).count() << " ms\n";
    unsigned char buffer[16];
    std::uint32_t got = 0;
    ASSERT_TRUE(device->read(buffer, sizeof buffer, got));
    EXPECT_EQ(std::string(buffer, buffer + got), "OK\r\n");

    const std::string command = "AT+CMER=3,2,0,0,0\r";
    std::uint32_t written = 0;
    ASSERT_TRUE(device->write(reinterpret_cast<const unsigned char*>(command.data()),
                              static_cast<std::uint32_t>(command.size()), written));
    // The command is 18 bytes long and the buffer is zeroed, so the text ends in a zero and can be
    // compared as a string.
    char heard[64] = {};
    EXPECT_EQ(::read(phone, heard, sizeof heard), static_cast<ssize_t>(command.size()));
    EXPECT_EQ(std::string(heard), command);

    ::close(phone);
    phone = -1;
    // The test runs no events between the phone's hang-up and these checks, so the device has to
    // notice the end when it is asked, not through a later notification.
    EXPECT_EQ(queued(*device), 0u);
    EXPECT_EQ(device->gone(), Gone::HungUp);
    EXPECT_EQ(device->goneDetail(),
              (GoneDetail{GoneDetail::Kind::LinkDropped, "Nokia 6310i", "COM2"}));
    device->close();
}

// The GUI's 20 ms frames go on while a phone takes a second to connect: the connection is
// BlueZ's answers arriving through the event loop, never a wait on this thread. Prints the
// frames and the longest gap between two; checks only that the loop kept turning.
TEST_F(BluezPortsTest, TheEventLoopKeepsItsFramesWhileAPhoneConnects) {
    addPhone();
    // The delay is in milliseconds. At one frame every 20 ms, a second of connecting leaves room
    // for about 50 frames.
    mock(QStringLiteral("SetConnectDelay"), {PhoneAddress, 1000u});
    ports.list();
    QTimer frames;
    // Qt's default coarse timer may shift a 20 ms interval by 5 percent to save wake-ups, which
    // would blur the gaps measured here.
    frames.setTimerType(Qt::PreciseTimer);
    int ticks = 0;
    double longestGapMs = 0;
    auto last = Clock::now();
    QObject::connect(&frames, &QTimer::timeout, [&] {
        const auto now = Clock::now();
        longestGapMs =
            std::max(longestGapMs, std::chrono::duration<double, std::milli>(now - last).count());
        last = now;
        ++ticks;
    });
    OpenFailure failure;
    const auto clicked = Clock::now();
    // The first gap is counted from the click, so time that open itself spends on this thread
    // shows up in the longest gap.
    last = clicked;
    frames.start(20);
    auto device = open("COM2", failure);
    ASSERT_NE(device, nullptr);
    phone = awaitPhone();
    ASSERT_GE(phone, 0);
    frames.stop();
    const double connectingMs =
        std::chrono::duration<double, std::milli>(Clock::now() - clicked).count();
    // For example, 50 ticks in 1000 ms print as 50 frames per second; a loop held up for half of
    // that second would print about 25.
    std::cout << "[ figure ] while a phone took " << connectingMs << " ms to connect: " << ticks
              << " frames of 20 ms (" << ticks * 1000.0 / connectingMs
              << " per second, 50 wanted), the longest gap " << longestGapMs << " ms\n";
    EXPECT_GT(ticks, 0);
}

// The listing already knew that Bluetooth was off, so open fails at once and fills in the failure.
// In the next test the change comes after the listing, and open returns a device that ends by
// itself later.
TEST_F(BluezPortsTest, BluetoothSwitchedOffWhenTheListWasShownIsToldWhenOpening) {
    addPhone();
    mock(QStringLiteral("SetPowered"), {Adapter, false});
    ports.list();
    OpenFailure failure;
    EXPECT_EQ(open("COM2", failure), nullptr);
    EXPECT_EQ(failure.kind, OpenFailure::Kind::BluetoothOff);
    EXPECT_EQ(failure.device, "Nokia 6310i");
    EXPECT_EQ(failure.advice.kind, Advice::Kind::SwitchBluetoothOn);
}

// Changes since the list was shown are found out from BlueZ after opening, without waiting,
// and end the device with the phone's words.
TEST_F(BluezPortsTest, BluetoothSwitchedOffOrThePhoneUnpairedSinceTheListingEndsTheDevice) {
    const QString path = QStringLiteral("/org/bluez/hci0/dev_00_1B_DC_0F_AA_01");
    struct Case {
        const char* what;
        // Two of the changes capture the path by reference, so the cases must not outlive it.
        std::function<void()> change;
        GoneDetail::Kind says;
    };
    const Case cases[] = {
        {"switched off",
         [] {
             mock(QStringLiteral("SetPowered"), {Adapter, false});
         },
         GoneDetail::Kind::BluetoothOff},
        {"unpaired",
         [&] {
             // Changes the property on the phone's own object, which stays on the bus. The removed
             // case below takes the whole object away, and both have to read as a phone that is
             // not paired.
             mock(QStringLiteral("UpdateProperties"),
                  {QStringLiteral("org.bluez.Device1"),
                   QVariantMap{{QStringLiteral("Paired"), false}}},
                  path, QStringLiteral("org.freedesktop.DBus.Mock"));
         },
         GoneDetail::Kind::NotPaired},
        {"removed",
         [&] {
             mock(QStringLiteral("RemoveDevice"), {QVariant::fromValue(QDBusObjectPath(path))},
                  QStringLiteral("/org/bluez/hci0"), QStringLiteral("org.bluez.Adapter1"));
         },
         GoneDetail::Kind::NotPaired},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each change leaves the mock without a usable phone or adapter, so every round builds
        // them afresh.
        mock(QStringLiteral("Reset"), {}, QStringLiteral("/"),
             QStringLiteral("org.freedesktop.DBus.Mock"));
        mock(QStringLiteral("AddAdapter"), {Adapter, QStringLiteral("deskcar-test")});
        addPhone();
        // The listing must come before the change: it is what ties COM2 to the phone and records
        // the state that has gone out of date by the time of opening.
        ports.list();
        c.change();
        OpenFailure failure;
        auto device = open("COM2", failure);
        ASSERT_NE(device, nullptr);
        EXPECT_TRUE(pumpUntil([&] { return device->gone() != Gone::No; }));
        EXPECT_EQ(device->goneDetail(), (GoneDetail{c.says, "Nokia 6310i", "COM2"}));
    }
}

TEST_F(BluezPortsTest, AConnectionBlueZRefusesEndsTheDeviceWithThePhonesWords) {
    struct Case {
        const char* errorName;
        const char* errorMessage;
        GoneDetail::Kind says;
        const char* reason;
    };
    // The same error name can mean several things: Failed appears here with four different
    // outcomes, told apart by the message alone. Only the unrecognized one carries BlueZ's text
    // through as the reason.
    const Case cases[] = {
        {"org.bluez.Error.Failed", "Host is down", GoneDetail::Kind::OutOfReach, ""},
        {"org.bluez.Error.Failed", "br-connection-page-timeout", GoneDetail::Kind::OutOfReach, ""},
        {"org.bluez.Error.NotAvailable", "Operation currently not available",
         GoneDetail::Kind::ServiceUnavailable, ""},
        // The pairing gone on the phone's side, as BlueZ 5.66 and later say it.
        {"org.bluez.Error.Failed", "br-connection-key-missing", GoneDetail::Kind::PairingLost, ""},
        // Nothing on the phone to connect the profile to, as 5.66 and as 5.84 say it.
        {"org.bluez.Error.NotAvailable", "br-connection-profile-unavailable",
         GoneDetail::Kind::ServiceUnavailable, ""},
        {"org.bluez.Error.BREDR.ProfileUnavailable", "No more profiles to connect to",
         GoneDetail::Kind::ServiceUnavailable, ""},
        {"org.bluez.Error.NotReady", "Resource Not Ready", GoneDetail::Kind::BluetoothOff, ""},
        {"org.bluez.Error.Failed", "Something else", GoneDetail::Kind::Other, "Something else"},
    };
    addPhone();
    for (const Case& c : cases) {
        // The phone is added once, and each round replaces the error the mock will answer the next
        // connection attempt with.
        mock(QStringLiteral("SetConnectError"),
             {PhoneAddress, QString::fromLatin1(c.errorName), QString::fromLatin1(c.errorMessage)});
        // Every round lists and opens again, so a refused connection must not keep the next
        // attempt on the same name from starting.
        ports.list();
        OpenFailure failure;
        auto device = open("COM2", failure);
        ASSERT_NE(device, nullptr);
        EXPECT_TRUE(pumpUntil([&] { return device->gone() != Gone::No; })) << c.errorMessage;
        EXPECT_EQ(device->gone(), Gone::HungUp);
        EXPECT_EQ(device->goneDetail(), (GoneDetail{c.says, "Nokia 6310i", "COM2", c.reason}))
            << c.errorMessage;
        std::uint32_t errors = 0;
        CommStatus status;
        // Once the connection has failed, asking for the status fails too, which is how a caller
        // that only polls learns that the device has ended.
        EXPECT_FALSE(device->clearError(errors, status));
    }
}

TEST_F(BluezPortsTest, AConnectionNotUpWhenTheFirstCommandIsDueCountsAsNoAnswer) {
    addPhone();
    ports.list();
    OpenFailure failure;
    auto device = open("COM2", failure);
    ASSERT_NE(device, nullptr);
    const unsigned char command[] = "AT\r";
    std::uint32_t written = 0;
    // No events have been run since open, so BlueZ's answer cannot have been handled yet. The
    // write must fail at once instead of waiting or keeping the command for later. The length 3
    // leaves out the terminating zero.
    EXPECT_FALSE(device->write(command, 3, written));
    EXPECT_EQ(device->gone(), Gone::HungUp);
    EXPECT_EQ(device->goneDetail(),
              (GoneDetail{GoneDetail::Kind::NoAnswer, "Nokia 6310i", "COM2"}));
    // The connection that comes up afterwards is let go of at once.
    phone = awaitPhone();
    ASSERT_GE(phone, 0);
    // poll reports both arriving data and a hang-up. The read below tells them apart: 0 bytes
    // means the device closed its end, while a result of 1 would mean the command had been sent
    // after all.
    ASSERT_TRUE(pumpUntil([&] {
        pollfd closed{phone, POLLIN, 0};
        return ::poll(&closed, 1, 0) == 1;
    }));
    char byte;
    EXPECT_EQ(::read(phone, &byte, 1), 0);
}

// This computer ends the link (its Bluetooth settings, bluetoothctl disconnect): BlueZ asks the
// profile to let go, and from then on only the profile's copy of the socket keeps the link up.
// The device lets go at once, says so, and the next "Go !!" connects again.
TEST_F(BluezPortsTest, ALinkEndedOnThisComputerIsLetGoAtOnceAndReconnects) {
    const QString path = QStringLiteral("/org/bluez/hci0/dev_00_1B_DC_0F_AA_01");
    // Disconnect ends the whole link to the phone, DisconnectProfile only the serial service named
    // by its UUID. The device must give the same answer to both.
    const struct {
        const char* method;
        QVariantList arguments;
    } cases[] = {
        {"Disconnect", {}},
        {"DisconnectProfile", {QStringLiteral("00001101-0000-1000-8000-00805f9b34fb")}},
    };
    addPhone();
    // The phone is not added again between rounds, so the second round also proves that the same
    // phone can be opened after its link was ended here.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        ports.list();
        OpenFailure failure;
        auto device = open("COM2", failure);
        ASSERT_NE(device, nullptr);
        phone = awaitPhone();
        ASSERT_GE(phone, 0);
        ASSERT_EQ(::write(phone, "OK\r\n", 4), 4);
        ASSERT_TRUE(pumpUntil([&] { return queued(*device) == 4; }));
        unsigned char answer[4];
        std::uint32_t got = 0;
        // The answer is taken out before the link ends. Linux reports a reset to the peer when a
        // Unix socket is closed with bytes still unread, and the phone's read at the end of the
        // round expects a plain end of file.
        ASSERT_TRUE(device->read(answer, sizeof answer, got));

        // BlueZ calls back into this process before it answers: asked without waiting.
        QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.bluez"), path,
                                                           QStringLiteral("org.bluez.Device1"),
                                                           QString::fromLatin1(c.method));
        call.setArguments(c.arguments);
        QDBusPendingCall asked = QDBusConnection::systemBus().asyncCall(call);
        ASSERT_TRUE(pumpUntil([&] { return asked.isFinished(); }));
        EXPECT_FALSE(asked.isError()) << asked.error().message().toStdString();
        // Checked as soon as BlueZ's reply is in, with no further events run: the device has to
        // have let go by the time the disconnect is answered.
        EXPECT_EQ(device->gone(), Gone::HungUp);
        EXPECT_EQ(device->goneDetail(),
                  (GoneDetail{GoneDetail::Kind::EndedHere, "Nokia 6310i", "COM2"}));
        std::uint32_t errors = 0;
        CommStatus status;
        EXPECT_FALSE(device->clearError(errors, status));
        // The mock has closed its copy: the phone sees the end only because the device has
        // closed its own, before anyone closed the device.
        pollfd ended{phone, POLLIN, 0};
        // This poll blocks without running events, so it cannot be the event loop that closes the
        // device's socket from here on.
        ASSERT_EQ(::poll(&ended, 1, 5000), 1);
        char byte;
        EXPECT_EQ(::read(phone, &byte, 1), 0);
        device->close();
        ::close(phone);
        phone = -1;
    }
}

// Another program already serves the serial profile: BlueZ will not register a second one.
TEST_F(BluezPortsTest, ASerialProfileAnotherProgramServesIsToldSo) {
    // A second connection under its own name gets its own unique bus name, so to BlueZ the
    // registration comes from a different program although it is made by this process.
    QDBusConnection other = QDBusConnection::connectToBus(
        QString::fromLocal8Bit(std::getenv("DBUS_SYSTEM_BUS_ADDRESS")), QStringLiteral("other"));
    ASSERT_TRUE(other.isConnected());
    QDBusMessage registration = QDBusMessage::createMethodCall(
        QStringLiteral("org.bluez"), QStringLiteral("/org/bluez"),
        QStringLiteral("org.bluez.ProfileManager1"), QStringLiteral("RegisterProfile"));
    registration << QVariant::fromValue(QDBusObjectPath(QStringLiteral("/other/serial")))
                 << QStringLiteral("00001101-0000-1000-8000-00805f9b34fb") << QVariantMap{};
    // This registration must succeed before the phone is opened, or the device's own would be the
    // first and would not be refused.
    ASSERT_EQ(other.call(registration).type(), QDBusMessage::ReplyMessage);
    addPhone();
    ports.list();
    OpenFailure failure;
    auto device = open("COM2", failure);
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(pumpUntil([&] { return device->gone() != Gone::No; }));
    EXPECT_EQ(device->goneDetail(),
              (GoneDetail{GoneDetail::Kind::ProfileTaken, "Nokia 6310i", "COM2"}));
    // Qt closes the connection only when the last handle to it is gone as well, which here is the
    // local one at the end of the test.
    QDBusConnection::disconnectFromBus(QStringLiteral("other"));
}

// BlueZ's errors, by name or by message, sorted into what the user can do about them; the
// rest keep BlueZ's own words.
TEST(BluetoothConnectFailure, SortsBlueZsErrorsByWhatTheUserCanDo) {
    using Kind = GoneDetail::Kind;
    // An empty message means that the name alone must decide; for Failed the message does. An
    // error of unknown kind keeps its message as the reason, or its name when the message is
    // empty, as the last two rows show.
    const struct {
        const char* errorName;
        const char* errorMessage;
        Kind kind;
        const char* reason;
    } cases[] = {
        {"org.bluez.Error.NotReady", "", Kind::BluetoothOff, ""},
        {"org.bluez.Error.Failed", "adapter-not-powered", Kind::BluetoothOff, ""},
        {"org.bluez.Error.DoesNotExist", "", Kind::NotPaired, ""},
        {"org.bluez.Error.AuthenticationFailed", "Authentication Failed", Kind::NotPaired, ""},
        {"org.bluez.Error.Failed", "Host is down", Kind::OutOfReach, ""},
        {"org.freedesktop.DBus.Error.NoReply", "", Kind::OutOfReach, ""},
        {"org.bluez.Error.NotAvailable", "", Kind::ServiceUnavailable, ""},
        {"org.bluez.Error.BREDR.ProfileUnavailable", "No more profiles to connect to",
         Kind::ServiceUnavailable, ""},
        {"org.bluez.Error.Failed", "br-connection-key-missing", Kind::PairingLost, ""},
        {"org.bluez.Error.NotPermitted", "UUID already registered", Kind::ProfileTaken, ""},
        {"org.bluez.Error.Failed", "br-connection-adapter-not-powered", Kind::BluetoothOff, ""},
        {"org.bluez.Error.AuthenticationRejected", "Authentication Rejected", Kind::NotPaired, ""},
        {"org.bluez.Error.Failed", "br-connection-not-suuported-by-remote", Kind::ServiceRefused,
         ""},
        {"org.bluez.Error.Failed", "br-connection-refused", Kind::ServiceRefused, ""},
        {"org.bluez.Error.Failed", "br-connection-busy", Kind::ServiceInUse, ""},
        {"org.bluez.Error.Failed", "br-connection-already-connected", Kind::ServiceInUse, ""},
        {"org.bluez.Error.Failed", "br-connection-timeout", Kind::OutOfReach, ""},
        {"org.bluez.Error.Failed", "Connection refused", Kind::ServiceRefused, ""},
        {"org.bluez.Error.AlreadyConnected", "", Kind::ServiceInUse, ""},
        {"org.bluez.Error.InProgress", "In Progress", Kind::ServiceInUse, ""},
        {"org.bluez.Error.Failed", "Something else", Kind::Other, "Something else"},
        {"org.bluez.Error.Strange", "", Kind::Other, "org.bluez.Error.Strange"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(bluetoothConnectFailure("Nokia 6310i", "COM2", c.errorName, c.errorMessage),
                  (GoneDetail{c.kind, "Nokia 6310i", "COM2", c.reason}))
            << c.errorName << " " << c.errorMessage;
}

} // namespace
} // namespace serial
