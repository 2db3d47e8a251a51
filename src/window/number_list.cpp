// The list of numbers on the first page: rows read from the key or opened
// from a file, sorted by a click on a column's header and narrowed by the
// search box; a click on a row fills the number boxes. The add, delete and
// erase buttons send their command and wait for the key's reply: the list
// changes only when the key confirms.

#include "main_window.h"

#include "engine/file_io.h"
#include "engine/numbers_csv.h"
#include "engine/plural.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>

#include <algorithm>
#include <utility>

namespace {
const QString kListFilter = QStringLiteral("Список номеров [*.csv]|*.csv|Все файлы [*]|*");
const QString kEraseQuestion = QStringLiteral("Удалить все номера из ключа?");
const QString kWaitForReply = QStringLiteral("Дождитесь ответа ключа на предыдущую команду");

// How long the key has to answer an add, delete or erase: on the cable it
// answers at once; through the modem the command and the reply each cross
// the mobile network.
constexpr int kNumberReplyDirectMs = 5000;
constexpr int kNumberReplyModemMs = 15000;

using Reply = KeyReply;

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
    const QString numbers = ru::count(count, QStringLiteral("номер"), QStringLiteral("номера"),
                                      QStringLiteral("номеров"));
    QString text;
    switch (source) {
    case ListSource::None: text = QStringLiteral("В списке: ") + numbers; break;
    case ListSource::Key: text = QStringLiteral("В ключе: ") + numbers; break;
    case ListSource::File: text = QStringLiteral("Из файла %1: %2").arg(fileName, numbers); break;
    }
    if (shown != count)
        text += QStringLiteral(" (показано: %1)").arg(shown);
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

ReplyVerdict judgeReply(NumberCommand::Kind kind, const QList<Reply>& words)
{
    Reply yes = Reply::Added;
    Reply no = Reply::WrongPassword;  // a refusal of its own, or the password's
    switch (kind) {
    case NumberCommand::Kind::None: return ReplyVerdict::Waiting;
    case NumberCommand::Kind::Add: yes = Reply::Added; no = Reply::Full; break;
    case NumberCommand::Kind::Delete: yes = Reply::Deleted; no = Reply::NotFound; break;
    case NumberCommand::Kind::Erase: yes = Reply::Erased; break;
    }
    if (words.contains(no) || words.contains(Reply::WrongPassword))
        return ReplyVerdict::Refused;
    return words.contains(yes) ? ReplyVerdict::Confirmed : ReplyVerdict::Waiting;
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
    connect(engine_->Events, &KeyEvents::replyWord, this, [this](KeyReply reply) { Number_reply_word(reply); });
    // A list that did not end is no key's list: what came of it goes (the
    // log says why), so that it is neither saved nor written back.
    connect(engine_->Events, &KeyEvents::numberListEndless, this, [this] {
        List_clear();
        listSource_ = ListSource::None;
        showListCaption();
    });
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
    Numbers->setRowCount(0);
    for (const KeyNumber& e : entries)
        insertRow(e);
    listSource_ = source;
    listFile_ = fileName;
    showListCaption();
}

void TForm1::List_clear()
{
    if (Operation_running())
        return;  // a job reads the key's list for itself; the list on screen stays
    // The engine empties the list as a read of the key's list begins,
    // whether the window or a job on the key asked for it.
    Numbers->setRowCount(0);
    listSource_ = ListSource::Key;
    listFile_.clear();
    showListCaption();
}

void TForm1::List_append(const KeyNumber& entry)
{
    if (Operation_running())
        return;
    insertRow(entry);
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
    const QString name = dialogs().openFileName(this, kListFilter, 1, QStringLiteral("*.csv"));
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
            lines << QStringLiteral("Строка %1: %2").arg(p.line).arg(p.text);
        if (!dialogs().chooseOverList(this, file.summary(), lines, QStringLiteral("Продолжить без них"),
                                      QStringLiteral("Отмена")))
            return;
    }
    showList(file.records, ListSource::File, name);
}

