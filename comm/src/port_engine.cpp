#include <comm/port_engine.h>

#include <algorithm>

namespace comm {

void PortEngine::opened(Millis now) {
    linesHeld_ = false;
    loss_ = LinkLoss::None;
    lossDetail_ = {};
    lossTaken_ = false;
    refusingSince_.reset();
    pending_.clear();
    lastDropped_ = false;
    stalled_ = false;
    startTurn(now);
}

PortEngine::ReadStep PortEngine::receive(std::uint32_t queued, int inputLen) {
    if (queued == 0)
        return {};
    // Judged on the queue, also when a read length is set: the buffer cannot hold it, and
    // reading it in pieces would hold the GUI thread on a flood.
    if (queued > ReceiveBufferSize)
        return {ReadStep::Kind::Discard, 0};
    std::uint32_t count = queued;
    if (inputLen > 0)
        count = std::min(count, static_cast<std::uint32_t>(inputLen));
    return {ReadStep::Kind::Read, count};
}

void PortEngine::modemLines(std::uint32_t statusBits) {
    struct Line {
        std::uint32_t statusBit;
        bool PortEngine::*held;
        std::uint32_t weight;
    };
    static constexpr Line lines[] = {
        {serial::ModemRlsdOn, &PortEngine::cdHeld_, EvRlsd},
        {serial::ModemDsrOn, &PortEngine::dsrHeld_, EvDsr},
        {serial::ModemRingOn, &PortEngine::riHeld_, EvRing},
        {serial::ModemCtsOn, &PortEngine::ctsHeld_, EvCts},
    };
    for (const Line& line : lines) {
        bool& held = this->*line.held;
        const bool on = (statusBits & line.statusBit) != 0;
        if (on && !held)
            eventMask_ += line.weight;
        else if (!on && held)
            eventMask_ -= line.weight;
        held = on;
    }
    // Lines held at some point since opening that are now all low: the other side dropped
    // them. A cable that never carried them (three wires) is not a lost link.
    if (eventMask_ != 0)
        linesHeld_ = true;
    else if (linesHeld_)
        lose(LinkLoss::LinesDropped);
}

void PortEngine::gone(serial::Gone how, const serial::GoneDetail& detail) {
    if (how == serial::Gone::No)
        return;
    const bool first = loss_ == LinkLoss::None;
    lose(how == serial::Gone::Removed ? LinkLoss::Removed : LinkLoss::HungUp);
    if (first)
        lossDetail_ = detail;
}

void PortEngine::lose(LinkLoss reason) {
    if (loss_ == LinkLoss::None)
        loss_ = reason;
}

std::optional<LinkLoss> PortEngine::takeLoss() {
    if (loss_ == LinkLoss::None || lossTaken_)
        return std::nullopt;
    lossTaken_ = true;
    return loss_;
}

bool PortEngine::queue(std::string_view bytes, bool byteWise, int slot, Millis now) {
    ++lastId_;
    lastDropped_ = true;
    // Nothing more goes to a lost link.
    if (lossNoted())
        return false;
    // An empty array is nothing to write; an empty text is one empty write.
    if (byteWise && bytes.empty()) {
        lastDropped_ = false;
        return true;
    }
    if (slot != NoSlot)
        std::erase_if(pending_, [slot](const Pending& p) { return p.slot == slot && p.sent == 0; });
    if (queuedBytes() + bytes.size() > MaxQueuedBytes)
        return false;
    pending_.push_back({lastId_, std::string(bytes), 0, byteWise, slot});
    lastDropped_ = false;
    startTurn(now);
    return true;
}

WriteOutcome PortEngine::lastOutcome() const {
    if (lastDropped_)
        return WriteOutcome::Dropped;
    const auto it = std::find_if(pending_.begin(), pending_.end(),
                                 [this](const Pending& p) { return p.id == lastId_; });
    if (it == pending_.end())
        return WriteOutcome::Sent;
    return it->sent > 0 ? WriteOutcome::Started : WriteOutcome::Waiting;
}

std::optional<PortEngine::WriteStep> PortEngine::nextWrite(Millis now) {
    if (turnOver_ || pending_.empty() || lossNoted())
        return std::nullopt;
    const Millis spent = std::max<Millis>(now - turnStarted_, 0);
    const std::uint32_t limit = stalled_ ? StalledTryMs : MaxWriteBlockMs;
    if (spent >= limit) {
        turnOver_ = true;
        return std::nullopt;
    }
    const Pending& front = pending_.front();
    std::string_view rest = std::string_view(front.bytes).substr(front.sent);
    if (front.byteWise)
        rest = rest.substr(0, 1);
    return WriteStep{rest, static_cast<std::uint32_t>(limit - spent)};
}

void PortEngine::wrote(std::uint32_t written, bool ok, Millis now) {
    if (pending_.empty())
        return;
    Pending& front = pending_.front();
    front.sent = std::min(front.bytes.size(), front.sent + written);
    if (front.sent == front.bytes.size())
        pending_.pop_front();
    if (written > 0) {
        refusingSince_.reset();
        stalled_ = false;
    }
    if (ok)
        return;
    // The line took less than it was given: it has no room now, and this turn is over.
    turnOver_ = true;
    if (written > 0 || lossNoted())
        return;
    stalled_ = true;
    if (!refusingSince_)
        refusingSince_ = now;
    else if (now - *refusingSince_ >= WriteRefusalLimitMs)
        lose(LinkLoss::WritesRefused);
}

void PortEngine::poll(Millis now) {
    startTurn(now);
}

void PortEngine::startTurn(Millis now) {
    turnStarted_ = now;
    turnOver_ = false;
}

std::size_t PortEngine::queuedBytes() const {
    std::size_t total = 0;
    for (const Pending& p : pending_)
        total += p.bytes.size() - p.sent;
    return total;
}

} // namespace comm
