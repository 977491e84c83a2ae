#pragma once

#include <toolkit/control.h>

namespace toolkit {

// A windowed container with a raised bevel.
class Panel : public Control {
public:
    Panel(Component* Owner, Control* Parent);

    int BevelWidth() const { return bevelWidth_; }
    void SetBevelWidth(int value);

private:
    int bevelWidth_ = 1;
};

} // namespace toolkit
