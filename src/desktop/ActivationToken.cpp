/*
 * Obtains an activation token, checks it and puts it in the environment for Qt to use. A token
 * already in the environment is taken first; otherwise the compositor is asked over a separate
 * connection, opened and closed within the call. That exchange is synchronous: roundTrip pumps the
 * events, and the listeners write what they hear into a Request on the caller's stack.
 */
#include "desktop/ActivationToken.h"

#include <QGuiApplication>

#include <wayland-client.h>
#include <xdg-activation-v1-client.h>

#include <poll.h>

#include <algorithm>
#include <cstring>

namespace quellix {
namespace {

constexpr int answerMilliseconds = 1000;
constexpr qsizetype longestToken = 255;

struct Request {
    xdg_activation_v1 *activation = nullptr;
    QByteArray token;
    bool done = false;
};

void announced(void *data, wl_registry *registry, uint32_t name, const char *interface, uint32_t)
{
    auto *request = static_cast<Request *>(data);
    // Only the first matching global is bound, at version 1, the lowest there is, so any
    // compositor offering the protocol will do.
    if (std::strcmp(interface, xdg_activation_v1_interface.name) == 0 && !request->activation)
        request->activation
            = static_cast<xdg_activation_v1 *>(wl_registry_bind(registry, name, &xdg_activation_v1_interface, 1));
}

// Does nothing, but has to exist: libwayland cannot dispatch an event whose listener entry is
// null.
void withdrawn(void *, wl_registry *, uint32_t) { }

const wl_registry_listener registryListener{announced, withdrawn};

void tokenDone(void *data, xdg_activation_token_v1 *, const char *token)
{
    auto *request = static_cast<Request *>(data);
    // Copied, as the string lasts only as long as the event's callback.
    request->token = QByteArray(token);
    request->done = true;
}

const xdg_activation_token_v1_listener tokenListener{tokenDone};

// One round trip, waiting a second at most: a compositor that does not answer never holds up
// the start.
bool roundTrip(wl_display *display)
{
    // The compositor answers a sync after the requests sent before it, so once the answer is in,
    // the events those requests caused directly have been dispatched too.
    wl_callback *sync = wl_display_sync(display);
    bool answered = false;
    static const wl_callback_listener syncListener{
        [](void *data, wl_callback *, uint32_t) { *static_cast<bool *>(data) = true; }};
    wl_callback_add_listener(sync, &syncListener, &answered);
    while (!answered) {
        if (wl_display_flush(display) < 0)
            break;
        // Reading can be prepared only while the queue is empty, so waiting events are dispatched
        // first. Once prepared, the read must be carried out or cancelled, hence the cancel when
        // poll times out or fails.
        while (wl_display_prepare_read(display) != 0)
            wl_display_dispatch_pending(display);
        pollfd ready{wl_display_get_fd(display), POLLIN, 0};
        if (::poll(&ready, 1, answerMilliseconds) != 1) {
            wl_display_cancel_read(display);
            break;
        }
        if (wl_display_read_events(display) < 0 || wl_display_dispatch_pending(display) < 0)
            break;
    }
    // Destroyed on every way out, since its listener points at the local variable answered.
    wl_callback_destroy(sync);
    return answered;
}

QByteArray tokenFromCompositor()
{
    wl_display *display = wl_display_connect(nullptr);
    if (!display)
        return {};
    Request request;
    wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, &request);
    // The first trip brings the list of globals. If activation is not among them, the token stays
    // empty and only the clean-up follows.
    if (roundTrip(display) && request.activation) {
        xdg_activation_token_v1 *token = xdg_activation_v1_get_activation_token(request.activation);
        xdg_activation_token_v1_add_listener(token, &tokenListener, &request);
        const QByteArray appId = QGuiApplication::desktopFileName().toUtf8();
        if (!appId.isEmpty())
            xdg_activation_token_v1_set_app_id(token, appId.constData());
        xdg_activation_token_v1_commit(token);
        // The token comes as an event of its own; two round trips leave it time to arrive.
        for (int trip = 0; trip < 2 && !request.done && roundTrip(display); ++trip) { }
        xdg_activation_token_v1_destroy(token);
    }
    if (request.activation)
        xdg_activation_v1_destroy(request.activation);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return request.token;
}

} // namespace

QByteArray activationTokenForRunningCopy()
{
    QByteArray launched = qgetenv("XDG_ACTIVATION_TOKEN");
    if (!launched.isEmpty()) {
        // Removed so that this process does not spend the token it passes on. An implausible one
        // gives an empty result, without asking the compositor instead.
        qunsetenv("XDG_ACTIVATION_TOKEN");
        return isPlausibleActivationToken(launched) ? launched : QByteArray();
    }
    // The platform name is empty until Qt's GUI application object exists, so a call before that
    // ends here.
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return {};
    const QByteArray token = tokenFromCompositor();
    return isPlausibleActivationToken(token) ? token : QByteArray();
}

bool isPlausibleActivationToken(const QByteArray &token)
{
    // Accepts codes 33 to 126 and up to 255 characters; 256 are refused. Bytes above 127 fail
    // whether char is signed or not: they are either negative or too large.
    return !token.isEmpty() && token.size() <= longestToken
        && std::all_of(token.begin(), token.end(), [](char c) { return c > ' ' && c < 127; });
}

// An implausible token leaves the environment as it was.
void useActivationToken(const QByteArray &token)
{
    // Qt's Wayland window reads it when it next asks to be activated, and then forgets it.
    if (isPlausibleActivationToken(token))
        qputenv("XDG_ACTIVATION_TOKEN", token);
}

} // namespace quellix
