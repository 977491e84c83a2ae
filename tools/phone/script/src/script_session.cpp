/*
 * Drives the script runner from the Qt event loop: each command line the phone reports and each
 * expiry of the deadline timer leads to a pass through advance, which moves the steps on and acts
 * on the runner's state. A failed or quitting script ends in finish, which announces a single exit
 * code; a script that runs out of steps announces none.
 */
#include <phone_tool/script_session.h>

#include <algorithm>
#include <iostream>

namespace phone_tool {

ScriptSession::ScriptSession(VirtualPhone& phone, std::vector<ScriptStep> steps, JsonLog& log,
                             QObject* parent)
    : QObject(parent), phone_(phone), log_(log),
      runner_(
          std::move(steps),
          [&phone](PhoneKey key, bool pressed) { pressed ? phone.press(key) : phone.release(key); },
          [&log](const ScriptStep& step, const std::string& command) {
              log.write("expect_matched",
                        {{"line", step.line}, {"text", step.text}, {"command", command}});
          }) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &ScriptSession::advance);
    // The phone queues its reply before it emits this, so a key pressed by the next step is queued
    // behind that reply.
    connect(&phone_, &VirtualPhone::commandReceived, this, [this](const QByteArray& command) {
        runner_.commandReceived(command.toStdString());
        advance();
    });
    drainLimit_.setSingleShot(true);
    connect(&drainLimit_, &QTimer::timeout, this, [this] { finish(0); });
}

void ScriptSession::start() {
    // The clock has to run first: the runner's start time and its deadlines are read from it.
    clock_.start();
    log_.write("script_started");
    runner_.start(nowMs());
    advance();
}

void ScriptSession::advance() {
    runner_.advance(nowMs());
    if (std::optional<std::int64_t> deadline = runner_.deadlineMs()) {
        // With a deadline of 1500, a pass at 1480 waits 20 ms; at 1510 the difference of -10
        // becomes 0.
        timer_.start(static_cast<int>(std::max<std::int64_t>(0, *deadline - nowMs())));
    }
    switch (runner_.state()) {
    case ScriptRunner::State::Running:
    case ScriptRunner::State::Waiting:
    case ScriptRunner::State::Expecting:
        return;
    case ScriptRunner::State::Finished:
        if (!ended_) {
            ended_ = true;
            log_.write("script_ended");
        }
        return;
    case ScriptRunner::State::Failed:
        if (!ended_) {
            ended_ = true;
            log_.write("script_failed", {{"reason", runner_.failure()}});
            std::cerr << "deskcar-phone: script " << runner_.failure() << '\n';
            finish(1);
        }
        return;
    case ScriptRunner::State::Quit:
        if (!ended_) {
            ended_ = true;
            log_.write("script_quit");
            // What the script sent last must reach the other side before the port goes:
            // closing the terminal discards what the other side has not read yet, and the
            // kernel hands the last bytes over a moment after they were written.
            drainLimit_.start(drainLimitMs);
            if (phone_.idle()) {
                QTimer::singleShot(lingerMs, this, [this] { finish(0); });
            } else {
                // The phone also emits this when the other side closes the port, so quitting then
                // does not sit out the whole limit. Several linger timers may result; finish acts
                // on the first.
                connect(&phone_, &VirtualPhone::drained, this,
                        [this] { QTimer::singleShot(lingerMs, this, [this] { finish(0); }); });
            }
        }
        return;
    }
}

void ScriptSession::finish(int exitCode) {
    if (finished_) {
        return;
    }
    finished_ = true;
    drainLimit_.stop();
    disconnect(&phone_, &VirtualPhone::drained, this, nullptr);
    emit finished(exitCode);
}

} // namespace phone_tool
