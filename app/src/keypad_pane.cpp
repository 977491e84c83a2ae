/*
 * Shows on the desktop picture how a phone can open the keypad: a QR code of the address with two
 * text lines under it, or a line naming the failure or the device in control. The constructor and
 * the view's changed callback both lead to update(), which compares the wanted code with
 * shownCode_ and calls hideCode() and showCode() as needed. area_, under_ and shownCode_ are set
 * and cleared together; an empty area_ means no code is drawn.
 */
#include "app/keypad_pane.h"

#include "app/texts.h"
#include "app/unit1.h"

#include <toolkit/application.h>
#include <toolkit/font.h>

#include <smartphone/qr_code.h>

namespace {

const toolkit::Font lineFont{"Arial", -12, true, toolkit::clBlack};

} // namespace

KeypadPane::KeypadPane(toolkit::Component* Owner, TForm1& form, smartphone::KeypadView& view)
    : toolkit::Component(Owner), form_(form), view_(view) {
    int top = codeTop;
    for (toolkit::Label** line : {&first_, &second_}) {
        *line = form.Create<toolkit::Label>(&form);
        (*line)->SetBounds(codeLeft, top, textWidth, 17);
        (*line)->SetColor(toolkit::clWhite);
        (*line)->SetFont(lineFont);
        (*line)->SetVisible(false);
        top += 17;
    }
    // The view may still call this after the pane is gone. The weak pointer no longer locks once
    // alive_ has been destroyed, so a dead pane is not touched.
    view_.changed = [this, alive = std::weak_ptr<bool>(alive_)] {
        if (alive.lock())
            update();
    };
    update();
}

void KeypadPane::update() {
    const smartphone::KeypadView::State state = view_.state();
    const std::string code = state.controllerDevice.empty() ? state.address : std::string();
    // The old code goes before the new one is drawn: showCode() saves the pixels beneath it, and
    // would otherwise save the old code as if it were desktop.
    if (code != shownCode_) {
        hideCode();
        if (!code.empty())
            showCode(code);
    }
    std::string first, second;
    if (!state.failure.empty()) {
        first = texts::text(App(), texts::Id::KeypadNotServed, {state.failure});
    } else if (!state.controllerDevice.empty()) {
        first = texts::text(App(), texts::Id::KeypadHeldBy, {state.controllerDevice});
    } else if (!state.address.empty()) {
        first = texts::text(App(), texts::Id::KeypadScan);
        second = state.address;
    }
    // Under the code while it shows, else where the code would be.
    const int top = area_.empty() ? codeTop : area_.bottom + 6;
    first_->SetTop(top);
    second_->SetTop(top + 17);
    first_->SetCaption(first);
    second_->SetCaption(second);
    first_->SetVisible(!first.empty());
    second_->SetVisible(!second.empty());
}

void KeypadPane::showCode(const std::string& address) {
    const std::optional<smartphone::QrCode> qr = smartphone::QrCode::encode(address);
    // Without a code area_ stays empty, and update() puts the text lines where the code would have
    // been.
    if (!qr)
        return;
    const int side = (qr->size() + 2 * smartphone::QrCode::quietZone) * moduleSize;
    area_ = toolkit::Rect::ofSize(codeLeft, codeTop, side, side);
    toolkit::Canvas& desktop = form_.imgBackground->GetCanvas();
    under_ = toolkit::Canvas(side, side);
    under_.BlockCopy(0, 0, side, side, desktop, codeLeft, codeTop);
    toolkit::Canvas code(side, side, toolkit::clWhite);
    for (int y = 0; y < qr->size(); ++y) {
        for (int x = 0; x < qr->size(); ++x) {
            if (!qr->dark(x, y))
                continue;
            const int left = (x + smartphone::QrCode::quietZone) * moduleSize;
            const int top = (y + smartphone::QrCode::quietZone) * moduleSize;
            for (int dy = 0; dy < moduleSize; ++dy)
                for (int dx = 0; dx < moduleSize; ++dx)
                    code.SetPixel(left + dx, top + dy, toolkit::clBlack);
        }
    }
    // Drawn into both pictures, so hideCode() has to restore both from the one saved copy.
    desktop.BlockCopy(codeLeft, codeTop, side, side, code, 0, 0);
    form_.Image1->GetCanvas().BlockCopy(codeLeft, codeTop, side, side, code, 0, 0);
    form_.Image1->Repaint();
    shownCode_ = address;
}

void KeypadPane::hideCode() {
    if (area_.empty())
        return;
    const int side = area_.width();
    form_.imgBackground->GetCanvas().BlockCopy(area_.left, area_.top, side, side, under_, 0, 0);
    form_.Image1->GetCanvas().BlockCopy(area_.left, area_.top, side, side, under_, 0, 0);
    form_.Image1->Repaint();
    area_ = {};
    under_ = {};
    shownCode_.clear();
}