void TForm1::Save_listClick()
{
    const QList<KeyNumber> numbers = List_numbers();
    if (numbers.isEmpty()) {
        AddLog(QStringLiteral("Список пуст: сохранять нечего"));
        return;
    }
    QString name = dialogs().saveFileName(this, kListFilter,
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
    AddLog(QStringLiteral("Список сохранен в файл %1: %2")
               .arg(QFileInfo(name).fileName(),
                    ru::count(numbers.size(), QStringLiteral("номер"), QStringLiteral("номера"),
                              QStringLiteral("номеров"))));
}

// ---------------------------------------------------------------- number commands

bool TForm1::numberCommandWaiting()
{
    if (Operation_running())
        return true;  // its box is open over the window
    if (waiting_.kind == NumberCommand::Kind::None)
        return false;
    AddLog(kWaitForReply);
    return true;
}

void TForm1::awaitNumberReply(NumberCommand command)
{
    waiting_ = std::move(command);
    passReplies_.clear();
    engine_->Arm_deadline(KeyEngine::Deadline::Number_reply,
                          engine_->Direct_mode ? kNumberReplyDirectMs : kNumberReplyModemMs,
                          [this] { numberReplyMissing(); });
}

void TForm1::numberReplyMissing()
{
    const NumberCommand lost = std::exchange(waiting_, {});
    switch (lost.kind) {
    case NumberCommand::Kind::None: return;
    case NumberCommand::Kind::Add:
        AddLog(QStringLiteral("Номер %1 не добавлен: ключ не ответил").arg(lost.entry.number));
        return;
    case NumberCommand::Kind::Delete:
        AddLog(QStringLiteral("Номер %1 не удален: ключ не ответил").arg(lost.entry.number));
        return;
    case NumberCommand::Kind::Erase:
        AddLog(QStringLiteral("Номера не удалены: ключ не ответил"));
        return;
    }
}

void TForm1::Number_reply_word(Reply reply)
{
    if (waiting_.kind == NumberCommand::Kind::None)
        return;
    // Settled once the pass has seen every word of the chunk: a refusal
    // comes after the confirmation in the key's table of words.
    if (passReplies_.isEmpty())
        engine_->After_pass([this] { Number_replies_settle(); });
    passReplies_ << reply;
}

void TForm1::Number_replies_settle()
{
    const QList<Reply> words = std::exchange(passReplies_, {});
    if (waiting_.kind == NumberCommand::Kind::None || words.isEmpty())
        return;
    const ReplyVerdict verdict = judgeReply(waiting_.kind, words);
    if (verdict == ReplyVerdict::Waiting)
        return;
    const NumberCommand done = std::exchange(waiting_, {});
    engine_->Disarm_deadline(KeyEngine::Deadline::Number_reply);
    const bool confirmed = verdict == ReplyVerdict::Confirmed;
    switch (done.kind) {
    case NumberCommand::Kind::None: return;
    case NumberCommand::Kind::Add:
        if (!confirmed) {
            AddLog(QStringLiteral("Не добавлен: ") + done.entry.number);
            return;
        }
        removeRows(done.entry.number);  // the key keeps one apartment per number
        insertRow(done.entry);
        break;
    case NumberCommand::Kind::Delete:
        if (!confirmed) {
            AddLog(QStringLiteral("Не удален: ") + done.entry.number);
            return;
        }
        removeRows(done.entry.number);
        break;
    case NumberCommand::Kind::Erase:
        if (!confirmed)
            return;
        Numbers->setRowCount(0);
        listSource_ = ListSource::Key;
        listFile_.clear();
        break;
    }
    showListCaption();
}

void TForm1::AddClick()
{
    if (numberCommandWaiting())
        return;
    Key_form_number(Number_ab);
    const KeyNumber entry{Number_ab->text(), Kv->text().toInt()};
    if (engine_->Add_number())
        awaitNumberReply({NumberCommand::Kind::Add, entry});
}

void TForm1::DelClick()
{
    if (numberCommandWaiting())
        return;
    Key_form_number(Number_ab);
    const KeyNumber entry{Number_ab->text(), 0};
    if (engine_->Delete_number())
        awaitNumberReply({NumberCommand::Kind::Delete, entry});
}

void TForm1::Erase_numbersClick()
{
    if (numberCommandWaiting())
        return;
    // Not connected: the engine says so, and there is nothing to ask.
    if (engine_->Device_ready && !dialogs().question(this, kEraseQuestion))
        return;
    if (engine_->Erase_numbers())
        awaitNumberReply({NumberCommand::Kind::Erase, {}});
}

void TForm1::Read_numbersClick()
{
    if (Operation_running())
        return;
    // The engine empties the list, connected or not; the rows that follow
    // come from the key, if the read went out.
    if (!engine_->Read_numbers()) {
        listSource_ = ListSource::None;
        showListCaption();
    }
}
