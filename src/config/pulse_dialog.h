#pragma once
// TForm3: the relay pulse dialog. It edits the pulse train fields of the
// configuration block directly and draws the train.

#include <QDialog>

#include <cstdint>

class TForm3 : public QDialog {
    Q_OBJECT
public:
    // confBlock: the 60-byte configuration block the dialog works on.
    explicit TForm3(std::uint8_t* confBlock, QWidget* parent = nullptr);

private:
    std::uint8_t* block_;
};
