// The guard page: its controls, the configuration block it holds and its
// two conversions, the configuration read from and written to the key,
// configuration files, the pulse dialog's call, and the key and change
// rules that keep the boxes convertible.

#include "guard_page.h"

#include "dialogs.h"
#include "input_limit.h"
#include "job_runner.h"
#include "number_box.h"
#include "page_host.h"
#include "pulse_dialog.h"
#include "widget_build.h"
#include "engine/key_engine.h"
#include "engine/files/file_io.h"
#include "engine/ops/command_op.h"
#include "engine/ops/read_ops.h"
#include "engine/values/conf_block.h"
#include "engine/values/conf_fields.h"
#include "engine/values/convert.h"
#include "engine/values/texts.h"

#include <QCheckBox>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kKeyDigits = 12;
constexpr char16_t kBackspace = 8;
const char* const kKeyEditorName = "iButtonEditor";

bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

bool isHexDigit(QChar c)
{
    return isDigit(c) || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
}

QString keyCellText(const QTableWidget* grid, int row)
{
    const QTableWidgetItem* item = grid->item(row, 1);
    return item ? item->text() : QString();
}

// Cells of the key grid are edited in a line edit that takes hexadecimal
// digits only, at most twelve, and whose keys pass through the window's rule.
class KeyCellDelegate : public QStyledItemDelegate {
public:
    KeyCellDelegate(QObject* keyFilter, QObject* parent) : QStyledItemDelegate(parent), keyFilter_(keyFilter) {}
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        auto* editor = new QLineEdit(parent);
        editor->setObjectName(QLatin1String(kKeyEditorName));
        editor->setFrame(false);
        editor->setValidator(new TypingLimit(kKeyDigits, editor, isHexDigit));
        editor->installEventFilter(keyFilter_);
        return editor;
    }

private:
    QObject* keyFilter_;
};

// A code typed into a key cell reaches the cell only when the edit ends
// (Enter, another cell, focus elsewhere). A menu command can come first, so
// the text still in the cell's editor is handed to the cell now; the editor
// stays open and the user can go on typing.
void commitKeyCellEditor(QTableWidget* grid)
{
    QAbstractItemDelegate* delegate = grid->itemDelegateForColumn(1);
    if (!delegate)
        return;
    for (int row = 1; row <= conf::Key_count; ++row)
        if (QWidget* editor = grid->indexWidget(grid->model()->index(row, 1)))
            emit delegate->commitData(editor);
}


// The line for a button's job that the key left unanswered.
void logUnanswered(PageHost& host, const ops::Result& r, const QString& what)
{
    if (r.outcome == ops::Outcome::NoAnswer)
        host.AddLog(what + texts::kOutcomeNoAnswer);
}

}  // namespace

GuardPage::GuardPage(PageHost& host, Links links) : host_(host), links_(std::move(links)) {}

