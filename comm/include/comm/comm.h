#pragma once

#include <serial/serial_device.h>
#include <toolkit/component.h>
#include <toolkit/types.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace toolkit {
class Timer;
}

namespace comm {

// Each held in one byte, counting from 0 in this order. The parity and stop-bit values are the
// device record's own codes.
enum TComPortNumber : std::uint8_t {
    pnCOM1,
    pnCOM2,
    pnCOM3,
    pnCOM4,
    pnCOM5,
    pnCOM6,
    pnCOM7,
    pnCOM8,
    pnCOM9,
    pnCOM10,
    pnCOM11,
    pnCOM12,
    pnCOM13,
    pnCOM14,
    pnCOM15,
    pnCOM16,
};
enum THwHandShaking : std::uint8_t { hhNone, hhNoneRTSON, hhRTSCTS };
enum TSwHandShaking : std::uint8_t { shNone, shXonXoff };
enum TDataBits : std::uint8_t { DB5, DB6, DB7, DB8 };
enum TParity : std::uint8_t { None, Odd, Even, Mark, Space };
enum TStopBits : std::uint8_t { SB1, SB1_5, SB2 };

// Bits per second, 100 to 115200; nothing checks the range.
using TBaudRate = std::int32_t;

using ReceiveEvent = toolkit::NotifyEvent;

// Why an open port's link was lost.
enum class LinkLoss {
    None,
    Removed,       // the device went away
    HungUp,        // the device's link went down: the other side hung up
    LinesDropped,  // the modem lines fell from held to all low
    WritesRefused, // the other side took nothing for TComm::WriteRefusalLimitMs
};
using MaskEvent = std::function<void(toolkit::Object* Sender, std::uint32_t EventMask)>;

// What the component could not do for its caller. It shows nothing itself: the program decides
// how its user is told.
enum class Failure {
    NotOpen,     // a read, a write or the modem step with no device held
    AlreadyOpen, // SetPortOpen(true) on a port that is open
};
using FailureEvent = std::function<void(toolkit::Object* Sender, Failure failure)>;

// The session a port serves, fed straight from the component: whatever a receive step reads
// (by anyone's call), each discard of queued input that nobody read, each polling tick (the
// session's heartbeat) and the link's loss. Calls come from inside the polling tick or the read,
// on the GUI thread.
class PortListener {
public:
    virtual void received(std::string_view bytes) = 0;
    virtual void discarded() = 0;
    virtual void polled() = 0;
    virtual void linkLost(LinkLoss reason) = 0;

protected:
    ~PortListener() = default;
};

// One serial port: its line settings, its lifetime, and a 10 ms poll that raises the receive,
// modem-state and error events and moves the data. The device itself comes from `ports`, so
// the component knows nothing of the platform.
class TComm : public toolkit::Component {
public:
    static constexpr std::size_t ReceiveBufferSize = 4096;
    // A write waits at most its bytes' line time plus this for room on the line.
    static constexpr unsigned WriteMarginMs = 50;
    // Writes that keep failing this long mean the other side has stopped reading.
    static constexpr std::int64_t WriteRefusalLimitMs = 3000;
    // How many ticks may run inside one another: a tick's message processing, or a box its
    // handler opens, lets the next one in. One that falls due deeper is skipped: on a
    // machine too busy to finish a tick within the interval, every tick would otherwise start
    // the next inside itself, and the stack would run out within seconds.
    static constexpr int MaxTickNesting = 2;

    TComm(toolkit::Component* Owner, serial::SerialPorts& ports);
    // Lets go of an open device, closing it: a port left held would stay busy for every
    // other program until this one ends.
    ~TComm() override;

    // Properties. A setter that is given the stored value does nothing; otherwise it stores
    // the value and, while a device is held, writes the line settings at once.
    TComPortNumber CommPort() const { return commPort_; }
    void SetCommPort(TComPortNumber value);
    TBaudRate BaudRate() const { return baudRate_; }
    void SetBaudRate(TBaudRate value);
    THwHandShaking GetHwHandShaking() const { return hwHandShaking_; }
    void SetHwHandShaking(THwHandShaking value);
    TSwHandShaking GetSwHandShaking() const { return swHandShaking_; }
    void SetSwHandShaking(TSwHandShaking value);
    TDataBits DataBits() const { return dataBits_; }
    void SetDataBits(TDataBits value);
    TParity Parity() const { return parity_; }
    void SetParity(TParity value);
    TStopBits StopBits() const { return stopBits_; }
    void SetStopBits(TStopBits value);
    // Bytes to read in one receive step; 0 (or less) reads all that are queued.
    int InputLen() const { return inputLen_; }
    void SetInputLen(int value) { inputLen_ = value; }
    // OnReceiveData fires on each tick that finds at least this many bytes queued; 0 or less
    // switches it off.
    int RThreshold() const { return rThreshold_; }
    void SetRThreshold(int value) { rThreshold_ = value; }

