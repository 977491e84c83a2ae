#include "socket_device.h"

#include <serial/bluez_ports.h>

#include <unistd.h>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusUnixFileDescriptor>
#include <QDBusVirtualObject>
#include <QMap>
#include <QVariantMap>
#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <optional>

namespace serial {

namespace {

const QString Service = QStringLiteral("org.bluez");
const QString AdapterInterface = QStringLiteral("org.bluez.Adapter1");
const QString DeviceInterface = QStringLiteral("org.bluez.Device1");
const QString ProfileInterface = QStringLiteral("org.bluez.Profile1");
const QString ProfileManagerInterface = QStringLiteral("org.bluez.ProfileManager1");

// The serial services a phone's keypad can be reached through, the first preferred.
const QString SerialPortService = QStringLiteral("00001101-0000-1000-8000-00805f9b34fb");
const QString DialUpService = QStringLiteral("00001103-0000-1000-8000-00805f9b34fb");

// Reading BlueZ's objects is a local call; this bounds how long a stuck daemon can hold the
// window when the port list opens.
constexpr int ScanTimeoutMs = 1000;

using Interfaces = QMap<QString, QVariantMap>;
using ManagedObjects = QMap<QDBusObjectPath, Interfaces>;

// What BlueZ said about one phone at the time of a query. It is a plain copy, so a listing and a
// device can each keep one without tying it to the Scan it came from.
struct Phone {
    QString path;
    std::string alias;
    // The UUID picked by serialService(), used both to register the profile and to name the
    // service in ConnectProfile, so the two requests agree.
    QString service;
    bool paired = false;
    // Taken from the Bluetooth adapter the phone belongs to, not from the phone: true says that
    // Bluetooth is on here, not that the phone is in reach.
    bool powered = false;
};

// `reached` tells an unanswered query from an answer without phones. The device reports the first
// as a failure of kind Other and the second as a phone that is not paired.
struct Scan {
    bool reached = false; // BlueZ answered
    std::vector<Phone> phones;
};

// The outer loop runs over the wanted services, so preference beats the phone's own order: a phone
// listing Dial-up before Serial Port still gives Serial Port. The constant is returned rather than
// the phone's spelling, which may differ in case. Empty means that neither is offered.
QString serialService(const QStringList& uuids) {
    for (const QString& wanted : {SerialPortService, DialUpService}) {
        for (const QString& uuid : uuids) {
            if (uuid.compare(wanted, Qt::CaseInsensitive) == 0)
                return wanted;
        }
    }
    return {};
}

// Shared by the blocking query in BluezPorts::list() and the asynchronous one in BluetoothDevice,
// so that both answers can be read by phonesIn().
QDBusMessage managedObjectsCall() {
    return QDBusMessage::createMethodCall(Service, QStringLiteral("/"),
                                          QStringLiteral("org.freedesktop.DBus.ObjectManager"),
                                          QStringLiteral("GetManagedObjects"));
}

// The phones BlueZ knows that offer a serial service, paired or not, in the order of their
// object paths (so an unchanged system gives the same names each time), from its answer to
// managedObjectsCall().
Scan phonesIn(const QDBusMessage& reply) {
    Scan scan;
    // An error reply, a timeout included, ends here with `reached` still false.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return scan;
    scan.reached = true;
    const auto objects = qdbus_cast<ManagedObjects>(reply.arguments().at(0));
    for (auto object = objects.begin(); object != objects.end(); ++object) {
        const auto device = object->find(DeviceInterface);
        if (device == object->end())
            continue;
        const QString service =
            serialService(device->value(QStringLiteral("UUIDs")).toStringList());
        if (service.isEmpty())
            continue;
        Phone phone;
        phone.path = object.key().path();
        phone.alias = device->value(QStringLiteral("Alias")).toString().toStdString();
        if (phone.alias.empty())
            phone.alias = device->value(QStringLiteral("Address")).toString().toStdString();
        phone.service = service;
        phone.paired = device->value(QStringLiteral("Paired")).toBool();
        // The phone names its adapter by object path, and the adapter is another entry of the same
        // answer. When that entry or its Powered property is absent, the phone counts as switched
        // off.
        const QDBusObjectPath adapter =
            qvariant_cast<QDBusObjectPath>(device->value(QStringLiteral("Adapter")));
        const auto adapterObject = objects.find(adapter);
        phone.powered =
            adapterObject != objects.end() &&
            adapterObject->value(AdapterInterface).value(QStringLiteral("Powered")).toBool();
        scan.phones.push_back(std::move(phone));
    }
    return scan;
}

// The result points into `scan` and is valid only as long as that scan lives and its list is
// unchanged.
const Phone* findPhone(const Scan& scan, const QString& path) {
    const auto phone = std::find_if(scan.phones.begin(), scan.phones.end(),
                                    [&path](const Phone& p) { return p.path == path; });
    return phone == scan.phones.end() ? nullptr : &*phone;
}

// Only the text is lowered, so the words must be given in lower case. They match anywhere in the
// text: "notready" is found in "org.bluez.Error.NotReady".
bool mentions(const std::string& text, std::initializer_list<const char*> words) {
    std::string lower = text;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return std::any_of(words.begin(), words.end(), [&lower](const char* word) {
        return lower.find(word) != std::string::npos;
    });
}

// The profile object BlueZ hands the connected socket to. Qt's virtual objects need no
// generated code, which keeps this piece to one source file.
class ProfileObject final : public QDBusVirtualObject {
public:
    // Takes the connection's socket, or closes it and says it is not wanted.
    std::function<bool(int fd)> connected;
    std::function<void()> disconnected;

