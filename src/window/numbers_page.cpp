// The list page: its controls; the list of numbers on screen, read from
// the key or opened from a file, sorted by a click on a column's header and
// narrowed by the search box; a click on a row fills the number boxes.
// "Считать", "Добавить", "Удалить" and "Стереть" each run one job of the
// engine with the values in the boxes at the click: the rows come from the
// read job, and the list changes only when the key confirms an add, delete
// or erase. Connect and Disconnect run the link's jobs.

#include "numbers_page.h"

#include "dialogs.h"
#include "job_runner.h"
#include "number_box.h"
#include "page_host.h"
#include "widget_build.h"
#include "engine/key_engine.h"
#include "engine/files/file_io.h"
#include "engine/files/numbers_csv.h"
#include "engine/ops/command_op.h"
#include "engine/ops/key_jobs.h"
#include "engine/ops/link_ops.h"
#include "engine/ops/read_ops.h"
#include "engine/values/factory.h"
#include "engine/values/plural.h"
#include "engine/values/texts.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

// Draws the texts of its column centred, whichever part of the program
// added the row.
class CentredColumn : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        option->displayAlignment = Qt::AlignCenter;
    }
};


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

NumbersPage::NumbersPage(PageHost& host, Links links) : host_(host), links_(std::move(links)) {}

void NumbersPage::build(const QList<QIcon>& glyphs)
{
    QWidget* page = this;
    auto* numbersGroup = group(page, QStringLiteral("Редактирование номеров"));
    Numbers = named(new QTableWidget(0, 2, numbersGroup), "Numbers");
    Numbers->setHorizontalHeaderLabels({QStringLiteral("Номер телефона"), QStringLiteral("Номер кв.")});
    Numbers->setColumnWidth(0, 100);
    Numbers->setColumnWidth(1, 70);
    Numbers->setItemDelegateForColumn(1, new CentredColumn(Numbers));  // centred, as its header
    Numbers->verticalHeader()->setVisible(false);
    Numbers->verticalHeader()->setDefaultSectionSize(17);
    Numbers->setShowGrid(true);
    Numbers->setSelectionBehavior(QAbstractItemView::SelectRows);
    Numbers->setSelectionMode(QAbstractItemView::ExtendedSelection);
    Numbers->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Numbers->setAccessibleName(QStringLiteral("Номера"));
    Numbers->setFixedWidth(190);
    // Sorted by a click on a column's header, by the page itself, so that
    // rows that arrive during a read go to their place (insertRow).
    Numbers->horizontalHeader()->setSectionsClickable(true);
    Numbers->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    Numbers->horizontalHeader()->setSortIndicatorShown(true);
    List_caption = named(new ElidedLabel(numbersGroup), "List_caption");
    List_caption->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    Find_number = named(new QLineEdit(numbersGroup), "Find_number");
    Find_number->setMaxLength(11);
    Find_number->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), Find_number));
    Find_number->setClearButtonEnabled(true);
    Find_number->setPlaceholderText(QStringLiteral("цифры номера или кв."));

    Number_ab = edit(numbersGroup, "Number_ab", QStringLiteral("00000000000"), 11);
    Kv = edit(numbersGroup, "Kv", QStringLiteral("0"), 3);
    Read_numbers = makeToolButton(numbersGroup, "Read_numbers", QStringLiteral("Считать"), &glyphs[3]);
    Erase_numbers = makeToolButton(numbersGroup, "Erase_numbers", QStringLiteral("Стереть"), &glyphs[4]);
    Add = makeToolButton(numbersGroup, "Add", QStringLiteral("Добавить"), &glyphs[5]);
    Del = makeToolButton(numbersGroup, "Del", QStringLiteral("Удалить"), &glyphs[6]);

    auto* fields = new QGridLayout;
    fields->addWidget(labelFor(numbersGroup, QStringLiteral("Номер"), Number_ab), 0, 0);
    fields->addWidget(Number_ab, 0, 1);
    fields->addWidget(labelFor(numbersGroup, QStringLiteral("Кв."), Kv), 1, 0);
    fields->addWidget(Kv, 1, 1);
    Kv->setMaximumWidth(40);
    auto* buttons = new QGridLayout;
    buttons->addWidget(Read_numbers, 0, 0);
    buttons->addWidget(Erase_numbers, 0, 1);
    buttons->addWidget(Add, 1, 0);
    buttons->addWidget(Del, 1, 1);
    for (QToolButton* b : {Read_numbers, Erase_numbers, Add, Del})
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* search = new QHBoxLayout;
    search->addWidget(labelFor(numbersGroup, QStringLiteral("Поиск"), Find_number));
    search->addWidget(Find_number, 1);
    auto* right = new QVBoxLayout;
    right->addLayout(fields);
    right->addLayout(buttons);
    right->addStretch();
    right->addLayout(search);
    auto* numbersLayout = new QGridLayout(numbersGroup);
    numbersLayout->addWidget(List_caption, 0, 0, 1, 2);
    numbersLayout->addWidget(Numbers, 1, 0);
    numbersLayout->addLayout(right, 1, 1);
    numbersLayout->setRowStretch(1, 1);

    auto* deviceGroup = group(page, QStringLiteral("Параметры устройства"));
    Number_device = edit(deviceGroup, "Number_device", QStringLiteral("00000000000"), 11);
    Password = edit(deviceGroup, "Password", factory::kPasswordText, 4);
    Password->setMaximumWidth(50);
    Connect = makeToolButton(deviceGroup, "Connect", QStringLiteral("Соединиться"), &glyphs[7]);
    Disconnect = makeToolButton(deviceGroup, "Disconnect", QStringLiteral("Разъдиниться"), &glyphs[8]);
    Connect->setEnabled(false);
    Disconnect->setEnabled(false);
    auto* deviceLayout = new QGridLayout(deviceGroup);
    deviceLayout->addWidget(labelFor(deviceGroup, QStringLiteral("Номер телефона"), Number_device), 0, 0);
    deviceLayout->addWidget(Number_device, 0, 1);
    deviceLayout->addWidget(labelFor(deviceGroup, QStringLiteral("Пароль"), Password), 0, 2);
    deviceLayout->addWidget(Password, 0, 3);
    deviceLayout->addWidget(Connect, 1, 0, 1, 2);
    deviceLayout->addWidget(Disconnect, 1, 2, 1, 2);

    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(numbersGroup, 1);
    layout->addWidget(deviceGroup);
    connectPage();
}

