// The command line: what each argument list asks for, a file shown at start as if picked with "Archivo
// Local", and the real program's exit statuses and outputs on a terminal without a display.
#include "app/command_line.h"
#include "app/consulta_net.h"
#include "app/page_control.h"
#include "app/retrieval/retrieval_form.h"
#include "app/settings.h"
#include "fake_desktop_services.h"
#include "platform/data/dataset.h"

#include <QCheckBox>
#include <QDir>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeView>
#include <gtest/gtest.h>

namespace kvo::app {
namespace {

using Outcome = CommandLine::Outcome;

const QString title = QStringLiteral("Peltrix Kvo: Consulta de datos en Internet");
const QString unknownOption =
    QStringLiteral("kvo: opción desconocida «%1» (kvo --help muestra las opciones)");

struct ReadCase {
    const char* name;
    QStringList arguments; // after the program's own name
    Outcome outcome;
    QString text; // expected text, or for help a text it must contain
    QString file; // Start: the file, relative to the current folder
};

// Each case runs readCommandLine on its own list; SCOPED_TRACE tags every failure with the case's
// name, so a failing expectation shows which list caused it.
TEST(CommandLine, ReadsEachArgumentListAsTheUserMeantIt)
{
    // Taken once, so that relative names such as "daily.xml" are expected to resolve against the
    // same folder readCommandLine sees.
    const QString cwd = QDir::currentPath();
    // Help or version answers even after a file. An unknown option is refused when it comes before
    // "--help". Qt's own options, with or without "=", are skipped. "--" makes the next argument a
    // file even if it starts with "-".
    const ReadCase cases[] = {
        {"nothing", {}, Outcome::Start, {}, {}},
        {"help", {"--help"}, Outcome::Answered, "Uso: kvo [opciones] [FICHERO]\n", {}},
        {"short help", {"-h"}, Outcome::Answered, "Uso: kvo [opciones] [FICHERO]\n", {}},
        {"help among other arguments",
         {"daily.xml", "--help"},
         Outcome::Answered,
         "Uso: kvo [opciones] [FICHERO]\n",
         {}},
        {"version", {"--version"}, Outcome::Answered, title + " 1.0.3.0\n", {}},
        {"short version", {"-v"}, Outcome::Answered, title + " 1.0.3.0\n", {}},
        {"a file", {"daily.xml"}, Outcome::Start, {}, "daily.xml"},
        {"a full path", {"/tmp/x/daily.xml"}, Outcome::Start, {}, "/tmp/x/daily.xml"},
        {"a file after Qt's own options",
         {"-style", "fusion", "-reverse", "daily.xml"},
         Outcome::Start,
         {},
         "daily.xml"},
        {"Qt's option with =", {"-qwindowtitle=Kvo", "daily.xml"}, Outcome::Start, {}, "daily.xml"},
        {"a file that looks like an option", {"--", "-raro.xml"}, Outcome::Start, {}, "-raro.xml"},
        {"unknown long option", {"--abrir", "daily.xml"}, Outcome::Refused, unknownOption.arg("--abrir"), {}},
        {"unknown option with a value",
         {"--abrir=x.xml"},
         Outcome::Refused,
         unknownOption.arg("--abrir"),
         {}},
        {"unknown short option", {"-x"}, Outcome::Refused, unknownOption.arg("-x"), {}},
        {"unknown option before help",
         {"--abrir", "--help"},
         Outcome::Refused,
         unknownOption.arg("--abrir"),
         {}},
        {"two files",
         {"a.xml", "b.xml"},
         Outcome::Refused,
         "kvo: sobra «b.xml»: se abre un solo fichero",
         {}},
        {"an empty name", {""}, Outcome::Refused, "kvo: el nombre del fichero está vacío", {}},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        // readCommandLine takes a full argument list like argv, so the program's own name goes in
        // front of each case's arguments.
        const CommandLine read = readCommandLine(QStringList{QStringLiteral("kvo")} + c.arguments);
        EXPECT_EQ(read.outcome, c.outcome);
        // The exit status comes from the outcome alone: 2 for a refusal, and 0 both for an answer
        // and for a start.
        EXPECT_EQ(read.exitStatus(), c.outcome == Outcome::Refused ? 2 : 0);
        // The help text is long, so only its first line is pinned here; the next test checks what
        // the rest must and must not contain.
        if (c.text.startsWith(QLatin1String("Uso:")))
            EXPECT_TRUE(read.text.startsWith(c.text)) << read.text.toStdString();
        else
            EXPECT_EQ(read.text, c.text);
        // A refusal is a single line. The RunCase errors below show that the built program adds
        // the newline itself when it writes to standard error.
        EXPECT_FALSE(read.outcome == Outcome::Refused && read.text.contains(QLatin1Char('\n')));
        // The expected file is made absolute, so "daily.xml" becomes "<current folder>/daily.xml"
        // and a full path stays as it is; an empty case value stands for a null QString.
        EXPECT_EQ(read.file, c.file.isEmpty() ? QString() : QDir(cwd).absoluteFilePath(c.file));
    }
}

TEST(CommandLine, HelpNamesTheProgramsOwnOptionsInSpanishNotQts)
{
    const CommandLine read = readCommandLine({QStringLiteral("kvo"), QStringLiteral("--help")});
    // These strings belong to the program's own options, its FICHERO argument and the "Archivo
    // Local" box that the help refers to.
    for (const char* shown :
         {"-h, --help", "Muestra esta ayuda.", "-v, --version", "Muestra la versión del programa.", "FICHERO",
          "\"Archivo Local\"", "Opciones:", "Argumentos:"})
        EXPECT_TRUE(read.text.contains(QString::fromUtf8(shown))) << shown << "\n" << read.text.toStdString();
    // These are Qt's standard options. The first test shows they are accepted and skipped; the
    // help must not list them.
    for (const char* hidden : {"-style", "-platform", "-reverse"})
        EXPECT_FALSE(read.text.contains(QString::fromUtf8(hidden))) << hidden;
}

// The window as the program builds it, with the desktop's dialogs and message boxes recorded.
class FileAtStart : public testing::Test {
protected:
    // With the data-server variable unset, the environment of the test run cannot change the
    // catalog's addresses.
    void SetUp() override
    {
        qunsetenv(settings::kDataServerVariable);
        // The window is shown so that showFileAtStart acts on a visible window, and so isVisible
        // and isEnabled can be checked afterwards.
        window.show();
    }

