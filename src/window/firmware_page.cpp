/*
 * Builds the firmware page's file box, its two tool buttons and its progress bar, and sends each
 * button's clicks through the host's Guard to its handler. Open_FWClick asks for an image file and
 * hands the path to the engine, which may refuse it. ProgramClick starts a FirmwareOp as a link
 * job and keeps it in firmwareJob_ so that a second click is ignored. The show and enable methods
 * use the controls that build makes, so build must run before any of them.
 */
#include "firmware_page.h"

#include "dialogs.h"
#include "engine/key_engine.h"
#include "engine/ops/firmware_op.h"
#include "job_runner.h"
#include "page_host.h"
#include "widget_build.h"

#include <QLineEdit>
#include <QProgressBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
const QString kImageFilter = QStringLiteral("File configuration [*.fcd]|*.fcd|Binary files [*.bin]|*.bin");
// Selects the second entry of kImageFilter, "Binary files [*.bin]".
constexpr int kBinaryFilter = 2;  // 1-based: the ".bin" entry
} // namespace

FirmwarePage::FirmwarePage(PageHost& host) : host_(host) {}

void FirmwarePage::build(const QList<QIcon>& glyphs)
{
    Firmware_file = named(new QLineEdit(this), "Firmware_file");
    Firmware_file->setReadOnly(true);
    // Takes glyphs 0 and 10, so the list passed in must hold at least eleven icons.
    Open_FW = makeToolButton(this, "Open_FW", QStringLiteral("Открыть"), &glyphs[0]);
    Program = makeToolButton(this, "Program", QStringLiteral("Обновить"), &glyphs[10]);
    Open_FW->setEnabled(false);
    Program->setEnabled(false);
    FW_load = named(new QProgressBar(this), "FW_load");
    // showProgress values are read on this scale: 500 fills half the bar.
    FW_load->setRange(0, 1000);
    FW_load->setValue(0);
    FW_load->setTextVisible(false);
    FW_load->setAccessibleName(QStringLiteral("Ход программирования"));

    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(Firmware_file, 1);
    fileRow->addWidget(Open_FW);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(labelFor(this, QStringLiteral("Файл прошивки"), Firmware_file));
    layout->addLayout(fileRow);
    layout->addWidget(Program, 0, Qt::AlignLeft);
    layout->addWidget(FW_load);
    layout->addStretch();

    auto on = [this](QToolButton* button, void (FirmwarePage::*handler)()) {
        // The member pointer is captured and called as this->*handler inside host_.Guard on each
        // click.
        connect(button, &QToolButton::clicked, this, [this, handler] { host_.Guard([this, handler] { (this->*handler)(); }); });
    };
    on(Open_FW, &FirmwarePage::Open_FWClick);
    on(Program, &FirmwarePage::ProgramClick);
}

void FirmwarePage::Open_FWClick()
{
    if (host_.engine().firmwareTransferring())
        return;  // the image of a transfer under way is never swapped
    QWidget* parent = host_.dialogParent();
    // "*.bin" is a pattern, so openFileName preselects no file.
    const QString name = host_.dialogs().openFileName(parent, kImageFilter, kBinaryFilter, QStringLiteral("*.bin"));
    if (name.isEmpty())
        return;
    // A non-empty result is the engine's reason for refusing the file, shown as a message; the
    // file box is not set here.
    const QString refused = host_.engine().Use_image(name);
    if (!refused.isEmpty())
        host_.dialogs().message(parent, refused);
}

void FirmwarePage::ProgramClick()
{
    // firmwareJob_ is a QPointer, so it turns null once the job object is destroyed, and a new
    // transfer may then start.
    if (firmwareJob_)
        return;  // one transfer at a time
    auto* job = new ops::FirmwareOp(host_.engine(), QString(), 0);
    job->asTheProgramButton();
    host_.jobs().runLinkJob(job, firmwareJob_, true);
}

void FirmwarePage::showProgress(int value) { FW_load->setValue(value); }

void FirmwarePage::showImageFile(const QString& path) { Firmware_file->setText(path); }

void FirmwarePage::enableOpen(bool enabled) { Open_FW->setEnabled(enabled); }

void FirmwarePage::enableProgram(bool enabled) { Program->setEnabled(enabled); }
