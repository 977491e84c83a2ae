#pragma once

#include <toolkit/control.h>

#include <string>

namespace toolkit {

class Label : public Control {
public:
    Label(Component* Owner, Control* Parent);

    const std::string& Caption() const { return caption_; }
    void SetCaption(std::string value);
    // A transparent label shows its parent through it; its own colour does not show.
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool value);

private:
    std::string caption_;
    bool transparent_ = false;
};

} // namespace toolkit
