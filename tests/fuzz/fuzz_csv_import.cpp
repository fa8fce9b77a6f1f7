// libFuzzer target for the CSV import: each input is imported twice into one store on a
// temporary database. The first import meets an empty store, the second meets the
// reports the first one wrote. The store is emptied after each input so that every input
// starts from the same state.

#include "core/store/data_manager.h"

#include <QByteArray>
#include <QFile>
#include <QHashFunctions>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>

namespace {

struct Store {
    QTemporaryDir dir;
    std::unique_ptr<DataManager> data;
    QString csv_path;

    Store() {
        if (!dir.isValid())
            std::abort();
        data = std::make_unique<DataManager>(dir.filePath(QStringLiteral("tracker_data.db")));
        // Durability is not under test here; speed is.
        data->conn->exec("PRAGMA synchronous = OFF");
        data->conn->exec("PRAGMA journal_mode = MEMORY");
        csv_path = dir.filePath(QStringLiteral("input.csv"));
    }

    void clear() { data->conn->exec("DELETE FROM bug_history; DELETE FROM attachments; DELETE FROM bugs"); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    static Store store;
    QFile file(store.csv_path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        std::abort();
    file.close();

    // The policy and the assigned version follow from the input, so a crash replays.
    static const QString policies[] = {DuplicatePolicy::new_id, DuplicatePolicy::skip,
                                       DuplicatePolicy::update, DuplicatePolicy::stop};
    const size_t hash = qHash(bytes);
    const QString &policy = policies[hash % 4];
    const std::optional<QString> version =
        (hash / 4) % 2 ? std::optional<QString>(QStringLiteral("Quorvin - 1.0")) : std::nullopt;

    if (store.data->import_csv_to_db(store.csv_path, version, policy).success)
        store.data->import_csv_to_db(store.csv_path, version, policy);
    store.clear();
    return 0;
}
