/*
 * Plays the system's serial ports in memory. Opening a name yields a device tied to that port's
 * state, or a failure; both outcomes go on record, and the record can be filtered by operation.
 * Listings are only counted.
 */
#include "fake_device.h"

#include <serial/fake/fake_ports.h>

#include <algorithm>
#include <iterator>

namespace serial::fake {

const char* opName(Op op) {
    switch (op) {
    case Op::Open:
        return "Open";
    case Op::SetupQueues:
        return "SetupQueues";
    case Op::Purge:
        return "Purge";
    case Op::GetState:
        return "GetState";
    case Op::SetState:
        return "SetState";
    case Op::ClearError:
        return "ClearError";
    case Op::ModemStatus:
        return "ModemStatus";
    case Op::Escape:
        return "Escape";
    case Op::Read:
        return "Read";
    case Op::Write:
        return "Write";
    case Op::Close:
        return "Close";
    }
    return "?";
}

std::vector<Call> FakePorts::callsOf(Op op) const {
    std::vector<Call> found;
    std::copy_if(calls_.begin(), calls_.end(), std::back_inserter(found),
                 [op](const Call& call) { return call.op == op; });
    return found;
}

std::unique_ptr<SerialDevice> FakePorts::open(const std::string& name, OpenFailure& failure) {
    FakePort& target = port(name);
    Call call;
    call.op = Op::Open;
    call.port = name;
    // A failure set on the port wins over Busy, even while it is open. openFailure supplies its
    // own details; Open in `failing` alone gives the general input/output error.
    if (target.openFailure || target.failing.contains(Op::Open)) {
        failure = target.openFailure.value_or(
            OpenFailure{OpenFailure::Kind::Other, name, "Input/output error"});
        call.ok = false;
    } else if (target.isOpen) {
        failure = OpenFailure{OpenFailure::Kind::Busy, name, "Device or resource busy"};
        call.ok = false;
    }
    const bool ok = call.ok;
    // Recorded before the early return, so refused opens show up too, with ok false.
    record(std::move(call));
    if (!ok)
        return nullptr;
    // The device holds references to this object and to the port, so it must not outlive either.
    return std::make_unique<FakeDevice>(*this, target, name);
}

std::vector<PortDescription> FakePorts::list() {
    ++listings_;
    std::vector<PortDescription> listing;
    for (int number = FirstPortNumber; number <= LastPortNumber; ++number) {
        const std::string name = "COM" + std::to_string(number);
        // Looked up with find, so listing adds no ports; a name without an entry is listed as
        // Nothing.
        const auto found = ports_.find(name);
        listing.push_back(
            {name, found != ports_.end() ? found->second.description : Description{}});
    }
    return listing;
}

} // namespace serial::fake
