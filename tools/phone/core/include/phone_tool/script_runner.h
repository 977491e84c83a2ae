#pragma once

#include <phone_tool/script_step.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace phone_tool {

// Plays a parsed script against the phone. The caller supplies the time in milliseconds and
// calls advance() when deadlineMs() comes or a command line arrives, so the runner itself
// neither sleeps nor reads a clock.
class ScriptRunner {
public:
    enum class State { Running, Waiting, Expecting, Finished, Quit, Failed };

    // Received command lines that no expect has looked at yet are kept up to this many; a
    // script that never expects anything must not grow without end.
    static constexpr std::size_t keptCommands = 4096;

    using KeySender = std::function<void(PhoneKey key, bool pressed)>;
    using MatchObserver = std::function<void(const ScriptStep& step, const std::string& command)>;

    ScriptRunner(std::vector<ScriptStep> steps, KeySender sendKey, MatchObserver matched = {});

    // Runs the script from its first step at `nowMs`.
    void start(std::int64_t nowMs);
    // A complete command line, without its CR, as the phone received it.
    void commandReceived(std::string command);
    // Runs every step that can run by `nowMs` and stops at the first that must wait.
    void advance(std::int64_t nowMs);

    // When advance() must be called next, whatever arrives; none when nothing is timed.
    std::optional<std::int64_t> deadlineMs() const;
    State state() const { return state_; }
    bool done() const {
        return state_ == State::Finished || state_ == State::Quit || state_ == State::Failed;
    }
    // Why the script failed, naming its line.
    const std::string& failure() const { return failure_; }

private:
    bool takeMatch(const std::string& prefix, std::string& matched);

    std::vector<ScriptStep> steps_;
    KeySender sendKey_;
    MatchObserver matched_;
    std::size_t next_ = 0;
    State state_ = State::Running;
    // Waits are counted from the moment the previous wait ended, not from when advance()
    // was called, so that late timer ticks do not stretch a scripted drive.
    std::int64_t scriptTimeMs_ = 0;
    std::int64_t deadlineMs_ = 0;
    std::optional<PhoneKey> releaseAtDeadline_;
    const ScriptStep* expecting_ = nullptr;
    std::deque<std::string> unread_;
    std::string failure_;
};

} // namespace phone_tool