    // Written by hand, so it has to be kept in step with the methods and arguments handleMessage()
    // takes.
    QString introspect(const QString&) const override {
        return QStringLiteral(
            "<interface name=\"org.bluez.Profile1\">"
            "<method name=\"Release\"/>"
            "<method name=\"NewConnection\"><arg type=\"o\" direction=\"in\"/>"
            "<arg type=\"h\" direction=\"in\"/><arg type=\"a{sv}\" direction=\"in\"/></method>"
            "<method name=\"RequestDisconnection\"><arg type=\"o\" direction=\"in\"/></method>"
            "</interface>");
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& bus) override {
        if (message.interface() != ProfileInterface)
            return false;
        if (message.member() == QLatin1String("NewConnection")) {
            const auto fd = message.arguments().size() >= 2
                                ? qvariant_cast<QDBusUnixFileDescriptor>(message.arguments().at(1))
                                : QDBusUnixFileDescriptor();
            if (!fd.isValid()) {
                bus.send(message.createErrorReply(QStringLiteral("org.bluez.Error.Rejected"),
                                                  QStringLiteral("no socket")));
                return true;
            }
            // The descriptor in the message closes with it. A connection nobody will use is
            // refused, so that BlueZ lets go of its own copy of it too.
            if (connected && connected(::dup(fd.fileDescriptor())))
                bus.send(message.createReply());
            else
                bus.send(message.createErrorReply(QStringLiteral("org.bluez.Error.Rejected"),
                                                  QStringLiteral("not wanted")));
            return true;
        }
        if (message.member() == QLatin1String("RequestDisconnection")) {
            // BlueZ takes the answer to mean the socket is closed.
            if (disconnected)
                disconnected();
            bus.send(message.createReply());
            return true;
        }
        if (message.member() == QLatin1String("Release")) {
            bus.send(message.createReply());
            return true;
        }
        return false;
    }
};

// A phone's serial service, connecting or connected. Until BlueZ hands the socket over it
// behaves as a line-less device that has received nothing; a write then means the first
// command is due, and a phone that has not connected by then has not answered.
class BluetoothDevice final : public SerialDevice {
public:
    BluetoothDevice(QDBusConnection bus, const Phone& phone, std::string port)
        : bus_(std::move(bus)), phone_(phone), port_(std::move(port)) {
        static int links = 0;
        profilePath_ = QStringLiteral("/org/deskcar/bluetooth/link%1").arg(++links);
        profile_.connected = [this](int fd) { return connected(fd); };
        profile_.disconnected = [this] { letGo(); };
        if (!bus_.registerVirtualObject(profilePath_, &profile_)) {
            fail(GoneDetail::Kind::ProfileRefused);
            return;
        }
        // Bluetooth may have been switched off, or the phone unpaired, since the list was
        // shown: BlueZ is asked again, without waiting for it here.
        whenAnswered(managedObjectsCall(), [this](const QDBusMessage& reply) {
            const Scan scan = phonesIn(reply);
            const Phone* now = findPhone(scan, phone_.path);
            if (!scan.reached)
                fail(bluetoothConnectFailure(phone_.alias, port_, {}, {}));
            else if (now == nullptr || !now->paired)
                fail(bluetoothConnectFailure(phone_.alias, port_, "org.bluez.Error.DoesNotExist",
                                             {}));
            else if (!now->powered)
                fail(bluetoothConnectFailure(phone_.alias, port_, "org.bluez.Error.NotReady", {}));
            else
                registerProfile();
        });
    }

