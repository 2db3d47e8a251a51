// A source that breaks the split: it reaches for a widget.
#include "serial/chunk.h"

#include <QDebug>
#include <QLabel>
