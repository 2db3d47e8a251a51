#include "config/pulse_dialog.h"

// Placeholder shell: the controls, the chart and the change rules are added
// with the configuration block work.
TForm3::TForm3(std::uint8_t* confBlock, QWidget* parent) : QDialog(parent), block_(confBlock)
{
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(QStringLiteral("Параметры импульса"));
}
