#pragma once

#include <sqlite3.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>

// A long read of the database cut into chunks, which this connection and read-only
// connections on worker threads take in turn: a reader that starts late or runs slowly
// takes fewer.
//
// The workers must see exactly what this connection sees. So the caller uses them only
// inside a transaction that has written nothing to the main database yet (uncommitted
// rows are this connection's alone), and starts them while it holds the read lock on the
// main database (a read ran in that transaction). Then, in rollback-journal mode, no
// writer can commit until every reader lets go. In WAL mode each reader keeps a snapshot of its own, so no
// worker starts. The file at the path may no longer be this connection's (another renamed
// over it): a worker reads only when it opened the very file this connection has open.
namespace shared_read {

// What reads the chunks through one connection.
class Task {
public:
    virtual ~Task() = default;
    // Reads chunk, replacing whatever an earlier read of it left: false when the rows
    // were not the ones expected (then this connection reads the chunk again).
    virtual bool read(size_t chunk) = 0;
};
// Makes the task of a connection; runs on the thread that uses the connection.
using MakeTask = std::function<std::unique_ptr<Task>(sqlite3 *handle)>;

class SharedRead {
public:
    // Starts the workers when use_workers (the caller's judgement: a transaction as
    // above, and enough rows for more readers to pay) and when sound. They open their
    // connections and make their tasks while the caller goes on.
    SharedRead(sqlite3 *handle, bool use_workers, MakeTask make_task);
    ~SharedRead();
    SharedRead(const SharedRead &) = delete;
    SharedRead &operator=(const SharedRead &) = delete;

    // Reads the chunks 0 .. count - 1 and returns when all are read. Throws what this
    // connection's reads throw (the workers have stopped then).
    void run(size_t count);

private:
    class Worker;
    // The next chunk no reader took yet, or kNone.
    size_t take();

    static constexpr size_t kNone = size_t(-1);
    sqlite3 *handle_;
    MakeTask make_task_;
    std::atomic<size_t> next_{0};
    size_t count_ = 0;
    std::array<std::unique_ptr<Worker>, 2> workers_;
};

} // namespace shared_read
