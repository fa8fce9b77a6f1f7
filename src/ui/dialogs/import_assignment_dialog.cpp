/*
 * Builds a dialog that shows the CSV file name, a list of program and version entries read from
 * DataManager, a Manage Versions button and a choice of four duplicate policies. refresh_versions
 * rereads the list, keeps the previous choice when it is still listed, and enables Import only
 * while the list has entries. manage_versions runs VersionDialog and then refreshes the list.
 * accept_selection stores the trimmed choice and accepts; callers then read selected_version and
 * duplicate_policy.
 */
#include "ui/dialogs/import_assignment_dialog.h"

#include "core/store/data_manager.h"
#include "core/text_rules.h"
#include "ui/dialogs/version_dialog.h"
#include "ui/support/dialog_support.h"
#include "ui/support/message_boxes.h"
#include "ui/support/slot_guard.h"
#include "ui/widgets/eliding_combo_box.h"
#include "ui/widgets/flow_layout.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// data_manager is held by reference, so it must outlive the dialog.
ImportAssignmentDialog::ImportAssignmentDialog(DataManager &data_manager, const QString &filename,
                                               QWidget *parent)
    : QDialog(parent), data_manager(data_manager) {
    setWindowTitle(QStringLiteral("Assign Program and Version"));
    setMinimumWidth(520);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(
        dialog_support::make_fixed_heading(QStringLiteral("CHOOSE A PROGRAM AND VERSION"), 17, 700, this));
    auto *explanation = dialog_support::make_plain_label(
        QStringLiteral(
            "Choose the program and version for these imported bug reports. Your selection will be "
            "assigned to every report in this CSV file."),
        this);
    explanation->setWordWrap(true);
    layout->addWidget(explanation);

    auto *file_panel = new QFrame(this);
    file_panel->setObjectName(QStringLiteral("file_panel"));
    file_panel->setFrameShape(QFrame::StyledPanel);
    auto *file_layout = new QVBoxLayout(file_panel);
    file_layout->addWidget(dialog_support::make_plain_label(QStringLiteral("CSV FILE"), file_panel));
    filename_label = dialog_support::make_plain_label(filename, file_panel);
    filename_label->setObjectName(QStringLiteral("filename_label"));
    filename_label->setWordWrap(true);
    // Selectable so the path can be copied; it is not editable.
    filename_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    file_layout->addWidget(filename_label);
    layout->addWidget(file_panel);

    // A long program name at large text puts the button on a line of its own.
    auto *version_row = new FlowLayout;
    version_row->add_widget(dialog_support::make_plain_label(QStringLiteral("Program and version:"), this));
    // Held to the dialog's width on a small screen, it marks where it cuts a long entry.
    version_combo = new ElidingComboBox(this);
    version_combo->setObjectName(QStringLiteral("version_combo"));
    version_combo->setMinimumWidth(280);
    // Entries added through Manage Versions while the dialog is open show whole too.
    version_combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    version_row->add_widget(version_combo, 1);
    manage_button = new QPushButton(QStringLiteral("Manage Versions\u2026"), this);
    manage_button->setObjectName(QStringLiteral("manage_button"));
    version_row->add_widget(manage_button);
    layout->addLayout(version_row);

    auto *duplicate_row = new QHBoxLayout;
    duplicate_row->addWidget(
        dialog_support::make_plain_label(QStringLiteral("When a bug ID already exists:"), this));
    duplicate_combo = new QComboBox(this);
    duplicate_combo->setObjectName(QStringLiteral("duplicate_combo"));
    // Each item carries its policy as item data, which duplicate_policy reads back. The first item
    // added becomes current, so new_id is the default.
    duplicate_combo->addItem(QStringLiteral("Create the new report with a new ID"), DuplicatePolicy::new_id);
    duplicate_combo->addItem(QStringLiteral("Skip the incoming report"), DuplicatePolicy::skip);
    duplicate_combo->addItem(QStringLiteral("Update the existing report"), DuplicatePolicy::update);
    duplicate_combo->addItem(QStringLiteral("Stop the entire import"), DuplicatePolicy::stop);
    duplicate_combo->setToolTip(
        QStringLiteral("A conflicting ID receives the first free sequence number, such as "
                       "BUG-0002. Identical entries are always skipped."));
    duplicate_row->addWidget(duplicate_combo, 1);
    layout->addLayout(duplicate_row);

    guidance = dialog_support::make_plain_label(QString(), this);
    guidance->setObjectName(QStringLiteral("guidance"));
    guidance->setWordWrap(true);
    layout->addWidget(guidance);

    buttons = new QDialogButtonBox(this);
    buttons->setObjectName(QStringLiteral("buttons"));
    // Cancel has the reject role and reaches reject through the box's rejected signal.
    cancel_button = buttons->addButton(QDialogButtonBox::Cancel);
    cancel_button->setObjectName(QStringLiteral("cancel_button"));
    // The box's accepted signal is left unconnected, so this button's clicked signal drives
    // accept_selection, which alone decides whether the dialog accepts.
    import_button = buttons->addButton(QStringLiteral("Import CSV"), QDialogButtonBox::AcceptRole);
    import_button->setObjectName(QStringLiteral("import_button"));
    layout->addWidget(buttons);

    connect(manage_button, &QPushButton::clicked, this,
            guarded(this, &ImportAssignmentDialog::manage_versions));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(import_button, &QPushButton::clicked, this,
            guarded(this, &ImportAssignmentDialog::accept_selection));

    // Called last because its settle step uses import_button and guidance, which must exist by
    // then.
    refresh_versions();
}

