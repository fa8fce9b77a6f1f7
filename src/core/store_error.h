#pragma once

#include <QString>
#include <stdexcept>

// An error that the data store lets reach its caller: a database, folder or file
// failure outside the guarded part of a writing operation.
class StoreError : public std::runtime_error {
public:
    explicit StoreError(const QString &message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
};
