#pragma once

#include <QString>

// The one place that holds the product's name, version and maker information.
inline const QString APP_NAME = QStringLiteral("Quorvin");
inline const QString APP_VERSION = QStringLiteral("1.0.0");
inline const QString APP_AUTHOR = QStringLiteral("Quorvin Developers");
inline const QString APP_WEBSITE = QStringLiteral("https://quorvin.example.org");
inline const QString APP_COPYRIGHT =
    QStringLiteral("Copyright (c) 2026 Quorvin Developers. All rights reserved.");