    ~BluetoothDevice() override { close(); }

    // Most calls below follow one pattern: the socket answers once there is one, and until then
    // waiting() gives success while the attempt is alive and failure after it ended or the device
    // was closed.
    bool setupQueues(std::uint32_t in, std::uint32_t out) override {
        return socket_ ? socket_->setupQueues(in, out) : waiting();
    }
    bool purge(std::uint32_t flags) override { return socket_ ? socket_->purge(flags) : waiting(); }
    bool getState(LineSettings& settings) override {
        if (socket_)
            return socket_->getState(settings);
        settings = settings_;
        return waiting();
    }
    // Settings made before the socket exists are kept, read back by getState() and applied in
    // connected().
    bool setState(const LineSettings& settings) override {
        if (socket_)
            return socket_->setState(settings);
        settings_ = settings;
        return waiting();
    }
    bool clearError(std::uint32_t& errors, CommStatus& status) override {
        // Cleared first, so that while connecting the caller sees no errors and nothing queued,
        // and has nothing to read.
        errors = 0;
        status = {};
        return socket_ ? socket_->clearError(errors, status) || lost() : waiting();
    }
    bool modemStatus(std::uint32_t& bits) override {
        bits = 0;
        if (socket_)
            return socket_->modemStatus(bits) || lost();
        if (!waiting())
            return false;
        // Reports the clear-to-send and data-set-ready lines as held while the link is coming up.
        // Once the attempt has failed the call returns false with no bits set.
        bits = ModemCtsOn | ModemDsrOn;
        return true;
    }
    bool escape(std::uint32_t function) override {
        return socket_ ? socket_->escape(function) : waiting();
    }
    bool read(unsigned char* buffer, std::uint32_t count, std::uint32_t& delivered) override {
        delivered = 0;
        return socket_ ? socket_->read(buffer, count, delivered) || lost() : waiting();
    }
    // The phone session's first command falls due 2000 ms after its start. If there is still no
    // socket then, this write ends the attempt as NoAnswer and returns false with nothing written,
    // and a socket arriving later is closed by connected().
    bool write(const unsigned char* data, std::uint32_t count, std::uint32_t& written) override {
        written = 0;
        if (socket_)
            return socket_->write(data, count, written) || lost();
        if (waiting())
            fail(GoneDetail::Kind::NoAnswer);
        return false;
    }
    void setWriteTimeout(std::uint32_t milliseconds) override {
        writeTimeoutMs_ = milliseconds;
        if (socket_)
            socket_->setWriteTimeout(milliseconds);
    }
    // Also the place where a lost socket is noticed: the socket is asked while no loss is on
    // record, and its loss is recorded here as LinkDropped. The result is HungUp for every kind of
    // failure; goneDetail() tells them apart.
    Gone gone() override {
        if (socket_ && gone_ == Gone::No && socket_->gone() != Gone::No)
            hangUp();
        return gone_;
    }
    GoneDetail goneDetail() override {
        // Refreshes the state first, so a loss nobody has asked about yet is already in the
        // detail.
        gone();
        return detail_;
    }
    // Returns true only for the first close of a link that was still usable. The destructor calls
    // it too, so an explicit close before destruction does no harm.
    bool close() override {
        if (closed_)
            return false;
        closed_ = true;
        // Must come before the socket is closed, since gone() asks the socket about its link.
        const bool wasUsable = gone() == Gone::No;
        if (socket_)
            socket_->close();
        bus_.unregisterObject(profilePath_);
        // BlueZ drops the profile's connections with it; nothing here waits for that.
        if (registered_) {
            QDBusMessage release = QDBusMessage::createMethodCall(
                Service, QStringLiteral("/org/bluez"), ProfileManagerInterface,
                QStringLiteral("UnregisterProfile"));
            release << QVariant::fromValue(QDBusObjectPath(profilePath_));
            bus_.send(release);
        }
        // The handlers capture this device, so none may be left to run once it is closed.
        profile_.connected = nullptr;
        profile_.disconnected = nullptr;
        return wasUsable;
    }

private:
    // Runs when the second query found the phone paired and its adapter on. The service is
    // requested only after BlueZ has accepted the profile, since it needs somewhere to deliver the
    // socket.
    void registerProfile() {
        QVariantMap options;
        options.insert(QStringLiteral("Role"), QStringLiteral("client"));
        options.insert(QStringLiteral("Name"), QStringLiteral("deskcar"));
        QDBusMessage registration = QDBusMessage::createMethodCall(
            Service, QStringLiteral("/org/bluez"), ProfileManagerInterface,
            QStringLiteral("RegisterProfile"));
        registration << QVariant::fromValue(QDBusObjectPath(profilePath_)) << phone_.service
                     << options;
        whenAnswered(registration, [this](const QDBusMessage& reply) {
            if (reply.type() == QDBusMessage::ErrorMessage) {
                failBy(reply);
                return;
            }
            // Tells close() that there is a profile to take back from BlueZ.
            registered_ = true;
            QDBusMessage connect = QDBusMessage::createMethodCall(
                Service, phone_.path, DeviceInterface, QStringLiteral("ConnectProfile"));
            connect << phone_.service;
            // Success needs no action: the socket comes separately, through NewConnection, and may
            // already be here when this answer arrives.
            whenAnswered(connect, [this](const QDBusMessage& answer) {
                if (answer.type() == QDBusMessage::ErrorMessage)
                    failBy(answer);
            });
        });
    }

