#pragma once

#include <comm/port_engine.h>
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
// the component knows nothing of the platform. The judgement (what to read, the lines, the
// loss, the output waiting for room) is the engine's (comm/port_engine.h); this shell owns the
// device, the timer and the handlers, and tells the engine the time and what each call did.
class TComm : public toolkit::Component {
public:
    static constexpr std::size_t ReceiveBufferSize = PortEngine::ReceiveBufferSize;
    static constexpr std::uint32_t MaxWriteBlockMs = PortEngine::MaxWriteBlockMs;
    static constexpr std::int64_t WriteRefusalLimitMs = PortEngine::WriteRefusalLimitMs;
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

    // The loss noted for this opening, told or not yet: the device went away, the modem lines
    // fell from held to all low (lines never held since opening are a line-less cable, not a
    // lost link), or the other side refused writes for WriteRefusalLimitMs. The listener is
    // told once per opening, from a polling tick, never from inside a read or a write.
    LinkLoss linkLoss() const { return engine_.loss(); }
    // The device's own account of a loss, when it has one (which phone, which link);
    // Kind::None otherwise.
    const serial::GoneDetail& linkLossDetail() const { return engine_.lossDetail(); }
    // The one session that is told of everything the port reads and of its loss; null for
    // none. It must stay alive while attached.
    void SetListener(PortListener* listener) { listener_ = listener; }
    // What the component could not do, as it happens; the component shows no message.
    FailureEvent OnFailure;

    // Input and output.
    void ReadProcess();
    toolkit::AnsiString ReadInputData();
    toolkit::ByteArray ReadInputByte();
    unsigned long ReadInDataCount();
    void SetInDataCount(unsigned long count);
    // Both hold the GUI thread no longer than MaxWriteBlockMs: what the line does not take by
    // then waits, behind anything written before, and goes out on later polls. True only when
    // everything was written now.
    bool OutputString(const toolkit::AnsiString& text);
    bool OutputByte(const toolkit::ByteArray& bytes);
    // OutputByte, saying what became of the bytes. A write with a slot replaces an older one
    // of the same slot that has not started to go out (see PortEngine::queue).
    WriteOutcome output(const toolkit::ByteArray& bytes, int slot = PortEngine::NoSlot);

    // Stored values only: no device call, no message.
    unsigned long ReadCommEvent() const { return engine_.eventMask(); }
    unsigned long ReadCommError() const { return errorMask_; }
    bool ReadCDHolding() const { return engine_.cdHeld(); }
    bool ReadDSRHolding() const { return engine_.dsrHeld(); }
    bool ReadRIHolding() const { return engine_.riHeld(); }
    bool ReadCTSHolding() const { return engine_.ctsHeld(); }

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
    // After a failed device call: tells the engine when the device says it is gone.
    void checkGone();
    // Tells the listener of a loss noted and not yet told. False when a loss is noted and the
    // port is no longer held: the rest of a tick has nothing left to do.
    bool raiseLinkLost();
    // The waiting output's turn at the line.
    void flush();
    WriteOutcome write(std::string_view bytes, bool byteWise, int slot);
    // The steps of a tick, each a handler's or a device call's; the tick checks for a loss
    // after each. False ends the tick.
    bool readStep(const Status& status);
    bool pollStep(const Status& status);
    bool receiveStep(const Status& status);
    bool modemStep(const Status& status);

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
    std::uint32_t errorMask_ = 0;
    PortEngine engine_;
    // Ticks running now, the outer one and those nested inside it.
    int ticksRunning_ = 0;
};

} // namespace comm
