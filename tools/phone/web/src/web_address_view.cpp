#include <phone_tool/phone_texts.h>
#include <phone_web/qr_code.h>
#include <phone_web/web_address_view.h>

#include <QHostAddress>
#include <QPixmap>
#include <QUrl>
#include <QVBoxLayout>

namespace phone_web {

namespace texts = phone_tool::texts;

QString addressTitle(const QString& address) {
    // A page served on the loopback address reaches no smartphone: only this computer's
    // browser can open it.
    const bool loopback = QHostAddress(QUrl(address).host()).isLoopback();
    return texts::tr(loopback ? texts::OpenOnThisComputer : texts::ScanOnTheNetwork);
}

QString keypadState(bool held, bool heldBefore, const KeypadServer::Status& counts) {
    QString state = texts::tr(held         ? texts::SmartphoneHasTheKeypad
                              : heldBefore ? texts::SmartphoneLeft
                                           : texts::NoSmartphoneYet);
    if (counts.refusedRequests + counts.refusedMessages > 0)
        state += '\n' +
                 texts::tr(texts::Refused).arg(counts.refusedRequests).arg(counts.refusedMessages);
    if (counts.turnedAway > 0)
        state += '\n' + texts::tr(texts::TurnedAway).arg(counts.turnedAway);
    return state;
}

WebAddressView::WebAddressView(WebServer& server, const QString& address, QWidget* parent)
    : QWidget(parent), server_(server) {
    setObjectName("webAddress");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(6, 6, 6, 6);
    column->setSpacing(8);

    auto* title = new QLabel(addressTitle(address));
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);

    auto* code = new QLabel;
    if (std::optional<QrCode> qr = QrCode::encode(address.toStdString())) {
        // Whole pixels a module, never smoothed, so that a camera reads it from the screen.
        code->setPixmap(QPixmap::fromImage(qr->image(5)));
    }
    code->setAlignment(Qt::AlignCenter);
    column->addWidget(code);

    auto* text = new QLabel(address);
    text->setTextFormat(Qt::PlainText);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    text->setMaximumWidth(code->sizeHint().width());
    column->addWidget(text);

    state_ = new QLabel;
    state_->setAlignment(Qt::AlignCenter);
    // The counts grow: they wrap within the code's width rather than run off both sides.
    state_->setWordWrap(true);
    state_->setMaximumWidth(code->sizeHint().width());
    column->addWidget(state_);
    column->addStretch();

    connect(&server_, &WebServer::changed, this, &WebAddressView::refresh);
    refresh();
}

void WebAddressView::refresh() {
    hadController_ = hadController_ || server_.hasController();
    state_->setText(keypadState(server_.hasController(), hadController_, server_.status()));
}

} // namespace phone_web
