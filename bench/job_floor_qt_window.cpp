// The least a program can do to show deskcar's selector: a frameless Qt Widgets window of
// deskcar's size and place that first takes the desktop's picture under it, as deskcar does
// (the root window's pixels of the pane only, through memory shared with the X server, Qt's
// grab where that cannot be had), paints that picture and, over it, a car-sized box where
// deskcar's car stands, and holds a combo box with the selector's items, a push button and a
// label in deskcar's fonts. It does nothing else: deskcar's start and memory cost at least
// what this costs.
//
// The box's one colour, in the rectangle the start-up watcher looks at, is what it settles
// on: the picture alone would look like the desktop before the window showed.
#include <sys/mman.h>
#include <unistd.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QWidget>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int paneWidth = 1280;
constexpr int paneHeight = 1024;
constexpr int boxSize = 131;

// The root's pixels of the pane through MIT-SHM 1.2; a null image where the server cannot.
// The bench's X server is local, 24-bit true colour in 32-bit words, as deskcar's fast path
// needs too.
QImage grabThroughSharedMemory() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr)
        return {};
    xcb_connection_t* connection = x11->connection();
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_shm_id);
    if (extension == nullptr || extension->present == 0)
        return {};
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    constexpr std::size_t size = std::size_t{paneWidth} * paneHeight * 4;
    const int fd = memfd_create("job-floor-desktop", MFD_CLOEXEC);
    if (fd < 0)
        return {};
    void* mapped = MAP_FAILED;
    if (ftruncate(fd, size) == 0)
        mapped = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    if (mapped == MAP_FAILED) {
        close(fd);
        return {};
    }
    const xcb_shm_seg_t segment = xcb_generate_id(connection);
    QImage picture;
    xcb_generic_error_t* refused =
        xcb_request_check(connection, xcb_shm_attach_fd_checked(connection, segment, fd, 0));
    if (refused == nullptr) {
        xcb_generic_error_t* error = nullptr;
        auto* reply =
            xcb_shm_get_image_reply(connection,
                                    xcb_shm_get_image(connection, root, 0, 0, paneWidth, paneHeight,
                                                      ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, segment, 0),
                                    &error);
        if (reply != nullptr && reply->size >= size) {
            picture = QImage(paneWidth, paneHeight, QImage::Format_RGB32);
            std::memcpy(picture.bits(), mapped, size);
        }
        std::free(reply);
        std::free(error);
        xcb_shm_detach(connection, segment);
    }
    std::free(refused);
    munmap(mapped, size);
    return picture;
}

QImage desktopPicture() {
    QImage picture = grabThroughSharedMemory();
    if (picture.isNull())
        picture = QGuiApplication::primaryScreen()
                      ->grabWindow(0, 0, 0, paneWidth, paneHeight)
                      .toImage()
                      .convertToFormat(QImage::Format_RGB32);
    return picture;
}

QFont arial(int pixels, bool bold) {
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

class JobFloorWindow : public QWidget {
public:
    explicit JobFloorWindow(QImage picture) : picture_(std::move(picture)) {
        setWindowTitle(QStringLiteral("job_floor_qt_window"));
        setWindowFlag(Qt::FramelessWindowHint);
        setGeometry(0, 0, paneWidth, paneHeight);
        setAttribute(Qt::WA_OpaquePaintEvent);

        auto* ports = new QComboBox(this);
        ports->setGeometry(364, 388, 105, 23);
        ports->setFont(arial(12, false));
        ports->setPlaceholderText(QStringLiteral("Choose a port"));
        for (int i = 1; i <= 15; ++i)
            ports->addItem(QStringLiteral("COM%1").arg(i));
        ports->addItem(QStringLiteral("Any smartphone (keypad page)"));
        ports->setCurrentIndex(-1);

        auto* go = new QPushButton(QStringLiteral("Go !!"), this);
        go->setGeometry(424, 416, 41, 17);
        go->setFont(arial(11, true));

        auto* label = new QLabel(QStringLiteral("Exit"), this);
        label->setGeometry(16, 16, 57, 25);
        label->setFont(arial(12, false));
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        for (const QRect& r : event->region()) {
            painter.drawImage(r, picture_, r);
            const QRect car = r & box_;
            if (!car.isEmpty())
                painter.fillRect(car, QColor(0xC0, 0x30, 0x30));
        }
    }

private:
    QImage picture_;
    const QRect box_{512 - boxSize / 2, 384 - boxSize / 2, boxSize, boxSize};
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Before the window shows, or the picture would hold it.
    JobFloorWindow window(desktopPicture());
    window.show();
    return QApplication::exec();
}
