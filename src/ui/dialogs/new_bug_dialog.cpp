/*
 * Builds a form dialog that either creates a bug report or edits one passed in, writing through
 * DataManager. The system row is shown only while the type names "system". For editing,
 * _load_report fills the fields and records a LoadedState snapshot. _editable_values then keeps
 * the stored text of every field the user left alone, and create_bug writes only when
 * changes_record finds a difference. For a new report, create_bug derives an ID from the type,
 * stamps date and time from clock_ and calls add_bug.
 */
#include "ui/dialogs/new_bug_dialog.h"

#include "core/store/data_manager.h"
#include "core/text_rules.h"
#include "ui/support/dialog_support.h"
#include "ui/support/message_boxes.h"
#include "ui/support/scrolled_page.h"
#include "ui/support/slot_guard.h"
#include "ui/widgets/eliding_combo_box.h"
#include "ui/widgets/plain_text_fields.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

// Offered by the editable type combo, which also takes typed text; the "System" entry is the one
// that reveals the operating system row.
const QStringList kTypes = {
    QStringLiteral("UI"),       QStringLiteral("Crash"),       QStringLiteral("Gameplay"),
    QStringLiteral("Data"),     QStringLiteral("Performance"), QStringLiteral("Technical"),
    QStringLiteral("Hardware"), QStringLiteral("System"),      QStringLiteral("Other")};
const QStringList kSystems = {QStringLiteral("Windows 10"), QStringLiteral("Windows 11"),
                              QStringLiteral("macOS"),      QStringLiteral("Linux"),
                              QStringLiteral("Android"),    QStringLiteral("iOS / iPadOS"),
                              QStringLiteral("ChromeOS"),   QStringLiteral("Other")};
// The constructor selects "Normal" from this list as the default priority.
const QStringList kPriorities = {QStringLiteral("Low"), QStringLiteral("Normal"), QStringLiteral("High"),
                                 QStringLiteral("Critical")};
// Nothing selects a status for a new report, so the first item, "Open", is the default.
const QStringList kStatuses = {QStringLiteral("Open"), QStringLiteral("In progress"),
                               QStringLiteral("Resolved"), QStringLiteral("Closed")};

// Compares after text_rules::normalized, the same folding select_stored uses, so a typed type that
// differs only in case or surrounding blanks also reveals the system row.
bool names_system(const QString &type) {
    return text_rules::normalized(type) == QLatin1String("system");
}

// A report with every field empty counts as no report, so the dialog opens in create mode.
bool record_is_empty(const BugReport &report) {
    for (int i = 0; i < BugReport::FieldCount; ++i) {
        if (!report[i].isEmpty())
            return false;
    }
    return true;
}

// Editable combos get a PlainLineEdit and keep QComboBox; fixed ones are ElidingComboBox.
QComboBox *make_combo(const QString &name, const QStringList &items, bool editable, const QString &tooltip,
                      QWidget *parent) {
    // A form too narrow for an entry marks where it is cut; a typed one scrolls in its field.
    auto *combo = editable ? new QComboBox(parent) : new ElidingComboBox(parent);
    combo->setObjectName(name);
    combo->setEditable(editable);
    if (editable)
        combo->setLineEdit(new PlainLineEdit(combo));
    combo->addItems(items);
    combo->setToolTip(tooltip);
    return combo;
}

QTextEdit *make_text_field(const QString &name, const QString &placeholder, const QString &tooltip,
                           int minimum_height, QWidget *parent) {
    auto *edit = new PlainTextBox(parent);
    edit->setObjectName(name);
    // Tab moves focus instead of inserting a tab character, so the tab order set in the
    // constructor runs through the text boxes.
    edit->setTabChangesFocus(true);
    edit->setPlaceholderText(placeholder);
    if (!tooltip.isEmpty())
        edit->setToolTip(tooltip);
    edit->setMinimumHeight(minimum_height);
    return edit;
}

