/*
 * Shows a picture that can be replaced whole or drawn on through its canvas. After drawing,
 * Repaint passes just the changed area to the peer.
 */
#include <toolkit/image.h>

namespace toolkit {

Image::Image(Component* Owner, Control* Parent) : Control(Owner, Parent, false) {}

void Image::SetPicture(const Canvas& picture) {
    picture_ = picture;
    if (autoSize_)
        SetBounds(Left(), Top(), picture_->Width(), picture_->Height());
    // Needed even after SetBounds, which stays silent when the size is the same.
    changed();
}

void Image::SetAutoSize(bool value) {
    if (value == autoSize_)
        return;
    autoSize_ = value;
    if (autoSize_ && picture_)
        SetBounds(Left(), Top(), picture_->Width(), picture_->Height());
}

Canvas& Image::GetCanvas() {
    if (!picture_) {
        picture_.emplace(Width(), Height());
        changed();
    }
    return *picture_;
}

void Image::Repaint() {
    if (!picture_)
        return;
    // Taking the area also clears it, even when no peer is there to repaint.
    const Rect area = picture_->TakeChangedArea();
    if (!area.empty() && Peer() != nullptr)
        Peer()->repaint(*this, area);
}

} // namespace toolkit
