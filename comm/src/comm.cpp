#include <comm/comm.h>
#include <toolkit/application.h>
#include <toolkit/timer.h>

#include <algorithm>
#include <string>

namespace comm {

namespace {

constexpr unsigned PollInterval = 10; // ms
constexpr std::uint32_t QueueSize = 4096;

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
    engine_.opened(App().Milliseconds());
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
    const serial::Gone how = device_->gone();
    if (how != serial::Gone::No)
        engine_.gone(how, engine_.lossNoted() ? serial::GoneDetail{} : device_->goneDetail());
}

bool TComm::raiseLinkLost() {
    if (!engine_.lossNoted())
        return true;
    if (const std::optional<LinkLoss> loss = engine_.takeLoss(); loss && listener_ != nullptr)
        listener_->linkLost(*loss);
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
    // Output that waited for room first: a device that its write finds gone is then told in
    // this same tick.
    engine_.poll(App().Milliseconds());
    flush();
    const Status status = queryStatus();
    errorMask_ = status.errors;
    // A lost link ends the tick once its handler has closed the port: the steps below would
    // only fail on it, or report a closed port that nobody is using. Handlers may close the
    // port or read from it; each step looks again.
    using Step = bool (TComm::*)(const Status&);
    static constexpr Step steps[] = {&TComm::readStep, &TComm::pollStep, &TComm::receiveStep,
                                     &TComm::modemStep};
    if (!raiseLinkLost())
        return;
    for (const Step step : steps) {
        if (!(this->*step)(status) || !raiseLinkLost())
            return;
    }
    App().ProcessMessages();
    // Messages are processed again only after a handler has run: with none, the queue was
    // emptied a moment ago, and asking again costs a round trip to the window system (Wine
    // takes one to its server for every look at an empty queue).
    if (engine_.eventMask() != 0 && OnModemStateChange) {
        ModemStateChange(engine_.eventMask());
        App().ProcessMessages();
    }
    if (errorMask_ != 0 && OnReceiveError) {
        ReceiveError(errorMask_);
        App().ProcessMessages();
    }
}

bool TComm::readStep(const Status& status) {
    // The session hears the phone before it judges the time: an answer that waited in the
    // queue through a stall still counts.
    if (listener_ != nullptr && status.queued > 0)
        ReadProcess();
    return true;
}

bool TComm::pollStep(const Status&) {
    if (listener_ == nullptr)
        return true;
    listener_->polled();
    return device_ != nullptr;
}

bool TComm::receiveStep(const Status& status) {
    if (rThreshold_ > 0 && status.queued >= static_cast<std::uint32_t>(rThreshold_))
        ReceiveData();
    return true;
}

bool TComm::modemStep(const Status&) {
    GetModemState();
    return true;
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
    engine_.modemLines(bits);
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
    const PortEngine::ReadStep step = PortEngine::receive(status.queued, inputLen_);
    if (step.kind == PortEngine::ReadStep::Kind::Nothing)
        return;
    if (step.kind == PortEngine::ReadStep::Kind::Discard) {
        SetInDataCount(0);
        return;
    }
    // Never more than is queued, so the synchronous read returns at once instead of waiting
    // on the device with the GUI thread.
    std::uint32_t delivered = 0;
    if (!device_->read(buffer_.data(), step.count, delivered)) {
        checkGone();
        return;
    }
    delivered = std::min(delivered, step.count);
    inputText_.assign(reinterpret_cast<const char*>(buffer_.data()), delivered);
    inputBytes_ = toolkit::ByteArray(buffer_.begin(), buffer_.begin() + delivered);
    if (listener_ != nullptr && delivered > 0)
        listener_->received(inputText_);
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
    if (count != 0 || !device_)
        return;
    device_->purge(serial::PurgeRxClear);
    // The line being read lost its middle: the session must not join its two ends.
    if (listener_ != nullptr)
        listener_->discarded();
}

void TComm::flush() {
    while (device_) {
        const std::optional<PortEngine::WriteStep> step = engine_.nextWrite(App().Milliseconds());
        if (!step)
            return;
        device_->setWriteTimeout(step->timeoutMs);
        const auto size = static_cast<std::uint32_t>(step->bytes.size());
        std::uint32_t written = 0;
        const bool ok = device_->write(reinterpret_cast<const unsigned char*>(step->bytes.data()),
                                       size, written) &&
                        written == size;
        if (!ok)
            checkGone();
        engine_.wrote(written, ok, App().Milliseconds());
    }
}

WriteOutcome TComm::write(std::string_view bytes, bool byteWise, int slot) {
    if (!device_) {
        fail(Failure::NotOpen);
        return WriteOutcome::Dropped;
    }
    engine_.queue(bytes, byteWise, slot, App().Milliseconds());
    flush();
    return engine_.lastOutcome();
}

bool TComm::OutputString(const toolkit::AnsiString& text) {
    return write(text, false, PortEngine::NoSlot) == WriteOutcome::Sent;
}

bool TComm::OutputByte(const toolkit::ByteArray& bytes) {
    return output(bytes) == WriteOutcome::Sent;
}

WriteOutcome TComm::output(const toolkit::ByteArray& bytes, int slot) {
    return write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), true,
                 slot);
}

} // namespace comm
