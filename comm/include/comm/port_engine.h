#pragma once

#include <serial/serial_device.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace comm {

// Why an open port's link was lost.
enum class LinkLoss {
    None,
    Removed,       // the device went away
    HungUp,        // the device's link went down: the other side hung up
    LinesDropped,  // the modem lines fell from held to all low
    WritesRefused, // the other side took nothing for PortEngine::WriteRefusalLimitMs
};

// What becomes of bytes handed over for writing.
enum class WriteOutcome {
    Sent,    // every byte is on the line
    Started, // some went out now; the rest waits its turn and goes out on later polls
    Waiting, // none went out now; all of it waits its turn
    Dropped, // not taken at all: the link is lost, or the queue has no room for it
};

// The judgement of one serial port over one opening, on its caller's clock: what to read of
// what is queued, the modem lines and their loss, a device found gone, the link's loss (told
// once), and the output that waits for room on the line. It is told the time and what each
// device call achieved; it owns no timer, reads no clock and touches no device.
class PortEngine {
public:
    using Millis = std::int64_t;

    static constexpr std::size_t ReceiveBufferSize = 4096;
    // Writes that keep failing this long mean the other side has stopped reading.
    static constexpr Millis WriteRefusalLimitMs = 3000;
    // The longest the GUI thread may wait for room on the line in one go: a frame of the drive
    // at its top speed. What does not fit by then waits for the next poll.
    static constexpr std::uint32_t MaxWriteBlockMs = 20;
    // Once a write took nothing, the line is given only this until it takes again: a peer that
    // has stopped reading would otherwise cost every poll its whole wait. Long enough for a
    // few bytes at 9600 baud, for a driver that completes a write only once it is sent.
    static constexpr std::uint32_t StalledTryMs = 5;
    // Output that may wait for room. The handshake and a speed command are about 120 bytes;
    // more than this waiting means the line has stopped, and the refusal rule will tell.
    static constexpr std::size_t MaxQueuedBytes = 1024;
    // No slot: a write that stands for itself, never replaced.
    static constexpr int NoSlot = -1;

    // Weights in the event mask: the values of the Windows EV_ constants for the same lines.
    static constexpr std::uint32_t EvCts = 0x0008;
    static constexpr std::uint32_t EvDsr = 0x0010;
    static constexpr std::uint32_t EvRlsd = 0x0020;
    static constexpr std::uint32_t EvRing = 0x0100;

    // A new opening: its loss, its lines' history and its waiting output start afresh. The
    // event mask and the held flags are the port's and survive it.
    void opened(Millis now);

    // What the receive step does with `queued` bytes waiting, for a read length of `inputLen`.
    struct ReadStep {
        enum class Kind { Nothing, Discard, Read };
        Kind kind = Kind::Nothing;
        std::uint32_t count = 0; // Read only: never more than is queued, nor than the buffer
    };
    static ReadStep receive(std::uint32_t queued, int inputLen);

    // The modem status bits as the device reported them: the held flags and the event mask
    // follow, and lines that were held and are now all low are the link's loss.
    void modemLines(std::uint32_t statusBits);
    std::uint32_t eventMask() const { return eventMask_; }
    bool cdHeld() const { return cdHeld_; }
    bool ctsHeld() const { return ctsHeld_; }
    bool dsrHeld() const { return dsrHeld_; }
    bool riHeld() const { return riHeld_; }

    // A device call found the device gone (Gone::No changes nothing); `detail` is the
    // device's account, kept when this is the opening's first loss.
    void gone(serial::Gone how, const serial::GoneDetail& detail);
    bool lossNoted() const { return loss_ != LinkLoss::None; }
    LinkLoss loss() const { return loss_; }
    const serial::GoneDetail& lossDetail() const { return lossDetail_; }
    // The loss, the first time it is asked for once noted; nothing before, nothing after.
    std::optional<LinkLoss> takeLoss();

    // Bytes to write after everything already waiting; false when they are dropped (see
    // WriteOutcome). `byteWise`: one device write per byte. A write with a slot replaces an
    // older one of the same slot that has not started to go out: it says what the phone should
    // show now, and only the newest matters.
    bool queue(std::string_view bytes, bool byteWise, int slot, Millis now);
    // What became of the bytes last queued, so far.
    WriteOutcome lastOutcome() const;
    // The next device write of this turn at the line, or nothing when there is nothing to
    // write, the line took less than it was given, or the turn's time is spent. A turn starts
    // with each poll and each queue().
    struct WriteStep {
        std::string_view bytes;
        std::uint32_t timeoutMs = 0;
    };
    std::optional<WriteStep> nextWrite(Millis now);
    // What the last write step achieved: `written` bytes of it, and whether it all went.
    void wrote(std::uint32_t written, bool ok, Millis now);
    // A polling tick begins: waiting output gets a new turn at the line.
    void poll(Millis now);
    // The bytes waiting for room now.
    std::size_t queuedBytes() const;

private:
    struct Pending {
        std::uint64_t id = 0;
        std::string bytes;
        std::size_t sent = 0;
        bool byteWise = false;
        int slot = NoSlot;
    };
    void lose(LinkLoss reason);
    void startTurn(Millis now);

    // This opening's.
    bool linesHeld_ = false;
    LinkLoss loss_ = LinkLoss::None;
    serial::GoneDetail lossDetail_;
    bool lossTaken_ = false;
    std::optional<Millis> refusingSince_;
    std::deque<Pending> pending_;
    std::uint64_t lastId_ = 0;
    bool lastDropped_ = false;
    Millis turnStarted_ = 0;
    bool turnOver_ = false;
    bool stalled_ = false; // the last write took nothing
    // The port's.
    std::uint32_t eventMask_ = 0;
    bool cdHeld_ = false;
    bool ctsHeld_ = false;
    bool dsrHeld_ = false;
    bool riHeld_ = false;
};

} // namespace comm