// Selects the item for a stored priority or status: the exact item, else the item equal
// after trimming and case folding, else the stored text as an extra last item. A field
// without a value keeps the default.
void select_stored(QComboBox *combo, const QString &stored) {
    // Only a null value is skipped. An empty but non-null value goes on to matching and, unless
    // some item normalises to empty, is appended as an empty extra item.
    if (stored.isNull())
        return;
    // The exact, case-sensitive match is tried first, so an exact spelling wins over a folded one.
    int index = combo->findText(stored, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index < 0) {
        const QString wanted = text_rules::normalized(stored);
        // Stops at the first folded match; a stored "in progress" selects "In progress" at index 1
        // of the status list.
        for (int i = 0; i < combo->count() && index < 0; ++i) {
            if (text_rules::normalized(combo->itemText(i)) == wanted)
                index = i;
        }
    }
    // A stored status such as "Blocked" becomes item 4 and is selected, so an unknown value is
    // shown rather than lost.
    if (index < 0) {
        combo->addItem(stored);
        index = combo->count() - 1;
    }
    combo->setCurrentIndex(index);
}

} // namespace

// Edit mode is decided only by report_, which stays empty when no report is passed or when every
// field of the one passed is empty.
NewBugDialog::NewBugDialog(DataManager &data_manager, QWidget *parent, const std::optional<BugReport> &report)
    : QDialog(parent), data_manager(data_manager) {
    if (report && !record_is_empty(*report)) {
        report_ = *report;
        // A null id becomes an empty, non-null string.
        created_id_ = report_->id.isNull() ? QString(QLatin1String("")) : report_->id;
    }
    const bool editing = report_.has_value();
    setWindowTitle(editing ? QStringLiteral("Edit Bug Report") : QStringLiteral("New Bug"));
    setMinimumSize(590, 500);
    resize(680, 620);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(dialog_support::make_heading(
        editing ? QStringLiteral("EDIT BUG REPORT") : QStringLiteral("CREATE A BUG REPORT"), this));
    auto *explanation = dialog_support::make_plain_label(
        editing
            ? QStringLiteral(
                  "Update the report details. Report ID, Ticket ID, date, and time stay unchanged.")
            : QStringLiteral("Create a report manually. IDs, date, and time are generated automatically."),
        this);
    explanation->setObjectName(QStringLiteral("explanation"));
    explanation->setWordWrap(true);
    layout->addWidget(explanation);

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("form_scroll"));
    scroll->setWidgetResizable(true);
    dialog_support::show_whole(scroll);
    auto *body = new QWidget(scroll);
    form = new QFormLayout(body);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);

    type_input = make_combo(QStringLiteral("type_input"), kTypes, true,
                            QStringLiteral("Select a problem category, or enter your own."), body);
    // Connected after make_combo has added the items, so filling the list does not call it; later
    // text changes, including the one from _load_report, do.
    connect(type_input, &QComboBox::currentTextChanged, this, [this] { _update_system_visibility(); });
    form->addRow(QStringLiteral("Type *"), type_input);

    system_input =
        make_combo(QStringLiteral("system_input"), kSystems, true,
                   QStringLiteral("Choose the operating system involved, or enter another system."), body);
    form->addRow(QStringLiteral("Operating system *"), system_input);
    // labelForField returns the label that addRow created; the cast can yield nullptr, so every
    // later use is checked.
    system_label = qobject_cast<QLabel *>(form->labelForField(system_input));
    if (system_label)
        system_label->setObjectName(QStringLiteral("system_label"));
    // Hides the row from the start, since the type combo opens on "UI", which is not "system".
    _update_system_visibility();

    priority_input = make_combo(QStringLiteral("priority_input"), kPriorities, false,
                                QStringLiteral("Indicate how urgently this bug needs attention."), body);
    // On a fixed combo this selects the matching item, index 1.
    priority_input->setCurrentText(QStringLiteral("Normal"));
    form->addRow(QStringLiteral("Priority *"), priority_input);

    where_input = make_text_field(QStringLiteral("where_input"),
                                  QStringLiteral("Screen, tab, level, feature, or other location"),
                                  QStringLiteral("Where in the program or game the bug appears."), 70, body);
    where_input->setMaximumHeight(100);
    form->addRow(QStringLiteral("Where *"), where_input);

    status_input = make_combo(QStringLiteral("status_input"), kStatuses, false,
                              QStringLiteral("Select the report's current status."), body);
    form->addRow(QStringLiteral("Status *"), status_input);

    version_input = new ElidingComboBox(body);
    version_input->setObjectName(QStringLiteral("version_input"));
    version_input->setToolTip(
        QStringLiteral("Choose which configured program and version this report belongs to."));
    // Empty text, not an invalid variant, so that a search for empty data finds it.
    version_input->addItem(QStringLiteral("Not assigned"), QString(QLatin1String("")));
    // get_all_versions is not caught here, so an exception from it leaves the constructor.
    for (const VersionEntry &entry : data_manager.get_all_versions())
        version_input->add_version(entry, entry.label());
    form->addRow(QStringLiteral("Program and version (optional)"), version_input);

    description_input =
        make_text_field(QStringLiteral("description_input"),
                        QStringLiteral("Describe what happened, where it happened, and how to reproduce it."),
                        QString(), 120, body);
    form->addRow(QStringLiteral("Description *"), description_input);

    solution_input =
        make_text_field(QStringLiteral("solution_input"),
                        QStringLiteral("Optional solution or investigation notes."), QString(), 80, body);
    form->addRow(QStringLiteral("Solution (optional)"), solution_input);

    // Runs once every field exists, because it fills all of them and then takes the snapshot.
    if (editing)
        _load_report();

    scroll->setWidget(body);
    scrolled_page::settle(*scroll);
    layout->addWidget(scroll, 1);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("buttons"));
    // Named before the box takes it, so the style sheet's accent rule applies.
    create_button =
        new QPushButton(editing ? QStringLiteral("Save Changes") : QStringLiteral("Create Bug"), this);
    create_button->setObjectName(QStringLiteral("PrimaryButton"));
    buttons->addButton(create_button, QDialogButtonBox::AcceptRole);
    connect(create_button, &QPushButton::clicked, this, guarded(this, &NewBugDialog::create_bug));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // A hidden system row cannot take focus, so Tab passes over it when the type is not "system".
    const QList<QWidget *> order = {type_input,        system_input,
                                    priority_input,    where_input,
                                    status_input,      version_input,
                                    description_input, solution_input,
                                    create_button,     buttons->button(QDialogButtonBox::Cancel)};
    // Each pair links one widget to the next, giving a single chain from the type field to Cancel.
    for (int i = 0; i + 1 < order.size(); ++i)
        setTabOrder(order[i], order[i + 1]);
    // Typing starts in the first field, not in the scroll area around the form.
    type_input->setFocus();
}

