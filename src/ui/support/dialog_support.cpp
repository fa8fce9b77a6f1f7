#include "ui/support/dialog_support.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFileDialog>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QList>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTextEdit>

#include <algorithm>
#include <utility>

namespace dialog_support {

namespace {

QList<std::function<void(QDialog &)>> &dialog_answers() {
    static QList<std::function<void(QDialog &)>> answers;
    return answers;
}

struct FileAnswers {
    QList<QString> paths;
    QList<AnsweredFileRequest> answered;
};

QList<std::function<QAction *(QMenu &)>> &menu_answers() {
    static QList<std::function<QAction *(QMenu &)>> answers;
    return answers;
}

FileAnswers &file_answers() {
    static FileAnswers answers;
    return answers;
}

// The queued answer when there is one; otherwise asks show.
template <typename Show>
QString answer_file_request(bool save, const QString &caption, const QString &selection,
                            const QString &filter, Show &&show) {
    FileAnswers &answers = file_answers();
    if (answers.paths.isEmpty())
        return show();
    answers.answered.append(AnsweredFileRequest{save, caption, selection, filter});
    return answers.paths.takeFirst();
}

// Keeps a widget's minimum at its floor or its size hint, whichever is larger.
class MinimumKeeper : public QObject {
public:
    MinimumKeeper(QWidget *widget, const QSize &floor) : QObject(widget), widget_(widget), floor_(floor) {
        widget->installEventFilter(this);
        apply();
    }

