#pragma once

#include <toolkit/control.h>

#include <functional>
#include <string>

namespace toolkit {

enum class BorderStyle { bsSizeable, bsNone };
enum class CloseAction { caNone, caHide };

using CloseEvent = std::function<void(Object* Sender, CloseAction& Action)>;

// A top-level window. Its bounds are in screen pixels; its controls' are in its client area.
class Form : public Control {
public:
    explicit Form(Component* Owner);

    const std::string& Caption() const { return caption_; }
    void SetCaption(std::string value);

    toolkit::BorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(toolkit::BorderStyle value);

    CloseEvent OnClose;
    // Asks the form to close: OnClose may keep it open; closing the main form ends the
    // application's message loop.
    void Close();

private:
    std::string caption_;
    toolkit::BorderStyle borderStyle_ = toolkit::BorderStyle::bsSizeable;
};

} // namespace toolkit
