/*
 * Grabs Ctrl+Alt and a letter on the X11 root window and emits pressed() when the key event passes
 * Qt's native event filter. The constructor finds the keycode, grabs it once for each state of the
 * lock keys and installs the filter only after every grab succeeded; the destructor undoes both.
 * On Wayland a portal shortcut emits the signal instead, and isRegistered() stays false.
 */
#include "desktop/GlobalHotKey.h"

#include "desktop/PortalShortcut.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace quellix {
namespace {

// xcb allocates replies and errors with malloc, so they must be released with free, not delete.
struct FreeDeleter {
    void operator()(void *pointer) const { std::free(pointer); }
};
template<typename T>
using XcbReply = std::unique_ptr<T, FreeDeleter>;

xcb_connection_t *x11Connection()
{
    // Null on a platform other than X11, which callers take as having nothing to grab. The
    // connection belongs to Qt and must not be closed here.
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_window_t rootWindow(xcb_connection_t *connection)
{
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    return screen ? screen->root : xcb_window_t(XCB_WINDOW_NONE);
}

// The keycode the keyboard map gives the letter, looked up without extra libraries.
unsigned char keycodeFor(xcb_connection_t *connection, char letter)
{
    const xcb_setup_t *setup = xcb_get_setup(connection);
    const int first = setup->min_keycode;
    // Both ends of the range count: keycodes 8 to 255 give 248, and index 0 below stands for
    // keycode 8.
    const int count = setup->max_keycode - setup->min_keycode + 1;
    XcbReply<xcb_get_keyboard_mapping_reply_t> mapping(xcb_get_keyboard_mapping_reply(
        connection, xcb_get_keyboard_mapping(connection, setup->min_keycode, count), nullptr));
    if (!mapping)
        return 0;
    const xcb_keysym_t *symbols = xcb_get_keyboard_mapping_keysyms(mapping.get());
    const int perCode = mapping->keysyms_per_keycode;
    // Latin-1 keysyms equal their characters.
    const auto lower = xcb_keysym_t(static_cast<unsigned char>(letter)),
               upper = xcb_keysym_t(static_cast<unsigned char>(letter - 'a' + 'A'));
    // The reply is one flat table: with 7 symbols per keycode, index 30 starts at symbol 210. Only
    // the first two columns are searched, so a letter found solely in a later column, as on a
    // second layout, gives 0.
    for (int code = 0; code < count; ++code) {
        for (int column = 0; column < perCode && column < 2; ++column) {
            const xcb_keysym_t symbol = symbols[code * perCode + column];
            if (symbol == lower || symbol == upper)
                return static_cast<unsigned char>(first + code);
        }
    }
    return 0;
}

constexpr quint16 baseModifiers = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1; // Ctrl+Alt
// X11 matches a grab's modifiers exactly, so each lock state needs its own. With Ctrl 4, Alt 8,
// CapsLock 2 and NumLock 16, the four masks are 12, 28, 14 and 30.
constexpr quint16 lockModifiers[] = {0, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2 | XCB_MOD_MASK_LOCK};

} // namespace

GlobalHotKey::GlobalHotKey(char letter, QObject *parent)
    : QObject(parent)
{
    xcb_connection_t *connection = x11Connection();
    if (!connection) {
        // A Wayland compositor lets no program grab keys: the desktop's portal is asked.
        if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
            auto *portal
                = new PortalShortcut(QStringLiteral("test-button"), QStringLiteral("Show or hide the test button"),
                    QStringLiteral("CTRL+ALT+") + QLatin1Char(letter), this);
            connect(portal, &PortalShortcut::activated, this, &GlobalHotKey::pressed);
        }
        return;
    }
    keycode = keycodeFor(connection, letter);
    if (!keycode)
        return;
    const xcb_window_t root = rootWindow(connection);
    for (const quint16 locks : lockModifiers) {
        const quint16 modifiers = baseModifiers | locks;
        const xcb_void_cookie_t cookie
            = xcb_grab_key_checked(connection, 1, root, modifiers, keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        // Another program holding the key answers BadAccess: then the key is simply not ours.
        if (XcbReply<xcb_generic_error_t> error{xcb_request_check(connection, cookie)}) {
            // Gives back the grabs already made; otherwise the key would be taken from other
            // programs in some lock states only.
            release();
            return;
        }
        grabbedModifiers.push_back(modifiers);
    }
    registered = true;
    QCoreApplication::instance()->installNativeEventFilter(this);
}

GlobalHotKey::~GlobalHotKey()
{
    // Must come before release(), which clears `registered`.
    if (registered)
        QCoreApplication::instance()->removeNativeEventFilter(this);
    release();
}

void GlobalHotKey::release()
{
    xcb_connection_t *connection = x11Connection();
    if (connection && !grabbedModifiers.empty()) {
        const xcb_window_t root = rootWindow(connection);
        for (const quint16 modifiers : grabbedModifiers)
            xcb_ungrab_key(connection, keycode, root, modifiers);
        // The ungrab requests wait in xcb's buffer until flushed, and other programs could not
        // take the key meanwhile.
        xcb_flush(connection);
    }
    grabbedModifiers.clear();
    registered = false;
}

bool GlobalHotKey::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    // The top bit only marks an event sent by another client, so it is masked out before the type
    // is compared.
    if ((event->response_type & ~0x80) != XCB_KEY_PRESS)
        return false;
    const auto *press = static_cast<const xcb_key_press_event_t *>(message);
    // Lock bits are dropped, Shift and Super are kept. State 28 (Ctrl, Alt, NumLock) becomes 12
    // and matches; with Shift added it becomes 13 and does not.
    const quint16 relevant = press->state & (baseModifiers | XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_4);
    if (press->detail != keycode || relevant != baseModifiers)
        return false;
    emit pressed();
    return true;
}

} // namespace quellix
