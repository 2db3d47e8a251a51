/*
 * Follows a long job in a window-modal box that opens without blocking. begin resets the labels,
 * sets the bar to busy and enables Cancel; showProgress and showCounted then fill in the count,
 * the bar and the current step. Cancel, Esc and the close box all lead to reject, which disables
 * Cancel, shows the stopping note and emits cancelRequested, but does not close the box. While
 * Cancel is disabled, progress calls leave that note in place.
 */
#include "operation_box.h"
#include "engine/values/texts.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

OperationBox::OperationBox(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Operation_box"));
    setWindowTitle(QApplication::applicationName());
    setWindowModality(Qt::WindowModal);
    Title = new QLabel(this);
    Title->setObjectName(QStringLiteral("Operation_title"));
    QFont bold = Title->font();
    bold.setBold(true);
    Title->setFont(bold);
    Step = new QLabel(this);
    Step->setObjectName(QStringLiteral("Operation_step"));
    What = new QLabel(this);
    What->setObjectName(QStringLiteral("Operation_what"));
    What->setMinimumWidth(320);
    Bar = new QProgressBar(this);
    Bar->setObjectName(QStringLiteral("Operation_bar"));
    Bar->setTextVisible(false);
    Bar->setAccessibleName(QStringLiteral("Ход выполнения"));
    Cancel = new QPushButton(QStringLiteral("Отмена"), this);
    Cancel->setObjectName(QStringLiteral("Operation_cancel"));
    Cancel->setAutoDefault(false);
    connect(Cancel, &QPushButton::clicked, this, [this] { reject(); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Title);
    layout->addWidget(Step);
    layout->addWidget(What);
    layout->addWidget(Bar);
    layout->addLayout(buttons);
}

void OperationBox::begin(const QString& title)
{
    Title->setText(title);
    Step->clear();
    What->clear();
    // A 0..0 range makes the bar a busy indicator.
    Bar->setRange(0, 0);  // busy until the first count
    Cancel->setEnabled(true);
    // open() returns at once, so the caller's job keeps running while the box is shown.
    open();
}

void OperationBox::showProgress(int done, int total, const QString& text)
{
    if (total > 0) {
        Step->setText(texts::kCountOfTotal.arg(done).arg(total));
        Bar->setRange(0, total);
        // A count past the end is clamped: done 15 of 12 fills the bar at 12.
        Bar->setValue(qBound(0, done, total));
    } else {
        Step->setText(done > 0 ? QString::number(done) : QString());
        Bar->setRange(0, 0);
    }
    if (Cancel->isEnabled())
        What->setText(text);
}

void OperationBox::showCounted(const QString& count, int done, int total, const QString& text)
{
    Step->setText(count);
    // With total 0 the range becomes 0..1 and the value 0, so the bar shows empty instead of busy.
    Bar->setRange(0, qMax(total, 1));
    Bar->setValue(qBound(0, done, total));
    if (Cancel->isEnabled())
        What->setText(text);
}

void OperationBox::stopping()
{
    Cancel->setEnabled(false);
    What->setText(texts::kStoppingAfterCommand);
}

void OperationBox::reject()
{
    // A disabled Cancel means the stop was already asked for. cancelRequested is emitted once per
    // begin, and the box stays open.
    if (!Cancel->isEnabled())
        return;
    stopping();
    emit cancelRequested();
}
