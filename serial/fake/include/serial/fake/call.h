#pragma once

#include <serial/serial_device.h>

#include <cstdint>
#include <string>
#include <vector>

namespace serial::fake {

// The device operations, as the fake records them.
enum class Op {
    Open,
    SetupQueues,
    Purge,
    GetState,
    SetState,
    ClearError,
    ModemStatus,
    Escape,
    Read,
    Write,
    Close,
};

const char* opName(Op op);

// One call a component made, with its arguments and whether it succeeded.
struct Call {
    Op op = Op::Open;
    std::string port;                 // the name the device was opened by
    std::uint32_t arg = 0;            // SetupQueues: input queue; Purge: flags; Escape: function;
                                      // Read, Write: the count asked for
    std::uint32_t arg2 = 0;           // SetupQueues: output queue
    LineSettings settings;            // SetState: the record written
    std::vector<unsigned char> bytes; // Write: the bytes given; Read: the bytes delivered
    bool ok = true;
};

} // namespace serial::fake
