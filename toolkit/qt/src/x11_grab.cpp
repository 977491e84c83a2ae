#include "x11_grab.h"

#include "conversions.h"

#include <sys/mman.h>
#include <unistd.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

namespace toolkit::qt {

namespace {

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <class T> using Reply = std::unique_ptr<T, FreeReply>;

struct Server {
    const xcb_screen_t* screen = nullptr;
    // Over a local socket, which alone can pass the X server a file descriptor.
    bool local = false;
};

Server serverOf(xcb_connection_t* connection) {
    // Qt opened the display named by DISPLAY; its screen number picks the root.
    char* host = nullptr;
    int display = 0;
    int number = 0;
    if (xcb_parse_display(nullptr, &host, &display, &number) == 0)
        return {};
    Server found;
    found.local = host[0] == '\0' || std::strcmp(host, "unix") == 0;
    std::free(host);
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(connection)); it.rem != 0;
         xcb_screen_next(&it), --number) {
        if (number == 0)
            found.screen = it.data;
    }
    return found;
}

// Whether the root's pixels arrive as the 32-bit 0x00RRGGBB words the conversion reads.
bool wordsOfRgb(xcb_connection_t* connection, const xcb_screen_t& screen) {
    const xcb_setup_t* setup = xcb_get_setup(connection);
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST)
        return false;
    bool words = false;
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem != 0; xcb_format_next(&it)) {
        if (it.data->depth == screen.root_depth)
            words = it.data->bits_per_pixel == 32 && it.data->scanline_pad == 32;
    }
    if (!words)
        return false;
    for (auto depths = xcb_screen_allowed_depths_iterator(&screen); depths.rem != 0;
         xcb_depth_next(&depths)) {
        for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem != 0;
             xcb_visualtype_next(&visuals)) {
            const xcb_visualtype_t& v = *visuals.data;
            if (v.visual_id == screen.root_visual)
                return v._class == XCB_VISUAL_CLASS_TRUE_COLOR && v.red_mask == 0xFF0000u &&
                       v.green_mask == 0xFF00u && v.blue_mask == 0xFFu;
        }
    }
    return false;
}

// An error taken here is not reported again by Qt, whose grab then says what went wrong. By
// reference: read once the reply call has filled it in.
template <class T> Reply<T> answer(T* reply, xcb_generic_error_t*& error) {
    std::free(std::exchange(error, nullptr));
    return Reply<T>(reply);
}

// The area in the protocol's fields.
struct Box {
    std::int16_t x, y;
    std::uint16_t width, height;
};
Box boxOf(const QRect& area) {
    return {static_cast<std::int16_t>(area.x()), static_cast<std::int16_t>(area.y()),
            static_cast<std::uint16_t>(area.width()), static_cast<std::uint16_t>(area.height())};
}

// Through memory shared with the X server: it writes the picture there, and megabytes never
// cross the socket. Needs a local server with MIT-SHM 1.2, which takes a file descriptor.
std::optional<Canvas> throughSharedMemory(xcb_connection_t* connection, xcb_window_t root,
                                          const QRect& area) {
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_shm_id);
    if (extension == nullptr || extension->present == 0)
        return std::nullopt;
    xcb_generic_error_t* error = nullptr;
    const auto version = answer(
        xcb_shm_query_version_reply(connection, xcb_shm_query_version(connection), &error), error);
    if (!version || (version->major_version == 1 && version->minor_version < 2))
        return std::nullopt;

    const std::size_t size = static_cast<std::size_t>(area.width()) * area.height() * 4;
    const int fd = memfd_create("deskcar-desktop", MFD_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    void* mapped = MAP_FAILED;
    if (ftruncate(fd, static_cast<off_t>(size)) == 0)
        mapped = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    if (mapped == MAP_FAILED) {
        close(fd);
        return std::nullopt;
    }
    // xcb sends the descriptor and closes it.
    const xcb_shm_seg_t segment = xcb_generate_id(connection);
    xcb_generic_error_t* refused =
        xcb_request_check(connection, xcb_shm_attach_fd_checked(connection, segment, fd, 0));
    std::optional<Canvas> picture;
    if (refused == nullptr) {
        const Box box = boxOf(area);
        const auto image =
            answer(xcb_shm_get_image_reply(connection,
                                           xcb_shm_get_image(connection, root, box.x, box.y,
                                                             box.width, box.height, ~0u,
                                                             XCB_IMAGE_FORMAT_Z_PIXMAP, segment, 0),
                                           &error),
                   error);
        if (image && image->size >= size)
            picture = canvasFromRgbRows(static_cast<const uchar*>(mapped), area.width(),
                                        area.height(), static_cast<qsizetype>(area.width()) * 4);
        xcb_shm_detach(connection, segment);
    }
    std::free(refused);
    munmap(mapped, size);
    return picture;
}

std::optional<Canvas> throughSocket(xcb_connection_t* connection, xcb_window_t root,
                                    const QRect& area) {
    xcb_generic_error_t* error = nullptr;
    const Box box = boxOf(area);
    const auto image =
        answer(xcb_get_image_reply(connection,
                                   xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, root, box.x,
                                                 box.y, box.width, box.height, ~0u),
                                   &error),
               error);
    const qsizetype stride = static_cast<qsizetype>(area.width()) * 4;
    if (!image || xcb_get_image_data_length(image.get()) < stride * area.height())
        return std::nullopt;
    return canvasFromRgbRows(xcb_get_image_data(image.get()), area.width(), area.height(), stride);
}

} // namespace

std::optional<Canvas> grabX11Root(const QRect& area) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || area.isEmpty())
        return std::nullopt;
    xcb_connection_t* connection = x11->connection();
    const Server server = serverOf(connection);
    if (server.screen == nullptr || !wordsOfRgb(connection, *server.screen))
        return std::nullopt;
    // Straight from the root: Qt's grab copies the screen to a pixmap first and the answer
    // twice more, three full-screen copies a start pays for nothing.
    if (server.local) {
        if (std::optional<Canvas> picture =
                throughSharedMemory(connection, server.screen->root, area))
            return picture;
    }
    return throughSocket(connection, server.screen->root, area);
}

} // namespace toolkit::qt
