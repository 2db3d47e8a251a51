// The controls that start an engine operation: each handler reads its
// controls, hands their values to the engine or to a job as arguments, and
// returns; what follows comes back through the window's report and the job's
// end. The engine keeps no copy of a box.

#include "main_window.h"

#include "job_runner.h"

#include "engine/ops/command_op.h"
#include "engine/ops/link_ops.h"
#include "engine/ops/read_ops.h"
#include "engine/values/texts.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalBlocker>

namespace {
QStringList itemsOf(const QComboBox* box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}
} // namespace

// ---------------------------------------------------------------- ports and link

void TForm1::Timer_portsTimer()
{
    // An open list keeps its items while the user picks from it; it catches
    // up at the next refresh after it closes.
    if (Port_Box->view()->isVisible())
        return;
    Find_Ports();
}

void TForm1::Find_Ports()
{
    const QStringList found = engine_->Find_Ports(itemsOf(Port_Box));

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
        if (!found.contains(name) && name != text && name != engine_->portName())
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

void TForm1::RateChange() { engine_->Set_rate(Rate->currentIndex()); }

void TForm1::Port_BoxChange() { engine_->Select_port(Port_Box->currentText()); }

void TForm1::ConnectClick()
{
    Key_form_number(Number_device);
    // Through the modem the bring-up takes these values now; the call-in
    // SMS, steps later, carries them even if the boxes change meanwhile.
    auto* job = new ops::ModemLinkOp(*engine_, LinkSettings{Number_device->text(), Password->text(), Serv_port->text()});
    job->asTheConnectButton();
    jobs_->runLinkJob(job, connectJob_);
}

void TForm1::DisconnectClick()
{
    // A bring-up under way ends here: the tear-down follows.
    if (connectJob_)
        connectJob_->abort();
    auto* job = new ops::ModemUnlinkOp(*engine_, kTearDownMs);
    job->asTheDisconnectButton();
    jobs_->runLinkJob(job, disconnectJob_);
    Update_job_actions();
}

void TForm1::Modem_provChange() { engine_->Set_modem_operator(Modem_prov->currentIndex()); }

void TForm1::Dev_provChange() { engine_->Set_device_operator(Dev_prov->currentIndex()); }

// ---------------------------------------------------------------- device commands

namespace {
// The line for a button's job that the key left unanswered.
void logUnanswered(TForm1& form, const ops::Result& r, const QString& what)
{
    if (r.outcome == ops::Outcome::NoAnswer)
        form.AddLog(what + texts::kOutcomeNoAnswer);
}
} // namespace

void TForm1::N6Click()
{
    if (jobs_->commandWaiting())
        return;
    auto* read = new ops::ReadConfigOp(engine());
    // The engine logs the block's arrival, a refusal and a silence itself.
    jobs_->runButtonJob(read, [this, read](const ops::Result& r) {
        if (r.outcome == ops::Outcome::Done)
            Show_block(read->block());
    });
}

void TForm1::N7Click()
{
    if (jobs_->commandWaiting())
        return;
    // A box that holds no number ends the handler here: nothing is sent.
    Write_conf();
    const QByteArray block(reinterpret_cast<const char*>(Form_block), qsizetype(sizeof(Form_block)));
    jobs_->runButtonJob(new ops::CommandOp(engine(), ops::KeyCommand::writeConfig(block)), [this](const ops::Result& r) {
        logUnanswered(*this, r, texts::kWritingConfigProgress);
    });
}

void TForm1::Send_APNClick()
{
    if (jobs_->commandWaiting())
        return;
    Key_form_number(Number_device);
    jobs_->runButtonJob(new ops::CommandOp(engine(), ops::KeyCommand::apn(-1, Number_device->text())),
                 [this](const ops::Result& r) { logUnanswered(*this, r, texts::kChangingApnTitle); });
}

void TForm1::ChPassClick()
{
    if (jobs_->commandWaiting())
        return;
    jobs_->runButtonJob(new ops::CommandOp(engine(), ops::KeyCommand::password(New_pass->text())),
                 [this](const ops::Result& r) { logUnanswered(*this, r, texts::kChangingPasswordTitle); });
}
