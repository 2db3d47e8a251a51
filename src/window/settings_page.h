#pragma once
// The settings page: the port and its rate, the server port, the key's new
// password, the operators of the modem and of the key and the APN sent to
// the key, the key's options and relay mode (part of the configuration
// block the guard page holds), and the debug port. The port list follows
// the hardware; the settings file fills the page at start-up and takes its
// values back on close.

#include "engine/files/settings_file.h"

#include <QWidget>

#include <functional>

class PageHost;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QToolButton;
namespace conf {
struct Fields;
}

class SettingsPage : public QWidget {
    Q_OBJECT
public:
    // What the page asks of the pages beside it.
    struct Links {
        // The key's SIM number in the list page's box, brought to the key's
        // form first ("Отправить" sends the APN for it).
        std::function<QString()> deviceNumber;
        // The relay mode "Импульс" chosen: the pulse dialog over the
        // configuration block.
        std::function<void()> editPulse;
    };
    SettingsPage(PageHost& host, Links links);
    // The page's controls, made once the page is in the window.
    void build();

    // ---------------------------------------------------------------- settings file
    // The settings file read by the engine, its values onto the page; the
    // whole of it comes back for the parts that live elsewhere.
    StoredSettings Load_settings(const QString& path);
    // The page's values into what closing stores.
    void Fill_settings(StoredSettings& s) const;

    // ---------------------------------------------------------------- ports and link
    // The port list brought up to date with the ports present: a port that
    // has gone leaves it (unless chosen), a new one comes in the
    // enumeration's order; the box's text, cursor and selection stay, and no
    // change handler runs.
    void Find_Ports();
    void Timer_portsTimer();  // the port list follows the hardware
    void RateChange();
    void Port_BoxChange();
    void Modem_provChange();
    void Dev_provChange();
    void ChPassClick();
    void Send_APNClick();
    void RELE_REJChange();
    void Debug_enClick();
    void Button1Click();

    // The text of the "Порт сервера" box.
    QString serverPort() const;
    // The key's options and relay mode in the block's fields, and back.
    void putOptions(conf::Fields& f) const;
    void showOptions(const conf::Fields& f);
    // The debug port's "Отправить": off while a job's command waits for its answer.
    void enableCommand(bool enabled);

signals:
    // The debug mode switched: the window shows or hides its counters.
    void debugChanged(bool on);

private:
    void connectPage();

    PageHost& host_;
    Links links_;
    QComboBox* Port_Box = nullptr;
    QComboBox* Rate = nullptr;
    QLineEdit* Serv_port = nullptr;
    QLineEdit* New_pass = nullptr;
    QToolButton* ChPass = nullptr;
    QComboBox* Modem_prov = nullptr;
    QComboBox* Dev_prov = nullptr;
    QToolButton* Send_APN = nullptr;
    QCheckBox* All_num_ch = nullptr;
    QCheckBox* SMS_ch = nullptr;
    QCheckBox* RING_ch = nullptr;
    QComboBox* RELE_REJ = nullptr;
    QCheckBox* Debug_en = nullptr;
    QLabel* Label12 = nullptr;
    QLineEdit* Comand_box = nullptr;
    QToolButton* Button1 = nullptr;
};