void GuardPage::build()
{
    QWidget* page = this;
    Ohrana_en = named(new QCheckBox(QStringLiteral("Режим охраны"), page), "Ohrana_en");

    iButton = named(new QTableWidget(6, 2, page), "iButton");
    iButton->horizontalHeader()->setVisible(false);
    iButton->verticalHeader()->setVisible(false);
    iButton->verticalHeader()->setDefaultSectionSize(18);
    iButton->setColumnWidth(0, 20);
    iButton->setColumnWidth(1, 108);
    iButton->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    iButton->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    iButton->setFixedSize(20 + 108 + 4, 6 * 18 + 4);
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 2; ++c) {
            auto* item = new QTableWidgetItem;
            if (r == 0 || c == 0) {  // the fixed row and column
                item->setFlags(Qt::ItemIsEnabled);
                item->setBackground(palette().button());
                item->setTextAlignment(Qt::AlignCenter);
            }
            iButton->setItem(r, c, item);
        }
    auto* keysLabel = labelFor(page, QStringLiteral("Ключи touch memory"), iButton);

    Oh_num = edit(page, "Oh_num", QStringLiteral("8"), 11);
    Num_dev = edit(page, "Num_dev", QStringLiteral("1"), 4);
    Input_inv = named(new QCheckBox(QStringLiteral("Инверсия входа датчика"), page), "Input_inv");
    T_in = edit(page, "T_in", QStringLiteral("20"), 4);
    T_out = edit(page, "T_out", QStringLiteral("20"), 4);
    T_mem = edit(page, "T_mem", QStringLiteral("5"), 4);
    for (QLineEdit* e : {Num_dev, T_in, T_out, T_mem})
        e->setMaximumWidth(44);
    // Room for "8" and ten digits, so the whole guard number shows.
    Oh_num->setMinimumWidth(Oh_num->fontMetrics().horizontalAdvance(QStringLiteral("00000000000")) + 10);

    auto* fields = new QGridLayout;
    // The guard number is wider than the other boxes: it has a row of its own.
    auto* phoneRow = new QHBoxLayout;
    phoneRow->addWidget(labelFor(page, QStringLiteral("Номер телефона"), Oh_num));
    phoneRow->addStretch();
    phoneRow->addWidget(Oh_num);
    fields->addLayout(phoneRow, 0, 0, 1, 2);
    fields->addWidget(labelFor(page, QStringLiteral("Номер устройства"), Num_dev), 1, 0);
    fields->addWidget(Num_dev, 1, 1);
    fields->addWidget(Input_inv, 2, 0, 1, 2);
    fields->addWidget(labelFor(page, QStringLiteral("Время снятия с охраны, сек"), T_in), 3, 0);
    fields->addWidget(T_in, 3, 1);
    fields->addWidget(labelFor(page, QStringLiteral("Время постановки на охрану, сек"), T_out), 4, 0);
    fields->addWidget(T_out, 4, 1);
    fields->addWidget(labelFor(page, QStringLiteral("Время перепостановки, мин"), T_mem), 5, 0);
    fields->addWidget(T_mem, 5, 1);

    auto* modeGroup = group(page, QStringLiteral("Режим работы входа ПОСТАНОВКА/СНЯТИЕ"));
    rej_but1 = named(new QRadioButton(QStringLiteral("Смена режима ОХРАНА/НАБЛЮДЕНИЕ - импульс"), modeGroup), "rej_but1");
    rej_but2 = named(new QRadioButton(QStringLiteral("Активный уровень - ОХРАНА, неактивный - НАБЛЮДЕНИЕ"), modeGroup), "rej_but2");
    rej_but3 = named(new QRadioButton(QStringLiteral("Переход в режим ОХРАНА - импульс или touch memory,"), modeGroup), "rej_but3");
    auto* rej3More = new QLabel(QStringLiteral("в режим НАБЛЮДЕНИЕ - touch memory"), modeGroup);
    rej3More->setObjectName(QStringLiteral("Label_rej3"));
    rej_but4 = named(new QRadioButton(QStringLiteral("Смена режима ОХРАНА/НАБЛЮДЕНИЕ - touch memory"), modeGroup), "rej_but4");
    rej_but4->setChecked(true);
    auto* modeLayout = new QVBoxLayout(modeGroup);
    modeLayout->setSpacing(1);
    modeLayout->addWidget(rej_but1);
    modeLayout->addWidget(rej_but2);
    modeLayout->addWidget(rej_but3);
    modeLayout->addWidget(rej3More);
    rej3More->setIndent(20);
    modeLayout->addWidget(rej_but4);

    auto* keys = new QVBoxLayout;
    keys->addWidget(keysLabel);
    keys->addWidget(iButton);
    keys->addStretch();
    auto* top = new QHBoxLayout;
    top->addLayout(keys);
    top->addLayout(fields, 1);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(3);
    layout->addWidget(Ohrana_en);
    layout->addLayout(top);
    layout->addWidget(modeGroup);
    connectRules();
}

void GuardPage::Seed_block()
{
    conf::seed(Form_block.data());
    const char16_t* column0[] = {u"№", u"1", u"2", u"3", u"4", u"5"};
    for (int r = 0; r < 6; ++r)
        iButton->item(r, 0)->setText(QString::fromUtf16(column0[r]));
    iButton->item(0, 1)->setText(QStringLiteral("Код ключа"));
}

// ------------------------------------------------------------------ form <-> block

void GuardPage::Write_conf()
{
    commitKeyCellEditor(iButton);
    // Every text is converted before the block is touched, so a box that
    // holds no number leaves the block as it was.
    conf::Fields f;
    f.password = std::uint16_t(StrToInt(links_.password()));
    f.disarmDelay = std::uint8_t(StrToInt(T_in->text()));
    f.armDelay = std::uint8_t(StrToInt(T_out->text()));
    f.rearmTime = std::uint8_t(StrToInt(T_mem->text()));
    f.deviceNumber = std::uint16_t(StrToInt(Num_dev->text()));

    if (Input_inv->isChecked()) f.options |= conf::Input_inverted_bit;
    if (Ohrana_en->isChecked()) f.options |= conf::Guard_bit;
    links_.putOptions(f);  // the options and the relay mode on the settings page
    for (int k = 0; k < conf::Key_count; ++k)
        f.keys[std::size_t(k)] = keyCellText(iButton, k + 1);
    if (rej_but1->isChecked())
        f.inputMode = 0;
    else if (rej_but2->isChecked())
        f.inputMode = 1;
    else if (rej_but3->isChecked())
        f.inputMode = 2;
    else
        f.inputMode = 3;
    f.guardNumber = Oh_num->text();
    conf::encode(f, Form_block.data());
}

