// The window's retrieval commands: fetch or read a document and show it as a tree, expand or collapse
// that tree, save a document locally, and the progress display of every transfer. The controller
// knows the widgets it drives and asks for the current catalog row; it knows nothing of the window.
#pragma once

#include "app/retrieval/rates_table.h"
#include "app/retrieval/tree_model.h"
#include "app/retrieval/xml_tree_conversion.h"
#include "platform/net/http_client.h"
#include "platform/xml/xml_document.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTreeView>

namespace kvo::retrieval {

class DocumentCache;
struct KeptCopy;

// The fields of the current catalog row that these commands read. A field that is null has no
// value; with no current row every field is null.
struct CatalogRow {
    std::optional<QString> ID_DATO_NET;
    std::optional<QString> DATO_NET; // the row's description
    std::optional<QString> RUTA_ARCHIVO;
    QString ID_FORMATO_ARCHIVO;
    QString ID_PROCESADO_DATO_NET;
    QString L_PROCESADO_TEXTO_RTV;
    QString L_PROCESADO_DATO_NET; // the processing's description ("Fecha - Moneda - Cambio")
};

struct RetrievalWidgets {
    QWidget* window = nullptr; // disabled while a command is busy
    QTreeView* tvDatos = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QLabel* lblSize = nullptr;
    QAbstractButton* ckbALocal = nullptr;
    QAbstractButton* ckbNPEspecial = nullptr;
    QAbstractButton* ckbFMoneda = nullptr;
    QLineEdit* eMoneda = nullptr;
    QAbstractButton* btExpandTV = nullptr;
};

// What the tree shows since the last fetch: how it was converted and what names its document.
struct ShownDocument {
    ConversionOptions options;
    QString description;     // the catalog row's description, or the local file's path
    bool hasContent = false; // the document gave nodes under the top node
};

// The file name a save dialog proposes for a document: the last part of its address
// ("eurofxref-hist.xml"), or "documento.xml" when the address ends in none.
QString suggestedDocumentName(const QString& address);

class TRetrieval : public QObject {
    Q_OBJECT
public:
    // Sets the tree's model on tvDatos and connects IdHTTP1's work events to the progress display.
    TRetrieval(const RetrievalWidgets& widgets, std::function<CatalogRow()> currentRow,
               QObject* parent = nullptr);
    ~TRetrieval() override;

    net::HttpClient& IdHTTP1() { return http_; }
    xml::XmlDocument& JvSimpleXML1() { return xml_; }
    TreeModel& treeModel() { return model_; }
    // The expand/collapse state kept with the tree: 0 means the next click expands.
    int treeTag() const;

    // Converts an element's subtree under a node of a tree being built, in the mode the window's
    // controls and the current row choose now.
    void ProcesarElementoXML(xml::XmlDocument::Id element, TreeData& tree, TreeData::Node parent);

    const ShownDocument& shownDocument() const { return shown_; }
    // The tree shown, or, when the currency filter limited it, the same document converted again the
    // same way without the filter (built in scratch).
    const TreeData& unfilteredTree(TreeData& scratch) const;
    // The rates table of what unfilteredTree gives (see pivotRates), into an empty dataset; a filtered
    // tree's document is read straight into the table, without the whole tree built again.
    RatesPivotResult pivotUnfilteredRates(data::Dataset& target) const;

signals:
    // The tree was rebuilt by a fetch.
    void treeShown();

public slots:
    void btProcesarXMLClick();
    void btSaveClick();
    void btExpandTVClick();

    void IdHTTP1WorkBegin(qint64 workCountMax);
    void IdHTTP1Work(qint64 workCount);
    void IdHTTP1WorkEnd();

private:
    ConversionOptions conversionOptions() const;
    void loadBody(const net::HttpBody& body);
    // The information a converted document calls for: a filtered currency it has no rate of, or no
    // rate at all in the row's shape; none when it holds what the row expects.
    std::optional<QString> missingRatesNotice(const CatalogRow& row, const ConversionOptions& options) const;
    // Downloads a catalog row's document into the reader, by way of the row's kept copy.
    void fetchRow(const QString& code, const QString& address);
    // Reports a failed download of a row; when no answer came or the server failed, offers the kept
    // copy in the same box. True when the user took the copy, which the reader then holds.
    bool reportFetchFailure(const QString& code, const QString& address, const net::HttpError& error);
    // Loads a kept copy as its download was loaded; false, with the reader emptied, when the copy is
    // unreadable or no longer converts: it is then as good as absent and says nothing of it.
    bool loadKeptCopy(const DocumentCache& cache, const KeptCopy& copy);
    // Escape or the close button during a command: asks, and ends the transfer on "Sí".
    void askToInterrupt();
    // The toggle's caption and the tree's tag: "collapse next" when expanded, else "expand next".
    void setToggle(bool expanded);
    void setBar(qint64 position);
    void setLabel(const QString& text);

    // The widgets may go before the controller does (they belong to the window): watched, not owned.
    struct Widgets {
        QPointer<QWidget> window;
        QPointer<QTreeView> tvDatos;
        QPointer<QProgressBar> ProgressBar1;
        QPointer<QLabel> lblSize;
        QPointer<QAbstractButton> ckbALocal;
        QPointer<QAbstractButton> ckbNPEspecial;
        QPointer<QAbstractButton> ckbFMoneda;
        QPointer<QLineEdit> eMoneda;
        QPointer<QAbstractButton> btExpandTV;
    };
    Widgets w_;
    std::function<CatalogRow()> currentRow_;
    net::HttpClient http_;
    xml::XmlDocument xml_;
    TreeModel model_;
    ShownDocument shown_;
    // The announced length of the transfer in progress (the bar's maximum), 0 when none.
    qint64 workMax_ = 0;
    bool asking_ = false;
};

} // namespace kvo::retrieval
