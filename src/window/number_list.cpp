// The list of numbers on the first page: rows read from the key or opened
// from a file, sorted by a click on a column's header and narrowed by the
// search box; a click on a row fills the number boxes. "Считать", "Добавить",
// "Удалить" and "Стереть" each run one job of the engine with the values in
// the boxes at the click: the rows come from the read job, and the list
// changes only when the key confirms an add, delete or erase.

#include "main_window.h"

#include "job_runner.h"

#include "engine/files/file_io.h"
#include "engine/files/numbers_csv.h"
#include "engine/values/plural.h"
#include "engine/ops/command_op.h"
#include "engine/ops/read_ops.h"
#include "engine/values/texts.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>

#include <algorithm>
#include <utility>

namespace {

QString numbersText(qsizetype n)
{
    return ru::count(n, texts::kNumberOne, texts::kNumberFew, texts::kNumberMany);
}

QTableWidgetItem* numberItem(const QString& number) { return new QTableWidgetItem(number); }

// The apartment is kept as a number, so that the column sorts 2, 10, 100.
QTableWidgetItem* apartmentItem(int apartment)
{
    auto* item = new QTableWidgetItem;
    item->setData(Qt::DisplayRole, apartment);
    return item;
}
} // namespace

// ---------------------------------------------------------------- widget-free parts

QString listCaption(ListSource source, const QString& fileName, int count, int shown)
{
    const QString numbers = ru::count(count, texts::kNumberOne, texts::kNumberFew,
                                      texts::kNumberMany);
    QString text;
    switch (source) {
    case ListSource::None: text = texts::kListOnScreen + numbers; break;
    case ListSource::Key: text = texts::kListInKey + numbers; break;
    case ListSource::KeyCut: text = texts::kListReadPartly + numbers; break;
    case ListSource::File: text = texts::kListFromFile.arg(fileName, numbers); break;
    }
    if (shown != count)
        text += texts::kListShown.arg(shown);
    return text;
}

bool matchesSearch(const KeyNumber& entry, const QString& search)
{
    QString digits;
    for (QChar c : search)
        if (c >= u'0' && c <= u'9')
            digits += c;
    return digits.isEmpty() || entry.number.contains(digits) || QString::number(entry.apartment).contains(digits);
}

// ---------------------------------------------------------------- the list on screen

void TForm1::connectNumberList()
{
    auto guarded = [this](auto handler) { return [this, handler](auto... args) { Guard([&] { handler(args...); }); }; };
    connect(Open_list, &QAction::triggered, this, guarded([this](bool) { Open_listClick(); }));
    connect(Save_list, &QAction::triggered, this, guarded([this](bool) { Save_listClick(); }));
    connect(Numbers, &QTableWidget::cellClicked, this, guarded([this](int row, int) { NumbersClick(row); }));
    connect(Numbers->horizontalHeader(), &QHeaderView::sortIndicatorChanged, this,
            guarded([this](int column, Qt::SortOrder order) { NumbersSort(column, order); }));
    connect(Find_number, &QLineEdit::textChanged, this, guarded([this](const QString&) { Find_numberChange(); }));
    // The rejected frames of the read under way, as the engine counts them.
    connect(engine().events(), &KeyEvents::numberFrameRejected, this,
            [this](int rejected) { Label7->setText(QString::number(rejected)); });
    // Enter in the apartment box adds, as the "Добавить" button does.
    connect(Kv, &QLineEdit::returnPressed, this, guarded([this] { AddClick(); }));
    showListCaption();
}

QList<KeyNumber> TForm1::List_numbers() const
{
    QList<KeyNumber> out;
    out.reserve(Numbers->rowCount());
    for (int r = 0; r < Numbers->rowCount(); ++r)
        out << KeyNumber{Numbers->item(r, 0)->text(), Numbers->item(r, 1)->data(Qt::DisplayRole).toInt()};
    return out;
}

int TForm1::List_shown() const
{
    int shown = 0;
    for (int r = 0; r < Numbers->rowCount(); ++r)
        shown += Numbers->isRowHidden(r) ? 0 : 1;
    return shown;
}

void TForm1::showListCaption()
{
    List_caption->setText(listCaption(listSource_, QFileInfo(listFile_).fileName(), Numbers->rowCount(), List_shown()));
}

