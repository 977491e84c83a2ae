#pragma once

#include <toolkit/canvas.h>
#include <toolkit/component.h>
#include <toolkit/label.h>
#include <toolkit/types.h>

#include <smartphone/keypad_view.h>

#include <memory>
#include <string>

class TForm1;

// The keypad page on the pane while the inside phone's port is held: its address as a QR code
// and as text until a smartphone holds the keypad, then which device holds it; the code comes
// back when that device leaves. The code is laid into the desktop's picture, so the car drives
// over it like anything on the desktop, and the picture is given back when it goes.
class KeypadPane : public toolkit::Component {
public:
    // Pixels a module: a code a user scans from a metre away.
    static constexpr int moduleSize = 8;
    // Right of the car's start and above the selector, and on the screen of 1024x768.
    static constexpr int codeLeft = 640;
    static constexpr int codeTop = 16;
    static constexpr int textWidth = 380;

    // `view` tells this pane of its changes for as long as the pane lives, and may go first.
    KeypadPane(toolkit::Component* Owner, TForm1& form, smartphone::KeypadView& view);

    // Where the code is now, its quiet zone included; empty while none is shown.
    toolkit::Rect codeArea() const { return area_; }
    toolkit::Label& firstLine() const { return *first_; }
    toolkit::Label& secondLine() const { return *second_; }

private:
    void update();
    void showCode(const std::string& address);
    void hideCode();

    TForm1& form_;
    smartphone::KeypadView& view_;
    toolkit::Label* first_ = nullptr;
    toolkit::Label* second_ = nullptr;
    std::string shownCode_;
    toolkit::Rect area_;
    toolkit::Canvas under_; // the desktop's picture where the code lies
    // Whether this pane is still there, for the view's changes.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
