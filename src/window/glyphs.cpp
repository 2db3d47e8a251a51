/*
 * Builds the eleven menu and tool-button icons in table order. Each entry takes the desktop
 * theme's icon of its name, or, when the theme has none, a 16x16 rounded square drawn in its
 * colour with its mark.
 */
#include "glyphs.h"

#include <QPainter>
#include <QPixmap>

namespace {
struct Glyph {
    const char* themeName;
    QColor colour;
    char mark;  // drawn on the fallback glyph
};

constexpr int kGlyphCount = 11;

// The order of entries is the index callers use, matching the list in glyphs.h; for example, entry
// 2, "go-up", is the write-to-device glyph.
const Glyph kGlyphs[kGlyphCount] = {
    {"document-open", QColor(0xC8, 0x96, 0x2A), 'O'},
    {"document-save", QColor(0x2A, 0x5D, 0xB0), 'S'},
    {"go-up", QColor(0x2E, 0x8B, 0x57), 'W'},
    {"go-down", QColor(0x2E, 0x8B, 0x57), 'R'},
    {"edit-clear", QColor(0xB0, 0x3A, 0x2E), 'E'},
    {"list-add", QColor(0x2E, 0x8B, 0x57), '+'},
    {"list-remove", QColor(0xB0, 0x3A, 0x2E), '-'},
    {"network-connect", QColor(0x2A, 0x5D, 0xB0), 'C'},
    {"network-offline", QColor(0x80, 0x80, 0x80), 'D'},
    {"application-exit", QColor(0xB0, 0x3A, 0x2E), 'X'},
    {"system-software-update", QColor(0x6A, 0x3D, 0x9A), 'F'},
};

// A glyph of our own for desktops without an icon theme: a rounded square in
// the glyph's colour with its mark.
QIcon drawnGlyph(const Glyph& g)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(g.colour.darker(140));
    p.setBrush(g.colour);
    // The half-pixel offset puts the one-pixel border on pixel centres, so antialiasing keeps it
    // sharp inside the pixmap.
    p.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 3, 3);
    QFont f = p.font();
    f.setPixelSize(11);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, QString(QChar::fromLatin1(g.mark)));
    return QIcon(pm);
}
} // namespace

QList<QIcon> makeImageList()
{
    QList<QIcon> icons;
    // The drawn glyph is made for every entry, even when the theme's icon is used.
    for (const Glyph& g : kGlyphs)
        icons << QIcon::fromTheme(QString::fromLatin1(g.themeName), drawnGlyph(g));
    return icons;
}
