#include "core/store/shared_read.h"

#include "core/parallel.h"
#include "core/store/database_file.h"
#include "core/store/store_statements.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace shared_read {

namespace {

using store_statements::RawStatement;

// Whether the connection's database is in WAL mode (asked inside a read, when the
// connection knows its file's mode).
bool in_wal_mode(sqlite3 *handle) {
    RawStatement mode(handle, "PRAGMA main.journal_mode");
    return !mode.next_row() || mode.bytes(0) == "wal";
}

} // namespace

// One worker thread with its read-only connection. It opens the connection, takes its
// read lock and makes its task at once, then waits until it is handed the chunks.
class SharedRead::Worker {
public:
    explicit Worker(SharedRead &owner) : owner_(owner) {}
    ~Worker() {
        stop_.store(true, std::memory_order_relaxed);
        hand_over(); // when it still waits
        thread_.wait();
    }
    Worker(const Worker &) = delete;
    Worker &operator=(const Worker &) = delete;

    // False when no thread could be had.
    bool start(std::string path, const database_file::FileId &file) {
        // Not inline: the worker waits to be handed its chunks by this thread.
        return thread_.try_start([this, path = std::move(path), file] { work(path, file); });
    }

    // Lets the worker take chunks.
    void hand_over() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            handed_over_ = true;
        }
        handed_.notify_one();
    }

    // Waits for the worker: the chunk it took but could not read, or kNone.
    size_t finish() {
        thread_.wait();
        return unfinished_;
    }

private:
    void work(const std::string &path, const database_file::FileId &file) {
        sqlite3 *handle = nullptr;
        const int status =
            sqlite3_open_v2(path.c_str(), &handle, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
        const std::unique_ptr<sqlite3, int (*)(sqlite3 *)> connection(handle, sqlite3_close_v2);
        if (status != SQLITE_OK)
            return;
        try {
            // The read lock, kept by the transaction until the connection closes: taken at
            // once or refused (no busy wait) when a writer is about to commit.
            RawStatement(handle, "BEGIN").run();
            RawStatement(handle, "SELECT 1 FROM main.sqlite_master LIMIT 1").next_row();
            // The path may name another file by now: read only the caller's file.
            if (database_file::open_file_id(handle) != file)
                return;
            const std::unique_ptr<Task> task = owner_.make_task_(handle);
            {
                std::unique_lock<std::mutex> lock(mutex_);
                handed_.wait(lock, [this] { return handed_over_; });
            }
            while (!stop_.load(std::memory_order_relaxed)) {
                const size_t chunk = owner_.take();
                if (chunk == kNone)
                    return;
                unfinished_ = chunk;
                if (!task->read(chunk))
                    return;
                unfinished_ = kNone;
            }
        } catch (...) {
            // Anything that stops this reader leaves its chunk to the caller's connection,
            // which reads it in its own transaction: a real fault shows there.
        }
    }

    SharedRead &owner_;
    parallel::Thread thread_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::condition_variable handed_;
    bool handed_over_ = false;
    size_t unfinished_ = kNone;
};

SharedRead::SharedRead(sqlite3 *handle, bool use_workers, MakeTask make_task)
    : handle_(handle), make_task_(std::move(make_task)) {
    if (!use_workers || !sqlite3_threadsafe() || in_wal_mode(handle))
        return;
    const char *path = sqlite3_db_filename(handle, "main");
    const std::optional<database_file::FileId> file = database_file::open_file_id(handle);
    if (!file)
        return; // no file, or not the one at its path: no other connection can open it
    // Up to two workers where the processor has the cores: a third reader still gains
    // clearly, a fourth little.
    const unsigned cores = std::thread::hardware_concurrency(); // 0 when not known
    const size_t count = cores == 1 ? 0 : std::min<size_t>(workers_.size(), cores == 0 ? 1 : cores - 1);
    for (size_t i = 0; i < count; ++i) {
        workers_[i] = std::make_unique<Worker>(*this);
        if (!workers_[i]->start(path, *file)) {
            workers_[i].reset();
            break;
        }
    }
}

SharedRead::~SharedRead() = default;

size_t SharedRead::take() {
    const size_t chunk = next_.fetch_add(1, std::memory_order_relaxed);
    return chunk < count_ ? chunk : kNone;
}

void SharedRead::run(size_t count) {
    count_ = count;
    for (const std::unique_ptr<Worker> &worker : workers_) {
        if (worker)
            worker->hand_over();
    }
    const std::unique_ptr<Task> task = make_task_(handle_);
    for (size_t chunk = take(); chunk != kNone; chunk = take())
        task->read(chunk);
    for (const std::unique_ptr<Worker> &worker : workers_) {
        if (!worker)
            continue;
        if (const size_t chunk = worker->finish(); chunk != kNone)
            task->read(chunk);
    }
}

} // namespace shared_read
