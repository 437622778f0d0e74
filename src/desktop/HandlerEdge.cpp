/*
 * Passes an uncaught error to the application's onException callback, or drops it when there is no
 * application or callback.
 */
#include "desktop/HandlerEdge.h"

#include "desktop/Application.h"

#include <stdexcept>

namespace quellix {

void reportUnhandledError(const std::exception &error)
{
    if (auto *app = Application::instance(); app && app->onException)
        app->onException(error);
}

void reportUnhandledError()
{
    reportUnhandledError(std::runtime_error("Unknown error"));
}

} // namespace quellix
