/*
 * Plays a serial device in memory: each operation acts on a FakePort shared with the test, so
 * input, settings and written bytes outlive the device. Operations first pass through fails(),
 * which decides the outcome, and are recorded in FakePorts whether they succeed or not.
 * setWriteTimeout, gone and goneDetail leave no record.
 */
#include "fake_device.h"

#include <algorithm>

namespace serial::fake {

FakeDevice::FakeDevice(FakePorts& ports, FakePort& port, std::string name)
    : ports_(ports), port_(port), name_(std::move(name)) {
    port_.isOpen = true;
}

FakeDevice::~FakeDevice() {
    // After close() the name may already be open again through another device on the same port, so
    // a closed device must leave the flag alone.
    if (!closed_)
        port_.isOpen = false;
}

bool FakeDevice::fails(Op op) {
    // Runs before the checks, so a callback that calls goAway or changes `failing` affects this
    // very call.
    if (port_.onCall)
        port_.onCall(op);
    // gone_ latches: with goneFoundBy set to Read, a ModemStatus call still works, but after the
    // first Read each later operation fails, even if the test resets goneReason.
    if (gone_ == Gone::No && port_.goneReason != Gone::No &&
        (!port_.goneFoundBy || *port_.goneFoundBy == op))
        gone_ = port_.goneReason;
    return closed_ || gone_ != Gone::No || port_.failing.contains(op);
}

void FakeDevice::setWriteTimeout(std::uint32_t milliseconds) {
    port_.writeTimeout = milliseconds;
}

GoneDetail FakeDevice::goneDetail() {
    return gone_ != Gone::No ? port_.goneDetail : GoneDetail{};
}

Gone FakeDevice::gone() {
    // When goneFoundBy names an operation, asking here does not reveal the loss; only that
    // operation does.
    if (gone_ == Gone::No && !closed_ && port_.goneReason != Gone::No && !port_.goneFoundBy)
        gone_ = port_.goneReason;
    return gone_;
}

namespace {

Call callOf(Op op, std::uint32_t arg = 0, std::uint32_t arg2 = 0) {
    Call call;
    call.op = op;
    call.arg = arg;
    call.arg2 = arg2;
    return call;
}

} // namespace

bool FakeDevice::enter(Call call) {
    call.port = name_;
    call.ok = !fails(call.op);
    // Saved first because the call is moved into the record.
    const bool ok = call.ok;
    ports_.record(std::move(call));
    return ok;
}

bool FakeDevice::setupQueues(std::uint32_t inQueue, std::uint32_t outQueue) {
    if (!enter(callOf(Op::SetupQueues, inQueue, outQueue)))
        return false;
    port_.inQueueSize = inQueue;
    port_.outQueueSize = outQueue;
    return true;
}

bool FakeDevice::purge(std::uint32_t flags) {
    if (!enter(callOf(Op::Purge, flags)))
        return false;
    // Other flags are only recorded; writes go straight to `written`, so no output is ever
    // pending.
    if (flags & PurgeRxClear)
        port_.input.clear();
    return true;
}

bool FakeDevice::getState(LineSettings& settings) {
    if (!enter(callOf(Op::GetState)))
        return false;
    settings = port_.settings;
    return true;
}

bool FakeDevice::setState(const LineSettings& settings) {
    Call call = callOf(Op::SetState);
    call.settings = settings;
    if (!enter(std::move(call)))
        return false;
    port_.settings = settings;
    return true;
}

bool FakeDevice::clearError(std::uint32_t& errors, CommStatus& status) {
    if (!enter(callOf(Op::ClearError)))
        return false;
    errors = port_.errors;
    port_.errors = 0;
    status.cbInQue = static_cast<std::uint32_t>(port_.input.size());
    status.cbOutQue = 0;
    return true;
}

bool FakeDevice::modemStatus(std::uint32_t& bits) {
    if (!enter(callOf(Op::ModemStatus)))
        return false;
    bits = port_.modemBits;
    return true;
}

bool FakeDevice::escape(std::uint32_t function) {
    if (!enter(callOf(Op::Escape, function)))
        return false;
    switch (function) {
    case RaiseDtr:
        port_.dtr = true;
        break;
    case LowerDtr:
        port_.dtr = false;
        break;
    case RaiseRts:
        port_.rts = true;
        break;
    case LowerRts:
        port_.rts = false;
        break;
    default:
        break;
    }
    return true;
}

// Does not use enter(), because the record must hold the delivered bytes, known only after the
// copy. With 4 bytes queued and a count of 10 it delivers 4 and succeeds; an empty queue gives
// success with 0.
bool FakeDevice::read(unsigned char* buffer, std::uint32_t count, std::uint32_t& delivered) {
    Call call = callOf(Op::Read, count);
    call.port = name_;
    call.ok = !fails(Op::Read);
    delivered = 0;
    if (call.ok) {
        // A real synchronous read would wait for the rest; the fake hands over what is there.
        const auto n = std::min<std::size_t>(count, port_.input.size());
        std::copy_n(port_.input.begin(), n, buffer);
        port_.input.erase(port_.input.begin(), port_.input.begin() + static_cast<long>(n));
        delivered = static_cast<std::uint32_t>(n);
        call.bytes.assign(buffer, buffer + n);
    }
    const bool ok = call.ok;
    ports_.record(std::move(call));
    return ok;
}

bool FakeDevice::write(const unsigned char* data, std::uint32_t count, std::uint32_t& written) {
    written = 0;
    Call call = callOf(Op::Write, count);
    // Filled in before the outcome is known, so a failed write still records what was offered.
    call.bytes.assign(data, data + count);
    if (!enter(std::move(call)))
        return false;
    port_.written.insert(port_.written.end(), data, data + count);
    written = count;
    return true;
}

bool FakeDevice::close() {
    // A close that fails only through `failing` leaves the device open, and the destructor then
    // frees the name.
    if (!enter(callOf(Op::Close))) {
        // A gone device is still let go of: its name is free for the next open.
        if (gone_ != Gone::No) {
            closed_ = true;
            port_.isOpen = false;
        }
        return false;
    }
    closed_ = true;
    port_.isOpen = false;
    port_.dtr = false;
    port_.rts = false;
    return true;
}

} // namespace serial::fake
