/*
 * A modal editor for the user's own data sources. The given rows are copied into an in-memory
 * dataset shown in an editable grid. Only Aceptar turns them back into OwnSource values, checks
 * them against rules_ and writes them to the path set by setSaveTarget, so that call belongs
 * before the dialog runs. The template menu adds rows with fixed codes, descriptions and portal
 * keys, refusing a code that is shipped or already listed. eventFilter adds rows on Insert and on
 * Down past the last row. Dataset errors are caught by reported and shown as messages, so a failed
 * append or post leaves the dialog open.
 */
#include "app/fuentes_propias.h"

#include "app/catalog_grid.h"
#include "app/fonts.h"
#include "grid/client_dataset_grid.h"
#include "platform/data/data_source.h"
#include "platform/data/dataset.h"
#include "platform/data/widgets/char_case.h"
#include "platform/ui/desktop_services.h"
#include "platform/user_error.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace kvo::app {

namespace {

const QString kPublisher = QStringLiteral("Banco Central Europeo");

QStringList sourceFieldNames()
{
    // Field names in ownSourceFields order, the same order fill and rows use to map each column to
    // its member.
    QStringList names;
    for (const OwnSourceField& f : ownSourceFields())
        names << QString::fromLatin1(f.name);
    return names;
}

// Shows an error of the dataset or of the program as one message; false when there was one.
template <class F> bool reported(QWidget* parent, F&& f)
{
    // A UserError shows its own message and any other std::exception its what() text. Exceptions
    // not derived from std::exception are not caught here.
    try {
        f();
        return true;
    } catch (const std::exception& e) {
        const auto* user = dynamic_cast<const UserError*>(&e);
        ui::desktop().error(user ? user->message() : QString::fromUtf8(e.what()), parent);
        return false;
    }
}

} // namespace

QString dataPortalAddress(const QString& key)
{
    // The key is placed between the service path and the format query as it stands, with no
    // escaping.
    return QStringLiteral("https://data-api.ecb.europa.eu/service/data/EXR/") + key +
           QStringLiteral("?format=structurespecificdata");
}

SourceTemplate monthlyTemplate()
{
    return {QStringLiteral("ECB_EXR_M"),
            QStringLiteral("Cambio medio mensual del euro, BCE (portal de datos)"),
            QStringLiteral("M..EUR.SP00.A")};
}

SourceTemplate yearlyTemplate()
{
    return {QStringLiteral("ECB_EXR_A"), QStringLiteral("Cambio medio anual del euro, BCE (portal de datos)"),
            QStringLiteral("A..EUR.SP00.A")};
}

SourceTemplate dailyTemplate(const QString& currency)
{
    // The currency is appended to the code, so each currency's daily template has its own code:
    // USD and JPY can both be added.
    return {QStringLiteral("ECB_EXR_D_") + currency,
            QStringLiteral("Cambio diario del euro frente a una moneda desde 1999, BCE (portal de datos)"),
            QStringLiteral("D.%1.EUR.SP00.A").arg(currency)};
}

