// kovrin: the operator's window.
//
//   kovrin [Qt options] [ARGUMENT...]
//
// The arguments are the console's command-line language (port, speed, parity, station and
// source options; file names and command lines to queue).  Qt takes its own options
// (-platform, -style, ...) out of the list first.
#include <QApplication>
#include <QMessageBox>
#include <exception>
#include <string>
#include <vector>

#include "window/mainwindow.h"
#include "platform/cp1250.h"
#include "platform/devices.h"
#include "platform/exception.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    kovrin::RegisterSystemDevices();
    try {
        // Arguments arrive in the locale's encoding (UTF-8); the core works in code page
        // 1250, like the lines typed into the pane.
        std::vector<std::string> args;
        for (int i = 1; i < argc; ++i) args.push_back(kovrin::Utf8ToCp1250(argv[i]));

        kovrin::TForm1 form;
        form.FormCreate(args);
        form.show();
        app.exec();
    } catch (const kovrin::Exception& e) {
        QMessageBox::critical(nullptr, QStringLiteral("Kovrin"),
                              QString::fromStdString(kovrin::Cp1250ToUtf8(e.Message())));
    } catch (const std::exception& e) {
        QMessageBox::critical(nullptr, QStringLiteral("Kovrin"), QString::fromLocal8Bit(e.what()));
    }
    return 0;
}
