// The configuration block: its conversions to and from the form, the input
// rules of the settings boxes, and configuration files.

#include "support/file_size_limit.h"
#include "support/form_fixture.h"

#include "engine/values/conf_block.h"
#include "engine/serial/text_codec.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

#include <sys/stat.h>

namespace {

QByteArray blockBytes(TForm1& f, std::size_t offset, std::size_t size)
{
    // Reads size raw bytes of the guard page's stored block from offset, without converting the
    // form first. offset + size must stay within the block.
    return QByteArray(reinterpret_cast<const char*>(f.guardPage().block().data() + offset), qsizetype(size));
}

void setBlockBytes(TForm1& f, std::size_t offset, const QByteArray& bytes)
{
    // Works on a copy and stores it back whole through setBlock, so the form's controls are not
    // touched. The bytes must fit in the block from offset.
    ConfBlock block = f.guardPage().block();
    std::copy(bytes.cbegin(), bytes.cend(), block.begin() + qsizetype(offset));
    f.guardPage().setBlock(block);
}

// Rows are key indexes and column 1 holds the code text.
QString keyCell(TForm1& f, int key) { return f.findChild<QTableWidget*>(QStringLiteral("iButton"))->item(key, 1)->text(); }

// A line edit as the user types into it: key by key, through the window's filters.
void type(QLineEdit* box, const QString& keys)
{
    box->setFocus();
    // Cursor at the end, so the keys are added after the text already there instead of replacing a
    // selection.
    box->setCursorPosition(int(box->text().size()));
    QTest::keyClicks(box, keys);
}

QLineEdit* openKeyEditor(FormFixture& f, int row)
{
    // Making the cell current and then calling editItem opens the table's editor, found by its
    // object name. The result is null when no editor opened.
    f.widget<QTableWidget>("iButton")->setCurrentCell(row, 1);
    f.widget<QTableWidget>("iButton")->editItem(f.widget<QTableWidget>("iButton")->item(row, 1));
    auto* editor = f.widget<QTableWidget>("iButton")->findChild<QLineEdit*>(QStringLiteral("iButtonEditor"));
    return editor;
}

}  // namespace

class ConfigTest : public QObject {
    Q_OBJECT
private slots:
    void keyCodes_data();
    void keyCodes();
    void guardNumber_data();
    void guardNumber();
    void guardNumberOfElevenDigitsStaysInItsField();
    void writeConfMapsEveryControl();
    void writeConfWithBadPasswordLeavesTheBlock();
    void readConfOutOfRangeValues();
    void readConfDoesNotOpenThePulseDialog();
    void digitBoxesRules_data();
    void digitBoxesRules();
    void digitBoxesRefusePastedLetters();
    void keyCellEditing();
    void keyRulesCalledDirectly();
    void numberPaste_data();
    void numberPaste();
    void numberPasteByShiftInsertAndMenu_data();
    void numberPasteByShiftInsertAndMenu();
    void keyBeingTypedIsTakenByTheMenu_data();
    void keyBeingTypedIsTakenByTheMenu();
    void saveAfterStartAndLoadBack();
    void fileLoadsItsFirst60Bytes_data();
    void fileLoadsItsFirst60Bytes();
    void fileErrors_data();
    void fileErrors();
    void fullDiskKeepsTheExistingFile();
    void failedSaveKeepsTheExistingFile();
    void cancelledDialogsChangeNothing();
};

void ConfigTest::keyCodes_data()
{
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("readBack");
    // Each row gives the cell text, the six bytes stored and the text read back. "0123456789AB" is
    // stored last pair first, ab 89 67 45 23 01: the code is a 48-bit number, least significant
    // byte first.
    QTest::newRow("uppercase") << "0123456789AB" << QByteArray::fromHex("ab8967452301") << "0123456789AB";
    QTest::newRow("lowercase") << "0123456789ab" << QByteArray::fromHex("ab8967452301") << "0123456789AB";
    // A stored first byte of zero reads back as an empty cell, even with other bytes set.
    QTest::newRow("byte 0 zero reads empty") << "1F2E3D4C5B00" << QByteArray::fromHex("005b4c3d2e1f") << "";
    QTest::newRow("empty") << "" << QByteArray(6, '\0') << "";
    // "AB" is stored as ab and five zeros, and reads back padded to twelve digits.
    QTest::newRow("short code is a smaller number") << "AB" << QByteArray::fromHex("ab0000000000") << "0000000000AB";
    QTest::newRow("all ones") << "FFFFFFFFFFFF" << QByteArray(6, '\xFF') << "FFFFFFFFFFFF";
}

void ConfigTest::keyCodes()
{
    QFETCH(QString, cell);
    QFETCH(QByteArray, stored);
    QFETCH(QString, readBack);
    FormFixture f;
    // The code goes into key 3; its neighbours hold other codes and must keep them.
    f.widget<QTableWidget>("iButton")->item(2, 1)->setText(QStringLiteral("111111111111"));
    f.widget<QTableWidget>("iButton")->item(3, 1)->setText(cell);
    f.widget<QTableWidget>("iButton")->item(4, 1)->setText(QStringLiteral("222222222222"));
    f->guardPage().Write_conf();
    // Key 3 is at conf::Keys + 12, six bytes a key, so its neighbours 2 and 4 sit at + 6 and + 18.
    QCOMPARE(blockBytes(f.form(), conf::Keys + 12, 6), stored);
    QCOMPARE(blockBytes(f.form(), conf::Keys + 6, 6), QByteArray(6, '\x11'));
    QCOMPARE(blockBytes(f.form(), conf::Keys + 18, 6), QByteArray(6, '\x22'));
    // Garbage in the cell shows that Read_conf replaces the cell text rather than leaving it as it
    // was.
    f.widget<QTableWidget>("iButton")->item(3, 1)->setText(QStringLiteral("garbage"));
    f->guardPage().Read_conf();
    QCOMPARE(keyCell(f.form(), 3), readBack);
    QCOMPARE(keyCell(f.form(), 2), QStringLiteral("111111111111"));
}

