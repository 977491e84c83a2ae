// Drives the serial component's receive path through a receive handler: bytes arrive on a
// fake device in pieces, the 10 ms poll runs on the virtual clock, and the handler reads
// everything queued. Between pieces the input also
// changes the read length, the modem lines, the error bits, and whether the handler cuts the
// link or lets the message loop run (so polls nest); and it writes, while the line takes or
// refuses writes: what reaches the line is always the start of what was accepted, in order.
#include <comm/comm.h>
#include <serial/fake/fake_ports.h>
#include <toolkit/application.h>
#include <toolkit/headless/headless_platform.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void check(bool ok) {
    if (!ok)
        std::abort();
}

struct Input {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;

    bool empty() const { return at >= size; }
    std::uint8_t byte() { return at < size ? data[at++] : 0; }
    std::string bytes(std::size_t n) {
        n = std::min(n, size - at);
        std::string result(reinterpret_cast<const char*>(data + at), n);
        at += n;
        return result;
    }
};

unsigned long heldSum(const comm::TComm& c) {
    return (c.ReadCDHolding() ? 32 : 0) + (c.ReadDSRHolding() ? 16 : 0) +
           (c.ReadRIHolding() ? 256 : 0) + (c.ReadCTSHolding() ? 8 : 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // One backend for every run: building its desktop picture would take most of the time.
    // Each run has its own application, component and device on it.
    static toolkit::headless::HeadlessPlatform platform;
    Input in{data, size};
    serial::fake::FakePorts ports;
    toolkit::Application app{platform};
    auto* comm = app.Create<comm::TComm>(ports);
    serial::fake::FakePort& port = ports.port("COM1");

    bool cutLink = false;
    bool asBytes = false;
    int nestFor = 0;
    std::string last; // the text of the last read that delivered
    comm->SetRThreshold(1);
    comm->OnReceiveData = [&](toolkit::Object*) {
        check(comm->ReadCommEvent() == heldSum(*comm));
        if (cutLink && comm->ReadCommEvent() == 0)
            comm->SetPortOpen(false);
        const bool held = comm->PortOpen();
        const std::size_t queued = port.queued();
        const std::size_t fits = std::min(queued, comm::TComm::ReceiveBufferSize);
        const std::string head(port.input.begin(), port.input.begin() + static_cast<long>(fits));

        std::string text;
        if (asBytes) {
            const toolkit::ByteArray bytes = comm->ReadInputByte();
            text.assign(bytes.begin(), bytes.end());
        } else {
            text = comm->ReadInputData();
        }

        if (!held || queued == 0) {
            check(text == last);
        } else if (queued > comm::TComm::ReceiveBufferSize) {
            check(text == last);
            check(port.queued() == 0);
        } else {
            const int len = comm->InputLen();
            const std::size_t n = len > 0 ? std::min(queued, std::size_t(len)) : queued;
            check(text == head.substr(0, n));
            check(port.queued() == queued - n);
            last = text;
        }
        if (nestFor > 0) {
            const int ms = nestFor;
            nestFor = 0;
            platform.advance(ms);
            app.ProcessMessages();
        }
    };

    // What the writes of this opening handed over and the component accepted, and where this
    // opening's output begins on the line.
    std::string accepted;
    std::size_t openedAt = 0;
    const auto checkOutput = [&] {
        const std::string line = port.writtenText().substr(openedAt);
        check(accepted.starts_with(line));
    };
    const auto reopened = [&] {
        accepted.clear();
        openedAt = port.written.size();
    };

    comm->SetPortOpen(true);
    while (!in.empty()) {
        if (!comm->PortOpen())
            reopened();
        switch (in.byte() % 9) {
        case 0:
        case 1:
        case 2:
            port.queueInput(in.bytes(in.byte()));
            break;
        case 3: // a burst, to reach past the receive buffer
            port.queueInput(std::string(std::size_t{in.byte()} * 40, static_cast<char>(in.byte())));
            break;
        case 4:
            platform.advance(in.byte() % 41);
            check(comm->ReadCommEvent() == heldSum(*comm));
            break;
        case 5:
            comm->SetInputLen(static_cast<std::int8_t>(in.byte()) * 70);
            break;
        case 6:
            port.modemBits = in.byte();
            port.errors = in.byte();
            break;
        case 7: {
            const std::uint8_t what = in.byte();
            cutLink = what & 1;
            asBytes = what & 2;
            nestFor = (what & 4) ? what >> 3 : 0;
            if (what & 0x80) {
                comm->SetPortOpen(!comm->PortOpen());
                reopened();
            }
            break;
        }
        case 8: { // a write, while the line takes or refuses writes
            const std::uint8_t what = in.byte();
            if (what & 1)
                port.failing.insert(serial::fake::Op::Write);
            else
                port.failing.erase(serial::fake::Op::Write);
            const std::string bytes = in.bytes(what >> 2);
            const comm::WriteOutcome outcome =
                comm->output(toolkit::ByteArray(bytes.begin(), bytes.end()));
            if (outcome != comm::WriteOutcome::Dropped)
                accepted += bytes;
            checkOutput();
            break;
        }
        }
    }
    port.failing.erase(serial::fake::Op::Write);
    if (!comm->PortOpen())
        reopened();
    platform.advance(50);
    check(comm->ReadCommEvent() == heldSum(*comm));
    checkOutput();
    // A line that takes again takes everything that waited, unless the link was lost.
    if (comm->PortOpen() && comm->linkLoss() == comm::LinkLoss::None)
        check(port.writtenText().substr(openedAt) == accepted);
    // The poll never waits on the device: no read asks for more than is queued.
    for (const auto& call : ports.callsOf(serial::fake::Op::Read))
        check(call.arg <= comm::TComm::ReceiveBufferSize && call.bytes.size() == call.arg);
    return 0;
}