bool NewBugDialog::type_is_system() const {
    return names_system(type_input->currentText());
}

void NewBugDialog::_update_system_visibility() {
    // Returns early while either combo is missing; the type combo's signal can fire before
    // system_input is assigned.
    if (!type_input || !system_input)
        return;
    const bool visible = type_is_system();
    system_input->setVisible(visible);
    if (system_label)
        system_label->setVisible(visible);
    // The form is shown whole where the screen has room, the new row too.
    if (visible && isVisible())
        dialog_support::fit_to_contents(*this);
}

// Requires report_ to be set; called only in edit mode.
void NewBugDialog::_load_report() {
    const BugReport &record = *report_;
    // A null type becomes an empty string, and setEditText triggers the visibility update through
    // the signal.
    type_input->setEditText(record.type.isNull() ? QString(QLatin1String("")) : record.type);
    select_stored(priority_input, record.priority);
    where_input->setPlainText(record.location);
    select_stored(status_input, record.status);

    // Index 0 is "Not assigned", whose data is an empty string, so an empty stored version selects
    // it.
    int version_index = 0;
    if (!record.version.isEmpty()) {
        version_index = version_input->findData(record.version);
        // A stored version not in the catalogue is appended with itself as both text and data, so
        // it is shown and written back unchanged.
        if (version_index < 0) {
            version_input->addItem(record.version, record.version);
            version_index = version_input->count() - 1;
        }
    }
    version_input->setCurrentIndex(version_index);

    description_input->setPlainText(record.description);
    solution_input->setPlainText(record.solution);
    system_input->setEditText(record.system.isNull() ? QString(QLatin1String("")) : record.system);
    // Called again because a stored type equal to the combo's initial text emits no change signal.
    _update_system_visibility();

    // The snapshot is read from the widgets after all loading, including items select_stored
    // appended, so a later comparison reveals only the user's edits.
    loaded_ = LoadedState{type_input->currentText(),
                          system_input->currentText(),
                          priority_input->currentIndex(),
                          status_input->currentIndex(),
                          version_input->currentIndex(),
                          dialog_support::typed_text(*where_input),
                          dialog_support::typed_text(*description_input),
                          dialog_support::typed_text(*solution_input)};
}

