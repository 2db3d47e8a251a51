/*
 * Opens each modal window the configurator asks for with Qt's own file dialogs, message boxes and
 * plain QDialogs, returning the user's choice as a path, a bool or nothing. Both file dialogs
 * build their name filters through splitFilter. message first tries makeLongMessageBox and falls
 * back to a plain information box only when that returns null. The message, question, list and
 * error boxes are titled with the application name. Each box runs its own event loop through exec,
 * so every call returns only once its window closes.
 */
#include "dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStringList>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// "A|a|B|b" -> ["A (a)", "B (b)"]
QStringList splitFilter(const QString& filter)
{
    // The parts pair up as description then pattern: "Binary files [*.bin]|*.bin" gives "Binary
    // files [*.bin] (*.bin)".
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    // i + 1 < size drops an unpaired trailing part; an empty filter splits to one empty part and
    // yields no filters at all.
    for (int i = 0; i + 1 < parts.size(); i += 2)
        out << QStringLiteral("%1 (%2)").arg(parts[i], parts[i + 1]);
    return out;
}
} // namespace

// ";;" is the separator Qt uses between name filters held in one string.
QString toQtNameFilters(const QString& filter) { return splitFilter(filter).join(QStringLiteral(";;")); }

QString nameFilterAt(const QString& filter, int filterIndex)
{
    const QStringList f = splitFilter(filter);
    // The index is 1-based, so 0, negatives and anything past the last entry give an empty string;
    // kImageFilter with 2 gives "Binary files [*.bin] (*.bin)".
    return filterIndex >= 1 && filterIndex <= f.size() ? f[filterIndex - 1] : QString();
}

QString Dialogs::openFileName(QWidget* parent, const QString& filter, int filterIndex,
                              const QString& fileName)
{
    QFileDialog dlg(parent);
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    dlg.setFileMode(QFileDialog::ExistingFile);
    dlg.setNameFilters(splitFilter(filter));
    dlg.selectNameFilter(nameFilterAt(filter, filterIndex));
    // A name holding '*', such as "*.bin", is a pattern rather than a file, so nothing is
    // preselected and only the filter decides what is listed.
    if (!fileName.contains(QLatin1Char('*')))
        dlg.selectFile(fileName);
    // Both a cancel and an accepted dialog with no selection return an empty string, which callers
    // treat as cancelled.
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return {};
    return dlg.selectedFiles().constFirst();
}

QString Dialogs::saveFileName(QWidget* parent, const QString& filter, const QString& fileName)
{
    QFileDialog dlg(parent);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    // AnyFile lets the user type a name that does not exist yet, as saving needs.
    dlg.setFileMode(QFileDialog::AnyFile);
    dlg.setNameFilters(splitFilter(filter));
    if (!fileName.contains(QLatin1Char('*')))
        dlg.selectFile(fileName);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return {};
    return dlg.selectedFiles().constFirst();
}

QString Dialogs::existingFolder(QWidget* parent, const QString& caption, const QString& start)
{
    return QFileDialog::getExistingDirectory(parent, caption, start);
}

std::unique_ptr<QDialog> makeLongMessageBox(QWidget* parent, const QString& text)
{
    // A 21-line text gets its own box; one of 20 lines or fewer returns null and is left to the
    // plain message box.
    QStringList lines = text.split(QLatin1Char('\n'));
    if (lines.size() <= kLongMessageLines)
        return nullptr;
    auto dlg = std::make_unique<QDialog>(parent);
    dlg->setWindowTitle(QApplication::applicationName());
    // takeFirst removes the first line for the label, so the pane gets only the rest.
    auto* label = new QLabel(lines.takeFirst(), dlg.get());
    label->setWordWrap(true);
    auto* list = new QPlainTextEdit(dlg.get());
    list->setReadOnly(true);
    list->setLineWrapMode(QPlainTextEdit::NoWrap);
    list->setPlainText(lines.join(QLatin1Char('\n')));
    // The pane is named after the label and made its buddy, so assistive tools announce it by the
    // message's first line.
    list->setAccessibleName(label->text());
    label->setBuddy(list);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, dlg.get());
    QObject::connect(buttons, &QDialogButtonBox::accepted, dlg.get(), &QDialog::accept);
    auto* layout = new QVBoxLayout(dlg.get());
    layout->addWidget(label);
    layout->addWidget(list, 1);
    layout->addWidget(buttons);
    // The lines scroll; the box is never taller than the screen it opens on,
    // so its button stays within reach.
    const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    // Three quarters of the available height: 1040 px gives 780, then capped at 480; a 600 px
    // screen gives 450. With no screen found, 600 is used and the cap still gives 480.
    const int room = screen ? screen->availableGeometry().height() * 3 / 4 : 600;
    dlg->resize(560, std::min(room, 480));
    return dlg;
}

void Dialogs::message(QWidget* parent, const QString& text)
{
    // The box is destroyed when this scope ends, right after exec returns.
    if (const std::unique_ptr<QDialog> box = makeLongMessageBox(parent, text)) {
        box->exec();
        return;
    }
    QMessageBox::information(parent, QApplication::applicationName(), text);
}

bool Dialogs::question(QWidget* parent, const QString& text)
{
    // NoButton leaves only the two buttons added below.
    QMessageBox box(QMessageBox::Question, QApplication::applicationName(), text, QMessageBox::NoButton, parent);
    QPushButton* yes = box.addButton(QStringLiteral("Да"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("Нет"), QMessageBox::NoRole);
    box.setDefaultButton(no);  // Enter keeps what is under way
    box.setEscapeButton(no);
    box.exec();
    // Only a click on "Да" returns true; every other way of closing gives false.
    return box.clickedButton() == yes;
}

bool Dialogs::chooseOverList(QWidget* parent, const QString& text, const QStringList& lines,
                             const QString& goOn, const QString& stop)
{
    QDialog dlg(parent);
    dlg.setWindowTitle(QApplication::applicationName());
    auto* label = new QLabel(text, &dlg);
    label->setWordWrap(true);
    auto* list = new QPlainTextEdit(&dlg);
    list->setReadOnly(true);
    list->setLineWrapMode(QPlainTextEdit::NoWrap);
    list->setPlainText(lines.join(QLatin1Char('\n')));
    list->setAccessibleName(text);
    label->setBuddy(list);
    auto* buttons = new QDialogButtonBox(&dlg);
    QPushButton* yes = buttons->addButton(goOn, QDialogButtonBox::AcceptRole);
    QPushButton* no = buttons->addButton(stop, QDialogButtonBox::RejectRole);
    no->setDefault(true);  // Enter does not take what the user has not read
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    auto* layout = new QVBoxLayout(&dlg);
    layout->addWidget(label);
    layout->addWidget(list, 1);
    layout->addWidget(buttons);
    dlg.resize(520, 320);
    // An auto-default button becomes the Enter button while it has focus; turning that off keeps
    // Enter on the stop button.
    yes->setAutoDefault(false);
    // Only the AcceptRole button emits accepted, so closing the window or pressing Esc returns
    // false.
    return dlg.exec() == QDialog::Accepted;
}

void Dialogs::error(QWidget* parent, const QString& text)
{
    QMessageBox::critical(parent, QApplication::applicationName(), text);
}

// The dialog is not deleted here; the caller keeps it.
void Dialogs::showModal(QDialog* dialog) { dialog->exec(); }