void TForm1::insertRow(const KeyNumber& entry)
{
    // Sorted, the row goes before the first row it sorts before, so after
    // the rows it equals, where a stable sort of the key's order puts it.
    int at = Numbers->rowCount();
    if (sortColumn_ >= 0) {
        std::unique_ptr<QTableWidgetItem> probe(sortColumn_ == 0 ? numberItem(entry.number)
                                                                 : apartmentItem(entry.apartment));
        int low = 0, high = at;
        while (low < high) {
            const int mid = (low + high) / 2;
            const QTableWidgetItem& there = *Numbers->item(mid, sortColumn_);
            const bool before = sortOrder_ == Qt::AscendingOrder ? *probe < there : there < *probe;
            if (before)
                high = mid;
            else
                low = mid + 1;
        }
        at = low;
    }
    Numbers->insertRow(at);
    Numbers->setItem(at, 0, numberItem(entry.number));
    Numbers->setItem(at, 1, apartmentItem(entry.apartment));
    Numbers->setRowHidden(at, !matchesSearch(entry, Find_number->text()));
}

void TForm1::removeRows(const QString& number)
{
    for (int r = Numbers->rowCount() - 1; r >= 0; --r)
        if (Numbers->item(r, 0)->text() == number)
            Numbers->removeRow(r);
}

void TForm1::showList(const QList<KeyNumber>& entries, ListSource source, const QString& fileName)
{
    ++listGeneration_;
    Numbers->setRowCount(0);
    for (const KeyNumber& e : entries)
        insertRow(e);
    listSource_ = source;
    listFile_ = fileName;
    showListCaption();
}

void TForm1::NumbersClick(int row)
{
    if (row < 0 || row >= Numbers->rowCount())
        return;
    Number_ab->setText(Numbers->item(row, 0)->text());
    Kv->setText(Numbers->item(row, 1)->text());
}

void TForm1::NumbersSort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= Numbers->columnCount())
        return;
    sortColumn_ = column;
    sortOrder_ = order;
    // The rows the search hides stay hidden: the view moves them with their rows.
    Numbers->sortItems(column, order);
}

void TForm1::Find_numberChange()
{
    const QString search = Find_number->text();
    for (int r = 0; r < Numbers->rowCount(); ++r) {
        const KeyNumber entry{Numbers->item(r, 0)->text(), Numbers->item(r, 1)->data(Qt::DisplayRole).toInt()};
        Numbers->setRowHidden(r, !matchesSearch(entry, search));
    }
    showListCaption();
}

// ---------------------------------------------------------------- files of numbers

void TForm1::Open_listClick()
{
    const QString name = dialogs().openFileName(this, texts::kListFileFilter, 1, QStringLiteral("*.csv"));
    if (name.isEmpty())
        return;
    const numbers_csv::ReadResult file = numbers_csv::readFile(name);
    if (!file.fileError.isEmpty()) {
        dialogs().message(this, file.fileError);  // the list stays as it is
        return;
    }
    if (!file.problems.isEmpty()) {
        QStringList lines;
        for (const numbers_csv::Problem& p : file.problems)
            lines << texts::kLineProblem.arg(p.line).arg(p.text);
        if (!dialogs().chooseOverList(this, file.summary(), lines, texts::kGoOnWithoutThem,
                                      texts::kCancel))
            return;
    }
    showList(file.records, ListSource::File, name);
}

void TForm1::Save_listClick()
{
    const QList<KeyNumber> numbers = List_numbers();
    if (numbers.isEmpty()) {
        AddLog(texts::kListEmptyNothingToSave);
        return;
    }
    if (!cutListConfirmed(texts::kSaveItToFile))
        return;
    QString name = dialogs().saveFileName(this, texts::kListFileFilter,
                                          listSource_ == ListSource::File ? listFile_ : QStringLiteral("*.csv"));
    if (name.isEmpty())
        return;
    if (QFileInfo(name).suffix().isEmpty())
        name += QStringLiteral(".csv");
    const QString failed = files::save(name, numbers_csv::write(numbers));
    if (!failed.isEmpty()) {
        AddLog(failed);
        dialogs().message(this, failed);
        return;
    }
    AddLog(texts::kListSaved
               .arg(QFileInfo(name).fileName(),
                    ru::count(numbers.size(), texts::kNumberOne, texts::kNumberFew,
                              texts::kNumberMany)));
}

// ---------------------------------------------------------------- reading and number commands

bool TForm1::cutListConfirmed(const QString& question)
{
    if (listSource_ != ListSource::KeyCut)
        return true;
    return dialogs().question(this, texts::kListOnScreenCut
                                        .arg(numbersText(Numbers->rowCount()), question));
}

