#pragma once
// The firmware page: the image file chosen ("Открыть"), the transfer to the
// key's bootloader ("Обновить") and its progress. The transfer runs as a
// link job; the engine enables the buttons as the bootloader answers and
// reports the progress and the file it took.

#include <QIcon>
#include <QList>
#include <QPointer>
#include <QWidget>

class PageHost;
class QLineEdit;
class QProgressBar;
class QToolButton;
namespace ops {
class KeyOperation;
}

class FirmwarePage : public QWidget {
    Q_OBJECT
public:
    explicit FirmwarePage(PageHost& host);
    // The page's controls, made once the page is in the window (glyphs by
    // their index in the window's image list).
    void build(const QList<QIcon>& glyphs);

    void Open_FWClick();
    void ProgramClick();

    // What the engine reports onto the page.
    void showProgress(int value);
    void showImageFile(const QString& path);
    void enableOpen(bool enabled);
    void enableProgram(bool enabled);

private:
    PageHost& host_;
    QLineEdit* Firmware_file = nullptr;
    QToolButton* Open_FW = nullptr;
    QToolButton* Program = nullptr;
    QProgressBar* FW_load = nullptr;
    QPointer<ops::KeyOperation> firmwareJob_;  // the transfer "Обновить" started
};
