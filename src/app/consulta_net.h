// The main window: the about page, the consult page with the catalog, and the exit button.
#pragma once

#include "app/anchors.h"
#include "app/catalog.h"
#include "app/fonts.h"
#include "app/own_sources.h"
#include "app/retrieval/retrieval.h"
#include "app/window_metrics.h"
#include "platform/data/data_source.h"

#include <QIcon>
#include <QList>
#include <QWidget>
#include <memory>

class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableView;
class QTreeView;

namespace kvo::data {
class DBEdit;
class DBLookupComboBox;
} // namespace kvo::data

namespace kvo::grid {
class TClientDataSetGrid;
} // namespace kvo::grid

namespace kvo::formaids {
class TKeysOnForm;
class TPFocusHelper;
} // namespace kvo::formaids

namespace kvo::app {

class ClickableLabel;
class PageControl;

namespace remembered {
struct MainWindow;
} // namespace remembered

// Every control and component carries its own name as objectName and as the member below, so the
// commands of the consult page can be wired to them directly.
class TfConsultaNet : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize kDesignClientSize{790, 579};

    // When the consult page is built. The program starts on the about page (unless the user left the
    // consult page open) and builds the consult page's controls right after the window's first paint,
    // or at once when the user turns to that page or closes the window before then.
    enum class ConsultPage { Now, AfterFirstPaint };

    explicit TfConsultaNet(QWidget* parent = nullptr, ConsultPage consultPage = ConsultPage::Now);
    ~TfConsultaNet() override;

    // The size correction for the system's caption and frame metrics, run once when the window is
    // built. Qt sizes the client area and the window manager adds the frame, so the client area keeps
    // its designed size; correctedOuterSize() is the outer size the frame is expected to make.
    void AjustarVentana(const WindowMetrics& system);
    QSize correctedOuterSize() const { return correctedOuterSize_; }

    // The fields of the current catalog row that the retrieval commands read (all null without a row).
    retrieval::CatalogRow currentCatalogRow() const;

    // What the user left at the last close: geometry, page, catalog row, currency filter, the file
    // dialogs' folders. Restored when the window (and later its consult page) is built; remembered when
    // it closes.
    void rememberSettings() const;

    // --- components ---
    QList<QIcon> ilImagenes; // 0 exit, 1 fetch (and the consult tab), 2 save, 3 about tab
    data::Dataset* cdsDatos = nullptr;
    data::Dataset* cdsFormato = nullptr;
    data::Dataset* cdsTipo = nullptr;
    data::Dataset* cdsProcesado = nullptr;
    data::DataSource* dsDatos = nullptr;
    formaids::TKeysOnForm* KeysOnForm1 = nullptr;     // Enter as Tab, Alt+arrows; Escape does not close
    formaids::TPFocusHelper* PFocusHelper1 = nullptr; // the glow around the focused control
    // Fetch, conversion, save and transfer progress; owns IdHTTP1 and JvSimpleXML1.
    retrieval::TRetrieval* retrieval = nullptr;

    // --- on the window ---
    PageControl* pcConsulta = nullptr;
    QPushButton* btClose = nullptr;

    // --- about page ---
    QWidget* TabSheet2 = nullptr;
    QFrame* Panel1 = nullptr;
    ClickableLabel* iLogo = nullptr;
    ClickableLabel* imLogoPeltrix = nullptr;
    ClickableLabel* Label34 = nullptr;
    ClickableLabel* lEmail = nullptr;

    // --- consult page ---
    QWidget* TabSheet1 = nullptr;
    grid::TClientDataSetGrid* cdsgDatos = nullptr;
    QFrame* Bevel1 = nullptr;
    QLabel* Label1 = nullptr;
    data::DBEdit* dbeID = nullptr;
    data::DBEdit* DBEdit1 = nullptr;
    QLabel* Label7 = nullptr;
    data::DBEdit* dbeArchivo = nullptr;
    QLabel* Label2 = nullptr;
    data::DBEdit* DBEdit13 = nullptr;
    data::DBLookupComboBox* DBLookupComboBox2 = nullptr;
    QLabel* Label6 = nullptr;
    data::DBEdit* dbePlano = nullptr;
    QLabel* Label4 = nullptr;
    data::DBEdit* DBEdit4 = nullptr;
    data::DBLookupComboBox* DBLookupComboBox3 = nullptr;
    QLabel* Label3 = nullptr;
    data::DBEdit* DBEdit2 = nullptr;
    data::DBLookupComboBox* DBLookupComboBox1 = nullptr;
    QFrame* Bevel2 = nullptr;
    QCheckBox* ckbALocal = nullptr;
    QCheckBox* ckbNPEspecial = nullptr;
    QPushButton* btProcesarXML = nullptr;
    QPushButton* btSave = nullptr;
    QGroupBox* gbMoneda = nullptr;
    QCheckBox* ckbFMoneda = nullptr;
    QLabel* Label5 = nullptr;
    QLineEdit* eMoneda = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QLabel* lblSize = nullptr;
    QTreeView* tvDatos = nullptr;
    QPushButton* btExpandTV = nullptr;
    QPushButton* btTablaGrafico = nullptr;   // the shown document's rates as a table with a chart
    QPushButton* btFuentesPropias = nullptr; // the user's own sources, in their window

    // The user's own sources as their file holds them (addresses as written), after the shipped rows.
    const std::vector<OwnSource>& ownSources() const { return ownSources_; }

public slots:
    void btCloseClick();
    void imLogoPeltrixClick();
    void iLogoClick();
    void lEmailClick();
    void dsDatosDataChange(kvo::data::Field* field);
    void dbeArchivoKeyUp(int key, Qt::KeyboardModifiers modifiers);
    void btProcesarXMLClick() { retrieval->btProcesarXMLClick(); }
    void btSaveClick() { retrieval->btSaveClick(); }
    void btExpandTVClick() { retrieval->btExpandTVClick(); }
    void btTablaGraficoClick();
    void btFuentesPropiasClick();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // Remembers the settings and closes the rates windows (which remember theirs).
    void closeEvent(QCloseEvent* event) override;

private:
    void buildWindow();
    void buildAboutPage();
    void buildConsultPage();
    // The consult page with everything bound to it: the retrieval commands, the tab order, the
    // catalog's first notification and the page's remembered values.
    void completeWindow();
    void buildTabOrder();
    void restoreWindowSettings(const remembered::MainWindow& last);
    void restoreConsultPageSettings(const remembered::MainWindow& last);
    void Loaded();
    // Places every control for the window's current size.
    void relayout();
    void openLink(const QString& address, const QString& failurePrefix);
    // Enables btTablaGrafico for a tree of rates (date-first or currency-first), with its hint.
    void updateTablaGrafico();

    std::unique_ptr<AnchorLayout> windowLayout_;
    std::unique_ptr<AnchorLayout> aboutLayout_;
    std::unique_ptr<AnchorLayout> panelLayout_;
    std::unique_ptr<AnchorLayout> consultLayout_;
    QSize correctedOuterSize_;
    // The remembered values of a consult page still to be built (see ConsultPage).
    std::unique_ptr<remembered::MainWindow> consultPagePending_;
    bool consultPageQueued_ = false;
    std::vector<OwnSource> ownSources_;
    // The sources file found at start could not be used: the next save keeps it as fuentes.xml.bak.
    bool ownSourcesFileUnusable_ = false;
};

} // namespace kvo::app
