/*
 * Adds one string of text to the state a Control keeps.
 */
#pragma once

#include <toolkit/control.h>

#include <string>

namespace toolkit {

// A one-line edit box.
class Edit : public Control {
public:
    Edit(Component* Owner, Control* Parent);

    // The reference is valid only while this control lives.
    const std::string& Text() const { return text_; }
    void SetText(std::string value);

private:
    std::string text_;
};

} // namespace toolkit