void ConfigTest::guardNumber_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("stored");  // the bytes up to and including the zero
    QTest::addColumn<QString>("readBack");
    // The leading digit is not stored. "89031234567" stores its ten later digits and a zero,
    // eleven bytes. A first 7 is stored the same way and reads back with an 8.
    QTest::newRow("eight and ten digits") << "89031234567" << QByteArray("9031234567", 11) << "89031234567";
    QTest::newRow("eight alone") << "8" << QByteArray(1, '\0') << "8";
    QTest::newRow("other first digit") << "79031234567" << QByteArray("9031234567", 11) << "89031234567";
    QTest::newRow("short number") << "8123" << QByteArray("123", 4) << "8123";
}

void ConfigTest::guardNumber()
{
    QFETCH(QString, typed);
    QFETCH(QByteArray, stored);
    QFETCH(QString, readBack);
    FormFixture f;
    // Filling the eleven-byte field with 'x' first shows exactly which bytes Write_conf wrote.
    setBlockBytes(f.form(), conf::Guard_number, QByteArray(11, 'x'));
    f.widget<QLineEdit>("Oh_num")->setText(typed);
    f->guardPage().Write_conf();
    QCOMPARE(blockBytes(f.form(), conf::Guard_number, std::size_t(stored.size())), stored);
    // Bytes after the zero keep what they held.
    if (stored.size() < 11)
        QCOMPARE(char(f->guardPage().block()[conf::Guard_number + std::size_t(stored.size())]), 'x');
    // A different text, so the value shown after Read_conf can only come from the block.
    f.widget<QLineEdit>("Oh_num")->setText(QStringLiteral("80000"));
    f->guardPage().Read_conf();
    QCOMPARE(f.widget<QLineEdit>("Oh_num")->text(), readBack);
}

void ConfigTest::guardNumberOfElevenDigitsStaysInItsField()
{
    // A device may fill all eleven bytes without a zero: shown whole, written
    // back whole, and never into the first key that follows.
    FormFixture f;
    // Eleven characters with no zero inside the field. The key bytes that follow must be neither
    // read as part of the number nor overwritten on the way back.
    setBlockBytes(f.form(), conf::Guard_number, QByteArray("12345678901"));
    setBlockBytes(f.form(), conf::Keys, QByteArray::fromHex("ab8967452301"));
    f->guardPage().Read_conf();
    QCOMPARE(f.widget<QLineEdit>("Oh_num")->text(), QStringLiteral("812345678901"));
    f->guardPage().Write_conf();
    QCOMPARE(blockBytes(f.form(), conf::Guard_number, 11), QByteArray("12345678901"));
    QCOMPARE(blockBytes(f.form(), conf::Keys, 6), QByteArray::fromHex("ab8967452301"));
    // A longer text set by the program is cut at the field's end as well.
    f.widget<QLineEdit>("Oh_num")->setText(QStringLiteral("8123456789012345"));
    f->guardPage().Write_conf();
    QCOMPARE(blockBytes(f.form(), conf::Guard_number, 11), QByteArray("12345678901"));
    QCOMPARE(blockBytes(f.form(), conf::Keys, 6), QByteArray::fromHex("ab8967452301"));
}

