#include "core/parallel.h"

#include <memory>
#include <system_error>
#include <utility>
#include <vector>

namespace parallel {

void Thread::start(std::function<void()> work) {
    // Shared with the new thread, so the work is still here to run when none starts.
    auto shared = std::make_shared<std::function<void()>>(std::move(work));
    if (!try_start([shared] { (*shared)(); }))
        (*shared)();
}

bool Thread::try_start(std::function<void()> work) {
    wait();
    try {
        thread_ = std::thread(std::move(work));
        return true;
    } catch (const std::system_error &) {
        return false;
    }
}

void Thread::wait() {
    if (thread_.joinable())
        thread_.join();
}

void for_parts(size_t count, size_t parts, const std::function<void(size_t first, size_t end)> &part) {
    if (parts < 1)
        parts = 1;
    std::vector<Thread> helpers(parts - 1);
    size_t first = 0;
    for (size_t i = 1; i < parts; ++i) {
        const size_t end = size_t((unsigned long long)count * i / parts);
        helpers[i - 1].start([&part, first, end] { part(first, end); });
        first = end;
    }
    part(first, count);
    // The helpers' destructors wait for them.
}

} // namespace parallel