void TForm1::AddClick()
{
    if (jobs_->commandWaiting())
        return;
    Key_form_number(Number_ab);
    const KeyNumber entry{Number_ab->text(), Kv->text().toInt()};
    jobs_->runButtonJob(new ops::CommandOp(engine(), ops::KeyCommand::add(Number_ab->text(), Kv->text())),
                 [this, entry](const ops::Result& r) {
                     if (r.outcome == ops::Outcome::Done) {
                         removeRows(entry.number);  // the key keeps one apartment per number
                         insertRow(entry);
                         showListCaption();
                     } else if (r.outcome == ops::Outcome::Refused) {
                         AddLog(texts::kNotAdded + entry.number);
                     } else if (r.outcome == ops::Outcome::NoAnswer) {
                         AddLog(texts::kNumberNotAddedKeySilent.arg(entry.number));
                     }
                 });
}

void TForm1::DelClick()
{
    if (jobs_->commandWaiting())
        return;
    Key_form_number(Number_ab);
    const QString number = Number_ab->text();
    jobs_->runButtonJob(new ops::CommandOp(engine(), ops::KeyCommand::remove(number)), [this, number](const ops::Result& r) {
        if (r.outcome == ops::Outcome::Done) {
            removeRows(number);
            showListCaption();
        } else if (r.outcome == ops::Outcome::Refused) {
            AddLog(texts::kNotDeleted + number);
        } else if (r.outcome == ops::Outcome::NoAnswer) {
            AddLog(texts::kNumberNotDeletedKeySilent.arg(number));
        }
    });
}

void TForm1::Erase_numbersClick()
{
    if (jobs_->commandWaiting())
        return;
    // Not connected: the engine says so, and there is nothing to ask.
    if (engine().linkState().keyReady && !dialogs().question(this, texts::kEraseAllQuestion))
        return;
    jobs_->runButtonJob(new ops::CommandOp(engine(), ops::KeyCommand::erase()), [this](const ops::Result& r) {
        if (r.outcome == ops::Outcome::Done) {
            ++listGeneration_;
            Numbers->setRowCount(0);
            listSource_ = ListSource::Key;
            listFile_.clear();
            showListCaption();
        } else if (r.outcome == ops::Outcome::NoAnswer) {
            AddLog(texts::kNumbersNotDeletedKeySilent);
        }
    });
}

void TForm1::Read_numbersClick()
{
    if (jobs_->commandWaiting())
        return;
    // A new read starts from an empty list and no rejected frames, connected
    // or not; the rows that follow are the ones this read brings.
    Numbers->setRowCount(0);
    listSource_ = ListSource::Key;
    listFile_.clear();
    Label7->setText(QStringLiteral("0"));
    showListCaption();
    // The read's rows go into this list only: a file opened meanwhile (or an
    // erase confirmed) is a list of its own.
    const int generation = ++listGeneration_;
    const bool ready = engine().linkState().keyReady;  // else the engine says so, and nothing is sent
    auto* read = new ops::ReadNumbersOp(engine());
    connect(read, &ops::ReadNumbersOp::numbersArrived, this, [this, generation](const QList<KeyNumber>& records) {
        if (generation != listGeneration_)
            return;
        for (const KeyNumber& entry : records)
            insertRow(entry);
        showListCaption();
    });
    // Once the list has ended whole the window is free again: a command
    // pressed now waits in the engine for the key's "READOK".
    connect(read, &ops::ReadNumbersOp::listEnded, this, [this, read, generation] {
        jobs_->releaseButtonJob(read);
        if (generation != listGeneration_)
            return;
        listSource_ = ListSource::Key;
        showListCaption();
    });
    jobs_->runButtonJob(read, [this, read, ready, generation](const ops::Result& r) {
        if (read->whole() || generation != listGeneration_) {
            return;  // shown so when the list ended, or another list is shown now
        } else if (read->endless()) {
            // A list that did not end is no key's list: what came of it goes,
            // so that it is neither saved nor written back.
            Numbers->setRowCount(0);
            listSource_ = ListSource::None;
        } else if (!ready || r.outcome == ops::Outcome::BadInput) {
            // Nothing was sent: the log says why (not connected, a command
            // the key could not take).
            listSource_ = ListSource::None;
        } else {
            listSource_ = ListSource::KeyCut;
            AddLog(texts::kNumbersNotRead + readStopCause(r));
        }
        showListCaption();
    });
}

QString TForm1::readStopCause(const ops::Result& r) const
{
    if (r.outcome != ops::Outcome::NoAnswer && !r.texts.isEmpty()) {
        QString why = r.texts.last();  // "Порт COM3 отключен", "Соединение прервано", "Пароль не верный"
        why[0] = why[0].toLower();
        return why;
    }
    return texts::kKeyDidNotAnswer;
}
