#pragma once
// The eleven 16x16 glyphs of the menu items and tool buttons, by index:
// 0 open, 1 save, 2 write to device, 3 read from device, 4 erase, 5 add,
// 6 delete, 7 connect, 8 disconnect, 9 exit, 10 firmware update.

#include <QIcon>
#include <QList>

QList<QIcon> makeImageList();
