// The settings page: its controls, the port list that follows the hardware,
// the settings file's values, and the buttons that send the key a new
// password or the APN.

#include "settings_page.h"

#include "job_runner.h"
#include "page_host.h"
#include "widget_build.h"
#include "engine/key_engine.h"
#include "engine/ops/command_op.h"
#include "engine/values/conf_block.h"
#include "engine/values/conf_fields.h"
#include "engine/values/factory.h"
#include "engine/values/rates.h"
#include "engine/values/texts.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
QStringList itemsOf(const QComboBox* box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

// A combo's selection as stored: its index, or -1 without one.
void select(QComboBox* box, int index) { box->setCurrentIndex(index >= 0 && index < box->count() ? index : -1); }

// The line for a button's job that the key left unanswered.
void logUnanswered(PageHost& host, const ops::Result& r, const QString& what)
{
    if (r.outcome == ops::Outcome::NoAnswer)
        host.AddLog(what + texts::kOutcomeNoAnswer);
}
} // namespace

SettingsPage::SettingsPage(PageHost& host, Links links) : host_(host), links_(std::move(links)) {}

void SettingsPage::build()
{
    QWidget* page = this;
    auto* portGroup = group(page, QStringLiteral("Настройка Com порта"));
    Port_Box = named(new QComboBox(portGroup), "Port_Box");
    Port_Box->setEditable(true);
    Port_Box->setInsertPolicy(QComboBox::NoInsert);
    // A long port path does not fit the box: the whole of it is the tooltip.
    connect(Port_Box, &QComboBox::editTextChanged, Port_Box, [box = Port_Box](const QString& text) { box->setToolTip(text); });
    QStringList rateNames;
    for (const RateEntry& r : kRates)
        rateNames << QString::fromLatin1(r.name);
    Rate = dropDown(portGroup, "Rate", rateNames, -1);
    auto* portLayout = new QHBoxLayout(portGroup);
    portLayout->setContentsMargins(6, 2, 6, 4);
    portLayout->addWidget(labelFor(portGroup, QStringLiteral("Порт"), Port_Box));
    portLayout->addWidget(Port_Box, 1);
    portLayout->addSpacing(12);
    portLayout->addWidget(labelFor(portGroup, QStringLiteral("Скорость"), Rate));
    portLayout->addWidget(Rate, 1);

    const QStringList operators{QStringLiteral("Билайн"), QStringLiteral("МТС"), QStringLiteral("Теле2")};
    auto* linkGroup = group(page, QStringLiteral("Настройки соединения"));
    Serv_port = edit(linkGroup, "Serv_port", factory::kServerPortText, 5);
    New_pass = edit(linkGroup, "New_pass", factory::kPasswordText, 4);
    ChPass = makeToolButton(linkGroup, "ChPass", QStringLiteral("Сменить"), nullptr);
    Modem_prov = dropDown(linkGroup, "Modem_prov", operators, 2);
    Dev_prov = dropDown(linkGroup, "Dev_prov", operators, 2);
    Send_APN = makeToolButton(linkGroup, "Send_APN", QStringLiteral("Отправить"), nullptr);
    Serv_port->setMaximumWidth(56);
    New_pass->setMaximumWidth(48);
    // Two rows of their own rather than one grid: the long labels of the first
    // row and the operator lists of the second need not share columns, so
    // every label keeps the room of its whole text in the fixed-size window.
    auto* linkLayout = new QVBoxLayout(linkGroup);
    linkLayout->setContentsMargins(6, 2, 6, 4);
    linkLayout->setSpacing(3);
    auto* serverRow = new QHBoxLayout;
    serverRow->setSpacing(6);
    serverRow->addWidget(labelFor(linkGroup, QStringLiteral("Порт сервера"), Serv_port));
    serverRow->addWidget(Serv_port);
    serverRow->addStretch(1);
    serverRow->addWidget(labelFor(linkGroup, QStringLiteral("Новый пароль"), New_pass));
    serverRow->addWidget(New_pass);
    serverRow->addWidget(ChPass);
    linkLayout->addLayout(serverRow);
    linkLayout->addWidget(new QLabel(QStringLiteral("Оператор сотовой связи"), linkGroup));
    auto* operatorRow = new QHBoxLayout;
    operatorRow->setSpacing(6);
    operatorRow->addWidget(labelFor(linkGroup, QStringLiteral("Модем"), Modem_prov));
    operatorRow->addWidget(Modem_prov, 1);
    operatorRow->addSpacing(6);
    operatorRow->addWidget(labelFor(linkGroup, QStringLiteral("\"Велтора\""), Dev_prov));
    operatorRow->addWidget(Dev_prov, 1);
    operatorRow->addWidget(Send_APN);
    linkLayout->addLayout(operatorRow);

    auto* optionsGroup = group(page, QStringLiteral("Настройки"));
    All_num_ch = named(new QCheckBox(QStringLiteral("Принимать звонки с любого номера"), optionsGroup), "All_num_ch");
    SMS_ch = named(new QCheckBox(QStringLiteral("СМС только с первого номера в памяти"), optionsGroup), "SMS_ch");
    RING_ch = named(new QCheckBox(QStringLiteral("Ответ в виде звонка"), optionsGroup), "RING_ch");
    RELE_REJ = dropDown(optionsGroup, "RELE_REJ",
                        {QStringLiteral("Выключить"), QStringLiteral("Включить"),
                         QStringLiteral("Инвертировать"), QStringLiteral("Импульс")},
                        3);
    auto* relayLabel = labelFor(optionsGroup, QStringLiteral("Режим работы реле"), RELE_REJ);
    auto* optionsLayout = new QGridLayout(optionsGroup);
    optionsLayout->setContentsMargins(6, 2, 6, 4);
    optionsLayout->setVerticalSpacing(1);
    optionsLayout->addWidget(All_num_ch, 0, 0);
    optionsLayout->addWidget(SMS_ch, 1, 0);
    optionsLayout->addWidget(RING_ch, 2, 0);
    optionsLayout->addWidget(relayLabel, 0, 1);
    optionsLayout->addWidget(RELE_REJ, 1, 1);
    optionsLayout->setColumnStretch(0, 1);

    auto* debugGroup = group(page, QString());
    Debug_en = named(new QCheckBox(QStringLiteral("Включить режим отладки"), debugGroup), "Debug_en");
    Comand_box = edit(debugGroup, "Comand_box", QStringLiteral("AT"), -1);
    Label12 = named(labelFor(debugGroup, QStringLiteral("Команда"), Comand_box), "Label12");
    Button1 = makeToolButton(debugGroup, "Button1", QStringLiteral("Отправить"), nullptr);
    Label12->setVisible(false);
    Comand_box->setVisible(false);
    Button1->setVisible(false);
    auto* debugLayout = new QHBoxLayout(debugGroup);
    debugLayout->setContentsMargins(6, 2, 6, 2);
    debugLayout->addWidget(Debug_en);
    debugLayout->addWidget(Label12);
    debugLayout->addWidget(Comand_box, 1);
    debugLayout->addWidget(Button1);

    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->setSpacing(2);
    layout->addWidget(portGroup);
    layout->addWidget(linkGroup);
    layout->addWidget(optionsGroup);
    layout->addWidget(debugGroup);
    layout->addStretch();
    connectPage();
}