// ---------------------------------------------------------------- the list on screen

void NumbersPage::connectPage()
{
    auto guarded = [this](auto handler) { return [this, handler](auto... args) { host_.Guard([&] { handler(args...); }); }; };
    connect(Numbers, &QTableWidget::cellClicked, this, guarded([this](int row, int) { NumbersClick(row); }));
    connect(Numbers->horizontalHeader(), &QHeaderView::sortIndicatorChanged, this,
            guarded([this](int column, Qt::SortOrder order) { NumbersSort(column, order); }));
    connect(Find_number, &QLineEdit::textChanged, this, guarded([this](const QString&) { Find_numberChange(); }));
    // Enter in the apartment box adds, as the "Добавить" button does.
    connect(Kv, &QLineEdit::returnPressed, this, guarded([this] { AddClick(); }));
    auto on = [this](QToolButton* button, void (NumbersPage::*handler)()) {
        connect(button, &QToolButton::clicked, this, [this, handler] { host_.Guard([this, handler] { (this->*handler)(); }); });
    };
    on(Read_numbers, &NumbersPage::Read_numbersClick);
    on(Erase_numbers, &NumbersPage::Erase_numbersClick);
    on(Add, &NumbersPage::AddClick);
    on(Del, &NumbersPage::DelClick);
    on(Connect, &NumbersPage::ConnectClick);
    on(Disconnect, &NumbersPage::DisconnectClick);
    // Pastes into the number boxes follow the number rule.
    pasteRule_ = new NumberPasteRule(host_, this);
    pasteRule_->watch(Number_ab);
    pasteRule_->watch(Number_device);
    showListCaption();
}

QList<KeyNumber> NumbersPage::List_numbers() const
{
    QList<KeyNumber> out;
    out.reserve(Numbers->rowCount());
    for (int r = 0; r < Numbers->rowCount(); ++r)
        out << KeyNumber{Numbers->item(r, 0)->text(), Numbers->item(r, 1)->data(Qt::DisplayRole).toInt()};
    return out;
}

int NumbersPage::List_shown() const
{
    int shown = 0;
    for (int r = 0; r < Numbers->rowCount(); ++r)
        shown += Numbers->isRowHidden(r) ? 0 : 1;
    return shown;
}

void NumbersPage::showListCaption()
{
    List_caption->setText(listCaption(listSource_, QFileInfo(listFile_).fileName(), Numbers->rowCount(), List_shown()));
}

void NumbersPage::insertRow(const KeyNumber& entry)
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

void NumbersPage::removeRows(const QString& number)
{
    for (int r = Numbers->rowCount() - 1; r >= 0; --r)
        if (Numbers->item(r, 0)->text() == number)
            Numbers->removeRow(r);
}

void NumbersPage::showList(const QList<KeyNumber>& entries, ListSource source, const QString& fileName)
{
    ++listGeneration_;
    Numbers->setRowCount(0);
    for (const KeyNumber& e : entries)
        insertRow(e);
    listSource_ = source;
    listFile_ = fileName;
    showListCaption();
}