    // While BlueZ connects, every call succeeds with nothing to say, unless the attempt failed.
    bool waiting() const { return !closed_ && gone_ == Gone::No; }

    // Used as `call || lost()` after a failed socket call: it records the loss if the socket is
    // gone, and its false keeps the call's result a failure.
    bool lost() {
        gone();
        return false;
    }

    bool connected(int fd) {
        if (fd < 0)
            return false;
        if (socket_ || !waiting()) {
            // A connection that came too late, or a second one: nobody will use it.
            ::close(fd);
            return false;
        }
        socket_ = std::make_unique<SocketDevice>(fd);
        socket_->setState(settings_);
        socket_->setWriteTimeout(writeTimeoutMs_);
        return true;
    }

    void hangUp() { fail(GoneDetail::Kind::LinkDropped); }

    // BlueZ asks for the link back when this computer ends it (Disconnect, DisconnectProfile,
    // RemoveDevice): from then on the profile owns the socket, and the link stays up until the
    // profile closes it. Closed here at once, whatever the caller does next.
    void letGo() {
        if (!socket_)
            return;
        socket_->close();
        socket_.reset();
        fail(GoneDetail::Kind::EndedHere);
    }

    void fail(GoneDetail::Kind kind) { fail(GoneDetail{kind, phone_.alias, port_}); }

