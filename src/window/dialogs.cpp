#include "dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>

namespace {
// "A|a|B|b" -> ["A (a)", "B (b)"]
QStringList splitFilter(const QString& filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2)
        out << QStringLiteral("%1 (%2)").arg(parts[i], parts[i + 1]);
    return out;
}
} // namespace

QString toQtNameFilters(const QString& filter) { return splitFilter(filter).join(QStringLiteral(";;")); }

QString nameFilterAt(const QString& filter, int filterIndex)
{
    const QStringList f = splitFilter(filter);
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
    if (!fileName.contains(QLatin1Char('*')))
        dlg.selectFile(fileName);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return {};
    return dlg.selectedFiles().constFirst();
}

QString Dialogs::saveFileName(QWidget* parent, const QString& filter, const QString& fileName)
{
    QFileDialog dlg(parent);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setFileMode(QFileDialog::AnyFile);
    dlg.setNameFilters(splitFilter(filter));
    if (!fileName.contains(QLatin1Char('*')))
        dlg.selectFile(fileName);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return {};
    return dlg.selectedFiles().constFirst();
}

void Dialogs::message(QWidget* parent, const QString& text)
{
    QMessageBox::information(parent, QApplication::applicationName(), text);
}

bool Dialogs::question(QWidget* parent, const QString& text)
{
    QMessageBox box(QMessageBox::Question, QApplication::applicationName(), text, QMessageBox::NoButton, parent);
    QPushButton* yes = box.addButton(QStringLiteral("Да"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("Нет"), QMessageBox::NoRole);
    box.setDefaultButton(no);  // Enter keeps what is under way
    box.setEscapeButton(no);
    box.exec();
    return box.clickedButton() == yes;
}

void Dialogs::error(QWidget* parent, const QString& text)
{
    QMessageBox::critical(parent, QApplication::applicationName(), text);
}

void Dialogs::showModal(QDialog* dialog) { dialog->exec(); }
