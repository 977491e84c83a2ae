/*
 * Runs a toolkit program without a window system, on a clock that moves only as work is
 * dispatched. Timers and posted messages wait with a due time and a sequence number, and one loop
 * takes the earliest, moves the clock to it and runs its handler. Simulated input is posted and
 * then pumped through that same loop. A handler may pump again, so timer state and clock must
 * already be up to date when it starts. Message boxes, exceptions and drawn texts are recorded
 * instead of shown.
 */
#include <toolkit/button.h>
#include <toolkit/combo_box.h>
#include <toolkit/form.h>
#include <toolkit/headless/headless_platform.h>
#include <toolkit/timer.h>

#include <algorithm>

namespace toolkit::headless {

HeadlessPlatform::~HeadlessPlatform() = default;

// Any change to a running timer restarts its wait: with 30 of 100 ms elapsed, the next tick is
// again 100 ms away.
void HeadlessPlatform::timerChanged(Timer& timer) {
    // As with the message-loop timers this stands for, an interval of 0 never ticks.
    if (timer.Enabled() && timer.Interval() > 0)
        timers_[&timer] = Due{now_ + timer.Interval(), ++order_};
    else
        timers_.erase(&timer);
}

void HeadlessPlatform::timerDestroyed(Timer& timer) {
    timers_.erase(&timer);
}

// A time already past is raised to the present, so a message never carries a due time behind the
// clock.
void HeadlessPlatform::postAt(Millis time, std::function<void()> message) {
    posted_.push_back(Scheduled{Due{std::max(time, now_), ++order_}, nullptr, std::move(message)});
}

void HeadlessPlatform::click(Button& button) {
    post([&button] { button.Click(); });
    processMessages();
}

void HeadlessPlatform::select(ComboBox& combo, int index) {
    post([&combo, index] { combo.Select(index); });
    processMessages();
}

void HeadlessPlatform::dropDown(ComboBox& combo) {
    post([&combo] { combo.DropDown(); });
    processMessages();
}

void HeadlessPlatform::pressKey(Form& form, KeyCode key, ShiftState shift, bool repeat) {
    post([&form, key, shift, repeat] {
        // A false result means the form consumed the key, so the focused control gets nothing.
        if (!form.KeyDown(key, shift, repeat))
            return;
        Control* focused = form.ActiveControl();
        if (auto* button = dynamic_cast<Button*>(focused)) {
            if (key == vkSpace && shift == ShiftState{} && !repeat)
                button->Click();
        } else if (auto* combo = dynamic_cast<ComboBox*>(focused)) {
            const int step = key == vkDown ? 1 : key == vkUp ? -1 : 0;
            const int index = combo->ItemIndex() + step;
            // Moves that leave the list are ignored: Up from item 0 gives -1 and is dropped, while
            // Down with nothing selected gives 0 and picks the first item.
            if (step != 0 && !shift.Ctrl && index >= 0 &&
                index < static_cast<int>(combo->Items().size()) && combo->Enabled())
                combo->Select(index);
        }
    });
    processMessages();
}

// Takes the earliest entry due by `limit`, or returns false and leaves `next` untouched. A message
// is removed, while a timer stays registered with its next due time.
bool HeadlessPlatform::takeNext(Millis limit, Scheduled& next) {
    auto timer = std::min_element(timers_.begin(), timers_.end(),
                                  [](const auto& a, const auto& b) { return a.second < b.second; });
    auto message = std::min_element(posted_.begin(), posted_.end(),
                                    [](const auto& a, const auto& b) { return a.due < b.due; });
    const bool timerDue = timer != timers_.end() && timer->second.at <= limit;
    const bool messageDue = message != posted_.end() && message->due.at <= limit;
    if (messageDue && (!timerDue || message->due < timer->second)) {
        next = std::move(*message);
        posted_.erase(message);
        return true;
    }
    if (timerDue) {
        next = Scheduled{timer->second, timer->first, {}};
        // Rescheduled before the tick runs, so a handler that pumps messages sees the next tick,
        // and one that disables or destroys the timer has the last word. The clock has not moved
        // yet: at 100, a 30 ms timer due at 130 goes to 160.
        timer->second = Due{std::max(now_, timer->second.at) + timer->first->Interval(), ++order_};
        return true;
    }
    return false;
}

// Returns false only when termination ended the loop, and then the clock stays at the last
// dispatched entry. Otherwise it ends at `limit`, even if nothing was due.
bool HeadlessPlatform::dispatchUntil(Millis limit, bool untilTerminated) {
    Scheduled next;
    while (!(untilTerminated && terminated_) && takeNext(limit, next)) {
        // A nested loop may have moved the clock past this entry, and time must not run backwards.
        now_ = std::max(now_, next.due.at);
        // Counted down however the handler leaves, an exception included.
        struct Nested {
            int& depth;
            explicit Nested(int& d) : depth(d) { ++depth; }
            ~Nested() { --depth; }
        } nested(nesting_);
        deepestNesting_ = std::max(deepestNesting_, nesting_);
        if (next.timer != nullptr)
            next.timer->Tick();
        else
            next.message();
    }
    if (untilTerminated && terminated_)
        return false;
    now_ = std::max(now_, limit);
    return true;
}

// Ignores termination, so a nested pump still dispatches everything due by `time`.
void HeadlessPlatform::advanceTo(Millis time) {
    dispatchUntil(time, false);
}

void HeadlessPlatform::advance(Millis ms) {
    advanceTo(now_ + ms);
}

// With the present as limit, this runs what is already due without letting time pass.
void HeadlessPlatform::processMessages() {
    ++messageTurns_;
    advanceTo(now_);
}

void HeadlessPlatform::run(Form& mainForm) {
    shownForm_ = &mainForm;
    mainForm.SetVisible(true);
    dispatchUntil(now_ + runFor_, true);
}

void HeadlessPlatform::terminate() {
    terminated_ = true;
}

void HeadlessPlatform::showMessage(const std::string& text, MessageKind kind) {
    // Recorded before pumping, so boxes opened by handlers meanwhile follow this one in the list.
    messageBoxes_.push_back({text, kind, now_});
    // The box's own loop keeps dispatching while it is open.
    advance(messageBoxDuration_ ? messageBoxDuration_(text) : 0);
}

void HeadlessPlatform::showException(const std::string& text) {
    exceptions_.push_back(text);
}

Platform::DesktopShot HeadlessPlatform::takeDesktop() {
    const bool partly =
        desktopFailure_ && desktopFailure_->kind == DesktopFailure::Kind::NotOnAnyMonitor;
    // A given picture is used if nothing failed or only some areas lack a monitor; any other
    // failure yields plain black.
    if (givenDesktop_ && (!desktopFailure_ || partly)) {
        Canvas picture = std::move(*givenDesktop_);
        if (partly)
            for (const Rect& r : desktopFailure_->uncovered)
                for (int y = r.top; y < r.bottom; ++y)
                    for (int x = r.left; x < r.right; ++x)
                        picture.SetPixel(x, y, clBlack);
        return {std::move(picture), desktopFailure_};
    }
    return {Canvas(paneWidth(), paneHeight(), desktopFailure_ ? clBlack : rgb(0, 64, 128)),
            desktopFailure_};
}

void HeadlessPlatform::drawText(Canvas&, int x, int y, const std::string& text, const Font& font,
                                int maxWidth) {
    drawnTexts_.push_back({x, y, text, font, maxWidth});
}

std::optional<std::string> HeadlessPlatform::remembered(const std::string& name) {
    const auto it = kept_.find(name);
    // A name never stored gives nullopt, distinct from a stored empty string.
    if (it == kept_.end())
        return std::nullopt;
    return it->second;
}

bool HeadlessPlatform::remember(const std::string& name, const std::string& value) {
    kept_[name] = value;
    return true;
}

std::string HeadlessPlatform::translate(const std::string& source) {
    return catalogue_.translate(source);
}

std::vector<std::string> HeadlessPlatform::messageTexts() const {
    std::vector<std::string> texts;
    for (const auto& box : messageBoxes_)
        texts.push_back(box.text);
    return texts;
}

} // namespace toolkit::headless