QString NewBugDialog::_next_id_for_type() const {
    // Static, so the pattern is compiled once; it runs after toUpper, so only capitals and digits
    // survive.
    static const QRegularExpression separators(QStringLiteral("[^A-Z0-9]+"));
    QString code = type_input->currentText().toUpper();
    code.replace(separators, QStringLiteral("-"));
    while (code.startsWith(QLatin1Char('-')))
        code.remove(0, 1);
    while (code.endsWith(QLatin1Char('-')))
        code.chop(1);
    if (code.isEmpty())
        code = QStringLiteral("OTHER");
    // The candidate is passed to next_available_id, whose result is the ID create_bug uses.
    return data_manager.next_available_id(QStringLiteral("BUG-") + code + QStringLiteral("-000001"));
}

bool NewBugDialog::_validate_required_fields() {
    struct Entry {
        QString label;
        QWidget *widget;
        QString value;
    };
    // Listed in the form's order, so the warning names the missing fields top to bottom.
    QList<Entry> entries = {
        {QStringLiteral("Type"), type_input, type_input->currentText()},
        {QStringLiteral("Priority"), priority_input, priority_input->currentText()},
        {QStringLiteral("Where"), where_input, dialog_support::typed_text(*where_input)},
        {QStringLiteral("Status"), status_input, status_input->currentText()},
        {QStringLiteral("Description"), description_input, dialog_support::typed_text(*description_input)},
    };
    if (type_is_system())
        entries.insert(1, {QStringLiteral("Operating System"), system_input, system_input->currentText()});

    QStringList missing;
    QWidget *first_missing = nullptr;
    for (const Entry &entry : entries) {
        // Blank-only text counts as missing.
        if (!text_rules::trimmed(entry.value).isEmpty())
            continue;
        missing.append(QStringLiteral("\u2022 ") + entry.label);
        if (!first_missing)
            first_missing = entry.widget;
    }
    if (missing.isEmpty())
        return true;
    // Focus moves to the first missing field before the warning, so it is there once the box
    // closes.
    first_missing->setFocus();
    message_boxes::warning(this, QStringLiteral("Required Information Missing"),
                           QStringLiteral("Complete these required fields before saving:") +
                               QStringLiteral("\n\n") + missing.join(QLatin1Char('\n')));
    return false;
}