TfFuentesPropias::TfFuentesPropias(const CatalogTables& lookups, const std::vector<OwnSource>& rows,
                                   QWidget* parent)
    : QDialog(parent), rules_(ownSourcesRules())
{
    setObjectName(QStringLiteral("TfFuentesPropias"));
    setWindowTitle(QStringLiteral("Fuentes propias"));
    setModal(true);
    setSizeGripEnabled(true);
    setFont(formFont());

    // The dataset and the grid are built before fill, which writes into cdsFuentes.
    buildGrid(lookups);
    fill(rows);

    btPlantillas = new QPushButton(QStringLiteral("Plantillas del BCE"), this);
    btPlantillas->setObjectName(QStringLiteral("btPlantillas"));
    btPlantillas->setAutoDefault(false);
    pmPlantillas = new QMenu(btPlantillas);
    pmPlantillas->setObjectName(QStringLiteral("pmPlantillas"));
    // Each action captures its template by value, so the menu keeps working after these
    // temporaries are gone.
    for (const SourceTemplate& t : {monthlyTemplate(), yearlyTemplate()})
        connect(pmPlantillas->addAction(t.description), &QAction::triggered, this,
                [this, t] { addTemplate(t); });
    // The daily template built with an empty currency is used only for its menu text; the currency
    // is asked for when the action is chosen.
    connect(pmPlantillas->addAction(dailyTemplate(QString()).description + QStringLiteral("...")),
            &QAction::triggered, this, &TfFuentesPropias::addDailyTemplate);
    btPlantillas->setMenu(pmPlantillas);

    btAceptar = new QPushButton(QStringLiteral("&Aceptar"), this);
    btAceptar->setObjectName(QStringLiteral("btAceptar"));
    btCancelar = new QPushButton(QStringLiteral("&Cancelar"), this);
    btCancelar->setObjectName(QStringLiteral("btCancelar"));
    // Enter belongs to the grid's cells: no button is pressed by it.
    for (QPushButton* b : {btAceptar, btCancelar})
        b->setAutoDefault(false);
    connect(btAceptar, &QPushButton::clicked, this, &TfFuentesPropias::btAceptarClick);
    connect(btCancelar, &QPushButton::clicked, this, &TfFuentesPropias::btCancelarClick);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btPlantillas);
    buttons->addStretch();
    buttons->addWidget(btAceptar);
    buttons->addWidget(btCancelar);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(cdsgFuentes, 1);
    layout->addLayout(buttons);
    resize(900, 420);
    cdsgFuentes->setFocus();
}

TfFuentesPropias::~TfFuentesPropias()
{
    // The grid lets go of its dataset before the dataset goes.
    delete cdsgFuentes;
    cdsgFuentes = nullptr;
}

void TfFuentesPropias::buildGrid(const CatalogTables& lookups)
{
    // A child of the dialog, which owns it.
    cdsFuentes = new data::Dataset(this);
    cdsFuentes->setObjectName(QStringLiteral("cdsFuentes"));
    // No field is required here: Aceptar checks the rows and names the first one that lacks something.
    addSourceFields(*cdsFuentes, lookups, sourceFieldNames(), false);
    // A new row, typed or pasted, starts as a currency rate in XML with no special processing; what
    // the paste gives replaces these.
    cdsFuentes->setOnNewRecord([](data::Dataset& d) {
        d.fieldByName(QStringLiteral("ID_TIPO_DATO_NET"))->setAsString(QStringLiteral("CM"));
        d.fieldByName(QStringLiteral("ID_FORMATO_ARCHIVO"))->setAsString(QStringLiteral("xml"));
        d.fieldByName(QStringLiteral("ID_PROCESADO_DATO_NET"))->setAsString(QStringLiteral("NDF"));
    });
    // Opened only after its fields and the new-record hook are set.
    cdsFuentes->open();
    dsFuentes = new data::DataSource(cdsFuentes, this);
    dsFuentes->setObjectName(QStringLiteral("dsFuentes"));
    dsFuentes->setAutoEdit(true);

    // Tab moves between cells while typing rows; a new row nothing was typed into is dropped on
    // leaving it, not on leaving the grid (a click on Aceptar keeps the row being typed).
    const std::vector<CatalogColumn> shown = {
        {QStringLiteral("ID_DATO_NET")},
        {QStringLiteral("DATO_NET"), 300},
        {QStringLiteral("RUTA_ARCHIVO"), 380, true},
        {QStringLiteral("ID_TIPO_DATO_NET")},
        {QStringLiteral("L_TIPO_DATO_NET"), 120},
        {QStringLiteral("ORGANISMO"), 160},
        {QStringLiteral("ID_FORMATO_ARCHIVO")},
        {QStringLiteral("L_FORMATO"), 120},
        {QStringLiteral("ID_PROCESADO_DATO_NET")},
        {QStringLiteral("L_PROCESADO_DATO_NET"), 160},
    };
    cdsgFuentes =
        createSourcesGrid(dsFuentes, shown,
                          grid::dgEditing | grid::dgTitles | grid::dgIndicator | grid::dgColumnResize |
                              grid::dgColLines | grid::dgRowLines | grid::dgTabs | grid::dgConfirmDelete,
                          this);
    cdsgFuentes->setObjectName(QStringLiteral("cdsgFuentes"));
    // Down on the last row starts a new one, Insert one before the current row.
    cdsgFuentes->installEventFilter(this);
}

