#include "core/store_support.h"

#include <QDateTime>

#include <SQLiteCpp/Column.h>

#include <chrono>

namespace store_support {

QString text_of(const SQLite::Column &column) {
    return column.isNull() ? QString() : QString::fromStdString(column.getString());
}

QString backup_stamp() {
    using namespace std::chrono;
    const auto micros = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(micros / 1000);
    return local.toString(QStringLiteral("yyyyMMdd_HHmmss")) +
           QStringLiteral("_%1").arg(qlonglong(micros % 1000000), 6, 10, QLatin1Char('0'));
}

} // namespace store_support
