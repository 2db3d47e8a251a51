// Start-up: the application, then the main window, the About box and the
// relay pulse dialog, in that order; then the message loop.

#include "about_box.h"
#include "main_window.h"
#include "pulse_dialog.h"
#include "startup.h"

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
        TForm3 form3(form1.engine().Conf_block, &form1);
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