void TfFuentesPropias::fill(const std::vector<OwnSource>& rows)
{
    // Held for the whole loop and the move to the first row.
    data::DisabledControls quiet(*cdsFuentes);
    const std::vector<OwnSourceField>& fields = ownSourceFields();
    QVariantList record;
    for (const OwnSource& row : rows) {
        record.clear();
        for (const OwnSourceField& f : fields) {
            const QString& value = row.*(f.member);
            // An empty member is stored as a null field, not as an empty string.
            record.append(value.isEmpty() ? QVariant() : QVariant(value));
        }
        cdsFuentes->appendRecord(record);
    }
    // The grid starts on the first row rather than the last one appended.
    cdsFuentes->first();
}

void TfFuentesPropias::setSaveTarget(const QString& path, bool keepBackup)
{
    path_ = path;
    keepBackup_ = keepBackup;
}

std::vector<OwnSource> TfFuentesPropias::rows() const
{
    // Filled one column at a time, through each field's member pointer. Aceptar calls this only
    // after clearing any filter, so every row is read.
    std::vector<OwnSource> out;
    const int count = cdsFuentes->recordCount();
    out.resize(static_cast<std::size_t>(count));
    for (const OwnSourceField& f : ownSourceFields()) {
        const data::Field* field = cdsFuentes->fieldByName(QString::fromLatin1(f.name));
        for (int r = 0; r < count; ++r)
            out[static_cast<std::size_t>(r)].*(f.member) = field->asStringAt(r);
    }
    return out;
}

bool TfFuentesPropias::hasCode(const QString& code) const
{
    // Both sides are case-folded, so "ecb_exr_m" counts as taken by "ECB_EXR_M". Shipped codes are
    // checked before the rows in the grid.
    const QString folded = code.toCaseFolded();
    for (const QString& shipped : rules_.shippedCodes) {
        if (shipped.toCaseFolded() == folded)
            return true;
    }
    const data::Field* id = cdsFuentes->fieldByName(QStringLiteral("ID_DATO_NET"));
    for (int r = 0; r < cdsFuentes->recordCount(); ++r) {
        if (id->asStringAt(r).toCaseFolded() == folded)
            return true;
    }
    return false;
}

void TfFuentesPropias::btAceptarClick()
{
    // Focus on the button closes an open cell editor with its text, then the row being typed is posted.
    btAceptar->setFocus();
    if (!reported(this, [&] {
            if (cdsFuentes->filtered())
                cdsFuentes->setFiltered(false); // every row is saved, so every row is checked
            cdsFuentes->checkBrowseMode();
        }))
        return;
    const std::vector<OwnSource> current = rows();
    const OwnSourceProblem problem = checkOwnSources(current, rules_);
    // row counts from 0 and is negative when nothing is wrong; setRecNo counts from 1, hence the +
    // 1.
    if (problem.row >= 0) {
        ui::desktop().error(problem.message, this);
        cdsFuentes->setRecNo(problem.row + 1);
        // A field with no grid column gives a negative column, and then only the row is selected.
        const int column = cdsgFuentes->FindFieldColumn(cdsFuentes->fieldByName(problem.field));
        if (column >= 0)
            cdsgFuentes->setSelectedIndex(column);
        cdsgFuentes->setFocus();
        return;
    }
    // An empty text means the file was written. Any other text is the reason, and the dialog stays
    // open with the rows as typed.
    const QString failure = writeOwnSources(path_, current, keepBackup_);
    if (!failure.isEmpty()) {
        ui::desktop().error(
            QStringLiteral("No se pudieron guardar las fuentes propias en \"%1\": %2").arg(path_, failure),
            this);
        return;
    }
    // saved_ changes only after a successful write.
    saved_ = current;
    accept();
}

