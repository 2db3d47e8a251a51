// A source that breaks the split: it reaches for a widget.
#include "engine/serial/chunk.h"

#include <QDebug>
#include <QLabel>