// Holds eight keys: type, priority, location, description, status, solution, version and system.
// The version is the selected item's data, so "Not assigned" gives an empty string.
BugValues NewBugDialog::_editable_values() const {
    const bool system = type_is_system();
    BugValues values;
    values.insert(QStringLiteral("type"), type_input->currentText());
    values.insert(QStringLiteral("priority"), priority_input->currentText());
    values.insert(QStringLiteral("location"), dialog_support::typed_text(*where_input));
    values.insert(QStringLiteral("description"), dialog_support::typed_text(*description_input));
    values.insert(QStringLiteral("status"), status_input->currentText());
    values.insert(QStringLiteral("solution"), dialog_support::typed_text(*solution_input));
    values.insert(QStringLiteral("version"), version_input->currentData().toString());
    // A type other than "system" gives an empty system in create mode; the edit path below can
    // restore the stored one.
    values.insert(QStringLiteral("system"),
                  system ? system_input->currentText() : QString(QLatin1String("")));
    // Create mode, or edit mode before a snapshot, returns the raw widget values.
    if (!report_ || !loaded_)
        return values;

    // A field the user left alone keeps its stored text: the editors normalise line
    // breaks and blanks, and a priority or status is shown by its item's spelling.
    const BugReport &record = *report_;
    const LoadedState &loaded = *loaded_;
    // A null stored value is written as an empty string, so keys never carry null text.
    const auto keep = [&values](const char *key, bool untouched, const QString &stored) {
        if (untouched)
            values.insert(QLatin1String(key), stored.isNull() ? QString(QLatin1String("")) : stored);
    };
    keep("type", type_input->currentText() == loaded.type, record.type);
    // Compared by index, not by text: a stored "high" shown as "High" stays "high" unless another
    // priority is picked.
    keep("priority", priority_input->currentIndex() == loaded.priority_index, record.priority);
    keep("location", dialog_support::typed_text(*where_input) == loaded.location, record.location);
    keep("description", dialog_support::typed_text(*description_input) == loaded.description,
         record.description);
    keep("status", status_input->currentIndex() == loaded.status_index, record.status);
    keep("solution", dialog_support::typed_text(*solution_input) == loaded.solution, record.solution);
    // An appended unknown version keeps its index, so it is kept as stored too.
    keep("version", version_input->currentIndex() == loaded.version_index, record.version);
    if (system)
        keep("system", system_input->currentText() == loaded.system, record.system);
    else
        // The hidden field was never offered: a system stored with another type stays.
        keep("system", !names_system(record.type), record.system);
    return values;
}

// Returns true at the first key whose value differs from the stored one; only the eight keys from
// _editable_values are compared. Requires report_.
bool NewBugDialog::changes_record(const BugValues &values) const {
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (it.value() != report_->value(it.key()))
            return true;
    }
    return false;
}

void NewBugDialog::create_bug() {
    if (!_validate_required_fields())
        return;

    // Edit mode never calls add_bug and keeps the original ID.
    if (report_) {
        const BugValues values = _editable_values();
        // Nothing edited: nothing to write, not even a history row.
        if (changes_record(values)) {
            const OperationResult result = data_manager.update_bug_details(report_->id, values);
            if (!result.success) {
                message_boxes::warning(this, QStringLiteral("Cannot Update Report"), result.message);
                return;
            }
        }
        // Set even when nothing was written, so the caller can find the report after either path.
        created_id_ = report_->id.isNull() ? QString(QLatin1String("")) : report_->id;
        accept();
        return;
    }

    // Worked out from the type text before values are gathered; a failing add_bug leaves no ID
    // recorded.
    const QString new_id = _next_id_for_type();
    const QDateTime now = clock_();
    const BugValues values = _editable_values();
    BugReport record;
    record.id = new_id;
    // Zero-padded year-month-day and 24-hour hour:minute, both from the same clock reading.
    record.date = now.toString(QStringLiteral("yyyy-MM-dd"));
    record.time = now.toString(QStringLiteral("HH:mm"));
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        record.field(*BugReport::field_index(it.key())) = it.value();
    const OperationResult result = data_manager.add_bug(record);
    // On failure the dialog stays open with the entered values, and created_id_ keeps its previous
    // value.
    if (!result.success) {
        message_boxes::warning(this, QStringLiteral("Cannot Create Bug"), result.message);
        return;
    }
    created_id_ = new_id;
    accept();
}