void TfFuentesPropias::btCancelarClick()
{
    reject();
}

void TfFuentesPropias::addTemplate(const SourceTemplate& source)
{
    // Refused before the dataset is touched, so the existing row keeps its values.
    if (hasCode(source.code)) {
        ui::desktop().information(QStringLiteral("La fuente \"%1\" ya está en la lista").arg(source.code),
                                  this);
        return;
    }
    reported(this, [&] {
        // Any row being typed is settled first, so the template gets a row of its own.
        cdsFuentes->checkBrowseMode();
        cdsFuentes->append();
        const auto set = [&](const char* name, const QString& value) {
            cdsFuentes->fieldByName(QString::fromLatin1(name))->setAsString(value);
        };
        set("ID_DATO_NET", source.code);
        set("DATO_NET", source.description);
        set("RUTA_ARCHIVO", dataPortalAddress(source.key));
        set("ID_TIPO_DATO_NET", QStringLiteral("CM"));
        set("ORGANISMO", kPublisher);
        set("ID_FORMATO_ARCHIVO", QStringLiteral("xml"));
        set("ID_PROCESADO_DATO_NET", QStringLiteral("MDC"));
        // Posted at once, since the row is complete; a failure is reported instead of the row
        // being left open.
        cdsFuentes->post();
    });
}

void TfFuentesPropias::addDailyTemplate()
{
    QInputDialog ask(this);
    ask.setObjectName(QStringLiteral("idMoneda"));
    ask.setWindowTitle(QStringLiteral("Plantillas del BCE"));
    ask.setLabelText(QStringLiteral("Moneda (tres letras, por ejemplo USD):"));
    ask.setInputMode(QInputDialog::TextInput);
    ask.setOkButtonText(QStringLiteral("&Aceptar"));
    ask.setCancelButtonText(QStringLiteral("&Cancelar"));
    // The dialog builds its line edit and buttons when first shown; ask for them once they exist.
    ask.setTextValue(QString());
    // If no line edit is found the dialog still works, only without the three-character limit and
    // the upper case.
    if (auto* edit = ask.findChild<QLineEdit*>()) {
        edit->setMaxLength(3);
        edit->setValidator(new data::CharCaseValidator(data::CharCase::Upper, edit));
    }
    // Anchored at both ends: exactly three capitals and nothing else.
    const QRegularExpression threeLetters(QStringLiteral("^[A-Z]{3}$"));
    auto allowOk = [&](const QString& text) {
        if (auto* box = ask.findChild<QDialogButtonBox*>()) {
            if (QPushButton* ok = box->button(QDialogButtonBox::Ok))
                ok->setEnabled(threeLetters.match(text).hasMatch());
        }
    };
    connect(&ask, &QInputDialog::textValueChanged, &ask, allowOk);
    // Called once by hand so that OK starts disabled on the empty text.
    allowOk(QString());
    if (ask.exec() != QDialog::Accepted)
        return;
    // toUpper and the second match also cover text that reached the dialog without going through
    // the validator.
    const QString currency = ask.textValue().toUpper();
    if (!threeLetters.match(currency).hasMatch())
        return;
    addTemplate(dailyTemplate(currency));
}

bool TfFuentesPropias::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != cdsgFuentes || event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    // With any modifier the key is left to the grid; returning false passes it on.
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier))
        return false;
    data::Dataset& d = *cdsFuentes;
    if (key->key() == Qt::Key_Insert) {
        // The key is consumed even when insert fails and its error is shown.
        reported(this, [&] { d.insert(); });
        return true;
    }
    // recNo counts from 1, so recNo >= recordCount means the last row; an empty dataset also
    // counts as being past the end.
    if (key->key() == Qt::Key_Down && (d.isEmpty() || d.recNo() >= d.recordCount())) {
        // A new row nothing was typed into yet is not followed by another.
        if (d.state() == data::dsInsert && !d.modified())
            return true;
        // Consumed either way, so the grid never moves past the last row on its own.
        reported(this, [&] { d.append(); });
        return true;
    }
    return false;
}

} // namespace kvo::app