void ConfigTest::writeConfMapsEveryControl()
{
    FormFixture f;
    // Kept so the last check can show that Write_conf leaves the pulse bytes alone.
    const QByteArray pulses = blockBytes(f.form(), conf::Pulse_ms, 9);
    f.widget<QLineEdit>("Password")->setText(QStringLiteral("70000"));  // low 16 bits: 0x1170
    f.widget<QCheckBox>("SMS_ch")->setChecked(true);
    f.widget<QCheckBox>("Ohrana_en")->setChecked(true);
    f.widget<QComboBox>("RELE_REJ")->setCurrentIndex(2);
    f.widget<QLineEdit>("T_in")->setText(QStringLiteral("7"));
    f.widget<QLineEdit>("T_out")->setText(QStringLiteral("255"));
    f.widget<QLineEdit>("T_mem")->setText(QStringLiteral("0"));
    f.widget<QLineEdit>("Num_dev")->setText(QStringLiteral("4660"));
    f.widget<QRadioButton>("rej_but2")->setChecked(true);
    f->guardPage().Write_conf();
    // Byte 2, 0a, is bits 1 and 3, SMS_ch and Ohrana_en in the order the loop below uses. Byte 3
    // is relay mode index 2.
    QCOMPARE(blockBytes(f.form(), 0, 4), QByteArray::fromHex("7011" "0a" "02"));
    // T_in 7, T_out 255, T_mem 0, then input mode 1 for rej_but2. Device number 4660 is 0x1234,
    // stored as 34 12.
    QCOMPARE(blockBytes(f.form(), conf::Disarm_delay_s, 4), QByteArray::fromHex("07ff0001"));
    QCOMPARE(blockBytes(f.form(), conf::Device_number, 2), QByteArray::fromHex("3412"));
    QCOMPARE(blockBytes(f.form(), conf::Pulse_ms, 9), pulses);  // the pulse dialog's fields stay

    // Every option bit in both directions, one at a time.
    QCheckBox* boxes[] = {f.widget<QCheckBox>("All_num_ch"), f.widget<QCheckBox>("SMS_ch"), f.widget<QCheckBox>("RING_ch"), f.widget<QCheckBox>("Ohrana_en"), f.widget<QCheckBox>("Input_inv")};
    // Each pass checks one bit alone. Write_conf must give exactly 1 << bit. Read_conf from that
    // bit with bits 5 to 7 also set must tick only that box.
    for (int bit = 0; bit < 5; ++bit) {
        for (QCheckBox* box : boxes)
            box->setChecked(false);
        boxes[bit]->setChecked(true);
        f->guardPage().Write_conf();
        QCOMPARE(int(f->guardPage().block()[conf::Options]), 1 << bit);
        setBlockByte(f, conf::Options, std::uint8_t(0xE0 | (1 << bit)));  // bits 5..7 are ignored
        boxes[bit]->setChecked(false);
        f->guardPage().Read_conf();
        for (int other = 0; other < 5; ++other)
            QCOMPARE(boxes[other]->isChecked(), other == bit);
    }
    // The radio buttons in both directions.
    QRadioButton* radios[] = {f.widget<QRadioButton>("rej_but1"), f.widget<QRadioButton>("rej_but2"), f.widget<QRadioButton>("rej_but3"), f.widget<QRadioButton>("rej_but4")};
    // After writing a mode another radio is checked, so Read_conf itself has to bring back the one
    // for mode.
    for (int mode = 0; mode < 4; ++mode) {
        radios[mode]->setChecked(true);
        f->guardPage().Write_conf();
        QCOMPARE(int(f->guardPage().block()[conf::Input_mode]), mode);
        radios[(mode + 1) % 4]->setChecked(true);
        f->guardPage().Read_conf();
        QVERIFY(radios[mode]->isChecked());
    }
}

void ConfigTest::writeConfWithBadPasswordLeavesTheBlock()
{
    FormFixture f;
    // "12a" is not an integer, so Write_conf throws. T_in set to 99 would show in the block if any
    // field had been stored before the throw.
    f.widget<QLineEdit>("Password")->setText(QStringLiteral("12a"));
    f.widget<QLineEdit>("T_in")->setText(QStringLiteral("99"));
    const QByteArray before = blockBytes(f.form(), 0, 60);
    QVERIFY_THROWS_EXCEPTION(std::exception, f->guardPage().Write_conf());
    QCOMPARE(blockBytes(f.form(), 0, 60), before);
    // Through the menu, the standard error display shows the conversion's text.
    f->Guard([&] { f->guardPage().Write_conf(); });
    QCOMPARE(f.dialogs().errors, QStringList{QStringLiteral("'12a' is not a valid integer value")});
}

void ConfigTest::readConfOutOfRangeValues()
{
    FormFixture f;
    // 7 and 9 lie outside the combo's items and the four radios. Read_conf then leaves the combo
    // with no current item and the radios as they were. Writing back stores 255 for index -1 and 2
    // for the still checked rej_but3.
    setBlockByte(f, conf::Relay_mode, 7);
    setBlockByte(f, conf::Input_mode, 9);
    f.widget<QRadioButton>("rej_but3")->setChecked(true);
    f->guardPage().Read_conf();
    QCOMPARE(f.widget<QComboBox>("RELE_REJ")->currentIndex(), -1);
    QVERIFY(f.widget<QRadioButton>("rej_but3")->isChecked());
    f->guardPage().Write_conf();
    QCOMPARE(int(f->guardPage().block()[conf::Relay_mode]), 255);
    QCOMPARE(int(f->guardPage().block()[conf::Input_mode]), 2);
}

void ConfigTest::readConfDoesNotOpenThePulseDialog()
{
    FormFixture f;
    // Read_conf sets the index from the program, which does not raise activated, so no modal
    // dialog opens. Emitting activated(3) as a user's choice opens the pulse dialog once, and
    // activated(1) adds none.
    f.widget<QComboBox>("RELE_REJ")->setCurrentIndex(0);
    setBlockByte(f, conf::Relay_mode, 3);
    f->guardPage().Read_conf();
    QCOMPARE(f.widget<QComboBox>("RELE_REJ")->currentIndex(), 3);
    QVERIFY(f.dialogs().shownModal.isEmpty());
    // The user's choice of "Импульс" does open it.
    f.widget<QComboBox>("RELE_REJ")->activated(3);
    QCOMPARE(f.dialogs().shownModal.size(), 1);
    QCOMPARE(f.dialogs().shownModal.first(), static_cast<QDialog*>(&f.pulseDialog()));
    f.widget<QComboBox>("RELE_REJ")->setCurrentIndex(1);
    f.widget<QComboBox>("RELE_REJ")->activated(1);
    QCOMPARE(f.dialogs().shownModal.size(), 1);
}

