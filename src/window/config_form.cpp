// The configuration block and the settings controls: the two conversions,
// configuration files, and the key and change rules that keep the boxes
// convertible.

#include "engine/values/convert.h"
#include "input_limit.h"
#include "main_window.h"
#include "number_paste.h"
#include "engine/values/conf_block.h"
#include "engine/values/conf_fields.h"
#include "engine/files/file_io.h"
#include "pulse_dialog.h"
#include "engine/values/texts.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QFileInfo>
#include <QStyledItemDelegate>
#include <QTableWidget>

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

// The paste entry of an edit box's standard menu, taken off the box's own
// paste so that the caller can attach the number rule instead; or nullptr.
QAction* takePasteAction(QMenu* menu, QLineEdit* box)
{
    for (QAction* action : menu->actions()) {
        // The standard menu's entries carry no names and translated texts;
        // the paste entry is the one wired to the box's paste slot.
        if (QObject::disconnect(action, SIGNAL(triggered()), box, SLOT(paste()))
            || QObject::disconnect(action, &QAction::triggered, box, &QLineEdit::paste))
            return action;
    }
    return nullptr;
}

}  // namespace

// ------------------------------------------------------------------ form <-> block

void TForm1::Write_conf()
{
    commitKeyCellEditor(iButton);
    // Every text is converted before the block is touched, so a box that
    // holds no number leaves the block as it was.
    conf::Fields f;
    f.password = std::uint16_t(StrToInt(Password->text()));
    f.disarmDelay = std::uint8_t(StrToInt(T_in->text()));
    f.armDelay = std::uint8_t(StrToInt(T_out->text()));
    f.rearmTime = std::uint8_t(StrToInt(T_mem->text()));
    f.deviceNumber = std::uint16_t(StrToInt(Num_dev->text()));

    if (Input_inv->isChecked()) f.options |= conf::Input_inverted_bit;
    if (Ohrana_en->isChecked()) f.options |= conf::Guard_bit;
    if (RING_ch->isChecked()) f.options |= conf::Ring_reply_bit;
    if (SMS_ch->isChecked()) f.options |= conf::Sms_first_bit;
    if (All_num_ch->isChecked()) f.options |= conf::All_numbers_bit;
    f.relayMode = std::uint8_t(RELE_REJ->currentIndex());  // no selection: 255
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
    conf::encode(f, Form_block);
}

void TForm1::Read_conf() { Read_conf(Form_block); }

void TForm1::Show_block(const QByteArray& block)
{
    std::copy_n(block.cbegin(), std::min(block.size(), qsizetype(sizeof(Form_block))), Form_block);
    Read_conf();
}

void TForm1::Read_conf(const std::uint8_t* block)
{
    const conf::Fields f = conf::decode(block);
    All_num_ch->setChecked(f.options & conf::All_numbers_bit);
    SMS_ch->setChecked(f.options & conf::Sms_first_bit);
    RING_ch->setChecked(f.options & conf::Ring_reply_bit);
    Ohrana_en->setChecked(f.options & conf::Guard_bit);
    Input_inv->setChecked(f.options & conf::Input_inverted_bit);

    // Set by the program: no user choice, so the pulse dialog stays closed.
    RELE_REJ->setCurrentIndex(f.relayMode < RELE_REJ->count() ? f.relayMode : -1);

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

// ------------------------------------------------------------------ files

void TForm1::Open_fileClick()
{
    const QString name = dialogs().openFileName(
        this, QStringLiteral("File configuration [*.fcd]|*.fcd|Binary files [*.bin]|*.bin"), 1,
        QStringLiteral("*.fcd"));
    if (name.isEmpty())
        return;
    // Only a regular file is opened: a FIFO or a device would hold the window.
    QString problem;
    const int fd = files::openRegular(name, &problem);
    QFile file;
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        AddLog(texts::kCannotOpenFile);
        if (fd < 0 && files::isSpecial(name))
            AddLog(files::message(name, problem));
        return;
    }
    // Up to 60 bytes from the start; a shorter file fills only its length.
    const QByteArray data = file.read(qint64(conf::kSize));
    if (data.isEmpty() && file.error() != QFileDevice::NoError) {
        AddLog(texts::kCannotOpenFile);
        return;
    }
    std::copy(data.cbegin(), data.cend(), Form_block);
    Read_conf();
}

void TForm1::Save_fileClick()
{
    const QString name =
        dialogs().saveFileName(this, QStringLiteral("File configuration [*.fcd]|*.fcd"), QStringLiteral("*.fcd"));
    if (name.isEmpty())
        return;
    // A file that cannot be saved is said before the form is converted; the
    // file is written beside its old content and replaces it only when
    // complete, so a box that holds no number or a full disk leaves an
    // existing file as it was.
    auto failed = [this](const QString& error) {
        AddLog(error);
        dialogs().message(this, error);
    };
    if (const files::SaveTarget target = files::saveTarget(name); !target.ok()) {
        failed(target.error);
        return;
    }
    Write_conf();
    const QByteArray block(reinterpret_cast<const char*>(Form_block), qsizetype(conf::kSize));
    if (const QString error = files::save(name, block); !error.isEmpty())
        failed(error);
}

