#pragma once
// Bytes of the line as a readable text for the log: printable ASCII as it
// is, CR, LF and Ctrl-Z by name, anything else as \xNN; long binary runs
// are cut with their length given.

#include <QByteArrayView>
#include <QString>

namespace sim {

QString wireText(QByteArrayView bytes, int maxShown = 160);

} // namespace sim