    // Writes the bytes into the temporary folder and returns the full path. A failed open is
    // reported as a test failure, but the path is still returned.
    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }

    // The tree's model is rendered as lines, nested nodes indented by two spaces per level, as the
    // expected list in the first test shows.
    QStringList tree() const { return test::treeLines(*window.tvDatos->model()); }

    // Members are built in declaration order, so the fake desktop services exist before the window
    // is constructed, and the window is destroyed first.
    QTemporaryDir dir;
    test::FakeDesktopServices desktop;
    TfConsultaNet window;
};

// One day with two currencies. In the tree its rates appear with a decimal comma, for example
// 1.1776 becomes "1,1776".
const QByteArray dailyDocument = R"(<?xml version="1.0" encoding="UTF-8"?>
<gesmes:Envelope xmlns:gesmes="http://www.gesmes.org/xml/2002-08-01" xmlns="http://www.ecb.int/vocabulary/2002-08-01/eurofxref">
  <gesmes:subject>Reference rates</gesmes:subject>
  <Cube><Cube time="2026-07-06"><Cube currency="USD" rate="1.1776"/><Cube currency="JPY" rate="169.84"/></Cube></Cube>
</gesmes:Envelope>
)";

TEST_F(FileAtStart, ShowsTheFileOnTheConsultPageOfTheFirstRowWithoutAskingForIt)
{
    // A name with spaces and a non-ASCII letter, which must come back unchanged as the tree's top
    // node.
    const QString path = writeFile(QStringLiteral("diario del día.xml"), dailyDocument);
    window.cdsDatos->next(); // even when another row had become current, the file is read for the first

    showFileAtStart(window, path);

    // TabSheet1 is the consult page; the window starts on the about page, TabSheet2.
    EXPECT_EQ(window.pcConsulta->currentWidget(), window.TabSheet1);
    EXPECT_TRUE(window.ckbALocal->isChecked());
    EXPECT_EQ(window.cdsDatos->recNo(), 1);
    // No open dialog is shown: the file stands in for the dialog's answer.
    EXPECT_TRUE(desktop.openDialogTitles.isEmpty());
    EXPECT_TRUE(desktop.messages.empty()) << desktop.lastMessage().toStdString();
    // The first row shows dates with the rate of each currency; the top node is the file's path.
    EXPECT_EQ(tree(), QStringList({path, "  2026-07-06", "    USD = 1,1776", "    JPY = 169,84"}));
    EXPECT_TRUE(window.isEnabled());
    // A depth of zero means every busy indication that began while reading has ended.
    EXPECT_EQ(desktop.busyDepth, 0);

    // The file answered the open dialog once: the next fetch asks the user as usual.
    desktop.openAnswers = {std::nullopt};
    window.btProcesarXML->click();
    EXPECT_EQ(desktop.openDialogTitles, QStringList{QStringLiteral("Cargar")});
    // After the cancelled dialog, the tree still shows the file read at start.
    EXPECT_EQ(tree().value(0), path);
}

