#include "ui/dialogs/about_dialog.h"

#include "core/app_info.h"
#include "core/paths.h"
#include "ui/support/dialog_support.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QUrl>
#include <QVBoxLayout>

AboutDialog::AboutDialog(QWidget *parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("About ") + APP_NAME);
    setMinimumWidth(470);
    setModal(true);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(26, 24, 26, 22);
    layout->setSpacing(10);

    auto *brand = new QHBoxLayout;
    auto *logo = new QLabel(this);
    logo->setObjectName(QStringLiteral("logo_label"));
    logo->setAlignment(Qt::AlignCenter);
    // A missing or unreadable image leaves the pixmap null, so the logo label stays empty instead
    // of failing. A found image is scaled to fit within 72 by 72 pixels, keeping its aspect ratio.
    const QPixmap pixmap(resource_path({QStringLiteral("resources"), QStringLiteral("quorvin.png")}));
    if (!pixmap.isNull())
        logo->setPixmap(pixmap.scaled(72, 72, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    auto *name_column = new QVBoxLayout;
    name_column->setSpacing(2);
    QLabel *name = dialog_support::make_fixed_heading(APP_NAME, 25, 750, this);
    name->setObjectName(QStringLiteral("name_label"));
    QLabel *version = dialog_support::make_plain_label(display_version(), this);
    version->setObjectName(QStringLiteral("version_label"));
    name_column->addWidget(name);
    name_column->addWidget(version);
    // Stretches on both sides keep the logo and the name column centred together in the row.
    brand->addStretch();
    brand->addWidget(logo);
    brand->addLayout(name_column);
    brand->addStretch();
    layout->addLayout(brand);

    QLabel *description = dialog_support::make_plain_label(
        QStringLiteral("A focused desktop application for recording, organizing, reviewing, and resolving "
                       "software and game-development reports."),
        this);
    description->setObjectName(QStringLiteral("description_label"));
    description->setWordWrap(true);
    description->setAlignment(Qt::AlignCenter);
    layout->addWidget(description);

    auto *author = new QLabel(this);
    author->setObjectName(QStringLiteral("author_label"));
    author->setTextFormat(Qt::RichText);
    author->setText(QStringLiteral("Created by ") + APP_AUTHOR.toHtmlEscaped() + QStringLiteral("<br>") +
                    APP_COPYRIGHT.toHtmlEscaped());
    author->setAlignment(Qt::AlignCenter);
    layout->addWidget(author);

    auto *licence = new QLabel(this);
    licence->setObjectName(QStringLiteral("licence_label"));
    licence->setTextFormat(Qt::RichText);
    // The link's visible text is only the host part of the website address, while the href carries
    // the full address. Both are escaped, and external links open on click.
    licence->setOpenExternalLinks(true);
    licence->setText(
        QStringLiteral(
            "Released under the licence supplied with the application.<br>Official website: <a href=\"") +
        APP_WEBSITE.toHtmlEscaped() + QStringLiteral("\">") + QUrl(APP_WEBSITE).host().toHtmlEscaped() +
        QStringLiteral("</a>"));
    licence->setAlignment(Qt::AlignCenter);
    layout->addWidget(licence);

    // Close has the reject role, so it emits rejected, which closes the dialog.
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->setObjectName(QStringLiteral("buttons"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}