void ConfigTest::digitBoxesRules_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("keys");      // typed after clearing the box by backspaces
    QTest::addColumn<QString>("expected");
    QTest::newRow("T_in above 255") << "T_in" << "20" << "300" << "255";
    QTest::newRow("T_out letters dropped") << "T_out" << "20" << "1x2-3" << "123";
    QTest::newRow("T_mem zero stays") << "T_mem" << "5" << "0" << "0";
    QTest::newRow("T_in erased becomes 1") << "T_in" << "20" << "" << "1";
    QTest::newRow("Oh_num erased becomes 8") << "Oh_num" << "8" << "" << "8";
    QTest::newRow("Oh_num digits only") << "Oh_num" << "8" << "9+0a3" << "8903";
    QTest::newRow("Num_dev erased becomes 1") << "Num_dev" << "1" << "" << "1";
    QTest::newRow("Num_dev four digits at most") << "Num_dev" << "1" << "123456" << "1123";
}

void ConfigTest::digitBoxesRules()
{
    QFETCH(QString, box);
    QFETCH(QString, start);
    QFETCH(QString, keys);
    QFETCH(QString, expected);
    FormFixture f;
    f->show();
    auto* edit = f->findChild<QLineEdit*>(box);
    QVERIFY(edit);
    QCOMPARE(edit->text(), start);
    // No keys: one backspace per character of the start text, so the box passes through empty and
    // its rule fills in a value (T_in 1, Oh_num 8, Num_dev 1).
    if (keys.isEmpty()) {
        type(edit, QString());
        for (int i = 0; i < start.size(); ++i)
            QTest::keyClick(edit, Qt::Key_Backspace);
    } else if (box == QLatin1String("Oh_num") || box == QLatin1String("Num_dev")) {
        type(edit, keys);  // typed after the start text
    } else {
        // The other boxes have their text replaced. "300" typed into T_in is held at 255, and
        // letters or signs typed into T_out are dropped.
        edit->selectAll();
        QTest::keyClicks(edit, keys);
    }
    QCOMPARE(edit->text(), expected);
    QVERIFY(f.dialogs().errors.isEmpty());
}

void ConfigTest::digitBoxesRefusePastedLetters()
{
    FormFixture f;
    f.widget<QLineEdit>("Num_dev")->setText(QStringLiteral("12"));
    f.widget<QLineEdit>("Num_dev")->setCursorPosition(2);
    // The inserted text is judged as a whole: "3x" holds a letter and is refused entirely, not cut
    // to "3".
    f.widget<QLineEdit>("Num_dev")->insert(QStringLiteral("3x"));
    QCOMPARE(f.widget<QLineEdit>("Num_dev")->text(), QStringLiteral("12"));
    f.widget<QLineEdit>("Num_dev")->insert(QStringLiteral("34"));
    QCOMPARE(f.widget<QLineEdit>("Num_dev")->text(), QStringLiteral("1234"));
}

void ConfigTest::keyCellEditing()
{
    FormFixture f;
    f->show();
    QLineEdit* editor = openKeyEditor(f, 2);
    QVERIFY(editor);
    // The 'g' is dropped and input stops at twelve hex digits, so "cdef" never gets in.
    QTest::keyClicks(editor, QStringLiteral("01g23456789abcdef"));
    QCOMPARE(editor->text(), QStringLiteral("0123456789ab"));  // hex digits only, twelve at most
    // A full code can still be corrected with backspace.
    QTest::keyClick(editor, Qt::Key_Backspace);
    QTest::keyClicks(editor, QStringLiteral("C"));
    QCOMPARE(editor->text(), QStringLiteral("0123456789aC"));
    f.widget<QTableWidget>("iButton")->setCurrentCell(3, 1);  // ends the edit, the cell takes the text
    QCOMPARE(keyCell(f.form(), 2), QStringLiteral("0123456789aC"));
    f->guardPage().Write_conf();
    // Row 2 at conf::Keys + 6, last pair first: "aC" becomes ac, then 89 67 45 23 01.
    QCOMPARE(blockBytes(f.form(), conf::Keys + 6, 6), QByteArray::fromHex("ac8967452301"));
}

void ConfigTest::keyRulesCalledDirectly()
{
    // Each case says whether a character passes the digit filter and the hex filter. QChar(8) is
    // backspace and passes both. A refused key is made a null QChar in place, and KeyPressHex also
    // returns whether it passed.
    struct Case { QChar key; bool digit; bool hex; };
    const Case cases[] = {
        {u'0', true, true}, {u'9', true, true}, {u'a', false, true}, {u'F', false, true},
        {u'g', false, false}, {u'-', false, false}, {QChar(8), true, true}, {u' ', false, false},
        {u'я', false, false},
    };
    FormFixture f;
    for (const Case& c : cases) {
        QChar key = c.key;
        f->guardPage().KeyPressDigit(f.widget<QLineEdit>("T_in"), key);
        QCOMPARE(key.isNull(), !c.digit);
        key = c.key;
        QCOMPARE(f->guardPage().KeyPressHex(f.widget<QTableWidget>("iButton"), key), c.hex);
        QCOMPARE(key.isNull(), !c.hex);
    }
    // In a full cell's editor a further digit is refused; backspace is not.
    QLineEdit* editor = openKeyEditor(f, 1);
    QVERIFY(editor);
    editor->setText(QStringLiteral("0123456789AB"));
    // Without a selection the digit would be added, which a code of twelve digits no longer
    // allows.
    editor->deselect();
    QChar key = u'1';
    f->guardPage().iButtonKeyPress(editor, key);
    QVERIFY(key.isNull());
    key = QChar(8);
    f->guardPage().iButtonKeyPress(editor, key);
    QCOMPARE(key, QChar(8));
    // With four characters the same digit goes through unchanged.
    editor->setText(QStringLiteral("0123"));
    key = u'1';
    f->guardPage().iButtonKeyPress(editor, key);
    QCOMPARE(key, QChar(u'1'));
}

