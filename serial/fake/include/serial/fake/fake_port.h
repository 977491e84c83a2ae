#pragma once

#include <serial/fake/call.h>
#include <serial/serial_device.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

namespace serial::fake {

// What is on the far side of one port name. The test sets the input, the lines, the errors
// and the calls that fail; the device opened on the name reads and changes it.
struct FakePort {
    void queueInput(std::string_view bytes) {
        input.insert(input.end(), bytes.begin(), bytes.end());
    }
    void queueInput(const std::vector<unsigned char>& bytes) {
        input.insert(input.end(), bytes.begin(), bytes.end());
    }
    std::size_t queued() const { return input.size(); }
    // Everything written so far, as text.
    std::string writtenText() const { return {written.begin(), written.end()}; }

    // Set by the test.
    std::deque<unsigned char> input;
    std::uint32_t modemBits = 0;
    std::uint32_t errors = 0; // reported, and cleared, by the next clearError
    LineSettings settings;    // the device's own record, as getState reads it
    std::set<Op> failing;     // these calls fail (Open fails with openFailure, or Other)
    std::optional<OpenFailure> openFailure;
    // The device goes away: the next call of `goneFoundBy` (of any kind, or gone(), when
    // unset) finds it gone for this reason; that call and every later one fails. Calls of
    // other kinds work until then, as a device's do until one of them meets the hang-up.
    Gone goneReason = Gone::No;
    std::optional<Op> goneFoundBy;
    GoneDetail goneDetail; // what the gone device knows of why, if anything
    void goAway(Gone reason, std::optional<Op> foundBy = std::nullopt) {
        goneReason = reason;
        goneFoundBy = foundBy;
    }
    Description description; // what a listing says is behind the name
    // Runs as each call begins: where a test lets a call take time (a busy machine, a slow
    // driver).
    std::function<void(Op)> onCall;

    // Changed by the device.
    bool isOpen = false;
    bool dtr = false;
    bool rts = false;
    std::uint32_t inQueueSize = 0;
    std::uint32_t outQueueSize = 0;
    std::uint32_t writeTimeout = 100; // as the device was last told
    std::vector<unsigned char> written;
};

} // namespace serial::fake