void NumbersPage::NumbersClick(int row)
{
    if (row < 0 || row >= Numbers->rowCount())
        return;
    Number_ab->setText(Numbers->item(row, 0)->text());
    Kv->setText(Numbers->item(row, 1)->text());
}

void NumbersPage::NumbersSort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= Numbers->columnCount())
        return;
    sortColumn_ = column;
    sortOrder_ = order;
    // The rows the search hides stay hidden: the view moves them with their rows.
    Numbers->sortItems(column, order);
}

void NumbersPage::Find_numberChange()
{
    const QString search = Find_number->text();
    for (int r = 0; r < Numbers->rowCount(); ++r) {
        const KeyNumber entry{Numbers->item(r, 0)->text(), Numbers->item(r, 1)->data(Qt::DisplayRole).toInt()};
        Numbers->setRowHidden(r, !matchesSearch(entry, search));
    }
    showListCaption();
}

// ---------------------------------------------------------------- files of numbers

void NumbersPage::Open_listClick()
{
    const QString name = host_.dialogs().openFileName(host_.dialogParent(), texts::kListFileFilter, 1, QStringLiteral("*.csv"));
    if (name.isEmpty())
        return;
    const numbers_csv::ReadResult file = numbers_csv::readFile(name);
    if (!file.fileError.isEmpty()) {
        host_.dialogs().message(host_.dialogParent(), file.fileError);  // the list stays as it is
        return;
    }
    if (!file.problems.isEmpty()) {
        QStringList lines;
        for (const numbers_csv::Problem& p : file.problems)
            lines << texts::kLineProblem.arg(p.line).arg(p.text);
        if (!host_.dialogs().chooseOverList(host_.dialogParent(), file.summary(), lines, texts::kGoOnWithoutThem,
                                      texts::kCancel))
            return;
    }
    showList(file.records, ListSource::File, name);
}

void NumbersPage::Save_listClick()
{
    const QList<KeyNumber> numbers = List_numbers();
    if (numbers.isEmpty()) {
        host_.AddLog(texts::kListEmptyNothingToSave);
        return;
    }
    if (!cutListConfirmed(texts::kSaveItToFile))
        return;
    QString name = host_.dialogs().saveFileName(host_.dialogParent(), texts::kListFileFilter,
                                          listSource_ == ListSource::File ? listFile_ : QStringLiteral("*.csv"));
    if (name.isEmpty())
        return;
    if (QFileInfo(name).suffix().isEmpty())
        name += QStringLiteral(".csv");
    const QString failed = files::save(name, numbers_csv::write(numbers));
    if (!failed.isEmpty()) {
        host_.AddLog(failed);
        host_.dialogs().message(host_.dialogParent(), failed);
        return;
    }
    host_.AddLog(texts::kListSaved
               .arg(QFileInfo(name).fileName(),
                    ru::count(numbers.size(), texts::kNumberOne, texts::kNumberFew,
                              texts::kNumberMany)));
}

// ---------------------------------------------------------------- reading and number commands

bool NumbersPage::cutListConfirmed(const QString& question)
{
    if (listSource_ != ListSource::KeyCut)
        return true;
    return host_.dialogs().question(host_.dialogParent(), texts::kListOnScreenCut
                                        .arg(numbersText(Numbers->rowCount()), question));
}

void NumbersPage::AddClick()
{
    if (host_.jobs().commandWaiting())
        return;
    Key_form_number(Number_ab);
    const KeyNumber entry{Number_ab->text(), Kv->text().toInt()};
    host_.jobs().runButtonJob(new ops::CommandOp(host_.engine(), ops::KeyCommand::add(Number_ab->text(), Kv->text())),
                 [this, entry](const ops::Result& r) {
                     if (r.outcome == ops::Outcome::Done) {
                         removeRows(entry.number);  // the key keeps one apartment per number
                         insertRow(entry);
                         showListCaption();
                     } else if (r.outcome == ops::Outcome::Refused) {
                         host_.AddLog(texts::kNotAdded + entry.number);
                     } else if (r.outcome == ops::Outcome::NoAnswer) {
                         host_.AddLog(texts::kNumberNotAddedKeySilent.arg(entry.number));
                     }
                 });
}

void NumbersPage::DelClick()
{
    if (host_.jobs().commandWaiting())
        return;
    Key_form_number(Number_ab);
    const QString number = Number_ab->text();
    host_.jobs().runButtonJob(new ops::CommandOp(host_.engine(), ops::KeyCommand::remove(number)), [this, number](const ops::Result& r) {
        if (r.outcome == ops::Outcome::Done) {
            removeRows(number);
            showListCaption();
        } else if (r.outcome == ops::Outcome::Refused) {
            host_.AddLog(texts::kNotDeleted + number);
        } else if (r.outcome == ops::Outcome::NoAnswer) {
            host_.AddLog(texts::kNumberNotDeletedKeySilent.arg(number));
        }
    });
}

