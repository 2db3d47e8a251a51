#pragma once
// TForm2: the About box.

#include <QDialog>

class QPushButton;

class TForm2 : public QDialog {
    Q_OBJECT
public:
    explicit TForm2(QWidget* parent = nullptr);
    QPushButton* OK = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
};

// The product title: window caption, application title, first log line.
extern const char16_t kProductTitle[];
