#include <comm/comm.h>
#include <toolkit/application.h>
#include <toolkit/timer.h>

#include <algorithm>
#include <string>

namespace comm {

namespace {

constexpr unsigned PollInterval = 10; // ms
constexpr std::uint32_t QueueSize = 4096;

// Weights in the event mask: the values of the Windows EV_ constants for the same lines.
constexpr std::uint32_t EvCts = 0x0008;
constexpr std::uint32_t EvDsr = 0x0010;
constexpr std::uint32_t EvRlsd = 0x0020;
constexpr std::uint32_t EvRing = 0x0100;

} // namespace

TComm::TComm(toolkit::Component* Owner, serial::SerialPorts& ports)
    : toolkit::Component(Owner), ports_(ports) {
    timer_ = Create<toolkit::Timer>();
    timer_->SetEnabled(false);
    timer_->SetInterval(PollInterval);
    timer_->OnTimer = [this](toolkit::Object* Sender) { ProcTimer(Sender); };
}

TComm::~TComm() {
    CloseComm();
}

void TComm::SetCommPort(TComPortNumber value) {
    // Takes effect at the next open; the device in use stays.
    commPort_ = value;
}

void TComm::settingChanged() {
    if (device_)
        writeLineSettings();
}

void TComm::SetBaudRate(TBaudRate value) {
    if (value == baudRate_)
        return;
    baudRate_ = value;
    settingChanged();
}

void TComm::SetHwHandShaking(THwHandShaking value) {
    if (value == hwHandShaking_)
        return;
    hwHandShaking_ = value;
    settingChanged();
}

void TComm::SetSwHandShaking(TSwHandShaking value) {
    if (value == swHandShaking_)
        return;
    swHandShaking_ = value;
    settingChanged();
}

void TComm::SetDataBits(TDataBits value) {
    if (value == dataBits_)
        return;
    dataBits_ = value;
    settingChanged();
}

void TComm::SetParity(TParity value) {
    if (value == parity_)
        return;
    parity_ = value;
    settingChanged();
}

void TComm::SetStopBits(TStopBits value) {
    if (value == stopBits_)
        return;
    stopBits_ = value;
    settingChanged();
}

void TComm::writeLineSettings() {
    serial::LineSettings dcb;
    if (!device_ || !device_->getState(dcb))
        return;
    dcb.BaudRate = static_cast<std::uint32_t>(baudRate_);
    dcb.fBinary = true;
    dcb.Parity = parity_;
    parityCheck_ = parity_ != None;
    // The parity bit is generated, but received bytes are not tested against it.
    if (parityCheck_)
        dcb.fParity = false;
    // "No handshaking" must clear what the device may come up with (a pty, and some ports,
    // start with XON/XOFF on), or the flow-control bytes 0x11 and 0x13 never arrive.
    switch (hwHandShaking_) {
    case hhNone:
        dcb.fRtsControl = serial::RtsControlDisable;
        dcb.fOutxCtsFlow = false;
        break;
    case hhNoneRTSON:
        dcb.fRtsControl = serial::RtsControlEnable;
        dcb.fOutxCtsFlow = false;
        break;
    case hhRTSCTS:
        dcb.fRtsControl = serial::RtsControlHandshake;
        dcb.fOutxCtsFlow = true;
        break;
    }
    const bool xonXoff = swHandShaking_ != shNone;
    dcb.fOutX = xonXoff;
    dcb.fInX = xonXoff;
    dcb.ByteSize = static_cast<std::uint8_t>(dataBits_ + 5);
    dcb.StopBits = stopBits_;
    device_->setState(dcb);
}

void TComm::OpenComm() {
    const std::string name = "COM" + std::to_string(static_cast<unsigned>(commPort_) + 1);
    serial::OpenFailure failure;
    auto device = ports_.open(name, failure);
    if (!device) {
        // Stay Closed: with no device there is nothing to poll, and the caller can say why.
        lastOpenFailure_ = std::move(failure);
        return;
    }
    lastOpenFailure_.reset();
    linesHeld_ = false;
    linkLoss_ = LinkLoss::None;
    linkLossDetail_ = {};
    lossRaised_ = false;
    refusingSince_.reset();
    device->setupQueues(QueueSize, QueueSize);
    device_ = std::move(device);
    device_->purge(serial::PurgeTxAbort | serial::PurgeRxAbort | serial::PurgeTxClear |
                   serial::PurgeRxClear);
    writeLineSettings();
    dtrState_ = true;
    SetDTRStatus(true);
    SetRTSStatus(rtsState_);
    portOpen_ = true;
    timer_->SetEnabled(true);
    // Without this, a receive on the first tick would see the lines as all low and the main
    // window would cut a live link.
    GetModemState();
}

void TComm::CloseComm() {
    if (!device_)
        return;
    device_->close();
    device_.reset();
    portOpen_ = false;
}

void TComm::SetPortOpen(bool Open) {
    // A second open changes nothing: the port stays open and polled, since without polling
    // its session would neither hear the phone nor notice the link's loss.
    if (Open && portOpen_) {
        fail(Failure::AlreadyOpen);
        return;
    }
    timer_->SetEnabled(false);
    if (!Open) {
        CloseComm();
        return;
    }
    OpenComm();
}

void TComm::SetDTRStatus(bool value) {
    dtrState_ = value;
    if (device_)
        device_->escape(value ? serial::RaiseDtr : serial::LowerDtr);
}

void TComm::SetRTSStatus(bool value) {
    rtsState_ = value;
    if (device_)
        device_->escape(value ? serial::RaiseRts : serial::LowerRts);
}

TComm::Status TComm::queryStatus() {
    Status result;
    serial::CommStatus status;
    if (!device_)
        return {};
    if (!device_->clearError(result.errors, status)) {
        checkGone();
        return {};
    }
    result.queued = status.cbInQue;
    return result;
}

void TComm::checkGone() {
    if (!device_)
        return;
    const bool first = linkLoss_ == LinkLoss::None;
    switch (device_->gone()) {
    case serial::Gone::No:
        return;
    case serial::Gone::Removed:
        lose(LinkLoss::Removed);
        break;
    case serial::Gone::HungUp:
        lose(LinkLoss::HungUp);
        break;
    }
    if (first)
        linkLossDetail_ = device_->goneDetail();
}

void TComm::lose(LinkLoss reason) {
    if (linkLoss_ == LinkLoss::None)
        linkLoss_ = reason;
}

bool TComm::raiseLinkLost() {
    if (linkLoss_ != LinkLoss::None && !lossRaised_) {
        lossRaised_ = true;
        if (listener_ != nullptr)
            listener_->linkLost(linkLoss_);
        if (auto handler = OnLinkLost; handler && device_)
            handler(this);
    }
    return device_ != nullptr;
}

void TComm::fail(Failure failure) {
    if (auto handler = OnFailure)
        handler(this, failure);
}

void TComm::ProcTimer(toolkit::Object*) {
    if (!device_ || ticksRunning_ >= MaxTickNesting)
        return;
    // Counted down however the tick ends: a handler's exception leaves through it.
    struct Running {
        int& count;
        explicit Running(int& ticks) : count(ticks) { ++count; }
        ~Running() { --count; }
        Running(const Running&) = delete;
        Running& operator=(const Running&) = delete;
    } running(ticksRunning_);
    const Status status = queryStatus();
    errorMask_ = status.errors;
    // A lost link ends the tick once its handler has closed the port: the steps below would
    // only fail on it, or report a closed port that nobody is using.
    if (!raiseLinkLost())
        return;
    if (listener_ != nullptr) {
        // The session hears the phone before it judges the time: an answer that waited in the
        // queue through a stall still counts.
        if (status.queued > 0)
            ReadProcess();
        if (linkLoss_ != LinkLoss::None && !raiseLinkLost())
            return;
        listener_->polled();
        if (!device_)
            return;
    }
    if (rThreshold_ > 0 && status.queued >= static_cast<std::uint32_t>(rThreshold_))
        ReceiveData();
    if (linkLoss_ != LinkLoss::None && !raiseLinkLost())
        return;
    // Handlers may close the port or read from it from here on; each step looks again.
    GetModemState();
    if (linkLoss_ != LinkLoss::None && !raiseLinkLost())
        return;
    App().ProcessMessages();
    // Messages are processed again only after a handler has run: with none, the queue was
    // emptied a moment ago, and asking again costs a round trip to the window system (Wine
    // takes one to its server for every look at an empty queue).
    if (eventMask_ != 0 && OnModemStateChange) {
        ModemStateChange(eventMask_);
        App().ProcessMessages();
    }
    if (errorMask_ != 0 && OnReceiveError) {
        ReceiveError(errorMask_);
        App().ProcessMessages();
    }
}

void TComm::GetModemState() {
    if (!device_) {
        fail(Failure::NotOpen);
        return;
    }
    std::uint32_t bits = 0;
    if (!device_->modemStatus(bits)) {
        checkGone();
        return;
    }
    struct Line {
        std::uint32_t statusBit;
        bool TComm::*held;
        std::uint32_t weight;
    };
    static constexpr Line lines[] = {
        {serial::ModemRlsdOn, &TComm::cdHeld_, EvRlsd},
        {serial::ModemDsrOn, &TComm::dsrHeld_, EvDsr},
        {serial::ModemRingOn, &TComm::riHeld_, EvRing},
        {serial::ModemCtsOn, &TComm::ctsHeld_, EvCts},
    };
    for (const Line& line : lines) {
        bool& held = this->*line.held;
        const bool on = (bits & line.statusBit) != 0;
        if (on && !held)
            eventMask_ += line.weight;
        else if (!on && held)
            eventMask_ -= line.weight;
        held = on;
    }
    // Lines held at some point since opening that are now all low: the other side dropped
    // them. A cable that never carried them (three wires) is not a lost link.
    if (eventMask_ != 0)
        linesHeld_ = true;
    else if (linesHeld_)
        lose(LinkLoss::LinesDropped);
}

void TComm::ReceiveData() {
    // A copy, so that a handler may replace itself while it runs.
    if (auto handler = OnReceiveData)
        handler(this);
}

void TComm::ModemStateChange(unsigned long EventMask) {
    if (auto handler = OnModemStateChange)
        handler(this, static_cast<std::uint32_t>(EventMask));
}

void TComm::ReceiveError(unsigned long EventMask) {
    if (auto handler = OnReceiveError)
        handler(this, static_cast<std::uint32_t>(EventMask));
}

void TComm::ReadProcess() {
    const Status status = queryStatus();
    errorMask_ = status.errors;
    if (status.queued == 0)
        return;
    if (status.queued > ReceiveBufferSize) {
        device_->purge(serial::PurgeRxClear);
        if (listener_ != nullptr)
            listener_->discarded();
        return;
    }
    // Never more than is queued, so the synchronous read returns at once instead of waiting
    // on the device with the GUI thread.
    std::uint32_t count = status.queued;
    if (inputLen_ > 0)
        count = std::min(count, static_cast<std::uint32_t>(inputLen_));
    std::uint32_t delivered = 0;
    if (!device_->read(buffer_.data(), count, delivered)) {
        checkGone();
        return;
    }
    delivered = std::min(delivered, count);
    ++reads_;
    inputText_.assign(reinterpret_cast<const char*>(buffer_.data()), delivered);
    inputBytes_ = toolkit::ByteArray(buffer_.begin(), buffer_.begin() + delivered);
    if (listener_ != nullptr && delivered > 0)
        listener_->received(inputText_);
}

toolkit::AnsiString TComm::readNewInput() {
    if (!device_)
        return {};
    const std::uint64_t before = reads_;
    ReadProcess();
    return reads_ != before ? inputText_ : toolkit::AnsiString();
}

toolkit::AnsiString TComm::ReadInputData() {
    if (!device_)
        fail(Failure::NotOpen);
    ReadProcess();
    return inputText_;
}

toolkit::ByteArray TComm::ReadInputByte() {
    if (!device_)
        fail(Failure::NotOpen);
    ReadProcess();
    return inputBytes_;
}

unsigned long TComm::ReadInDataCount() {
    return queryStatus().queued;
}

void TComm::SetInDataCount(unsigned long count) {
    if (count == 0 && device_)
        device_->purge(serial::PurgeRxClear);
}

unsigned TComm::writeBudgetMs(std::size_t bytes) const {
    // Start bit, data bits, parity bit, stop bits (1.5 counts as 2).
    const unsigned bitsPerByte =
        1u + (dataBits_ + 5u) + (parity_ != None ? 1u : 0u) + (stopBits_ == SB1 ? 1u : 2u);
    const std::uint64_t baud = baudRate_ > 0 ? static_cast<std::uint64_t>(baudRate_) : 9600u;
    const std::uint64_t lineTime = (bytes * bitsPerByte * 1000 + baud - 1) / baud;
    return static_cast<unsigned>(std::min<std::uint64_t>(lineTime, 60000)) + WriteMarginMs;
}

void TComm::writeFailed() {
    checkGone();
    if (linkLoss_ != LinkLoss::None)
        return;
    const std::int64_t now = App().Milliseconds();
    if (!refusingSince_)
        refusingSince_ = now;
    else if (now - *refusingSince_ >= WriteRefusalLimitMs)
        lose(LinkLoss::WritesRefused);
}

bool TComm::OutputString(const toolkit::AnsiString& text) {
    if (!device_) {
        fail(Failure::NotOpen);
        return false;
    }
    device_->setWriteTimeout(writeBudgetMs(text.size()));
    std::uint32_t written = 0;
    if (!device_->write(reinterpret_cast<const unsigned char*>(text.data()),
                        static_cast<std::uint32_t>(text.size()), written)) {
        writeFailed();
        return false;
    }
    refusingSince_.reset();
    return true;
}

bool TComm::OutputByte(const toolkit::ByteArray& bytes) {
    if (!device_) {
        fail(Failure::NotOpen);
        return false;
    }
    // One budget for the whole array: a peer that takes each byte just before its own
    // timeout would otherwise hold the GUI thread for the sum of them.
    const std::int64_t deadline = App().Milliseconds() + writeBudgetMs(bytes.size());
    for (unsigned char byte : bytes) {
        const std::int64_t left = deadline - App().Milliseconds();
        std::uint32_t written = 0;
        if (left <= 0) {
            writeFailed();
            return false;
        }
        device_->setWriteTimeout(static_cast<std::uint32_t>(left));
        if (!device_->write(&byte, 1, written) || written != 1) {
            writeFailed();
            return false;
        }
    }
    refusingSince_.reset();
    return true;
}

} // namespace comm