    bool eventFilter(QObject *watched, QEvent *event) override {
        switch (event->type()) {
        case QEvent::FontChange:
        case QEvent::StyleChange:
        case QEvent::Polish:
            // Once the widget itself has taken the change and dropped its cached hint.
            QMetaObject::invokeMethod(
                this, [this] { apply(); }, Qt::QueuedConnection);
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void apply() {
        const QSize hint = widget_->sizeHint();
        const bool button = qobject_cast<QAbstractButton *>(widget_) != nullptr;
        const int width =
            floor_.width() > 0 && button ? std::max(floor_.width(), hint.width()) : floor_.width();
        const int height = floor_.height() > 0 ? std::max(floor_.height(), hint.height()) : 0;
        if (widget_->minimumSize() != QSize(width, height))
            widget_->setMinimumSize(width, height);
    }

    QWidget *widget_;
    QSize floor_;
};

// Holds one side of a widget at a floor or its layout's least size (see follow_layout).
class LayoutFollower : public QObject {
public:
    LayoutFollower(QWidget *widget, Qt::Orientation side, int floor, SideHold hold)
        : QObject(widget), widget_(widget), side_(side), floor_(floor), hold_(hold) {
        widget->installEventFilter(this);
        apply();
    }

    bool eventFilter(QObject *watched, QEvent *event) override {
        // The widget's layout has taken the request by the time filters see it.
        if (event->type() == QEvent::LayoutRequest)
            apply();
        return QObject::eventFilter(watched, event);
    }

private:
    void apply() {
        const QSize least = widget_->layout() ? widget_->layout()->totalMinimumSize() : QSize(0, 0);
        const bool horizontal = side_ == Qt::Horizontal;
        const int needed = std::max(floor_, horizontal ? least.width() : least.height());
        const int lowest = horizontal ? widget_->minimumWidth() : widget_->minimumHeight();
        const int highest = horizontal ? widget_->maximumWidth() : widget_->maximumHeight();
        if (lowest == needed && (hold_ == SideHold::Minimum || highest == needed))
            return;
        if (hold_ == SideHold::Fixed)
            horizontal ? widget_->setFixedWidth(needed) : widget_->setFixedHeight(needed);
        else
            horizontal ? widget_->setMinimumWidth(needed) : widget_->setMinimumHeight(needed);
    }

    QWidget *widget_;
    Qt::Orientation side_;
    int floor_;
    SideHold hold_;
};

} // namespace

void follow_layout(QWidget *widget, Qt::Orientation side, int floor, SideHold hold) {
    new LayoutFollower(widget, side, floor, hold); // owned by widget
}

void keep_minimum(QWidget *widget, const QSize &floor) {
    new MinimumKeeper(widget, floor); // owned by widget
}

QLabel *make_heading(const QString &text, QWidget *parent) {
    auto *label = make_plain_label(text, parent);
    label->setObjectName(QStringLiteral("DialogTitle"));
    return label;
}

QLabel *make_fixed_heading(const QString &text, int pixel_size, int weight, QWidget *parent) {
    auto *label = make_plain_label(text, parent);
    label->setStyleSheet(
        QStringLiteral("QLabel { font-size: %1px; font-weight: %2; }").arg(pixel_size).arg(weight));
    return label;
}

QLabel *make_plain_label(const QString &text, QWidget *parent) {
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

QLabel *make_bold_caption(const QString &caption, QWidget *parent) {
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::RichText);
    label->setText(QStringLiteral("<b>%1:</b>").arg(caption.toHtmlEscaped()));
    return label;
}

QLineEdit *read_only_line(const QString &value, QWidget *parent) {
    auto *edit = new QLineEdit(value, parent);
    edit->setReadOnly(true);
    return edit;
}

QTextEdit *read_only_text(const QString &value, int minimum_height, QWidget *parent) {
    auto *edit = new QTextEdit(parent);
    edit->setReadOnly(true);
    edit->setAcceptRichText(false);
    edit->setPlainText(value);
    edit->setMinimumHeight(minimum_height);
    return edit;
}

ResetApplyRow add_reset_apply_row(QDialog *dialog, QBoxLayout *layout, const QString &reset_text) {
    ResetApplyRow row;
    auto *actions = new QHBoxLayout();
    row.reset_button = new QPushButton(reset_text, dialog);
    row.reset_button->setObjectName(QStringLiteral("reset_button"));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, dialog);
    buttons->setObjectName(QStringLiteral("buttons"));
    row.apply_button = buttons->addButton(QStringLiteral("Apply"), QDialogButtonBox::AcceptRole);
    row.apply_button->setObjectName(QStringLiteral("apply_button"));
    actions->addWidget(row.reset_button);
    actions->addStretch();
    actions->addWidget(buttons);
    layout->addLayout(actions);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return row;
}

void fit_to_contents(QWidget &window) {
    // Hidden pages are polished only when first shown, and until then report the sizes
    // they have without the style sheet's padding; their layouts keep those sizes until
    // told that they changed.
    window.ensurePolished();
    for (QWidget *child : window.findChildren<QWidget *>()) {
        child->ensurePolished();
        child->updateGeometry();
    }
    // A page shown for the first time takes the style's fonts and sizes as it is shown,
    // and may need more than it told while hidden: looked at again once that is done.
    static const char *const kWatched = "fits_to_contents";
    if (!window.property(kWatched).toBool()) {
        window.setProperty(kWatched, true);
        for (QTabWidget *tabs : window.findChildren<QTabWidget *>())
            QObject::connect(
                tabs, &QTabWidget::currentChanged, &window, [&window] { fit_to_contents(window); },
                Qt::QueuedConnection);
    }
    QLayout *layout = window.layout();
    if (!layout)
        return;
    layout->invalidate();
    layout->activate();
    QSize needed = window.minimumSize().expandedTo(layout->totalMinimumSize());
    // Wrapped text needs the most lines at the narrowest width the window allows.
    if (layout->hasHeightForWidth())
        needed.setHeight(std::max(needed.height(), layout->totalMinimumHeightForWidth(needed.width())));
    if (needed != window.minimumSize())
        window.setMinimumSize(needed);
    // A window given no size yet takes its size hint when shown, which the minimum bounds.
    if (window.testAttribute(Qt::WA_Resized) && window.size() != window.size().expandedTo(needed))
        window.resize(window.size().expandedTo(needed));
}

int run_dialog(QDialog &dialog) {
    fit_to_contents(dialog);
    auto &answers = dialog_answers();
    if (answers.isEmpty())
        return dialog.exec();
    const auto answer = answers.takeFirst();
    dialog.setResult(QDialog::Rejected);
    dialog.show();
    answer(dialog);
    if (dialog.isVisible())
        dialog.reject();
    return dialog.result();
}

void queue_dialog_answer(std::function<void(QDialog &)> answer) {
    dialog_answers().append(std::move(answer));
}

int pending_dialog_answers() {
    return int(dialog_answers().size());
}

void clear_dialog_answers() {
    dialog_answers().clear();
}

QAction *run_menu(QMenu &menu, const QPoint &global_pos) {
    if (menu_answers().isEmpty())
        return menu.exec(global_pos);
    return menu_answers().takeFirst()(menu);
}

void queue_menu_answer(std::function<QAction *(QMenu &)> answer) {
    menu_answers().append(std::move(answer));
}

int pending_menu_answers() {
    return int(menu_answers().size());
}

void clear_menu_answers() {
    menu_answers().clear();
}

QString get_open_file_name(QWidget *parent, const QString &caption, const QString &selection,
                           const QString &filter) {
    return answer_file_request(false, caption, selection, filter, [&] {
        return QFileDialog::getOpenFileName(parent, caption, selection, filter);
    });
}

QString get_save_file_name(QWidget *parent, const QString &caption, const QString &selection,
                           const QString &filter) {
    return answer_file_request(true, caption, selection, filter, [&] {
        return QFileDialog::getSaveFileName(parent, caption, selection, filter);
    });
}

void queue_file_answer(const QString &path) {
    file_answers().paths.append(path);
}

QList<AnsweredFileRequest> take_file_requests() {
    return std::exchange(file_answers().answered, {});
}

int pending_file_answers() {
    return int(file_answers().paths.size());
}

void clear_file_answers() {
    file_answers().paths.clear();
    file_answers().answered.clear();
}

} // namespace dialog_support
