#pragma once
// What the program sets up once, before its first window: the application's
// name, the font, and Qt's own texts in Russian.

class QApplication;

void setUpApplication(QApplication& app);