TEST_F(FileAtStart, AFileThatCannotBeReadGivesTheUsualMessageAndTheWindowStays)
{
    // Three inputs fail in different ways: a file that does not exist, XML cut off inside an
    // element, and a folder instead of a file.
    const QString missing = dir.filePath(QStringLiteral("no-existe.xml"));
    const QString broken = writeFile(QStringLiteral("roto.xml"), "<Envelope><Cube>");
    for (const QString& path : {missing, broken, dir.path()}) {
        SCOPED_TRACE(path.toStdString());
        // The recorder is cleared for each path, so the size check counts only this path's
        // message.
        desktop.clear();
        showFileAtStart(window, path);
        ASSERT_EQ(desktop.messages.size(), 1u);
        // The message names the file that failed, not the catalog row's address.
        EXPECT_TRUE(desktop.lastMessage().startsWith(QStringLiteral("Error al descargar el archivo \"") +
                                                     path + QStringLiteral("\"!!\nError: ")))
            << desktop.lastMessage().toStdString();
        EXPECT_TRUE(window.ckbNPEspecial->isChecked()); // nothing read: the plain tree
        EXPECT_TRUE(window.isVisible());
        EXPECT_TRUE(window.isEnabled());
        // Even when reading fails, the tree's top node is the path that was tried.
        EXPECT_EQ(tree().value(0), path);
        EXPECT_TRUE(desktop.openDialogTitles.isEmpty());
    }
}

TEST_F(FileAtStart, TheRowIsChosenByWhatTheDocumentsFirst64KbHold)
{
    // A series document with observations. It selects row 4, the "MDC" row, where the currency
    // comes first in the tree.
    const QByteArray sdmx = "<?xml version='1.0'?><m:Message xmlns:m='urn:x'><DataSet>"
                            "<Series FREQ='D' CURRENCY='USD'><Obs TIME_PERIOD='2024-01-05' OBS_VALUE='1.09'/>"
                            "</Series></DataSet></m:Message>";
    // Rates behind more than 64 KB of comment: the start alone decides, and it holds none.
    const QByteArray late = "<r><!--" + QByteArray(70 * 1024, 'x') +
                            "--><Cube time='2024-01-05'>"
                            "<Cube currency='USD' rate='1.09'/></Cube></r>";
    // recNo is the row the document must select; noProcesado is whether the plain-tree box must
    // end up checked.
    const struct {
        const char* name;
        QByteArray bytes;
        int recNo;
        bool noProcesado;
        QString firstChild; // the tree's first node under the top node
    } cases[] = {
        {"daily", dailyDocument, 1, false, "2026-07-06"},
        {"sdmx", sdmx, 4, false, "USD"},
        {"cut", dailyDocument.left(dailyDocument.indexOf("JPY")), 1, false, "2026-07-06"},
        {"other", "<catalogo><libro titulo='A'/></catalogo>", 1, true, "catalogo ()"},
        {"days without rates", "<r><Cube time='2024-01-05'/></r>", 1, true, "r ()"},
        {"series without obs", "<r><Series CURRENCY='USD'/></r>", 1, true, "r ()"},
        {"late", late, 1, true, ""},
    };
    // The "cut" case stops before "JPY" and still selects the daily row, because the day and the
    // USD rate already sit in the document's start.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        desktop.clear();
        // Every case starts from row 3, so a result of 1 or 4 shows that the document set the row
        // and did not just leave it where it was.
        window.cdsDatos->setRecNo(3);
        // The box is set opposite to the expected value, so each case must change it for the check
        // to pass.
        window.ckbNPEspecial->setChecked(!c.noProcesado);
        showFileAtStart(window, writeFile(QString::fromLatin1(c.name) + QStringLiteral(".xml"), c.bytes));
        EXPECT_EQ(window.cdsDatos->recNo(), c.recNo);
        EXPECT_EQ(window.ckbNPEspecial->isChecked(), c.noProcesado);
        // An empty firstChild skips the tree check; this applies to the "late" case.
        if (!c.firstChild.isEmpty()) {
            // value(1) is the first line under the top node; trimmed drops its indentation.
            EXPECT_EQ(tree().value(1).trimmed(), c.firstChild);
        }
    }
}

