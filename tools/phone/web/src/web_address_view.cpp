#include <phone_web/qr_code.h>
#include <phone_web/web_address_view.h>

#include <QPixmap>
#include <QVBoxLayout>

namespace phone_web {

WebAddressView::WebAddressView(WebServer& server, const QString& address, QWidget* parent)
    : QWidget(parent), server_(server) {
    setObjectName("webAddress");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(6, 6, 6, 6);
    column->setSpacing(8);

    auto* title = new QLabel("Any smartphone as the keypad:\nscan this on the same network");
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
    column->addWidget(state_);
    column->addStretch();

    connect(&server_, &WebServer::changed, this, &WebAddressView::refresh);
    refresh();
}

void WebAddressView::refresh() {
    const KeypadServer::Status& counts = server_.status();
    QString state = server_.hasController()
                        ? QString::fromUtf8("\u25cf a smartphone has the keypad")
                        : QString::fromUtf8("\u25cb no smartphone yet");
    std::size_t refused = counts.refusedRequests + counts.refusedMessages;
    if (refused > 0 || counts.turnedAway > 0) {
        state += QString("\nrefused: %1 requests, %2 messages; turned away: %3")
                     .arg(counts.refusedRequests)
                     .arg(counts.refusedMessages)
                     .arg(counts.turnedAway);
    }
    state_->setText(state);
}

} // namespace phone_web
