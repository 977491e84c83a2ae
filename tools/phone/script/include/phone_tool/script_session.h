#pragma once

#include <phone_tool/json_log.h>
#include <phone_tool/script_runner.h>
#include <phone_tool/script_step.h>
#include <phone_tool/virtual_phone.h>

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <vector>

namespace phone_tool {

// Runs a script on the event loop: its keys go to the phone, the phone's command lines to
// its expects, and its waits to a timer.
class ScriptSession : public QObject {
    Q_OBJECT
public:
    // How long `quit` waits for the phone to finish writing what it has queued.
    static constexpr int drainLimitMs = 5000;
    // How long the port stays after the last byte was written, for a reader that polls.
    static constexpr int lingerMs = 200;

    ScriptSession(VirtualPhone& phone, std::vector<ScriptStep> steps, JsonLog& log,
                  QObject* parent = nullptr);
    void start();

signals:
    // The script quit (0) or failed (1); a script that simply ends leaves the phone running.
    void finished(int exitCode);

private:
    void advance();
    void finish(int exitCode);
    std::int64_t nowMs() const { return clock_.elapsed(); }

    VirtualPhone& phone_;
    JsonLog& log_;
    ScriptRunner runner_;
    QElapsedTimer clock_;
    QTimer timer_;
    QTimer drainLimit_;
    bool ended_ = false;
    bool finished_ = false;
};

} // namespace phone_tool
