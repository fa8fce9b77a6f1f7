#pragma once

#include <QString>

#include <exception>
#include <functional>
#include <type_traits>
#include <utility>

class QObject;

// Commands started from a signal reach the store, which may throw. An exception must not
// unwind through Qt's signal delivery, so every such slot is connected through guarded():
// an error ends that command only, the user is told of it in a critical message box, its
// text also goes to standard error, and the program goes on.
namespace slot_guard {

// Words an error that ended a command for the user.
using Wording = std::function<QString(const std::exception &)>;

// Words the errors of every command from now on, until owner drops it or another owner
// sets its own. The window that owns the data store sets one that names the data file
// as the store names it in its own failures; without one an error's own text is shown.
void set_wording(const QObject *owner, Wording wording);
// Drops the wording owner set, when it is still the one in use.
void drop_wording(const QObject *owner);

// Tells of an error that ended a command: in a critical message box over the active
// window (only on standard error while such a box is open already, so a handler that
// fails again and again never piles boxes up) and on standard error.
void report_uncaught(const std::exception_ptr &error) noexcept;

// Runs command; an exception it throws is reported and swallowed. Returns false then.
template <typename Command> bool run_guarded(Command &&command) noexcept {
    std::exception_ptr error;
    try {
        std::forward<Command>(command)();
        return true;
    } catch (...) {
        error = std::current_exception();
    }
    // Reported outside the handler: the message box runs an event loop of its own.
    report_uncaught(error);
    return false;
}

// A slot wrapped by run_guarded. Its call operator takes exactly the arguments the
// wrapped slot takes, so connect() passes a signal's leading arguments as for the slot.
template <typename Slot> class Guarded {
public:
    explicit Guarded(Slot slot) : slot_(std::move(slot)) {}

    template <typename... Args, typename = std::enable_if_t<std::is_invocable_v<Slot &, Args...>>>
    void operator()(Args &&...args) {
        run_guarded([&] { std::invoke(slot_, std::forward<Args>(args)...); });
    }

private:
    Slot slot_;
};

} // namespace slot_guard

// Wraps a slot for connect(): guarded([this] { open_new_bug(); }).
template <typename Slot> auto guarded(Slot slot) {
    return slot_guard::Guarded<Slot>(std::move(slot));
}

// Wraps a member function for connect(): guarded(this, &MainWindow::open_new_bug).
template <typename Object, typename Result, typename Class, typename... Params>
auto guarded(Object *object, Result (Class::*method)(Params...)) {
    return guarded([object, method](Params... params) { (object->*method)(params...); });
}
