#pragma once
// The guard page and the configuration block it holds: the guard mode, the
// touch memory keys, the guard number, the device number, the sensor input
// and its times and mode. The page owns the block: a read from the key, a
// file or the form fills it; the pulse dialog takes a copy and gives it
// back; the configuration write and a file get it as it stands. The key's
// options and relay mode live on the settings page and the password in the
// list page's box: the page asks them through its links.

#include "pulse_dialog.h"  // ConfBlock

#include <QByteArray>
#include <QWidget>

#include <functional>

class NumberPasteRule;
class PageHost;
class QCheckBox;
class QLineEdit;
class QRadioButton;
class QTableWidget;
namespace conf {
struct Fields;
}

class GuardPage : public QWidget {
    Q_OBJECT
public:
    // What the page asks of the pages beside it.
    struct Links {
        // The text of the "Пароль" box: the block carries the key's password.
        std::function<QString()> password;
        // The options and the relay mode of the settings page into the
        // block's fields, and back onto that page.
        std::function<void(conf::Fields&)> putOptions;
        std::function<void(const conf::Fields&)> showOptions;
        // The pulse dialog (none while the window is being made or unmade).
        std::function<TForm3*()> pulseDialog;
    };
    GuardPage(PageHost& host, Links links);
    // The page's controls, made once the page is in the window.
    void build();
    // The block's seeds (pulse 5000 ms, pause 50 ms, one repetition, relay
    // mode "Импульс") and the key grid's captions, at start-up.
    void Seed_block();

    // The block as it stands, and a block put in its place (not shown).
    const ConfBlock& block() const { return Form_block; }
    void setBlock(const ConfBlock& block) { Form_block = block; }

    // ---------------------------------------------------------------- form <-> block
    // The form into the block; throws, leaving the block as it was, when a
    // box holds no number.
    void Write_conf();
    // The block onto the form.
    void Read_conf();
    // A block read from the key into the page's block and onto the form.
    void Show_block(const QByteArray& block);

    // ---------------------------------------------------------------- commands and files
    void N6Click();         // "Конфигурация" / "Считать"
    void N7Click();         // "Конфигурация" / "Записать"
    void Open_fileClick();  // "Файл" / "Открыть"
    void Save_fileClick();  // "Файл" / "Сохранить"
    // The pulse dialog over the block (the relay mode "Импульс" chosen).
    void Edit_pulse();

    // ---------------------------------------------------------------- key and change rules
    void KeyPressDigit(QObject* Sender, QChar& Key);
    bool KeyPressHex(QObject* Sender, QChar& Key);
    void iButtonKeyPress(QObject* Sender, QChar& Key);
    void Edit_val_1_255(QObject* Sender);
    void Oh_numChange(QObject* Sender);
    void Num_devChange(QObject* Sender);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void connectRules();

    PageHost& host_;
    Links links_;
    ConfBlock Form_block{};
    NumberPasteRule* pasteRule_ = nullptr;
    QCheckBox* Ohrana_en = nullptr;
    QTableWidget* iButton = nullptr;
    QLineEdit* Oh_num = nullptr;
    QLineEdit* Num_dev = nullptr;
    QCheckBox* Input_inv = nullptr;
    QLineEdit* T_in = nullptr;
    QLineEdit* T_out = nullptr;
    QLineEdit* T_mem = nullptr;
    QRadioButton* rej_but1 = nullptr;
    QRadioButton* rej_but2 = nullptr;
    QRadioButton* rej_but3 = nullptr;
    QRadioButton* rej_but4 = nullptr;
};