void GuardPage::Show_block(const QByteArray& block)
{
    std::copy_n(block.cbegin(), std::min(block.size(), qsizetype(Form_block.size())), Form_block.begin());
    Read_conf();
}

void GuardPage::Read_conf()
{
    const conf::Fields f = conf::decode(Form_block.data());
    links_.showOptions(f);  // the options and the relay mode on the settings page
    Ohrana_en->setChecked(f.options & conf::Guard_bit);
    Input_inv->setChecked(f.options & conf::Input_inverted_bit);

    T_in->setText(QString::number(f.disarmDelay));
    T_out->setText(QString::number(f.armDelay));
    T_mem->setText(QString::number(f.rearmTime));
    Num_dev->setText(QString::number(f.deviceNumber));

    for (int k = 0; k < conf::Key_count; ++k)
        iButton->item(k + 1, 1)->setText(f.keys[std::size_t(k)]);

    switch (f.inputMode) {
    case 0: rej_but1->setChecked(true); break;
    case 1: rej_but2->setChecked(true); break;
    case 2: rej_but3->setChecked(true); break;
    case 3: rej_but4->setChecked(true); break;
    default: break;  // unknown mode: the buttons stay as they are
    }

    Oh_num->setText(f.guardNumber);
}

// ------------------------------------------------------------------ the key's configuration

void GuardPage::N6Click()
{
    JobRunner& jobs = host_.jobs();
    if (jobs.commandWaiting())
        return;
    auto* read = new ops::ReadConfigOp(host_.engine());
    // The engine logs the block's arrival, a refusal and a silence itself.
    jobs.runButtonJob(read, [this, read](const ops::Result& r) {
        if (r.outcome == ops::Outcome::Done)
            Show_block(read->block());
    });
}

void GuardPage::N7Click()
{
    JobRunner& jobs = host_.jobs();
    if (jobs.commandWaiting())
        return;
    // A box that holds no number ends the handler here: nothing is sent.
    Write_conf();
    const QByteArray block(reinterpret_cast<const char*>(Form_block.data()), qsizetype(Form_block.size()));
    jobs.runButtonJob(new ops::CommandOp(host_.engine(), ops::KeyCommand::writeConfig(block)), [this](const ops::Result& r) {
        logUnanswered(host_, r, texts::kWritingConfigProgress);
    });
}

// ------------------------------------------------------------------ files

void GuardPage::Open_fileClick()
{
    const QString name = host_.dialogs().openFileName(
        host_.dialogParent(), QStringLiteral("File configuration [*.fcd]|*.fcd|Binary files [*.bin]|*.bin"), 1,
        QStringLiteral("*.fcd"));
    if (name.isEmpty())
        return;
    // Only a regular file is opened: a FIFO or a device would hold the window.
    QString problem;
    const int fd = files::openRegular(name, &problem);
    QFile file;
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        host_.AddLog(texts::kCannotOpenFile);
        if (fd < 0 && files::isSpecial(name))
            host_.AddLog(files::message(name, problem));
        return;
    }
    // Up to 60 bytes from the start; a shorter file fills only its length.
    const QByteArray data = file.read(qint64(conf::kSize));
    if (data.isEmpty() && file.error() != QFileDevice::NoError) {
        host_.AddLog(texts::kCannotOpenFile);
        return;
    }
    std::copy(data.cbegin(), data.cend(), Form_block.begin());
    Read_conf();
}

void GuardPage::Save_fileClick()
{
    const QString name =
        host_.dialogs().saveFileName(host_.dialogParent(), QStringLiteral("File configuration [*.fcd]|*.fcd"), QStringLiteral("*.fcd"));
    if (name.isEmpty())
        return;
    // A file that cannot be saved is said before the form is converted; the
    // file is written beside its old content and replaces it only when
    // complete, so a box that holds no number or a full disk leaves an
    // existing file as it was.
    auto failed = [this](const QString& error) {
        host_.AddLog(error);
        host_.dialogs().message(host_.dialogParent(), error);
    };
    if (const files::SaveTarget target = files::saveTarget(name); !target.ok()) {
        failed(target.error);
        return;
    }
    Write_conf();
    const QByteArray block(reinterpret_cast<const char*>(Form_block.data()), qsizetype(conf::kSize));
    if (const QString error = files::save(name, block); !error.isEmpty())
        failed(error);
}

