// A source that keeps to Qt Core.
#include "serial/chunk.h"

#include <QDebug>
#include <QString>
