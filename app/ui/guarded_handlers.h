#pragma once
// The program's boundary for errors. Every slot, event handler and widget
// callback of the program runs its body here, so an error that leaves a
// handler is reported (ReportCurrentException) before it can unwind through
// the toolkit's frames. Those are built without exception support: their
// clean-ups would not run, and what the toolkit keeps per event would stay
// set. The application's notify only catches what slips past this boundary.
//
// Signals are bound with ConnectGuarded instead of QObject::connect; event
// handlers and callbacks handed to widgets wrap their bodies in RunGuarded
// or Guarded. The user sees the error; the window stays as the failed action
// left it, and the next event is handled as usual.
#include <QObject>
#include <concepts>
#include <functional>
#include <type_traits>
#include <utility>

namespace holvane {

// Reports the exception being handled, as every exception nobody else
// handled is reported (exception_report.h); only inside a catch block.
void ReportCurrentException() noexcept;

// Runs body; an error leaving it is reported and whenFailed is the result.
template <typename Result, typename Body>
Result RunGuarded(Result whenFailed, Body&& body) noexcept {
    try {
        return std::forward<Body>(body)();
    } catch (...) {
        ReportCurrentException();
        return whenFailed;
    }
}

template <typename Body>
void RunGuarded(Body&& body) noexcept {
    try {
        std::forward<Body>(body)();
    } catch (...) {
        ReportCurrentException();
    }
}

// A callback for a widget that runs handler guarded; a failed call answers a
// default value.
template <typename Handler>
auto Guarded(Handler handler) {
    return [handler = std::move(handler)](
               auto&&... args) -> decltype(handler(std::forward<decltype(args)>(args)...)) {
        using Result = decltype(handler(std::forward<decltype(args)>(args)...));
        const auto call = [&] { return handler(std::forward<decltype(args)>(args)...); };
        if constexpr (std::is_void_v<Result>)
            RunGuarded(call);
        else
            return RunGuarded(Result{}, call);
    };
}

namespace detail {

// Whether slot (a member function of Receiver or a callable) takes Args, the
// first arguments of a signal: the toolkit tries the signal's arguments from
// all of them down, as it does for a slot bound directly.
template <typename Receiver, typename Slot, typename... Args>
concept SlotTakes = (std::is_member_function_pointer_v<Slot> && std::invocable<Slot, Receiver*, Args...>) ||
                    (!std::is_member_function_pointer_v<Slot> && std::invocable<const Slot&, Args...>);

}  // namespace detail

// QObject::connect of signal to slot, run guarded. The slot is a member
// function of receiver or a callable; receiver is the connection's context
// either way (the connection ends with it).
template <typename Sender, typename Signal, typename Receiver, typename Slot>
QMetaObject::Connection ConnectGuarded(const Sender* sender, Signal signal, Receiver* receiver, Slot slot) {
    return QObject::connect(
        sender, signal, receiver,
        // Captured as used: a callable slot leaves receiver out.
        [=](auto&&... args) requires detail::SlotTakes<Receiver, Slot, decltype(args)...> {
            RunGuarded([&] {
                if constexpr (std::is_member_function_pointer_v<Slot>)
                    std::invoke(slot, receiver, std::forward<decltype(args)>(args)...);
                else
                    std::invoke(slot, std::forward<decltype(args)>(args)...);
            });
        });
}

}  // namespace holvane
