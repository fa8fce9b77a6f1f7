#pragma once

#include <exception>
#include <functional>
#include <type_traits>
#include <utility>

// Commands started from a signal reach the store, which may throw. An exception must not
// unwind through Qt's signal delivery, so every such slot is connected through guarded():
// an error ends that command only, its text goes to standard error and the program goes on.
namespace slot_guard {

// Writes the text of an error that ended a command to standard error.
void report_uncaught(const char *what) noexcept;

// Runs command; an exception it throws is reported and swallowed. Returns false then.
template <typename Command> bool run_guarded(Command &&command) noexcept {
    try {
        std::forward<Command>(command)();
        return true;
    } catch (const std::exception &error) {
        report_uncaught(error.what());
    } catch (...) {
        report_uncaught("Unknown error in a command");
    }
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