void SettingsPage::connectPage()
{
    // Every handler runs inside the guard. Lists react to the user's choice
    // only (activated), so that an index set by the program fires nothing.
    auto on = [this](auto* sender, auto signal, void (SettingsPage::*handler)()) {
        connect(sender, signal, this, [this, handler] { host_.Guard([this, handler] { (this->*handler)(); }); });
    };
    on(Debug_en, &QCheckBox::toggled, &SettingsPage::Debug_enClick);
    on(Button1, &QToolButton::clicked, &SettingsPage::Button1Click);
    on(ChPass, &QToolButton::clicked, &SettingsPage::ChPassClick);
    on(Send_APN, &QToolButton::clicked, &SettingsPage::Send_APNClick);
    on(Rate, &QComboBox::activated, &SettingsPage::RateChange);
    on(Modem_prov, &QComboBox::activated, &SettingsPage::Modem_provChange);
    on(Dev_prov, &QComboBox::activated, &SettingsPage::Dev_provChange);
    on(RELE_REJ, &QComboBox::activated, &SettingsPage::RELE_REJChange);
    on(Port_Box, &QComboBox::activated, &SettingsPage::Port_BoxChange);
    on(Port_Box->lineEdit(), &QLineEdit::textEdited, &SettingsPage::Port_BoxChange);
}

// ---------------------------------------------------------------- settings file

StoredSettings SettingsPage::Load_settings(const QString& path)
{
    const StoredSettings s = host_.engine().Load_settings(path);
    Port_Box->setEditText(s.port);
    select(Rate, s.baudIndex);
    select(Modem_prov, s.modemOperator);
    select(Dev_prov, s.deviceOperator);
    Serv_port->setText(QString::number(s.serverPort));
    return s;
}

void SettingsPage::Fill_settings(StoredSettings& s) const
{
    const KeyEngine& engine = host_.engine();
    s.port = engine.portName();
    s.baudIndex = engine.baudIndex();
    s.modemOperator = Modem_prov->currentIndex();
    s.deviceOperator = Dev_prov->currentIndex();
    s.serverPort = engine.serverPort();
}

// ---------------------------------------------------------------- ports and link