    void fail(GoneDetail detail) {
        // The first failure stands. When a write has already given up as NoAnswer, a later timeout
        // error from BlueZ does not replace that reason.
        if (gone_ != Gone::No)
            return;
        gone_ = Gone::HungUp;
        detail_ = std::move(detail);
    }

    void failBy(const QDBusMessage& error) {
        // An answer for a link that has since connected, or been given up, changes nothing.
        if (socket_ || closed_)
            return;
        fail(bluetoothConnectFailure(phone_.alias, port_, error.errorName().toStdString(),
                                     error.errorMessage().toStdString()));
    }

    // The watcher is a child of `profile_`, which is also the context of the connection, so
    // destroying the device drops outstanding answers and no callback runs on a dead `this`.
    template <typename Answered> void whenAnswered(const QDBusMessage& call, Answered answered) {
        auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), &profile_);
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &profile_,
                         [watcher, answered](QDBusPendingCallWatcher*) {
                             // Deletion waits for the event loop, so the watcher's reply can still
                             // be read on the next line.
                             watcher->deleteLater();
                             answered(watcher->reply());
                         });
    }

    QDBusConnection bus_;
    Phone phone_;
    std::string port_;
    QString profilePath_;
    // Owns the watchers of calls still unanswered, and its address is what the bus has registered
    // for `profilePath_`.
    ProfileObject profile_;
    std::unique_ptr<SocketDevice> socket_;
    LineSettings settings_;
    // In force for the new socket unless setWriteTimeout() was called before it arrived.
    std::uint32_t writeTimeoutMs_ = 100;
    Gone gone_ = Gone::No;
    GoneDetail detail_;
    bool registered_ = false;
    bool closed_ = false;
};

} // namespace

GoneDetail bluetoothConnectFailure(const std::string& alias, const std::string& port,
                                   const std::string& errorName, const std::string& errorMessage) {
    // BlueZ's answers to RegisterProfile and ConnectProfile, by error name and message: the
    // names of device.c and error.c (org.bluez.Error.*, and from 5.84 org.bluez.Error.BREDR.*),
    // the connection failures of 5.66 and later as "br-connection-..." messages, and the
    // system's own words (strerror) that earlier versions and the D-Bus daemon give.
    GoneDetail detail{GoneDetail::Kind::Other, alias, port};
    const std::string said = errorName + " " + errorMessage;
    if (mentions(said, {"notready", "not ready", "powered off", "adapter-not-powered"}))
        detail.kind = GoneDetail::Kind::BluetoothOff;
    else if (mentions(said, {"key-missing", "keymissing", "key missing"}))
        detail.kind = GoneDetail::Kind::PairingLost;
    else if (mentions(said, {"doesnotexist", "does not exist", "not paired", "authenticationfailed",
                             "authentication failed", "authenticationrejected",
                             "authenticationcanceled", "authenticationtimeout", "unknownobject"}))
        detail.kind = GoneDetail::Kind::NotPaired;
    else if (mentions(said, {"host is down", "page-timeout", "page timeout", "timed out", "timeout",
                             "no route", "unreachable", "noreply"}))
        detail.kind = GoneDetail::Kind::OutOfReach;
    // Registering a serial profile that another program has registered already.
    else if (mentions(said, {"notpermitted", "already registered"}))
        detail.kind = GoneDetail::Kind::ProfileTaken;
    // 5.66 says it as NotAvailable "br-connection-profile-unavailable", 5.84 as
    // BREDR.ProfileUnavailable "No more profiles to connect to": nothing on the phone that
    // BlueZ could connect this profile to.
    else if (mentions(said, {"notavailable", "not available", "profile-unavailable",
                             "profileunavailable", "no more profiles"}))
        detail.kind = GoneDetail::Kind::ServiceUnavailable;
    // "not-suuported": the message for a service the phone does not support, spelt so in
    // some BlueZ releases.
    else if (mentions(said, {"refused", "notsupported", "not supported", "not-supported",
                             "not-suuported", "rejected", "permission denied", "notauthorized"}))
        detail.kind = GoneDetail::Kind::ServiceRefused;
    else if (mentions(said, {"alreadyconnected", "already connected", "already-connected",
                             "inprogress", "busy", "concurrent-connection-limit"}))
        detail.kind = GoneDetail::Kind::ServiceInUse;
    else
        detail.reason = errorMessage.empty() ? errorName : errorMessage;
    return detail;
}

