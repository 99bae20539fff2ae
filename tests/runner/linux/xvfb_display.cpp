/*
 * Runs an Xvfb server as a child process and talks to it as an X client over a single xcb
 * connection. The constructor does the whole bring-up and leaves connection_ null at whichever
 * step fails, which is what ready() reports. Apart from pump() and the destructor, the methods use
 * the connection without testing it, so callers must check ready() first. Selecting substructure
 * events on the root window lets pump() turn map events into entries of mapped_, and the window
 * ids stored there are what the property, close and grab methods take. Queries block until their
 * reply arrives, and each reply is freed by the method that asked for it.
 */
#include "xvfb_display.h"

#include <cstdlib>
#include <cstring>

XvfbDisplay::XvfbDisplay()
{
    // -displayfd picks a free display number and reports it on the given descriptor.
    server_.setProgram(QStringLiteral("Xvfb"));
    // Descriptor 1 is the server's standard output, so the display number arrives through
    // QProcess. The screen depth of 24 is the one grab() accepts.
    server_.setArguments(
        { QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
            QStringLiteral("0"), QStringLiteral("1920x1080x24"), QStringLiteral("-dpi"),
            QStringLiteral("96"), QStringLiteral("-nolisten"), QStringLiteral("tcp") });
    // The server's messages on standard error must stay out of the output read below, or they
    // would end up in the display number.
    server_.setProcessChannelMode(QProcess::SeparateChannels);
    server_.start();
    if (!server_.waitForStarted(5000)) {
        return;
    }
    QByteArray number;
    QElapsedTimer timer;
    timer.start();
    // The newline marks the number as complete: a read may return "1" when "12\n" is on its way.
    // Waiting in 100 ms slices lets the loop notice a server that has exited well before the 10 s
    // are over.
    while (!number.contains('\n') && timer.elapsed() < 10000) {
        server_.waitForReadyRead(100);
        number += server_.readAllStandardOutput();
        if (server_.state() != QProcess::Running) {
            return;
        }
    }
    if (!number.contains('\n')) {
        return;
    }
    // "99\n" becomes ":99".
    displayName_ = u':' + QString::fromLatin1(number.trimmed());
    connection_ = xcb_connect(displayName_.toLatin1().constData(), nullptr);
    // xcb_connect returns a connection object even when it fails, so the error has to be asked
    // for, and the failed object still has to be released. Setting null afterwards keeps ready()
    // false and the destructor from disconnecting twice.
    if (xcb_connection_has_error(connection_) != 0) {
        xcb_disconnect(connection_);
        connection_ = nullptr;
        return;
    }
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    // The mask on the root reports changes of its direct children, which are the top-level
    // windows. The request sits in xcb's buffer until the flush; windows mapped before the server
    // handles it are not reported.
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection_);
}

XvfbDisplay::~XvfbDisplay()
{
    if (connection_ != nullptr) {
        xcb_disconnect(connection_);
    }
    // A server that ignores the polite request for 3 s is killed, so destruction is not held up by
    // it for long.
    if (server_.state() != QProcess::NotRunning) {
        server_.terminate();
        if (!server_.waitForFinished(3000)) {
            server_.kill();
            server_.waitForFinished(3000);
        }
    }
}

xcb_atom_t XvfbDisplay::atom(const char* name)
{
    // The 0 means "create if missing", so a name no client has used yet still yields a valid atom.
    // XCB_ATOM_NONE is left for a failed request.
    auto cookie = xcb_intern_atom(connection_, 0, static_cast<uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection_, cookie, nullptr);
    const xcb_atom_t result = reply != nullptr ? reply->atom : xcb_atom_t { XCB_ATOM_NONE };
    std::free(reply);
    return result;
}

std::string XvfbDisplay::propertyText(xcb_window_t window, const char* property)
{
    // The length counts 32-bit units, so at most 4096 bytes are fetched and a longer value is cut.
    // Any type is accepted because titles may be UTF8_STRING or STRING. A missing property yields
    // a reply of length 0 and thus an empty text.
    auto cookie = xcb_get_property(
        connection_, 0, window, atom(property), XCB_GET_PROPERTY_TYPE_ANY, 0, 1024);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(connection_, cookie, nullptr);
    if (reply == nullptr) {
        return {};
    }
    const auto* data = static_cast<const char*>(xcb_get_property_value(reply));
    // The value carries no terminating null, so its length must come from the reply.
    std::string text(data, static_cast<size_t>(xcb_get_property_value_length(reply)));
    std::free(reply);
    return text;
}