void ConfigTest::numberPaste_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("start");      // the box's text before
    // With -1 the whole text is selected. Otherwise the cursor stands at that position in the
    // start text.
    QTest::addColumn<int>("cursor");         // -1: the whole text selected
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QString>("expected");   // the box's text after
    QTest::addColumn<QString>("log");        // "": nothing logged
    const QString wrongLength = QStringLiteral("Вставка отклонена: Номер должен состоять из 11 цифр");
    const QString badCharacter = QStringLiteral(
        "Вставка отклонена: Номер может содержать только цифры, пробелы, скобки, дефисы и \"+7\" в начале");
    const QString empty = QStringLiteral("Вставка отклонена: Номер не указан");
    const char* forms[] = {"+7 916 123-45-67", "8 (916) 123-45-67", "+79161234567"};
    // Each form pasted after eleven zeros still ends as the whole number: a complete number
    // replaces the text instead of being inserted at the cursor.
    for (const char* box : {"Number_ab", "Number_device"})
        for (const char* form : forms)
            QTest::newRow(qPrintable(QStringLiteral("%1 <- %2").arg(box, form)))
                << box << "00000000000" << 11 << form << "89161234567" << "";
    for (const char* form : forms)
        QTest::newRow(qPrintable(QStringLiteral("Oh_num <- %1").arg(form))) << "Oh_num" << "8" << 1 << form << "89161234567" << "";

    // A spreadsheet's number without its "+": eleven digits beginning with 7 are the 8 form.
    for (const char* box : {"Number_ab", "Number_device", "Oh_num"})
        QTest::newRow(qPrintable(QStringLiteral("%1 <- 7 without +").arg(box)))
            << box << "8" << -1 << "79161234567" << "89161234567" << "";
    QTest::newRow("7 form with separators") << "Number_ab" << "" << 0 << "7 (916) 123-45-67" << "89161234567" << "";
    // "7916" with "123-45-67" makes eleven digits starting with 7, taken as the 8 form.
    QTest::newRow("the end of a 7 form typed so far") << "Number_ab" << "7916" << 4 << "123-45-67" << "89161234567" << "";
    // Twelve digits are refused for their length even though they begin with 7.
    QTest::newRow("twelve digits after a 7 refused") << "Number_ab" << "" << 0 << "791612345678" << "" << wrongLength;

    // A whole number replaces the text wherever the cursor stands.
    QTest::newRow("cursor at the start") << "Number_ab" << "89121234567" << 0 << "+7 (999) 000-11-22" << "89990001122" << "";
    QTest::newRow("over a selection") << "Number_device" << "89121234567" << -1 << "8-999-000-11-22" << "89990001122" << "";
    QTest::newRow("non-breaking spaces and dots") << "Number_ab" << "" << 0 << "8\u00A0916.123.45.67" << "89161234567" << "";
    // Part of a number goes in at the cursor, cleaned, while it fits.
    QTest::newRow("guard number without its 8") << "Oh_num" << "8" << 1 << "(916) 123-45-67" << "89161234567" << "";
    QTest::newRow("guard number, a few digits") << "Oh_num" << "8" << 1 << "91 6" << "8916" << "";
    QTest::newRow("end of a number typed so far") << "Number_ab" << "8916" << 4 << "123-45-67" << "89161234567" << "";
    // Text already in the box, non-digits and all, stays; only the pasted part is cleaned.
    QTest::newRow("guard number holding what the key sent") << "Oh_num" << "8a-" << 3 << "12" << "8a-12" << "";
    // A part replaces the selection with its digits alone and no 8 added: "912-34" gives "91234".
    QTest::newRow("part in place of a selection") << "Number_device" << "89121234567" << -1 << "912-34" << "91234" << "";

    // Refused, with the reason; the box keeps its text.
    QTest::newRow("ten digits into a full box") << "Number_ab" << "00000000000" << 11 << "916 123-45-67" << "00000000000"
                                                << wrongLength;
    QTest::newRow("twelve digits") << "Number_device" << "" << 0 << "8 916 123-45-678" << "" << wrongLength;
    QTest::newRow("guard number, twelve digits") << "Oh_num" << "8" << -1 << "+7 916 123-45-678" << "8" << wrongLength;
    QTest::newRow("guard number: a whole number does not go after the 8") << "Oh_num" << "8" << 1 << "89161234567"
                                                                          << "89161234567" << "";
    // "+1" is not the "+7" prefix, so the paste is refused as holding a bad character.
    QTest::newRow("another country") << "Number_ab" << "00000000000" << -1 << "+1 212 555-01-00" << "00000000000" << badCharacter;
    QTest::newRow("a word with the number") << "Number_device" << "00000000000" << -1 << "тел. 8 916 123-45-67"
                                            << "00000000000" << badCharacter;
    QTest::newRow("guard number, letters") << "Oh_num" << "8903" << 4 << "abc" << "8903" << badCharacter;
    // Nothing but separators cleans to nothing and is refused as no number given.
    QTest::newRow("separators only") << "Number_ab" << "00000000000" << -1 << " - ( ) " << "00000000000" << empty;
}