    // Lifetime.
    void SetPortOpen(bool Open);
    bool PortOpen() const { return portOpen_; }
    void OpenComm();
    void CloseComm();
    // Writes the line settings into the held device.
    void writeLineSettings();
    // Why the last open failed: the device the name led to and the system's words. Null when
    // the last open succeeded, or none has been tried.
    const serial::OpenFailure* LastOpenFailure() const {
        return lastOpenFailure_ ? &*lastOpenFailure_ : nullptr;
    }

    // The DTR and RTS levels last asked for.
    bool GetDTRStatus() const { return dtrState_; }
    void SetDTRStatus(bool value);
    bool GetRTSStatus() const { return rtsState_; }
    void SetRTSStatus(bool value);

    // Polling and events.
    void ProcTimer(toolkit::Object* Sender);
    void GetModemState();
    void ReceiveData();
    void ModemStateChange(unsigned long EventMask);
    void ReceiveError(unsigned long EventMask);

    // The link of the open port is lost, for the reason linkLoss() gives: the device went
    // away, the modem lines fell from held to all low (lines never held since opening are a
    // line-less cable, not a lost link), or the other side refused writes for
    // WriteRefusalLimitMs. Raised once per opening, from a polling tick, never from inside a
    // read or a write; the handler is expected to close the port.
    toolkit::NotifyEvent OnLinkLost;
    LinkLoss linkLoss() const { return linkLoss_; }
    // The device's own account of a loss, when it has one (which phone, which link);
    // Kind::None otherwise.
    const serial::GoneDetail& linkLossDetail() const { return linkLossDetail_; }
    // The one session that is told of everything the port reads and of its loss (before
    // OnLinkLost); null for none. It must stay alive while attached.
    void SetListener(PortListener* listener) { listener_ = listener; }
    // What the component could not do, as it happens; the component shows no message.
    FailureEvent OnFailure;

    // Input and output.
    void ReadProcess();
    // What a receive step reads now: empty when it read nothing (where Input would give the
    // last text again). Shows no message.
    toolkit::AnsiString readNewInput();
    toolkit::AnsiString ReadInputData();
    toolkit::ByteArray ReadInputByte();
    unsigned long ReadInDataCount();
    void SetInDataCount(unsigned long count);
    // Both wait at most the bytes' line time plus WriteMarginMs in all, and give up at the
    // first failed write: true only when everything was written.
    bool OutputString(const toolkit::AnsiString& text);
    bool OutputByte(const toolkit::ByteArray& bytes);

    // Stored values only: no device call, no message.
    unsigned long ReadCommEvent() const { return eventMask_; }
    unsigned long ReadCommError() const { return errorMask_; }
    bool ReadCDHolding() const { return cdHeld_; }
    bool ReadDSRHolding() const { return dsrHeld_; }
    bool ReadRIHolding() const { return riHeld_; }
    bool ReadCTSHolding() const { return ctsHeld_; }

    ReceiveEvent OnReceiveData;
    MaskEvent OnReceiveError;
    MaskEvent OnModemStateChange;

private:
    struct Status {
        std::uint32_t errors = 0;
        std::uint32_t queued = 0;
    };
    // The error-and-queue query; a failed query, or no device, counts as no errors and
    // nothing queued.
    Status queryStatus();
    void settingChanged();
    void fail(Failure failure);
    // After a failed device call: takes note when the device says it is gone.
    void checkGone();
    void lose(LinkLoss reason);
    // Raises OnLinkLost when a loss is noted and not yet raised; true when the port is still
    // held afterwards.
    bool raiseLinkLost();
    unsigned writeBudgetMs(std::size_t bytes) const;
    void writeFailed();

    serial::SerialPorts& ports_;
    PortListener* listener_ = nullptr;
    toolkit::Timer* timer_ = nullptr;
    std::array<unsigned char, ReceiveBufferSize> buffer_{};
    std::unique_ptr<serial::SerialDevice> device_;
    std::optional<serial::OpenFailure> lastOpenFailure_;
    TComPortNumber commPort_ = pnCOM1;
    bool portOpen_ = false;
    TBaudRate baudRate_ = 9600;
    bool parityCheck_ = false;
    THwHandShaking hwHandShaking_ = hhNone;
    TSwHandShaking swHandShaking_ = shNone;
    TDataBits dataBits_ = DB8;
    TParity parity_ = None;
    TStopBits stopBits_ = SB1;
    int inputLen_ = 0;
    int rThreshold_ = 0;
    bool dtrState_ = false;
    bool rtsState_ = false;
    toolkit::AnsiString inputText_;
    toolkit::ByteArray inputBytes_;
    std::uint32_t eventMask_ = 0;
    std::uint32_t errorMask_ = 0;
    bool cdHeld_ = false;
    bool ctsHeld_ = false;
    bool dsrHeld_ = false;
    bool riHeld_ = false;
    // This opening's: whether any modem line has been held, the loss and whether it was
    // raised, the successful reads, and since when writes have been failing.
    bool linesHeld_ = false;
    LinkLoss linkLoss_ = LinkLoss::None;
    serial::GoneDetail linkLossDetail_;
    bool lossRaised_ = false;
    std::uint64_t reads_ = 0;
    std::optional<std::int64_t> refusingSince_;
    // Ticks running now, the outer one and those nested inside it.
    int ticksRunning_ = 0;
};

} // namespace comm
