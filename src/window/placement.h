#pragma once
// Where a window opens on the desktop.

class QWidget;

// Moves a top-level window so that it sits in the middle of the free area
// (without panels and docks) of the screen it is on.
void centreOnScreen(QWidget* window);
