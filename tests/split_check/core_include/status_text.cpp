// A source that keeps to Qt Core.
#include "engine/serial/chunk.h"

#include <QDebug>
#include <QString>
