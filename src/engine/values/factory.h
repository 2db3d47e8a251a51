#pragma once
// What a key and its link start with when nothing else is given: the password
// a key leaves the factory with, and the modem's TCP server port the call-in
// SMS names. The boxes of the window, gsm-key's options, the settings file and
// the engine all start from these.

#include <QString>
#include <QtGlobal>

namespace factory {

// The password of a new key, as the key keeps it in its block and as its
// text commands carry it ("ADD 9973 ...").
inline constexpr quint16 kPassword = 9973;
inline const QString kPasswordText = QString::number(kPassword);

// The modem's server port when none was chosen.
inline constexpr int kServerPort = 2020;
inline const QString kServerPortText = QString::number(kServerPort);

}  // namespace factory