// ------------------------------------------------------------------ key and change rules

void GuardPage::KeyPressDigit(QObject*, QChar& Key)
{
    if (!isDigit(Key) && Key != QChar(kBackspace))
        Key = QChar(0);
}

bool GuardPage::KeyPressHex(QObject*, QChar& Key)
{
    if (isHexDigit(Key) || Key == QChar(kBackspace))
        return true;
    Key = QChar(0);
    return false;
}

void GuardPage::iButtonKeyPress(QObject* Sender, QChar& Key)
{
    if (!KeyPressHex(Sender, Key))
        return;
    // A full code takes no further digit. Backspace still works, and so does
    // typing over a selection, so a full cell can be corrected. A key typed on
    // the grid itself starts a fresh entry in the cell.
    auto* editor = qobject_cast<QLineEdit*>(Sender);
    if (!editor || Key == QChar(kBackspace) || editor->hasSelectedText())
        return;
    if (editor->text().size() >= kKeyDigits)
        Key = QChar(0);
}

void GuardPage::Edit_val_1_255(QObject* Sender)
{
    auto* box = qobject_cast<QLineEdit*>(Sender);
    if (!box)
        return;
    if (box->text().isEmpty())
        box->setText(QStringLiteral("1"));
    bool ok = false;
    const qlonglong value = box->text().toLongLong(&ok);
    if (ok && value > 255)
        box->setText(QStringLiteral("255"));
}

void GuardPage::Oh_numChange(QObject* Sender)
{
    if (auto* box = qobject_cast<QLineEdit*>(Sender); box && box->text().isEmpty())
        box->setText(QStringLiteral("8"));
}

void GuardPage::Num_devChange(QObject* Sender)
{
    if (auto* box = qobject_cast<QLineEdit*>(Sender); box && box->text().isEmpty())
        box->setText(QStringLiteral("1"));
}

void GuardPage::Edit_pulse()
{
    TForm3* dialog = links_.pulseDialog();
    if (!dialog)
        return;
    const ConfBlock edited = dialog->Edit(Form_block, host_.dialogs());
    // The dialog's fields only (pulse, pause, repetitions): a reply of the
    // key that came while it was open keeps the rest.
    std::copy(edited.begin() + conf::Pulse_ms, edited.begin() + conf::Repeats + 1, Form_block.begin() + conf::Pulse_ms);
}

void GuardPage::connectRules()
{
    for (QLineEdit* box : {T_in, T_out, T_mem, Oh_num, Num_dev}) {
        box->installEventFilter(this);
        limitCharacters(box, isDigit);
    }
    pasteRule_ = new NumberPasteRule(host_, this);
    pasteRule_->watch(Oh_num);
    iButton->installEventFilter(this);
    iButton->setItemDelegateForColumn(1, new KeyCellDelegate(this, iButton));
    iButton->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                             | QAbstractItemView::AnyKeyPressed);

    auto onChange = [this](QLineEdit* box, void (GuardPage::*rule)(QObject*)) {
        connect(box, &QLineEdit::textChanged, this, [this, box, rule] { host_.Guard([=, this] { (this->*rule)(box); }); });
    };
    for (QLineEdit* box : {T_in, T_out, T_mem})
        onChange(box, &GuardPage::Edit_val_1_255);
    onChange(Oh_num, &GuardPage::Oh_numChange);
    onChange(Num_dev, &GuardPage::Num_devChange);
}

bool GuardPage::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    auto* keyEvent = static_cast<QKeyEvent*>(event);
    // Other shortcuts (copy, undo) pass; text pasted into the other boxes
    // meets their character rule instead.
    if (keyEvent->modifiers() & (Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier))
        return false;
    const QString text = keyEvent->text();
    if (text.size() != 1 || (!text[0].isPrint() && text[0] != QChar(kBackspace)))
        return false;

    QChar key = text[0];
    if (watched == T_in || watched == T_out || watched == T_mem || watched == Oh_num || watched == Num_dev)
        host_.Guard([&] { KeyPressDigit(watched, key); });
    else if (watched == iButton || watched->objectName() == QLatin1String(kKeyEditorName))
        host_.Guard([&] { iButtonKeyPress(watched, key); });
    else
        return false;
    return key.isNull();  // a rejected key never reaches the box
}