// The built program itself, started the way a terminal starts it.
struct RunCase {
    // Each case names the arguments, the expected exit code, a prefix of standard output (checked
    // only on success) and the exact text of standard error.
    const char* name;
    QStringList arguments;
    int exitStatus;
    QString output;
    QString error;
};

QProcess* startProgram(QProcess& process, const QStringList& arguments, bool withDisplay)
{
    // DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM are removed so the program finds no display.
    // With withDisplay, Qt's offscreen platform is set instead, so a window can be created on a
    // terminal.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    if (withDisplay)
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // A UTF-8 locale lets the guillemets and accented letters in the outputs decode the same way
    // on every machine.
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    process.setProcessEnvironment(env);
    // KVO_EXECUTABLE is a compile-time macro that holds the path of the built program.
    process.start(QStringLiteral(KVO_EXECUTABLE), arguments);
    return &process;
}

TEST(ProgramCommandLine, AnswersOnATerminalWithoutADisplay)
{
    const RunCase cases[] = {
        {"help", {"--help"}, 0, "Uso: ", {}},
        {"version", {"--version"}, 0, title + " 1.0.3.0\n", {}},
        {"unknown option", {"--abrir"}, 2, {}, unknownOption.arg("--abrir") + "\n"},
        {"two files", {"a.xml", "b.xml"}, 2, {}, "kvo: sobra «b.xml»: se abre un solo fichero\n"},
    };
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.name);
        QProcess process;
        // These runs have no display, so help, version and refusals must finish without ever
        // creating a window.
        startProgram(process, c.arguments, false);
        ASSERT_TRUE(process.waitForFinished(30000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), c.exitStatus);
        const QString out = QString::fromUtf8(process.readAllStandardOutput());
        const QString err = QString::fromUtf8(process.readAllStandardError());
        // Refused runs must write nothing to standard output; successful ones need only start with
        // the expected text.
        if (c.exitStatus == 0)
            EXPECT_TRUE(out.startsWith(c.output)) << out.toStdString();
        else
            EXPECT_EQ(out, QString());
        EXPECT_EQ(err, c.error);
    }
}

TEST(ProgramCommandLine, AFileOrNoneStartsTheWindowAndItStaysOpen)
{
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("daily.xml")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(dailyDocument);
    // The file is closed so its bytes are on disk before the child process reads it.
    file.close();
    // Three argument lists: none, an existing file, and a file that does not exist.
    for (const QStringList& arguments : {QStringList{}, QStringList{file.fileName()},
                                         QStringList{dir.filePath(QStringLiteral("no-existe.xml"))}}) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        QProcess process;
        startProgram(process, arguments, true);
        ASSERT_TRUE(process.waitForStarted(30000));
        // Still running after its start (the message about a missing file waits for the user).
        EXPECT_FALSE(process.waitForFinished(1500)) << process.readAllStandardError().toStdString();
        // The program does not exit on its own, so it is killed and then waited for before the
        // QProcess is destroyed.
        process.kill();
        process.waitForFinished(30000);
    }
}

} // namespace
} // namespace kvo::app
