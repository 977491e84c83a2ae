#pragma once

#include <serial/serial_device.h>

#include <phone_tool/phone_key.h>
#include <phone_web/keypad_protocol.h>

#include <functional>
#include <memory>
#include <string>

namespace smartphone {

// The phone inside deskcar: the far end of a serial line whose near end deskcar opens as a
// port, running the AT interpreter the virtual phone runs, so that deskcar's session with it
// is the session of a phone on a cable: the same commands answered, the same key reports
// while reporting is on, nothing reported otherwise. Its keys are the keypad page's.
class InsidePhone {
public:
    // What the phone holds for deskcar, unread, at most: as a phone's UART buffer, what comes
    // beyond it is lost rather than kept without bound.
    static constexpr std::size_t maxUnread = 64 * 1024;

    InsidePhone();
    ~InsidePhone();
    InsidePhone(const InsidePhone&) = delete;
    InsidePhone& operator=(const InsidePhone&) = delete;

    void press(phone_tool::PhoneKey key) { sendKey(key, true); }
    void release(phone_tool::PhoneKey key) { sendKey(key, false); }

    // The port name deskcar knows this phone by, shown on the phone's screen.
    void setPortName(std::string name);
    // What the phone's screen shows: the port, whether deskcar holds it, the accessory menu
    // entry, the dialog, and whether keys are reported.
    phone_web::KeypadProtocol::Screen screen() const;
    // The screen changed.
    std::function<void()> changed;

    // The near end, for deskcar to hold exclusively; null while it is held. The device may
    // outlive the phone: it then reads as a port whose other side hung up.
    std::unique_ptr<serial::SerialDevice> open();
    bool connected() const;

    // The line between the two ends, which the near end shares so that it may outlive the
    // phone.
    struct Line;

private:
    void sendKey(phone_tool::PhoneKey key, bool pressed);

    std::shared_ptr<Line> line_;
};

} // namespace smartphone
