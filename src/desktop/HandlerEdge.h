#pragma once

#include <exception>
#include <type_traits>
#include <utility>

namespace quellix {

// Shows an error that no handler caught with the application-wide message.
void reportUnhandledError(const std::exception &error);
void reportUnhandledError();

// Wraps a handler connected to a signal: Qt does not carry exceptions through its signal
// delivery, so each handler catches at its edge and hands the error to the application-wide
// message. Signal arguments are passed on to a handler that takes them.
template<typename Handler>
auto reportingErrors(Handler handler)
{
    return [handler = std::move(handler)](auto &&...arguments) {
        try {
            if constexpr (std::is_invocable_v<Handler &, decltype(arguments)...>)
                handler(std::forward<decltype(arguments)>(arguments)...);
            else
                // Through a generic lambda, so that the call is checked only where it is made:
                // clang checks a call that depends on nothing even in a branch not taken.
                [](const auto &callable) { callable(); }(handler);
        } catch (const std::exception &error) {
            reportUnhandledError(error);
        } catch (...) {
            reportUnhandledError();
        }
    };
}

} // namespace quellix
