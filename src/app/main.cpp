// Start-up: the application, then the main window, the About box and the
// relay pulse dialog, in that order; then the message loop.

#include "app/about_box.h"
#include "app/main_window.h"
#include "app/startup.h"
#include "config/pulse_dialog.h"

#include <QApplication>
#include <QMessageBox>

#include <exception>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    setUpApplication(app);
    try {
        TForm1 form1;
        TForm2 form2(&form1);
        TForm3 form3(form1.Conf_block, &form1);
        form1.Form2 = &form2;
        form1.Form3 = &form3;
        form1.show();
        return app.exec();
    } catch (const std::exception& e) {
        QMessageBox::critical(nullptr, QApplication::applicationName(), QString::fromUtf8(e.what()));
    } catch (...) {
        QMessageBox::critical(nullptr, QApplication::applicationName(), QString());
    }
    return 1;
}