void ConfigTest::numberPaste()
{
    QFETCH(QString, box);
    QFETCH(QString, start);
    QFETCH(int, cursor);
    QFETCH(QString, clipboard);
    QFETCH(QString, expected);
    QFETCH(QString, log);
    FormFixture f;
    f->show();
    auto* edit = f->findChild<QLineEdit*>(box);
    QVERIFY(edit);
    edit->setText(start);
    edit->setFocus();
    if (cursor < 0)
        edit->selectAll();
    else
        edit->setCursorPosition(cursor);
    QGuiApplication::clipboard()->setText(clipboard);
    // Drains the log so that only the paste's own lines are compared.
    f.takeLog();
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(edit->text(), expected);
    QCOMPARE(f.takeLog(), log.isEmpty() ? QStringList{} : QStringList{log});
    QVERIFY(f.dialogs().errors.isEmpty());
    // When the paste changed the text, a single undo must give the start text back: the paste is
    // one edit.
    if (log.isEmpty() && expected != start) {
        // One edit: undo brings the text back as it was.
        QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(edit->text(), start);
    }
}

void ConfigTest::numberPasteByShiftInsertAndMenu_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<bool>("menu");  // false: Shift+Insert
    for (const char* box : {"Number_ab", "Number_device", "Oh_num"}) {
        QTest::newRow(qPrintable(QStringLiteral("%1, Shift+Insert").arg(box))) << box << false;
        QTest::newRow(qPrintable(QStringLiteral("%1, menu").arg(box))) << box << true;
    }
}

void ConfigTest::numberPasteByShiftInsertAndMenu()
{
    QFETCH(QString, box);
    QFETCH(bool, menu);
    FormFixture f;
    f->show();
    auto* edit = f->findChild<QLineEdit*>(box);
    QVERIFY(edit);
    edit->setFocus();
    edit->setCursorPosition(int(edit->text().size()));
    const QString before = edit->text();
    f.takeLog();
    // Two pastes in turn: the domestic number replaces the text, then the foreign one is refused
    // and leaves it.
    for (const QString& clipboard : {QStringLiteral("+7 916 123-45-67"), QStringLiteral("+44 20 7946 0958")}) {
        QGuiApplication::clipboard()->setText(clipboard);
        if (menu) {
            // A mouse context-menu event makes the line edit build its standard popup as a child
            // of its own.
            QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2), edit->mapToGlobal(QPoint(2, 2)));
            QApplication::sendEvent(edit, &event);
            auto* popup = edit->findChild<QMenu*>();
            QVERIFY(popup);
            // The paste entry, whatever the language: it shows the paste shortcut.
            const QString shortcut = QLatin1Char('\t') + QKeySequence(QKeySequence::Paste).toString(QKeySequence::NativeText);
            QList<QAction*> paste;
            for (QAction* a : popup->actions())
                if (a->text().endsWith(shortcut))
                    paste << a;
            QCOMPARE(paste.size(), 1);
            QVERIFY(paste.first()->isEnabled());
            paste.first()->trigger();
            popup->close();
            // Deletes the closed popup now, so the next pass's findChild finds the fresh menu and
            // not this one.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        } else {
            QTest::keyClick(edit, Qt::Key_Insert, Qt::ShiftModifier);
        }
    }
    // The first number went in; the foreign one was refused and said why.
    QVERIFY(before != QStringLiteral("89161234567"));
    QCOMPARE(edit->text(), QStringLiteral("89161234567"));
    QCOMPARE(f.takeLog(), QStringList{QStringLiteral(
        "Вставка отклонена: Номер может содержать только цифры, пробелы, скобки, дефисы и \"+7\" в начале")});
}

void ConfigTest::keyBeingTypedIsTakenByTheMenu_data()
{
    QTest::addColumn<bool>("write");      // false: "Файл → Сохранить", true: "Конфигурация → Записать"
    QTest::addColumn<QString>("before");  // the cell's code before the user edits it
    QTest::newRow("save, new key") << false << "";
    QTest::newRow("save, key replaced") << false << "111111111111";
    QTest::newRow("write, new key") << true << "";
    QTest::newRow("write, key replaced") << true << "111111111111";
}