class BluezPortsPrivate {
public:
    explicit BluezPortsPrivate(SerialPorts& wired) : wired(wired) {
        // Without an application object there is no event loop for BlueZ's answers.
        if (QCoreApplication::instance() != nullptr)
            bus = QDBusConnection::systemBus();
    }

    // Held by reference: the other backend must outlive BluezPorts, whose destructor still writes
    // to it.
    SerialPorts& wired;
    // Unset without an application object; listing and opening then give what the other backend
    // gives.
    std::optional<QDBusConnection> bus;
    // The names the last listing gave to Bluetooth phones, with the phones as they were then.
    std::map<std::string, Phone> named;
};

// Takes over the other backend's handler to pass its notices on. Ours is looked up at each notice,
// so it may be set after construction.
BluezPorts::BluezPorts(SerialPorts& wired) : d(std::make_unique<BluezPortsPrivate>(wired)) {
    wired.OnPassedOver = [this](const SkippedDirectory& skipped) {
        if (OnPassedOver)
            OnPassedOver(skipped);
    };
}

BluezPorts::~BluezPorts() {
    // The handler captures this object and must not outlive it.
    d->wired.OnPassedOver = nullptr;
}

std::vector<PortDescription> BluezPorts::list() {
    std::vector<PortDescription> listing = d->wired.list();
    // Cleared before the early return, so that without a bus no name from an earlier listing still
    // leads to a phone.
    d->named.clear();
    if (!d->bus || !d->bus->isConnected())
        return listing;
    // The other backend's listing waits on the system too; this wait is bounded.
    const Scan scan = phonesIn(d->bus->call(managedObjectsCall(), QDBus::Block, ScanTimeoutMs));
    // Moves only forward, pairing phones in path order with undescribed names. If COM1 is
    // described and COM2 and COM3 are not, two paired phones get COM2 and COM3, and a third is
    // left out because no name remains.
    auto free = listing.begin();
    for (const Phone& phone : scan.phones) {
        if (!phone.paired)
            continue;
        free = std::find_if(free, listing.end(),
                            [](const PortDescription& port) { return port.description.empty(); });
        if (free == listing.end())
            break;
        free->description = {phone.powered ? Description::Kind::BluetoothPhone
                                           : Description::Kind::BluetoothPhoneOff,
                             {},
                             phone.alias};
        // open() relies on this entry: a name that was not given to a phone in the latest listing
        // goes to the other backend.
        d->named[free->name] = phone;
    }
    return listing;
}

std::unique_ptr<SerialDevice> BluezPorts::open(const std::string& name, OpenFailure& failure) {
    const auto named = d->named.find(name);
    if (named == d->named.end() || !d->bus)
        return d->wired.open(name, failure);
    const Phone& phone = named->second;
    // What the list showed is told at once; what changed since, the device finds out from
    // BlueZ without holding the window.
    if (!phone.powered) {
        failure.kind = OpenFailure::Kind::BluetoothOff;
        failure.device = phone.alias;
        failure.advice = {Advice::Kind::SwitchBluetoothOn};
        return nullptr;
    }
    // The device copies the phone, so a later listing may clear `named` while the link is in use.
    // It is returned before any connection exists, and later failures show through gone() and
    // goneDetail(), not through `failure`.
    return std::make_unique<BluetoothDevice>(*d->bus, phone, name);
}

} // namespace serial
