#pragma once

#include <cstddef>
#include <functional>
#include <thread>

// The one way work leaves the calling thread: a thread of its own, or a range cut into
// parts on several. Where the system gives no thread, the work runs on the calling
// thread at once, so every caller gets its result either way.
namespace parallel {

// One piece of work on a thread of its own, waited for by wait() or the destructor.
// Used for work the caller overlaps with its own and needs done before it goes on.
class Thread {
public:
    Thread() = default;
    ~Thread() { wait(); }
    Thread(const Thread &) = delete;
    Thread &operator=(const Thread &) = delete;

    // Waits for any earlier work, then starts work on a new thread; runs it here at once
    // when no thread can be had.
    void start(std::function<void()> work);
    // Like start, but false and work not run when no thread can be had: for work that
    // waits on the caller and so must not run on its thread.
    bool try_start(std::function<void()> work);
    // Returns when the work started last is done.
    void wait();

private:
    std::thread thread_;
};

// Calls part(first, end) for `parts` ranges that cut 0 .. count into nearly equal
// pieces, in order; all but the last on threads of their own, the last on the calling
// thread. Returns when every part is done. parts is at least 1.
void for_parts(size_t count, size_t parts, const std::function<void(size_t first, size_t end)> &part);

} // namespace parallel