void NumbersPage::Erase_numbersClick()
{
    if (host_.jobs().commandWaiting())
        return;
    // Not connected: the engine says so, and there is nothing to ask.
    if (host_.engine().linkState().keyReady && !host_.dialogs().question(host_.dialogParent(), texts::kEraseAllQuestion))
        return;
    host_.jobs().runButtonJob(new ops::CommandOp(host_.engine(), ops::KeyCommand::erase()), [this](const ops::Result& r) {
        if (r.outcome == ops::Outcome::Done) {
            ++listGeneration_;
            Numbers->setRowCount(0);
            listSource_ = ListSource::Key;
            listFile_.clear();
            showListCaption();
        } else if (r.outcome == ops::Outcome::NoAnswer) {
            host_.AddLog(texts::kNumbersNotDeletedKeySilent);
        }
    });
}

void NumbersPage::Read_numbersClick()
{
    if (host_.jobs().commandWaiting())
        return;
    // A new read starts from an empty list and no rejected frames, connected
    // or not; the rows that follow are the ones this read brings.
    Numbers->setRowCount(0);
    listSource_ = ListSource::Key;
    listFile_.clear();
    emit readStarted();
    showListCaption();
    // The read's rows go into this list only: a file opened meanwhile (or an
    // erase confirmed) is a list of its own.
    const int generation = ++listGeneration_;
    const bool ready = host_.engine().linkState().keyReady;  // else the engine says so, and nothing is sent
    auto* read = new ops::ReadNumbersOp(host_.engine());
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
        host_.jobs().releaseButtonJob(read);
        if (generation != listGeneration_)
            return;
        listSource_ = ListSource::Key;
        showListCaption();
    });
    host_.jobs().runButtonJob(read, [this, read, ready, generation](const ops::Result& r) {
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
            host_.AddLog(texts::kNumbersNotRead + readStopCause(r));
        }
        showListCaption();
    });
}

QString NumbersPage::readStopCause(const ops::Result& r) const
{
    if (r.outcome != ops::Outcome::NoAnswer && !r.texts.isEmpty()) {
        QString why = r.texts.last();  // "Порт COM3 отключен", "Соединение прервано", "Пароль не верный"
        why[0] = why[0].toLower();
        return why;
    }
    return texts::kKeyDidNotAnswer;
}

// ---------------------------------------------------------------- the key's boxes and the link

void NumbersPage::ConnectClick()
{
    Key_form_number(Number_device);
    // Through the modem the bring-up takes these values now; the call-in
    // SMS, steps later, carries them even if the boxes change meanwhile.
    auto* job = new ops::ModemLinkOp(host_.engine(), LinkSettings{Number_device->text(), Password->text(), links_.serverPort()});
    job->asTheConnectButton();
    host_.jobs().runLinkJob(job, connectJob_);
}

void NumbersPage::DisconnectClick()
{
    // A bring-up under way ends here: the tear-down follows.
    if (connectJob_)
        connectJob_->abort();
    auto* job = new ops::ModemUnlinkOp(host_.engine(), kTearDownMs);
    job->asTheDisconnectButton();
    host_.jobs().runLinkJob(job, disconnectJob_);
    emit jobsChanged();
}

// ---------------------------------------------------------------- the list written into the key

void NumbersPage::Write_listClick()
{
    if (!host_.jobs().jobMayStart())
        return;
    const QList<KeyNumber> numbers = List_numbers();
    if (!cutListConfirmed(texts::kWriteItToKey))
        return;
    if (!host_.dialogs().question(host_.dialogParent(), texts::kWriteListToKey
                                      .arg(numbersText(numbers.size()))))
        return;
    auto* job = new ops::SyncOp(host_.engine(), numbers);
    host_.jobs().askBeforeDeleting(job);
    host_.jobs().runJob(job, texts::kWritingListToKey);
}

// ---------------------------------------------------------------- the key's boxes

QString NumbersPage::password() const { return Password->text(); }

QString NumbersPage::deviceNumber()
{
    Key_form_number(Number_device);
    return Number_device->text();
}

void NumbersPage::fillKeyBoxes(const QString& number, const QString& password)
{
    Number_device->setText(number);
    Password->setText(password);
}

void NumbersPage::enableConnect(bool enabled) { Connect->setEnabled(enabled); }

void NumbersPage::enableDisconnect(bool enabled) { Disconnect->setEnabled(enabled); }