// Returns the data stored with the current item, converted to a string.
QString ImportAssignmentDialog::duplicate_policy() const {
    return duplicate_combo->currentData().toString();
}

void ImportAssignmentDialog::refresh_versions() {
    // Read before clear(), which empties the current text.
    const QString previous = version_combo->currentText();
    version_combo->clear();

    // The button and the guidance always follow what the list holds, also when the
    // catalogue could not be read.
    const auto settle = [this] {
        const bool ready = version_combo->count() > 0;
        import_button->setEnabled(ready);
        guidance->setText(
            ready ? QStringLiteral("Ready to import. You can change this assignment later in the main "
                                   "table.")
                  : QStringLiteral("No program and version combinations are available. Select Manage "
                                   "Versions before importing."));
    };
    QList<VersionEntry> entries;
    // If get_all_versions throws, the list stays cleared, settle runs, and the exception goes on
    // to the caller; from the constructor it leaves the constructor.
    try {
        entries = data_manager.get_all_versions();
    } catch (...) {
        settle();
        throw;
    }
    for (const VersionEntry &entry : entries)
        version_combo->add_version(entry);
    // The choice is restored by exact text; when it is no longer listed, the selection is whatever
    // adding the entries left.
    if (!previous.isEmpty()) {
        const int index = version_combo->findText(previous);
        if (index >= 0)
            version_combo->setCurrentIndex(index);
    }
    settle();
    // During construction the dialog is not yet visible, so only a refresh after it is shown
    // resizes it.
    if (isVisible())
        dialog_support::fit_to_contents(*this);
}

void ImportAssignmentDialog::manage_versions() {
    {
        VersionDialog manager(data_manager, this);
        dialog_support::run_dialog(manager);
    }
    refresh_versions();
}

void ImportAssignmentDialog::accept_selection() {
    // Trimming means text made only of blanks counts as no choice.
    const QString chosen = text_rules::trimmed(version_combo->currentText());
    if (chosen.isEmpty()) {
        message_boxes::warning(
            this, QStringLiteral("Program and Version Required"),
            QStringLiteral("Add and select a program and version before importing the CSV file."));
        return;
    }
    // Set only here, so selected_version stays empty unless the dialog was accepted.
    selected_version_ = chosen;
    accept();
}
