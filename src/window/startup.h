#pragma once
// What the program sets up once, before its first window: the application's
// name, the font, and Qt's own texts in Russian; and its three windows.

#include "about_box.h"
#include "main_window.h"
#include "pulse_dialog.h"

class QApplication;

void setUpApplication(QApplication& app);

// The main window, then the About box and the relay pulse dialog, in the
// start-up order, each known to the main window. Not shown yet.
struct MainWindows {
    explicit MainWindows(FormServices services = {});
    TForm1 form;
    TForm2 about;
    TForm3 pulse;
};
