#include "app/command_line.h"

#include "app/consulta_net.h"
#include "app/kvo_application.h"
#include "app/page_control.h"
#include "app/retrieval/document_shape.h"
#include "app/version.h"
#include "platform/data/dataset.h"
#include "platform/data/field.h"
#include "platform/ui/desktop_services.h"

#include <QCheckBox>
#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>

namespace kvo::app {

namespace {

// Options that QGuiApplication and QApplication take out of the arguments themselves. They are known
// here so that "kvo -style fusion FICHERO" names FICHERO and not "fusion", and so that they are not
// refused as unknown before the application object has seen them.
const char* const qtOptionsWithValue[] = {
    "style",         "stylesheet", "qmljsdebugger",   "platform",    "platformpluginpath",
    "platformtheme", "plugin",     "qwindowgeometry", "qwindowicon", "qwindowtitle",
    "session",       "display",    "geometry",        "dialogs",     "fontengine"};
const char* const qtFlags[] = {"widgetcount", "reverse"};

void addQtOption(QCommandLineParser& parser, const QString& name, const QString& valueName)
{
    parser.addOption(QCommandLineOption(name, QString(), valueName));
}

// The argument as the user typed it for an option that the parser names without its dashes.
QString typedOption(const QStringList& arguments, const QString& name)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QLatin1String("--"))
            break;
        if (!argument.startsWith(QLatin1Char('-')))
            continue;
        const QString bare = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
        if (bare.section(QLatin1Char('='), 0, 0) == name)
            return argument.section(QLatin1Char('='), 0, 0);
    }
    return name;
}

// Written out rather than generated, so that it reads the same whatever the program was started as
// and whether Qt's own Spanish texts are installed or not.
QString helpText()
{
    return QStringLiteral(
               "Uso: kvo [opciones] [FICHERO]\n"
               "%1\n"
               "\n"
               "Opciones:\n"
               "  -h, --help     Muestra esta ayuda.\n"
               "  -v, --version  Muestra la versión del programa.\n"
               "\n"
               "Argumentos:\n"
               "  FICHERO        Documento XML que se muestra al empezar, como si se hubiera\n"
               "                 elegido con \"Archivo Local\" para la primera fila del catálogo.\n")
        .arg(QString::fromUtf8(kApplicationTitle));
}

CommandLine refused(const QString& why)
{
    return {CommandLine::Outcome::Refused, QStringLiteral("kvo: ") + why, {}};
}

// Answers the open dialog once with a file named beforehand; everything else goes to the services that
// were in use.
class PresetOpenDialog final : public ui::DesktopServices {
public:
    explicit PresetOpenDialog(QString file) : next_(ui::desktop()), file_(std::move(file)) {}

    void showMessage(ui::MessageKind kind, const QString& text, QWidget* parent) override
    {
        next_.showMessage(kind, text, parent);
    }
    bool askYesNo(const QString& text, QWidget* parent) override { return next_.askYesNo(text, parent); }
    bool askYesNoDefaultNo(const QString& text, QWidget* parent) override
    {
        return next_.askYesNoDefaultNo(text, parent);
    }
    std::optional<QString> openFileName(const QString& title, QWidget* parent) override
    {
        if (answered_)
            return next_.openFileName(title, parent);
        answered_ = true;
        return file_;
    }
    std::optional<QString> saveFileName(const QString& title, QWidget* parent,
                                        const ui::SaveSuggestion& suggestion) override
    {
        return next_.saveFileName(title, parent, suggestion);
    }
    bool openUrl(const QUrl& url) override { return next_.openUrl(url); }
    void pushBusyCursor() override { next_.pushBusyCursor(); }
    void popBusyCursor() override { next_.popBusyCursor(); }

private:
    ui::DesktopServices& next_;
    QString file_;
    bool answered_ = false;
};

} // namespace

CommandLine readCommandLine(const QStringList& arguments)
{
    QCommandLineParser parser;
    // Qt's own options are single-dash words ("-style"), not bundles of letters.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")});
    parser.addOption(help);
    parser.addOption(version);
    for (const char* name : qtOptionsWithValue)
        addQtOption(parser, QString::fromLatin1(name), QStringLiteral("valor"));
    for (const char* name : qtFlags)
        addQtOption(parser, QString::fromLatin1(name), QString());

    const bool parsed = parser.parse(arguments);
    if (!parsed) {
        const QStringList unknown = parser.unknownOptionNames();
        if (!unknown.isEmpty())
            return refused(QStringLiteral("opción desconocida «%1» (kvo --help muestra las opciones)")
                               .arg(typedOption(arguments, unknown.first())));
        return refused(parser.errorText());
    }
    if (parser.isSet(help))
        return {CommandLine::Outcome::Answered, helpText(), {}};
    if (parser.isSet(version))
        return {CommandLine::Outcome::Answered,
                QStringLiteral("%1 %2\n").arg(QString::fromUtf8(kApplicationTitle),
                                              QString::fromLatin1(kVersion)),
                {}};

    const QStringList files = parser.positionalArguments();
    if (files.size() > 1)
        return refused(QStringLiteral("sobra «%1»: se abre un solo fichero").arg(files[1]));
    if (files.isEmpty())
        return {};
    if (files[0].isEmpty())
        return refused(QStringLiteral("el nombre del fichero está vacío"));
    return {CommandLine::Outcome::Start, {}, QFileInfo(files[0]).absoluteFilePath()};
}

namespace {

// The first catalog row that converts a document of that shape; -1 for none.
int rowForShape(const data::Dataset& catalog, const retrieval::DocumentShape& shape)
{
    const char* code = shape.dateFirst ? "DMC" : shape.currencyFirst ? "MDC" : nullptr;
    if (!code)
        return -1;
    const data::Field* processing = catalog.findField(QStringLiteral("ID_PROCESADO_DATO_NET"));
    if (!processing || !catalog.active())
        return -1;
    for (int row = 0; row < catalog.recordCount(); ++row)
        if (!processing->isNullAt(row) && processing->asStringAt(row) == QLatin1String(code))
            return row;
    return -1;
}

} // namespace

void showFileAtStart(TfConsultaNet& window, const QString& file)
{
    // The document's start tells how it is written: rates by date, rates by currency, or anything
    // else, shown as its plain tree. A file that cannot be read is left to the fetch to report.
    retrieval::DocumentShape shape;
    QFile f(file);
    if (f.open(QIODevice::ReadOnly))
        shape = retrieval::shapeOfStart(f.read(retrieval::kShapeSniffBytes));
    const int row = rowForShape(*window.cdsDatos, shape);
    window.pcConsulta->setCurrentWidget(window.TabSheet1);
    window.cdsDatos->setRecNo(row >= 0 ? row + 1 : 1);
    window.ckbNPEspecial->setChecked(row < 0);
    window.ckbALocal->setChecked(true);
    PresetOpenDialog chosen(file);
    ui::ScopedDesktopServices answering(chosen);
    window.btProcesarXMLClick();
}

} // namespace kvo::app
