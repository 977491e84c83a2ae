#include <phone_tool/phone_texts.h>
#include <phone_web/qr_code.h>
#include <phone_web/web_address_view.h>

#include <QHostAddress>
#include <QPixmap>
#include <QUrl>
#include <QVBoxLayout>

namespace phone_web {

WebAddressView::WebAddressView(WebServer& server, const QString& address, QWidget* parent)
    : QWidget(parent), server_(server) {
    setObjectName("webAddress");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(6, 6, 6, 6);
    column->setSpacing(8);

    namespace texts = phone_tool::texts;
    // A page served on the loopback address reaches no smartphone: only this computer's
    // browser can open it.
    const bool loopback = QHostAddress(QUrl(address).host()).isLoopback();
    auto* title =
        new QLabel(texts::tr(loopback ? texts::OpenOnThisComputer : texts::ScanOnTheNetwork));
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
    namespace texts = phone_tool::texts;
    const WebServer::Counts& counts = server_.counts();
    hadController_ = hadController_ || server_.hasController();
    QString state = texts::tr(server_.hasController() ? texts::SmartphoneHasTheKeypad
                              : hadController_        ? texts::SmartphoneLeft
                                                      : texts::NoSmartphoneYet);
    const std::size_t refused = counts.refusedRequests + counts.refusedMessages;
    if (refused > 0)
        state += '\n' +
                 texts::tr(texts::Refused).arg(counts.refusedRequests).arg(counts.refusedMessages);
    if (counts.turnedAway > 0)
        state += '\n' + texts::tr(texts::TurnedAway).arg(counts.turnedAway);
    state_->setText(state);
}

} // namespace phone_web
