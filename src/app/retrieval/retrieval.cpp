// Fetch-and-show, expand/collapse, save, and the transfer progress display.
#include "app/retrieval/retrieval.h"

#include "app/retrieval/document_cache.h"
#include "app/retrieval/document_file.h"
#include "app/retrieval/document_shape.h"
#include "platform/ui/desktop_services.h"
#include "platform/xml/xml_document.h"
#include "platform/xml/xml_text.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTemporaryFile>
#include <QTreeView>
#include <limits>

namespace kvo::retrieval {

namespace {

const char* const tagProperty = "tag";

// While a command runs, its window cannot be closed and takes no input. Escape or the window's close
// button are the user's way out of a transfer that takes too long: both ask whether to end it.
class TransferInterrupter final : public QObject {
public:
    TransferInterrupter(QWidget* window, std::function<void()> request)
        : window_(window), request_(std::move(request))
    {
        qApp->installEventFilter(this);
    }
    ~TransferInterrupter() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        if (!window_ || !receiver->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(receiver);
        if (event->type() == QEvent::Close && widget == window_) {
            event->ignore();
            request_();
            return true;
        }
        if (event->type() == QEvent::KeyPress && widget->window() == window_ &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            request_();
            return true;
        }
        return false;
    }

private:
    QPointer<QWidget> window_;
    std::function<void()> request_;
};

// The busy state of a command: hourglass, window disabled and not closable; all restored on every
// way out. A stop request (Escape, the close button) goes to `interrupt`.
class BusyState {
public:
    BusyState(QWidget* window, std::function<void()> interrupt)
        : window_(window), interrupter_(window, std::move(interrupt))
    {
        if (window_) {
            // Disabling the window takes the focus from its control; the user finds it where it was.
            QWidget* focus = QApplication::focusWidget();
            if (focus && (focus == window_ || window_->isAncestorOf(focus)))
                focus_ = focus;
            window_->setEnabled(false);
        }
    }
    ~BusyState()
    {
        if (window_) {
            window_->setEnabled(true);
            if (focus_ && focus_->isEnabled() && focus_->isVisible())
                focus_->setFocus(Qt::OtherFocusReason);
        }
    }
    BusyState(const BusyState&) = delete;
    BusyState& operator=(const BusyState&) = delete;

private:
    ui::BusyCursor cursor_;
    QPointer<QWidget> window_;
    QPointer<QWidget> focus_;
    TransferInterrupter interrupter_;
};

// The tree's drawing suspended while it is rebuilt, resumed on every way out.
class TreeUpdateSuspension {
public:
    explicit TreeUpdateSuspension(QWidget* tree) : tree_(tree)
    {
        if (tree_)
            tree_->setUpdatesEnabled(false);
    }
    ~TreeUpdateSuspension()
    {
        if (tree_)
            tree_->setUpdatesEnabled(true);
    }
    TreeUpdateSuspension(const TreeUpdateSuspension&) = delete;
    TreeUpdateSuspension& operator=(const TreeUpdateSuspension&) = delete;

private:
    QPointer<QWidget> tree_;
};

QString downloadError(const QString& address, const QString& message)
{
    return QStringLiteral("Error al descargar el archivo \"") + address + QStringLiteral("\"!!\nError: ") +
           message;
}

} // namespace

QString suggestedDocumentName(const QString& address)
{
    // The last step of the address's path, without query or fragment; a local path works the same.
    const QUrl url(address);
    QString name = (url.isValid() && !url.isRelative() ? url.path() : address).section(QLatin1Char('/'), -1);
    name = name.section(QLatin1Char('\\'), -1);
    return name.isEmpty() ? QStringLiteral("documento.xml") : name;
}

TRetrieval::TRetrieval(const RetrievalWidgets& widgets, std::function<CatalogRow()> currentRow,
                       QObject* parent)
    : QObject(parent), w_{widgets.window,     widgets.tvDatos,   widgets.ProgressBar1,
                          widgets.lblSize,    widgets.ckbALocal, widgets.ckbNPEspecial,
                          widgets.ckbFMoneda, widgets.eMoneda,   widgets.btExpandTV},
      currentRow_(std::move(currentRow))
{
    if (w_.tvDatos) {
        setupTreeView(*w_.tvDatos, model_);
        if (!w_.tvDatos->property(tagProperty).isValid())
            w_.tvDatos->setProperty(tagProperty, 0);
    }
    connect(&http_, &net::HttpClient::workBegin, this, &TRetrieval::IdHTTP1WorkBegin);
    connect(&http_, &net::HttpClient::work, this, &TRetrieval::IdHTTP1Work);
    connect(&http_, &net::HttpClient::workEnd, this, &TRetrieval::IdHTTP1WorkEnd);
}

TRetrieval::~TRetrieval()
{
    if (w_.tvDatos && w_.tvDatos->model() == &model_)
        w_.tvDatos->setModel(nullptr);
}

int TRetrieval::treeTag() const
{
    return w_.tvDatos ? w_.tvDatos->property(tagProperty).toInt() : 0;
}

ConversionOptions TRetrieval::conversionOptions() const
{
    const CatalogRow row = currentRow_();
    ConversionOptions options;
    options.mode =
        conversionModeFor(row.ID_PROCESADO_DATO_NET, w_.ckbNPEspecial && w_.ckbNPEspecial->isChecked());
    options.filterChecked = w_.ckbFMoneda && w_.ckbFMoneda->isChecked();
    options.filterText = w_.eMoneda ? w_.eMoneda->text() : QString();
    return options;
}

void TRetrieval::ProcesarElementoXML(xml::XmlDocument::Id element, TreeData& tree, TreeData::Node parent)
{
    XmlTreeConversion(xml_, tree, conversionOptions()).convert(element, parent);
}

namespace {

// Whether the currency filter left rates out of the tree shown.
bool currencyFiltered(const ConversionOptions& shown)
{
    return shown.filterChecked && !shown.filterText.isEmpty() && shown.mode == ConversionMode::DateFirst;
}

} // namespace

RatesPivotResult TRetrieval::pivotUnfilteredRates(data::Dataset& target) const
{
    if (currencyFiltered(shown_.options))
        return pivotDateFirstRates(xml_, target);
    return pivotRates(model_.tree(), shown_.options.mode, target);
}

const TreeData& TRetrieval::unfilteredTree(TreeData& scratch) const
{
    const ConversionOptions& shown = shown_.options;
    if (!currencyFiltered(shown))
        return model_.tree();
    ConversionOptions options = shown;
    options.filterChecked = false;
    scratch = TreeData{};
    const TreeData& tree = model_.tree();
    const std::string_view top = tree.topLevelCount() > 0 ? tree.text(tree.topLevel(0)) : std::string_view{};
    XmlTreeConversion(xml_, scratch, options).convert(xml_.root(), scratch.addNode(TreeData::NoParent, top));
    scratch.finish();
    return scratch;
}

void TRetrieval::btProcesarXMLClick()
{
    const CatalogRow row = currentRow_();
    if (!row.ID_DATO_NET) {
        ui::desktop().message(QStringLiteral("No hay dato configurado que mostrar!!"), w_.window);
        return;
    }
    if (!row.RUTA_ARCHIVO) {
        ui::desktop().message(QStringLiteral("No hay configurado fichero!!"), w_.window);
        return;
    }
    if (row.ID_FORMATO_ARCHIVO != QLatin1String("xml")) {
        ui::desktop().message(QStringLiteral("El fichero no está en formato xml!!"), w_.window);
        return;
    }
    const QString address = *row.RUTA_ARCHIVO;
    const bool local = w_.ckbALocal && w_.ckbALocal->isChecked();
    QString localFile;
    if (local) {
        const std::optional<QString> chosen = ui::desktop().openFileName(QStringLiteral("Cargar"), w_.window);
        if (!chosen)
            return;
        localFile = *chosen;
        if (localFile.isEmpty())
            return;
    }

    // Both end before the information about the document, so it shows over the finished tree.
    std::optional<BusyState> busy(std::in_place, w_.window, [this] { askToInterrupt(); });
    std::optional<TreeUpdateSuspension> suspended(std::in_place, w_.tvDatos);
    bool loaded = true;
    try {
        if (local) {
            xml_.loadFromFile(localFile);
        } else {
            // A failed download must not leave the previous document to be shown under this row.
            xml_.clear();
            fetchRow(*row.ID_DATO_NET, address);
        }
    } catch (const xml::XmlError& e) {
        // The message names what failed: the chosen file, not the row's address it stood in for.
        loaded = false;
        ui::desktop().message(downloadError(local ? localFile : address, e.message()), w_.window);
    } catch (const net::HttpError& e) {
        // Shown all the same when the user takes the row's kept copy instead.
        loaded = !local && reportFetchFailure(*row.ID_DATO_NET, address, e);
        if (local)
            ui::desktop().message(downloadError(address, e.message()), w_.window);
    }

    QString topText;
    if (!row.L_PROCESADO_TEXTO_RTV.isEmpty() && !local)
        topText = row.L_PROCESADO_TEXTO_RTV;
    else if (local)
        topText = localFile;
    else
        topText = address;
    TreeData tree;
    const TreeData::Node top = tree.addNode(TreeData::NoParent, topText.toStdString());
    ProcesarElementoXML(xml_.root(), tree, top);
    tree.finish();
    shown_.options = conversionOptions();
    shown_.description = local ? localFile : row.DATO_NET.value_or(address);
    shown_.hasContent = tree.childCount(top) > 0;
    model_.setTree(std::move(tree));
    // A rebuilt tree is shown collapsed: the toggle starts over, so one click always expands it.
    setToggle(false);
    emit treeShown();
    // A failed load has had its message; what it left is not judged again.
    const std::optional<QString> notice = loaded ? missingRatesNotice(row, shown_.options) : std::nullopt;
    suspended.reset();
    busy.reset();
    if (notice)
        ui::desktop().information(*notice, w_.window);
}

std::optional<QString> TRetrieval::missingRatesNotice(const CatalogRow& row,
                                                      const ConversionOptions& options) const
{
    bool any = true;
    if (options.mode == ConversionMode::DateFirst)
        any = hasDateFirstRates(xml_);
    else if (options.mode == ConversionMode::CurrencyFirst)
        any = hasCurrencyFirstRates(xml_);
    if (!any)
        return QStringLiteral("El documento no contiene cambios con la forma de esta fila (%1)")
            .arg(row.L_PROCESADO_DATO_NET);
    const bool filtering =
        options.mode == ConversionMode::DateFirst && options.filterChecked && !options.filterText.isEmpty();
    if (filtering && !hasDateFirstRates(xml_, options.filterText))
        return QStringLiteral("El documento no tiene cambios de %1").arg(options.filterText);
    return std::nullopt;
}

void TRetrieval::loadBody(const net::HttpBody& body)
{
    if (!xml_.loadFromDeclaredCharset(body.bytes, body.charset))
        xml_.loadFromBytes(body.bytes);
}

bool TRetrieval::loadKeptCopy(const DocumentCache& cache, const KeptCopy& copy)
{
    std::optional<QByteArray> bytes = cache.document(copy);
    if (!bytes)
        return false;
    try {
        net::HttpBody body;
        body.bytes = std::move(*bytes);
        body.charset = copy.charset;
        loadBody(body);
        return true;
    } catch (const xml::XmlError&) {
        xml_.clear();
        return false;
    }
}

void TRetrieval::fetchRow(const QString& code, const QString& address)
{
    const DocumentCache cache;
    const std::optional<KeptCopy> kept = cache.find(code);
    net::HttpBody body;
    if (kept && kept->address == address) {
        body = http_.get(QUrl(address), validatorsOf(*kept));
        if (body.status == 304) {
            if (loadKeptCopy(cache, *kept)) {
                setLabel(QStringLiteral("Sin cambios desde ") + copyDate(*kept) + QLatin1Char(' ') +
                         copyTime(*kept));
                return;
            }
            body = http_.get(QUrl(address));
        }
    } else {
        body = http_.get(QUrl(address));
    }
    const QDateTime received = QDateTime::currentDateTimeUtc();
    // Only a document that converts is kept: a copy must always be showable.
    loadBody(body);
    const KeptCopy copy{code,         address,          received, body.etag, body.lastModified,
                        body.charset, body.bytes.size()};
    // The copy is a convenience: a cache folder that cannot be written costs the next fetch its
    // shortcut, nothing more.
    cache.keep(copy, body.bytes);
}

bool TRetrieval::reportFetchFailure(const QString& code, const QString& address, const net::HttpError& error)
{
    const QString message = downloadError(address, error.message());
    // A server that answers 4xx has refused or lost the document: its old copy is not offered then.
    const bool offer = error.noAnswer() || (error.status() >= 500 && error.status() < 600);
    const DocumentCache cache;
    const std::optional<KeptCopy> kept = offer ? cache.find(code) : std::nullopt;
    if (!kept || !loadKeptCopy(cache, *kept)) {
        ui::desktop().message(message, w_.window);
        return false;
    }
    const QString question = QStringLiteral("¿Mostrar la copia guardada el ") + copyDate(*kept) +
                             QStringLiteral(" a las ") + copyTime(*kept) + QLatin1Char('?');
    if (ui::desktop().askYesNoDefaultNo(message + QStringLiteral("\n\n") + question, w_.window)) {
        setLabel(QStringLiteral("Copia guardada del ") + copyDate(*kept) + QLatin1Char(' ') +
                 copyTime(*kept));
        return true;
    }
    xml_.clear();
    return false;
}

void TRetrieval::btExpandTVClick()
{
    if (!w_.tvDatos)
        return;
    if (treeTag() == 0) {
        if (!expandWholeTree(*w_.tvDatos, model_))
            ui::desktop().information(
                QStringLiteral("El árbol tiene %1 niveles: se han expandido los %2 primeros.")
                    .arg(model_.tree().maxDepth() + 1)
                    .arg(expandDepthLimit),
                w_.window);
        setToggle(true);
    } else {
        collapseWholeTree(*w_.tvDatos);
        setToggle(false);
    }
}

void TRetrieval::setToggle(bool expanded)
{
    if (w_.btExpandTV)
        w_.btExpandTV->setText(expanded ? QStringLiteral("&<-- Colapsar") : QStringLiteral("Expandir --&>"));
    if (w_.tvDatos)
        w_.tvDatos->setProperty(tagProperty, expanded ? 1 : 0);
}

void TRetrieval::btSaveClick()
{
    const CatalogRow row = currentRow_();
    if (!row.RUTA_ARCHIVO) {
        ui::desktop().message(QStringLiteral("No hay configurado fichero!!"), w_.window);
        return;
    }
    const std::optional<QString> target = ui::desktop().saveFileName(
        QStringLiteral("Guardar"), w_.window,
        {suggestedDocumentName(*row.RUTA_ARCHIVO), QStringLiteral("Documentos XML (*.xml)"), QString()});
    if (!target)
        return;

    // A failure is reported like any error that leaves a command: once the window is back and the
    // hourglass gone, not over a disabled window.
    std::optional<QString> failure;
    const auto fileFailure = [&](const QString& reason) {
        return QStringLiteral("No se pudo guardar el archivo \"%1\": %2").arg(*target, reason);
    };
    DocumentFile saved;
    {
        BusyState busy(w_.window, [this] { askToInterrupt(); });
        // The body goes to a temporary file as it arrives and from there, converted, to a file beside
        // the target that replaces it at the end: a document of hundreds of megabytes never sits in
        // memory, and a failure never leaves a half file.
        QTemporaryFile spool(QDir(QDir::tempPath()).filePath(QStringLiteral("kvo-descarga-XXXXXX")));
        QString spoolFailure;
        try {
            if (!spool.open())
                throw net::HttpError(fileFailure(spool.errorString()));
            const net::HttpBody body = http_.get(QUrl(*row.RUTA_ARCHIVO), {}, [&](QByteArrayView piece) {
                if (writeAll(spool, piece))
                    return true;
                spoolFailure = spool.errorString();
                return false;
            });
            if (!spool.flush())
                throw net::HttpError(fileFailure(spool.errorString()));
            // Nothing to save; an existing file is not replaced by an empty one. (A broken chunked
            // response also arrives this way: the HTTP layer takes an unreadable chunk size for
            // the last chunk.)
            if (body.size == 0)
                throw net::HttpError(
                    QStringLiteral("El servidor no envió ningún contenido: no se ha guardado nada"));
            // A cut transfer or a server's HTML page arrives as a plain success: for an XML row, what
            // came is checked before it replaces the user's file.
            saved = writeDocumentFile(spool, body.charset, row.ID_FORMATO_ARCHIVO == QLatin1String("xml"),
                                      *target);
        } catch (const net::HttpError& e) {
            failure = spoolFailure.isEmpty() ? e.message() : fileFailure(spoolFailure);
        }
    }
    if (!failure && saved.malformed &&
        !ui::desktop().askYesNoDefaultNo(
            QStringLiteral("El documento recibido no es un XML bien formado: %1. ¿Guardarlo de todos modos?")
                .arg(*saved.malformed),
            w_.window))
        return;
    // The system's reason is the one read where the write failed: a commit after it would replace it
    // with a text of its own.
    if (!failure && !saved.file)
        failure = fileFailure(saved.writeFailure);
    else if (!failure && !saved.file->commit())
        failure = fileFailure(saved.file->errorString());
    if (failure)
        ui::desktop().error(*failure, w_.window);
}

void TRetrieval::askToInterrupt()
{
    // Only a transfer can be stopped; the conversion after it is short. One question at a time.
    if (!http_.isBusy() || asking_)
        return;
    asking_ = true;
    const bool stop = ui::desktop().askYesNo(QStringLiteral("¿Interrumpir la transferencia?"), w_.window);
    asking_ = false;
    if (stop)
        http_.abort();
}

void TRetrieval::setBar(qint64 position)
{
    if (!w_.ProgressBar1)
        return;
    // The bar counts in int: a length beyond that range is shown in thousandths.
    if (workMax_ <= 0) {
        w_.ProgressBar1->setRange(0, 1); // an empty bar, not Qt's busy indicator
        w_.ProgressBar1->setValue(0);
    } else if (workMax_ <= std::numeric_limits<int>::max()) {
        w_.ProgressBar1->setRange(0, static_cast<int>(workMax_));
        w_.ProgressBar1->setValue(static_cast<int>(std::clamp<qint64>(position, 0, workMax_)));
    } else {
        // In floating point: a count times 1000 overflows 64 bits for lengths a server may announce.
        const double share =
            static_cast<double>(std::clamp<qint64>(position, 0, workMax_)) / static_cast<double>(workMax_);
        w_.ProgressBar1->setRange(0, 1000);
        w_.ProgressBar1->setValue(static_cast<int>(share * 1000));
    }
}

void TRetrieval::setLabel(const QString& text)
{
    if (!w_.lblSize)
        return;
    w_.lblSize->setText(text);
    w_.lblSize->adjustSize();
}

void TRetrieval::IdHTTP1WorkBegin(qint64 workCountMax)
{
    workMax_ = std::max<qint64>(workCountMax, 0);
    setBar(0);
    if (workCountMax > 0)
        setLabel(QStringLiteral("Transfiriendo: ") + QString::number(workCountMax));
}

void TRetrieval::IdHTTP1Work(qint64 workCount)
{
    if (workMax_ > 0) {
        setLabel(QString::number(workCount) + QStringLiteral(" bytes de ") + QString::number(workMax_) +
                 QStringLiteral(" bytes."));
        setBar(workCount);
    } else {
        setLabel(QString::number(workCount) + QStringLiteral(" bytes"));
    }
}

void TRetrieval::IdHTTP1WorkEnd()
{
    const CatalogRow row = currentRow_();
    setLabel(QStringLiteral("Terminado: ") + row.RUTA_ARCHIVO.value_or(QString()));
    setBar(workMax_);
}

} // namespace kvo::retrieval
