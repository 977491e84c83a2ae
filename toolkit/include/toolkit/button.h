#pragma once

#include <toolkit/control.h>

#include <string>

namespace toolkit {

class Button : public Control {
public:
    Button(Component* Owner, Control* Parent);

    const std::string& Caption() const { return caption_; }
    void SetCaption(std::string value);

    NotifyEvent OnClick;
    // What a press of the button does: OnClick, if it is visible and enabled.
    void Click();

private:
    std::string caption_;
};

} // namespace toolkit