void ConfigTest::keyBeingTypedIsTakenByTheMenu()
{
    // The user double-clicks key 4, types a code and goes straight to the
    // menu: no Enter, no other cell. The code typed is what goes out.
    QFETCH(bool, write);
    QFETCH(QString, before);
    FormFixture f;
    f.widget<QTableWidget>("iButton")->item(4, 1)->setText(before);
    f->show();
    // Page 2 holds the key table. A click and then a double-click on the cell open its editor the
    // way a user would.
    f.widget<QTreeWidget>("TreeView")->setCurrentItem(f.widget<QTreeWidget>("TreeView")->topLevelItem(2));
    f->TreeViewClick();
    QCOMPARE(f->ActivePage(), 2);
    const QRect cell = f.widget<QTableWidget>("iButton")->visualItemRect(f.widget<QTableWidget>("iButton")->item(4, 1));
    QTest::mouseClick(f.widget<QTableWidget>("iButton")->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(f.widget<QTableWidget>("iButton")->viewport(), Qt::LeftButton, {}, cell.center());
    auto* editor = f.widget<QTableWidget>("iButton")->findChild<QLineEdit*>(QStringLiteral("iButtonEditor"));
    QVERIFY(editor);
    QTest::keyClicks(editor, QStringLiteral("a1B2c3D4e5F6"));
    QCOMPARE(editor->text(), QStringLiteral("a1B2c3D4e5F6"));
    QCOMPARE(keyCell(f.form(), 4), before);  // not yet in the cell

    const QByteArray key = QByteArray::fromHex("f6e5d4c3b2a1");  // least significant byte first
    // Row 1 is at conf::Keys and rows are one key size apart, so row 4 starts three key sizes in.
    const std::size_t at = conf::Keys + 3 * conf::Key_size;
    QByteArray sent;
    if (write) {
        f.openPort();
        f.openPort();
        // The device's reply links the line so the write action sends. The writes so far are
        // dropped, so only the action's own writes are counted.
        f.deliver("VELTORA\r\n");
        f.takeWrites();
        // The write action sends "CONFW" and then the whole block as a second, separate write.
        f.widget<QAction>("N7")->trigger();
        const QList<QByteArray> writes = f.takeWrites();
        QCOMPARE(writes.size(), 2);
        QCOMPARE(writes[0], QByteArray("CONFW"));
        sent = writes[1];
    } else {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("keys.fcd"));
        f.dialogs().nextSaveFile = path;
        f.widget<QAction>("Save_file")->trigger();
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        sent = file.readAll();
    }
    QVERIFY(f.dialogs().errors.isEmpty());
    QCOMPARE(sent.size(), 60);
    QCOMPARE(sent.mid(int(at), 6).toHex(), key.toHex());
    QCOMPARE(blockBytes(f.form(), at, 6).toHex(), key.toHex());
    // The other keys are as they were: empty.
    QCOMPARE(sent.mid(int(conf::Keys), 18), QByteArray(18, '\0'));
    QCOMPARE(sent.mid(int(at) + 6, 6), QByteArray(6, '\0'));
}