void XvfbDisplay::pump()
{
    if (connection_ == nullptr) {
        return;
    }
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        // The top bit marks events sent by another client with SendEvent; masking it off treats
        // those like the server's own.
        if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY) {
            const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
            Window window;
            window.id = map->window;
            window.title = propertyText(map->window, "_NET_WM_NAME");
            if (window.title.empty()) {
                window.title = propertyText(map->window, "WM_NAME");
            }
            auto geometry = xcb_get_geometry_reply(
                connection_, xcb_get_geometry(connection_, map->window), nullptr);
            // A window may be gone again by now. It is still recorded, with its position and size
            // left at 0.
            if (geometry != nullptr) {
                window.x = geometry->x;
                window.y = geometry->y;
                window.width = geometry->width;
                window.height = geometry->height;
                std::free(geometry);
            }
            // Each map event adds an entry, so a window that is hidden and mapped again appears
            // twice.
            mapped_.push_back(window);
        }
        std::free(event);
    }
}

void XvfbDisplay::requestClose(xcb_window_t window)
{
    xcb_client_message_event_t message {};
    message.response_type = XCB_CLIENT_MESSAGE;
    // Format 32 makes the receiver read the data as 32-bit values; the ones not set here are zero
    // from the initialisation.
    message.format = 32;
    message.window = window;
    message.type = atom("WM_PROTOCOLS");
    message.data.data32[0] = atom("WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    // With an empty event mask the server delivers the message to the client that created the
    // window, and that client decides whether to close.
    xcb_send_event(
        connection_, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    xcb_flush(connection_);
}

std::vector<std::string> XvfbDisplay::propertyAtomNames(xcb_window_t window, const char* property)
{
    std::vector<std::string> names;
    // Asking for type ATOM makes a property of another type come back with no value, so the result
    // is then empty rather than misread.
    auto cookie
        = xcb_get_property(connection_, 0, window, atom(property), XCB_ATOM_ATOM, 0, 1024);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(connection_, cookie, nullptr);
    if (reply == nullptr) {
        return names;
    }
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
    // The length is in bytes: 8 bytes hold two atoms.
    const int count = xcb_get_property_value_length(reply) / static_cast<int>(sizeof(xcb_atom_t));
    for (int i = 0; i < count; ++i) {
        auto nameReply = xcb_get_atom_name_reply(
            connection_, xcb_get_atom_name(connection_, atoms[i]), nullptr);
        if (nameReply != nullptr) {
            names.emplace_back(xcb_get_atom_name_name(nameReply),
                static_cast<size_t>(xcb_get_atom_name_name_length(nameReply)));
            std::free(nameReply);
        }
    }
    std::free(reply);
    return names;
}

std::optional<std::pair<int, int>> XvfbDisplay::minimumSizeHint(xcb_window_t window)
{
    auto cookie = xcb_get_property(
        connection_, 0, window, atom("WM_NORMAL_HINTS"), XCB_GET_PROPERTY_TYPE_ANY, 0, 18);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(connection_, cookie, nullptr);
    if (reply == nullptr) {
        return std::nullopt;
    }
    std::optional<std::pair<int, int>> result;
    const auto* values = static_cast<const uint32_t*>(xcb_get_property_value(reply));
    // At least 7 values must be there before index 6 is read; a missing property gives 0.
    const int count = xcb_get_property_value_length(reply) / 4;
    // flags, then x, y, width, height, then the minimum width and height (PMinSize = 16).
    if (count >= 7 && (values[0] & 16U) != 0) {
        result = std::make_pair(static_cast<int>(values[5]), static_cast<int>(values[6]));
    }
    std::free(reply);
    return result;
}

QImage XvfbDisplay::grab(xcb_window_t window)
{
    // The image request needs a rectangle that lies inside the window, so the current size is
    // fetched first.
    auto geometry
        = xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr);
    if (geometry == nullptr) {
        return {};
    }
    const int width = geometry->width;
    const int height = geometry->height;
    std::free(geometry);
    auto cookie = xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0,
        static_cast<uint16_t>(width), static_cast<uint16_t>(height), ~0U);
    xcb_get_image_reply_t* reply = xcb_get_image_reply(connection_, cookie, nullptr);
    if (reply == nullptr) {
        return {};
    }
    // The image is first laid over the reply's own buffer without copying; copy() gives it its own
    // pixels, so that it outlives the free below.
    QImage image;
    const int length = xcb_get_image_data_length(reply);
    if (reply->depth == 24 && length >= width * height * 4) {
        // 32 bits a pixel, blue first: Qt's RGB32 on a little-endian machine.
        image = QImage(xcb_get_image_data(reply), width, height, width * 4, QImage::Format_RGB32)
                    .copy();
    }
    std::free(reply);
    return image;
}
