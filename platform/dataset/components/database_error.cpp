/*
 * Raises database errors that carry the component's name, and passes caught exceptions to one
 * process-wide handler. handlerLock guards that handler both when it is replaced and when it is
 * copied for a call.
 */
#include "platform/dataset/components/database_error.h"

#include <iostream>
#include <mutex>

#include "platform/dataset/components/component.h"

namespace dataset {

namespace {

std::mutex handlerLock;
TExceptionHandler& Handler() {
    static TExceptionHandler handler;
    return handler;
}

}  // namespace

std::string FormatText(std::string_view pattern, std::initializer_list<std::string_view> args) {
    std::string text;
    auto next = args.begin();
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // The pattern is read once, so a "%s" inside an argument is not replaced. "%s: %s" with
        // the one argument "A" gives "A: %s"; surplus arguments are ignored.
        if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == 's' && next != args.end()) {
            text += *next++;
            ++i;
        } else {
            text += pattern[i];
        }
    }
    return text;
}

void DatabaseError(std::string_view message, const TComponent* component) {
    if (component != nullptr && !component->Name().empty())
        throw rtl::EDatabaseError(component->Name() + ": " + std::string(message));
    throw rtl::EDatabaseError(std::string(message));
}

void DatabaseErrorFmt(std::string_view pattern, std::initializer_list<std::string_view> args,
                      const TComponent* component) {
    DatabaseError(FormatText(pattern, args), component);
}

void SetApplicationExceptionHandler(TExceptionHandler handler) {
    std::lock_guard lock(handlerLock);
    Handler() = std::move(handler);
}

void HandleApplicationException() {
    TExceptionHandler handler;
    {
        std::lock_guard lock(handlerLock);
        // A copy is called after the lock is released, so the handler may itself install another
        // one without a deadlock.
        handler = Handler();
    }
    try {
        // Rethrows the current exception to sort it by type; with none being handled, this ends in
        // std::terminate.
        throw;
    } catch (const rtl::EAbort&) {
    } catch (const std::exception& e) {
        if (handler)
            handler(e);
        else
            std::cerr << e.what() << '\n';
    } catch (...) {
        std::cerr << "Unknown exception\n";
    }
}

}  // namespace dataset