// ------------------------------------------------------------------ key and change rules

void TForm1::KeyPressDigit(QObject*, QChar& Key)
{
    if (!isDigit(Key) && Key != QChar(kBackspace))
        Key = QChar(0);
}

bool TForm1::KeyPressHex(QObject*, QChar& Key)
{
    if (isHexDigit(Key) || Key == QChar(kBackspace))
        return true;
    Key = QChar(0);
    return false;
}

void TForm1::iButtonKeyPress(QObject* Sender, QChar& Key)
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

void TForm1::Edit_val_1_255(QObject* Sender)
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

void TForm1::Oh_numChange(QObject* Sender)
{
    if (auto* box = qobject_cast<QLineEdit*>(Sender); box && box->text().isEmpty())
        box->setText(QStringLiteral("8"));
}

void TForm1::Num_devChange(QObject* Sender)
{
    if (auto* box = qobject_cast<QLineEdit*>(Sender); box && box->text().isEmpty())
        box->setText(QStringLiteral("1"));
}

void TForm1::RELE_REJChange()
{
    if (RELE_REJ->currentIndex() != 3 || !Form3)
        return;
    ConfBlock block;
    std::copy(std::begin(Form_block), std::end(Form_block), block.begin());
    const ConfBlock edited = Form3->Edit(block, dialogs());
    // The dialog's fields only (pulse, pause, repetitions): a reply of the
    // key that came while it was open keeps the rest.
    std::copy(edited.begin() + conf::Pulse_ms, edited.begin() + conf::Repeats + 1, Form_block + conf::Pulse_ms);
}

void TForm1::Paste_number(QLineEdit* box, const QString& pasted)
{
    if (pasted.isEmpty())
        return;  // nothing to paste
    const int start = box->hasSelectedText() ? box->selectionStart() : box->cursorPosition();
    const NumberPaste paste = pasteNumber(box->text(), start, box->selectionLength(), pasted);
    if (!paste.accepted) {
        AddLog(texts::kPasteRefused + phone::problemText(paste.problem));
        return;
    }
    // In place of the whole text as one edit, so that undo takes the paste back.
    box->selectAll();
    box->insert(paste.text);
    box->setCursorPosition(paste.cursor);
}

void TForm1::Key_form_number(QLineEdit* box)
{
    const QString keyForm = phone::keyForm(box->text());
    if (keyForm != box->text())
        box->setText(keyForm);
}

void TForm1::connectConfigRules()
{
    for (QLineEdit* box : {T_in, T_out, T_mem, Oh_num, Num_dev}) {
        box->installEventFilter(this);
        limitCharacters(box, isDigit);
    }
    Number_ab->installEventFilter(this);
    Number_device->installEventFilter(this);
    iButton->installEventFilter(this);
    iButton->setItemDelegateForColumn(1, new KeyCellDelegate(this, iButton));
    iButton->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                             | QAbstractItemView::AnyKeyPressed);

    auto onChange = [this](QLineEdit* box, void (TForm1::*rule)(QObject*)) {
        connect(box, &QLineEdit::textChanged, this, [this, box, rule] { Guard([=, this] { (this->*rule)(box); }); });
    };
    for (QLineEdit* box : {T_in, T_out, T_mem})
        onChange(box, &TForm1::Edit_val_1_255);
    onChange(Oh_num, &TForm1::Oh_numChange);
    onChange(Num_dev, &TForm1::Num_devChange);
}

bool TForm1::filterNumberPaste(QObject* watched, QEvent* event)
{
    QLineEdit* box = watched == Number_ab || watched == Number_device || watched == Oh_num
                         ? static_cast<QLineEdit*>(watched) : nullptr;
    if (!box)
        return false;
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste)) {
        Guard([&] { Paste_number(box, QGuiApplication::clipboard()->text()); });
        return true;
    }
    if (event->type() == QEvent::ContextMenu) {
        // The box's own menu, whose paste entry follows the number rule.
        QMenu* menu = box->createStandardContextMenu();
        if (QAction* paste = takePasteAction(menu, box))
            connect(paste, &QAction::triggered, this, [this, box] {
                Guard([&] { Paste_number(box, QGuiApplication::clipboard()->text()); });
            });
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(static_cast<QContextMenuEvent*>(event)->globalPos());
        return true;
    }
    return false;
}

bool TForm1::filterConfigKeys(QObject* watched, QEvent* event)
{
    if (filterNumberPaste(watched, event))
        return true;
    if (event->type() != QEvent::KeyPress)
        return false;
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
        Guard([&] { KeyPressDigit(watched, key); });
    else if (watched == iButton || watched->objectName() == QLatin1String(kKeyEditorName))
        Guard([&] { iButtonKeyPress(watched, key); });
    else
        return false;
    return key.isNull();  // a rejected key never reaches the box
}
