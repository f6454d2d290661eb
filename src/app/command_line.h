// The program's command line: the options it answers itself (--help, --version), the file it shows at
// start, and Qt's own options, which pass through to the application object.
#pragma once

#include <QString>
#include <QStringList>

namespace kvo::app {

class TfConsultaNet;

struct CommandLine {
    enum class Outcome {
        Start,    // open the window (with file, when one was named)
        Answered, // help or version printed to the standard output; the program ends with status 0
        Refused,  // one line on the error output; the program ends with status 2
    };
    Outcome outcome = Outcome::Start;
    // Answered: the text for the standard output; Refused: the line for the error output.
    QString text;
    // Start: the named file as a full path, or empty when none was named.
    QString file;

    int exitStatus() const { return outcome == Outcome::Refused ? 2 : 0; }
};

// Reads the arguments as the program received them (the first one is the program itself). Needs an
// application object (a plain QCoreApplication does), so it can run before any window system is
// reached. Relative file names are taken from the current folder.
CommandLine readCommandLine(const QStringList& arguments);

// Shows file on the consult page as the user would: "Archivo Local" checked and the fetch command
// run with file as the answer of its open dialog. The row is chosen by what the file's first 64 KB
// hold: the first date-first row for Cube rates, the first currency-first row for Series with Obs,
// otherwise the first row with "No procesado" checked. A file that cannot be read gives the
// command's message naming it; the window stays open.
void showFileAtStart(TfConsultaNet& window, const QString& file);

} // namespace kvo::app
