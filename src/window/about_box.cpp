/*
 * Builds the About dialog: a picture painted in code, the bold product title, a support text and a
 * centred OK button that accepts the dialog. The layout fixes the dialog's size, and each show the
 * program asks for centres it on the screen.
 */
#include "about_box.h"

#include "placement.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

// The header's extern declaration, included above, gives this namespace-scope const array external
// linkage, so other files can use it; it is UTF-16 so that QString::fromUtf16 can read it.
const char16_t kProductTitle[] = u"Ключ GSM KM-RT-5 \"Велтора\"";

namespace {
// The About picture: a key fob with a radio wave, drawn at run time.
QPixmap aboutPicture()
{
    QPixmap pm(96, 96);
    // The transparent fill lets the label's background show around the drawn shapes.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x24, 0x3B, 0x6B), 2));
    p.setBrush(QColor(0x3C, 0x6E, 0xB4));
    p.drawRoundedRect(QRectF(22, 30, 40, 58), 8, 8);
    p.setBrush(QColor(0xE8, 0xF0, 0xFA));
    p.drawRoundedRect(QRectF(29, 40, 26, 16), 3, 3);
    p.setBrush(QColor(0x4C, 0xAF, 0x50));
    p.drawEllipse(QPointF(42, 72), 6, 6);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0x3C, 0x6E, 0xB4), 3, Qt::SolidLine, Qt::RoundCap));
    // Three arcs of radius 10, 18 and 26 share the centre (62, 24); Qt measures angles in
    // sixteenths of a degree, so 0 to 90*16 draws the upper-right quarter of each circle.
    for (int r = 10; r <= 26; r += 8)
        p.drawArc(QRectF(62 - r, 24 - r, 2 * r, 2 * r), 0 * 16, 90 * 16);
    return pm;
}
} // namespace

TForm2::TForm2(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("О программе..."));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);

    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("Image1"));
    picture->setPixmap(aboutPicture());
    picture->setAccessibleName(QStringLiteral("Изображение"));

    auto* title = new QLabel(QString::fromUtf16(kProductTitle), this);
    title->setObjectName(QStringLiteral("ProductName"));
    QFont f = title->font();
    f.setBold(true);
    title->setFont(f);

    auto* support = new QLabel(QStringLiteral(
        "Конфигуратор GSM-ключа: номера, настройки,\n"
        "файлы конфигурации и обновление ПО.\n"
        "Техническая поддержка: обратитесь к поставщику\n"
        "устройства, указав версию программы и журнал."), this);
    support->setObjectName(QStringLiteral("Comments"));

    OK = new QPushButton(QStringLiteral("OK"), this);
    OK->setObjectName(QStringLiteral("OK"));
    // As the default button, OK answers the Enter key.
    OK->setDefault(true);
    connect(OK, &QPushButton::clicked, this, &QDialog::accept);

    auto* text = new QVBoxLayout;
    text->addWidget(title);
    text->addWidget(support);
    text->addStretch();
    auto* top = new QHBoxLayout;
    top->addWidget(picture, 0, Qt::AlignTop);
    top->addLayout(text);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OK);
    buttons->addStretch();
    auto* root = new QVBoxLayout(this);
    root->addLayout(top);
    root->addLayout(buttons);
    // The dialog takes its layout's size, and the user cannot resize it.
    root->setSizeConstraint(QLayout::SetFixedSize);
}

void TForm2::showEvent(QShowEvent* event)
{
    // Opens in the middle of the screen every time, wherever the main window is.
    if (!event->spontaneous())
        centreOnScreen(this);
    QDialog::showEvent(event);
}