void SettingsPage::Timer_portsTimer()
{
    // An open list keeps its items while the user picks from it; it catches
    // up at the next refresh after it closes.
    if (Port_Box->view()->isVisible())
        return;
    Find_Ports();
}

void SettingsPage::Find_Ports()
{
    KeyEngine& engine = host_.engine();
    const QStringList found = engine.Find_Ports(itemsOf(Port_Box));

    // The refresh is the program's doing: the box's signals are held back, and
    // the text the user sees or is typing stays exactly as it is.
    const QSignalBlocker quiet(Port_Box);
    QLineEdit* edit = Port_Box->lineEdit();
    const QString text = edit->text();
    const int cursor = edit->cursorPosition();
    const int selectionStart = edit->selectionStart();
    const int selectionLength = int(edit->selectedText().size());

    // A port that has gone leaves the list, unless it is the chosen one.
    for (int i = Port_Box->count() - 1; i >= 0; --i) {
        const QString name = Port_Box->itemText(i);
        if (!found.contains(name) && name != text && name != engine.portName())
            Port_Box->removeItem(i);
    }
    // A new port goes where the enumeration puts it: before the first listed
    // port that the enumeration names after it.
    for (qsizetype i = 0; i < found.size(); ++i) {
        if (Port_Box->findText(found[i]) >= 0)
            continue;
        int at = Port_Box->count();
        for (qsizetype j = i + 1; j < found.size() && at == Port_Box->count(); ++j) {
            const int next = Port_Box->findText(found[j]);
            if (next >= 0)
                at = next;
        }
        Port_Box->insertItem(at, found[i]);
    }

    // Removing the current item or filling an empty list puts an item's name
    // into the edit part; the user's text comes back.
    if (edit->text() != text)
        edit->setText(text);
    if (selectionStart >= 0)
        edit->setSelection(selectionStart, selectionLength);
    else
        edit->setCursorPosition(cursor);
}

void SettingsPage::RateChange() { host_.engine().Set_rate(Rate->currentIndex()); }

void SettingsPage::Port_BoxChange() { host_.engine().Select_port(Port_Box->currentText()); }

void SettingsPage::Modem_provChange() { host_.engine().Set_modem_operator(Modem_prov->currentIndex()); }

void SettingsPage::Dev_provChange() { host_.engine().Set_device_operator(Dev_prov->currentIndex()); }

// ---------------------------------------------------------------- device commands

void SettingsPage::Send_APNClick()
{
    JobRunner& jobs = host_.jobs();
    if (jobs.commandWaiting())
        return;
    const QString number = links_.deviceNumber();
    jobs.runButtonJob(new ops::CommandOp(host_.engine(), ops::KeyCommand::apn(-1, number)),
                      [this](const ops::Result& r) { logUnanswered(host_, r, texts::kChangingApnTitle); });
}

void SettingsPage::ChPassClick()
{
    JobRunner& jobs = host_.jobs();
    if (jobs.commandWaiting())
        return;
    jobs.runButtonJob(new ops::CommandOp(host_.engine(), ops::KeyCommand::password(New_pass->text())),
                      [this](const ops::Result& r) { logUnanswered(host_, r, texts::kChangingPasswordTitle); });
}

void SettingsPage::RELE_REJChange()
{
    if (RELE_REJ->currentIndex() == 3)
        links_.editPulse();
}

// ---------------------------------------------------------------- debug port

void SettingsPage::Debug_enClick()
{
    host_.engine().Set_debug(Debug_en->isChecked());
    for (QWidget* w : std::initializer_list<QWidget*>{Label12, Comand_box, Button1})
        w->setVisible(Debug_en->isChecked());
    emit debugChanged(Debug_en->isChecked());
}

void SettingsPage::Button1Click() { host_.engine().Send_command_text(Comand_box->text()); }

void SettingsPage::enableCommand(bool enabled) { Button1->setEnabled(enabled); }

// ---------------------------------------------------------------- values

QString SettingsPage::serverPort() const { return Serv_port->text(); }

void SettingsPage::putOptions(conf::Fields& f) const
{
    if (RING_ch->isChecked()) f.options |= conf::Ring_reply_bit;
    if (SMS_ch->isChecked()) f.options |= conf::Sms_first_bit;
    if (All_num_ch->isChecked()) f.options |= conf::All_numbers_bit;
    f.relayMode = std::uint8_t(RELE_REJ->currentIndex());  // no selection: 255
}

void SettingsPage::showOptions(const conf::Fields& f)
{
    All_num_ch->setChecked(f.options & conf::All_numbers_bit);
    SMS_ch->setChecked(f.options & conf::Sms_first_bit);
    RING_ch->setChecked(f.options & conf::Ring_reply_bit);
    // Set by the program: no user choice, so the pulse dialog stays closed.
    RELE_REJ->setCurrentIndex(f.relayMode < RELE_REJ->count() ? f.relayMode : -1);
}
