// kovrin: the operator's window.
//
//   kovrin [Qt options] [--port DEVICE] [ARGUMENT...]
//   kovrin --help | --version
//
// The arguments are the console's command-line language (port, speed, parity, station and
// source options; file names and command lines to queue).  Qt takes its own options
// (-platform, -style, ...) out of the list first; the window's own options are the
// console core's (ParseWindowOptions).  --help and --version print and exit before any
// window (or display) is needed; a usage error prints and exits with status 2.
#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "console/arghelp.h"
#include "console/cmdline.h"
#include "platform/cp1250.h"
#include "platform/devices.h"
#include "platform/exception.h"
#include "platform/process.h"
#include "window/mainwindow.h"

namespace {

const std::string kUsage =
    std::string(
        "Usage: kovrin [QT-OPTION...] [--port DEVICE] [ARGUMENT...]\n"
        "The operator's window: loads memory images and command scripts into a station over a\n"
        "serial line.  The arguments are queued and worked off as the window starts.\n"
        "\n"
        "Arguments (case ignored):\n") +
    std::string(kovrin::kArgumentHelp) +
    "\n"
    "The window remembers its port settings and last file between starts; arguments\n"
    "override them for the run.\n"
    "\n"
    "Options:\n"
    "  --port DEVICE      open this port (e.g. /dev/ttyUSB0, COM5), whatever the arguments\n"
    "                     select\n"
    "  --help             show this text and exit\n"
    "  --version          show the version and exit\n"
    "  --                 end of options: '-- --help' queues the command line --help\n"
    "  Qt's own options (-platform NAME, -style NAME, -geometry WxH+X+Y, ...) work too.\n";

}  // namespace

int main(int argc, char** argv) {
    // Before Qt: --help, --version and a usage error need no display.
    const kovrin::WindowOptions early =
        kovrin::ParseWindowOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (!early.error.empty()) {
        std::fprintf(stderr, "kovrin: %s\n", early.error.c_str());
        std::fputs(kUsage.c_str(), stderr);
        return 2;
    }
    if (early.help) {
        std::fputs(kUsage.c_str(), stdout);
        return 0;
    }
    if (early.version) {
        std::printf("kovrin %s\n", KOVRIN_VERSION);
        return 0;
    }

    QApplication app(argc, argv);
    kovrin::RegisterSystemDevices();
    // The line's waits (RTS dropped after a transmission, the pause between telegrams) are
    // a few milliseconds: ask for them to end on time, not a timer tick late.
    kovrin::RequestPreciseTimers();
    try {
        // Qt gives the arguments as text on every system (on Windows from the wide command
        // line); the core works in code page 1250, like the lines typed into the pane, but
        // takes file names in the system's form.
        std::vector<std::string> args;
        const QStringList list = QCoreApplication::arguments();
        for (qsizetype i = 1; i < list.size(); ++i)
            args.push_back(
                kovrin::CoreArgument(QFile::encodeName(list[i]).toStdString(), false,
                                     [](std::string_view a) { return kovrin::Utf8ToCp1250(a); }));
        const kovrin::WindowOptions options = kovrin::ParseWindowOptions(args);

        kovrin::TForm1 form;
        // The window comes up first: a port that cannot be opened is then reported over it,
        // and its port box shows the failure.
        form.show();
        form.FormCreate(options.arguments, options.port);
        app.exec();
    } catch (const kovrin::Exception& e) {
        QMessageBox::critical(nullptr, QStringLiteral("Kovrin"),
                              QString::fromStdString(kovrin::Cp1250ToUtf8(e.FullText())));
    } catch (const std::exception& e) {
        QMessageBox::critical(nullptr, QStringLiteral("Kovrin"), QString::fromLocal8Bit(e.what()));
    }
    return 0;
}
