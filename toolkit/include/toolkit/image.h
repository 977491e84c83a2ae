#pragma once

#include <toolkit/canvas.h>
#include <toolkit/control.h>

#include <optional>

namespace toolkit {

// An image control. It shows its picture; drawing on its canvas draws on that picture. An
// image without a picture gets a drawing bitmap of the control's size when first drawn on.
class Image : public Control {
public:
    Image(Component* Owner, Control* Parent);

    // Holds `picture` as the image's bitmap; with AutoSize the control takes its size.
    void SetPicture(const Canvas& picture);
    bool HasPicture() const { return picture_.has_value(); }

    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool value);

    Canvas& GetCanvas();
    const Canvas* Picture() const { return picture_ ? &*picture_ : nullptr; }

    // Shows what changed on the canvas since the last repaint.
    void Repaint();

private:
    std::optional<Canvas> picture_;
    bool autoSize_ = false;
};

} // namespace toolkit