void ConfigTest::saveAfterStartAndLoadBack()
{
    FormFixture f;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("gate.fcd"));
    f.dialogs().nextSaveFile = path;
    f.widget<QAction>("Save_file")->trigger();
    QCOMPARE(f.dialogs().lastFilter, QStringLiteral("File configuration [*.fcd]|*.fcd"));
    QCOMPARE(f.dialogs().lastFileName, QStringLiteral("*.fcd"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray saved = file.readAll();
    file.close();
    // Only the first 17 bytes and the device number hold anything after start; every other byte of
    // the 60 is zero.
    QByteArray expected(60, '\0');
    expected.replace(0, 17, QByteArray::fromHex("f526" "00" "03" "88130000" "32000000" "01" "14" "14" "05" "03"));
    expected[58] = 1;  // device number 1
    QCOMPARE(saved.toHex(), expected.toHex());  // password 9973, form defaults, seeded pulse train
    QVERIFY(f.takeLog().isEmpty());

    // Loading brings back every field into the form.
    f->guardPage().setBlock(ConfBlock{});
    QByteArray other = saved;
    // 0x1F sets option bits 0 to 4, so All_num_ch (bit 0) and Input_inv (bit 4) are both ticked.
    other[conf::Options] = 0x1F;
    other[conf::Disarm_delay_s] = 42;
    // "555" with its zero, so the guard number reads back with its 8 as "8555".
    other.replace(int(conf::Guard_number), 4, QByteArray("555", 4));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(other);
    file.close();
    f.dialogs().nextOpenFile = path;
    f.widget<QAction>("Open_file")->trigger();
    QCOMPARE(f.dialogs().lastFilter, QStringLiteral("File configuration [*.fcd]|*.fcd|Binary files [*.bin]|*.bin"));
    QCOMPARE(f.dialogs().lastFilterIndex, 1);
    QCOMPARE(blockBytes(f.form(), 0, 60), other);
    QVERIFY(f.widget<QCheckBox>("Input_inv")->isChecked() && f.widget<QCheckBox>("All_num_ch")->isChecked());
    QCOMPARE(f.widget<QLineEdit>("T_in")->text(), QStringLiteral("42"));
    QCOMPARE(f.widget<QLineEdit>("Oh_num")->text(), QStringLiteral("8555"));
    QVERIFY(f.takeLog().isEmpty());
}

void ConfigTest::fileLoadsItsFirst60Bytes_data()
{
    QTest::addColumn<int>("size");
    QTest::newRow("empty") << 0;
    QTest::newRow("one byte") << 1;
    QTest::newRow("59 bytes") << 59;
    QTest::newRow("60 bytes") << 60;
    QTest::newRow("61 bytes") << 61;
    QTest::newRow("4 MiB") << 4 * 1024 * 1024;
}

void ConfigTest::fileLoadsItsFirst60Bytes()
{
    QFETCH(int, size);
    FormFixture f;
    QTemporaryDir dir;
    // A device number whose high byte shows whether a 59-byte file leaves it be.
    putBlock(f, conf::Device_number, 2, 0xABCD);
    const QByteArray before = blockBytes(f.form(), 0, 60);
    QByteArray content(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        content[i] = char(0xA0 + i % 7);
    QFile file(dir.filePath(QStringLiteral("block.fcd")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), qint64(size));
    file.close();
    f.dialogs().nextOpenFile = file.fileName();
    f->guardPage().Open_fileClick();

    // The file's bytes, as far as they go, then what the block held.
    const int loaded = std::min(size, 60);
    const QByteArray expected = content.left(loaded) + before.mid(loaded);
    QCOMPARE(blockBytes(f.form(), 0, 60).toHex(), expected.toHex());
    QCOMPARE(f.widget<QLineEdit>("Num_dev")->text(), QString::number(quint8(expected[58]) | quint8(expected[59]) << 8));
    QVERIFY(f.takeLog().isEmpty());
}

void ConfigTest::fileErrors_data()
{
    QTest::addColumn<bool>("save");
    QTest::addColumn<QString>("target");  // inside a fresh folder; "sub/" names a folder made first, "fifo" a FIFO
    QTest::addColumn<QStringList>("log"); // "@" stands for the fresh folder
    const QString cannotOpen = QStringLiteral("Не удается открыть файл");
    QTest::newRow("open a missing file") << false << "missing.fcd" << QStringList{cannotOpen};
    QTest::newRow("open a folder") << false << "sub/" << QStringList{cannotOpen};
    QTest::newRow("open a FIFO") << false << "fifo"
                                 << QStringList{cannotOpen, "Файл @/fifo: это канал (FIFO), а не файл"};
    QTest::newRow("save into a missing folder") << true << "no/such/folder/a.fcd"
                                                << QStringList{"Не удается сохранить файл @/no/such/folder/a.fcd: нет папки @/no"};
    QTest::newRow("save over a folder") << true << "sub/"
                                        << QStringList{"Не удается сохранить файл @/sub: это папка, а не файл"};
    QTest::newRow("save over a FIFO") << true << "fifo"
                                      << QStringList{"Не удается сохранить файл @/fifo: это канал (FIFO), а не файл"};
}

void ConfigTest::fileErrors()
{
    QFETCH(bool, save);
    QFETCH(QString, target);
    QFETCH(QStringList, log);
    FormFixture f;
    QTemporaryDir dir;
    QString path = dir.filePath(target);
    // A trailing slash names a folder: it is made, and the slash is dropped from the path the
    // dialog returns.
    if (target.endsWith(u'/')) {
        path.chop(1);
        QVERIFY(QDir().mkdir(path));
    } else if (target == QLatin1String("fifo")) {
        // Opened for reading, a FIFO nobody writes to would hold the window for ever.
        QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
    }
    // Each "@" in the expected lines becomes the fresh folder's path.
    for (QString& line : log)
        line.replace(u'@', dir.path());
    const QByteArray before = blockBytes(f.form(), 0, 60);
    f.widget<QLineEdit>("T_in")->setText(QStringLiteral("99"));  // a failed save does not convert the form either
    if (save) {
        f.dialogs().nextSaveFile = path;
        f->guardPage().Save_fileClick();
    } else {
        f.dialogs().nextOpenFile = path;
        f->guardPage().Open_fileClick();
    }
    QCOMPARE(f.takeLog(), log);
    QVERIFY(f.dialogs().errors.isEmpty());
    // A save that failed says so in a box as well.
    QCOMPARE(f.dialogs().messages, save ? log : QStringList{});
    QCOMPARE(blockBytes(f.form(), 0, 60), before);
    // After a failed save, no regular file may exist at the path.
    QVERIFY2(!save || !QFileInfo(path).isFile(), "nothing was written");
}

void ConfigTest::fullDiskKeepsTheExistingFile()
{
    FormFixture f;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("keep.fcd"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(60, '\x07'));
    file.close();
    f.dialogs().nextSaveFile = path;
    {
        // The limit holds only for the save's scope. The existing 60 bytes of 7 must survive the
        // refused save, and the reason is shown in the log and in a box.
        const FileSizeLimit disk(10);
        f->guardPage().Save_fileClick();
    }
    const QString said = QStringLiteral("Не удается сохранить файл %1: превышен допустимый размер файла").arg(path);
    QCOMPARE(f.takeLog(), QStringList{said});
    QCOMPARE(f.dialogs().messages, QStringList{said});
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray(60, '\x07'));
}

void ConfigTest::failedSaveKeepsTheExistingFile()
{
    FormFixture f;
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("keep.fcd")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(60, '\x07'));
    file.close();
    // An empty password cannot be converted, so the save stops with an error box before the
    // existing file is touched.
    f.widget<QLineEdit>("Password")->setText(QString());
    f.dialogs().nextSaveFile = file.fileName();
    f.widget<QAction>("Save_file")->trigger();
    QCOMPARE(f.dialogs().errors, QStringList{QStringLiteral("'' is not a valid integer value")});
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray(60, '\x07'));
}

void ConfigTest::cancelledDialogsChangeNothing()
{
    FormFixture f;
    const QByteArray before = blockBytes(f.form(), 0, 60);
    f.widget<QLineEdit>("T_in")->setText(QStringLiteral("99"));
    // No file is prepared for either dialog, and both count as cancelled. T_in set to 99 would
    // show in the block if the save had converted the form.
    f->guardPage().Open_fileClick();
    f->guardPage().Save_fileClick();
    QCOMPARE(blockBytes(f.form(), 0, 60), before);
    QVERIFY(f.takeLog().isEmpty());
    QVERIFY(f.dialogs().errors.isEmpty());
}

QTEST_MAIN(ConfigTest)
#include "test_config.moc"
