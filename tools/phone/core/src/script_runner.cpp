/*
 * Plays script steps as a state machine driven by the caller's clock. start() runs the first
 * steps; after that the caller must call advance() when deadlineMs() is reached and after
 * commandReceived(), which just stores the command. advance() goes on through the steps until it
 * has to wait or the script ends. scriptTimeMs_ is the moment the script has reached, which may
 * lie behind the real time.
 */
#include <phone_tool/script_runner.h>

#include <algorithm>

namespace phone_tool {

ScriptRunner::ScriptRunner(std::vector<ScriptStep> steps, KeySender sendKey, MatchObserver matched)
    : steps_(std::move(steps)), sendKey_(std::move(sendKey)), matched_(std::move(matched)) {}

void ScriptRunner::start(std::int64_t nowMs) {
    next_ = 0;
    state_ = State::Running;
    scriptTimeMs_ = nowMs;
    advance(nowMs);
}

void ScriptRunner::commandReceived(std::string command) {
    unread_.push_back(std::move(command));
    // The oldest command is dropped first, which bounds the memory used when no step reads them.
    if (unread_.size() > keptCommands) {
        unread_.pop_front();
    }
}

bool ScriptRunner::takeMatch(const std::string& prefix, std::string& matched) {
    auto it = std::find_if(unread_.begin(), unread_.end(), [&prefix](const std::string& c) {
        return c.compare(0, prefix.size(), prefix) == 0;
    });
    if (it == unread_.end()) {
        return false;
    }
    matched = std::move(*it);
    // Commands before the match go too: with A, B and C unread, matching B leaves C. A later
    // expect thus sees just what came after the last match.
    unread_.erase(unread_.begin(), it + 1);
    return true;
}

std::optional<std::int64_t> ScriptRunner::deadlineMs() const {
    if (state_ == State::Waiting || state_ == State::Expecting) {
        return deadlineMs_;
    }
    return std::nullopt;
}

void ScriptRunner::advance(std::int64_t nowMs) {
    while (true) {
        switch (state_) {
        case State::Finished:
        case State::Quit:
        case State::Failed:
            return;

        case State::Waiting:
            if (nowMs < deadlineMs_) {
                return;
            }
            // Takes the planned time, not nowMs, so late calls do not add up. With a wait of 100
            // begun at 1000 and advance() called at 1107, a following wait of 100 ends at 1200,
            // not 1207.
            scriptTimeMs_ = deadlineMs_;
            state_ = State::Running;
            if (releaseAtDeadline_) {
                PhoneKey key = *releaseAtDeadline_;
                // Cleared so that the next plain wait, which does not set it, releases nothing.
                releaseAtDeadline_.reset();
                sendKey_(key, false);
            }
            break;

        case State::Expecting: {
            std::string matched;
            // Tested before the deadline, so a command already received counts even when advance()
            // is called late.
            if (takeMatch(expecting_->text, matched)) {
                if (matched_) {
                    matched_(*expecting_, matched);
                }
                // Later waits count from when the match was seen, as an expect has no planned end.
                scriptTimeMs_ = std::max(scriptTimeMs_, nowMs);
                state_ = State::Running;
                break;
            }
            if (nowMs >= deadlineMs_) {
                failure_ = "line " + std::to_string(expecting_->line) + ": no command line " +
                           "starting with '" + expecting_->text + "' within " +
                           std::to_string(expecting_->ms) + " ms";
                state_ = State::Failed;
            }
            return;
        }

        case State::Running: {
            if (next_ == steps_.size()) {
                state_ = State::Finished;
                return;
            }
            // next_ moves on before the step runs, so returning to Running takes the following
            // step. expecting_ may keep this address, so steps_ must not change while the script
            // runs.
            const ScriptStep& step = steps_[next_++];
            switch (step.kind) {
            case ScriptStep::Kind::Wait:
                deadlineMs_ = scriptTimeMs_ + step.ms;
                state_ = State::Waiting;
                break;
            case ScriptStep::Kind::Press:
            case ScriptStep::Kind::Release:
                sendKey_(step.key, step.kind == ScriptStep::Kind::Press);
                break;
            case ScriptStep::Kind::Hold:
                sendKey_(step.key, true);
                // A hold is a press followed by a wait that ends in the release.
                releaseAtDeadline_ = step.key;
                deadlineMs_ = scriptTimeMs_ + step.ms;
                state_ = State::Waiting;
                break;
            case ScriptStep::Kind::Expect:
                expecting_ = &step;
                // Counts from the later of the two times, so a script running behind still gives
                // the full timeout.
                deadlineMs_ = std::max(scriptTimeMs_, nowMs) + step.ms;
                state_ = State::Expecting;
                break;
            case ScriptStep::Kind::Quit:
                state_ = State::Quit;
                return;
            }
            break;
        }
        }
    }
}

} // namespace phone_tool
