#pragma once

#include <QString>

// Where "Сonfig.ini" lives: beside the program, or in the per-user
// configuration folder when the program's folder cannot be written.
QString defaultSettingsPath();
