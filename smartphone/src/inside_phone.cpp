#include <phone_tool/at_interpreter.h>
#include <phone_tool/key_report.h>
#include <smartphone/inside_phone.h>

#include <algorithm>
#include <utility>

namespace smartphone {

struct InsidePhone::Line {
    phone_tool::AtInterpreter at;
    std::string portName;
    std::string toDeskcar;
    bool held = false;
    bool phoneGone = false;
    std::function<void()>* changed = nullptr;

    void queue(std::string_view bytes) {
        toDeskcar.append(bytes.substr(0, maxUnread - std::min(maxUnread, toDeskcar.size())));
    }
    void tell() const {
        if (changed != nullptr && *changed)
            (*changed)();
    }
};

namespace {

// deskcar's end of the line. It never waits: the phone answers inside write().
class InsideDevice final : public serial::SerialDevice {
public:
    explicit InsideDevice(std::shared_ptr<InsidePhone::Line> line) : line_(std::move(line)) {}
    ~InsideDevice() override { close(); }

    bool setupQueues(std::uint32_t, std::uint32_t) override { return usable(); }
    bool purge(std::uint32_t flags) override {
        if (!usable())
            return false;
        if (flags & (serial::PurgeRxClear | serial::PurgeRxAbort))
            line_->toDeskcar.clear();
        return true;
    }
    bool getState(serial::LineSettings& settings) override {
        if (!usable())
            return false;
        settings = settings_;
        return true;
    }
    bool setState(const serial::LineSettings& settings) override {
        if (!usable())
            return false;
        settings_ = settings;
        return true;
    }
    bool clearError(std::uint32_t& errors, serial::CommStatus& status) override {
        if (!usable())
            return false;
        errors = 0;
        status.cbInQue = static_cast<std::uint32_t>(line_->toDeskcar.size());
        status.cbOutQue = 0;
        return true;
    }
    // A line without modem-control lines, as a virtual port: CTS and DSR held while open.
    bool modemStatus(std::uint32_t& bits) override {
        if (!usable())
            return false;
        bits = serial::ModemCtsOn | serial::ModemDsrOn;
        return true;
    }
    bool escape(std::uint32_t) override { return usable(); }
    bool read(unsigned char* buffer, std::uint32_t count, std::uint32_t& delivered) override {
        delivered = 0;
        if (!usable())
            return false;
        std::string& queued = line_->toDeskcar;
        delivered = static_cast<std::uint32_t>(std::min<std::size_t>(count, queued.size()));
        std::copy_n(queued.begin(), delivered, buffer);
        queued.erase(0, delivered);
        return true;
    }
    bool write(const unsigned char* data, std::uint32_t count, std::uint32_t& written) override {
        written = 0;
        if (!usable())
            return false;
        phone_tool::AtInterpreter::Result result =
            line_->at.receive(std::string_view(reinterpret_cast<const char*>(data), count));
        line_->queue(result.reply);
        written = count;
        if (!result.lines.empty())
            line_->tell();
        return true;
    }
    void setWriteTimeout(std::uint32_t) override {}
    serial::Gone gone() override {
        return line_->phoneGone ? serial::Gone::HungUp : serial::Gone::No;
    }
    bool close() override {
        if (closed_)
            return false;
        closed_ = true;
        if (line_->phoneGone)
            return true;
        // The phone sees its accessory go, as on a cable pulled: a half-sent command is
        // forgotten, and what it had not delivered is lost.
        line_->held = false;
        line_->at.discardPartialLine();
        line_->toDeskcar.clear();
        line_->tell();
        return true;
    }

private:
    bool usable() const { return !closed_ && !line_->phoneGone; }

    std::shared_ptr<InsidePhone::Line> line_;
    serial::LineSettings settings_;
    bool closed_ = false;
};

} // namespace

InsidePhone::InsidePhone() : line_(std::make_shared<Line>()) {
    line_->changed = &changed;
}

InsidePhone::~InsidePhone() {
    line_->phoneGone = true;
    line_->changed = nullptr;
}

void InsidePhone::setPortName(std::string name) {
    if (name == line_->portName)
        return;
    line_->portName = std::move(name);
    line_->tell();
}

phone_web::KeypadProtocol::Screen InsidePhone::screen() const {
    return {line_->portName, line_->held, line_->at.menuEntry(), line_->at.dialogText(),
            line_->held && line_->at.keypadReporting()};
}

std::unique_ptr<serial::SerialDevice> InsidePhone::open() {
    if (line_->held)
        return nullptr;
    line_->held = true;
    line_->tell();
    return std::make_unique<InsideDevice>(line_);
}

bool InsidePhone::connected() const {
    return line_->held;
}

void InsidePhone::sendKey(phone_tool::PhoneKey key, bool pressed) {
    // A phone reports keys only while asked to, and only to an accessory that holds the line.
    if (line_->held && line_->at.keypadReporting())
        line_->queue(phone_tool::KeyReport::encode(key, pressed));
}

} // namespace smartphone
