// A small test form with the widgets the retrieval commands drive, the controller over them, and
// helpers that read the tree back as indented lines.
#pragma once

#include "app/retrieval/retrieval.h"
#include "fake_desktop_services.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeView>
#include <QVBoxLayout>
#include <QWidget>

namespace kvo::test {

// Every node as one line, two blanks of indent per level.
inline QStringList treeLines(const QAbstractItemModel& model)
{
    // Walks the model in pre-order with an explicit stack rather than recursion, so a tree tens of
    // thousands of levels deep cannot exhaust the call stack. Only column 0 is read.
    QStringList lines;
    struct Frame {
        QModelIndex index;
        int depth;
    };
    std::vector<Frame> stack;
    // Top-level rows are pushed last to first, so row 0 is popped first and the lines keep the
    // model's order.
    for (int r = model.rowCount() - 1; r >= 0; --r)
        stack.push_back({model.index(r, 0), 0});
    while (!stack.empty()) {
        const Frame f = stack.back();
        stack.pop_back();
        // Indent is two blanks per level: a node at depth 2 gets four leading spaces.
        lines << QString(f.depth * 2, QLatin1Char(' ')) + f.index.data().toString();
        // Children are also pushed in reverse, so the first child comes out right after its
        // parent.
        for (int r = model.rowCount(f.index) - 1; r >= 0; --r)
            stack.push_back({model.index(r, 0, f.index), f.depth + 1});
    }
    return lines;
}

// Same pre-order walk over the controller's own tree data, whose node text is UTF-8 bytes decoded
// here.
inline QStringList treeLines(const retrieval::TreeData& tree)
{
    QStringList lines;
    std::vector<std::pair<retrieval::TreeData::Node, int>> stack;
    for (int r = tree.topLevelCount() - 1; r >= 0; --r)
        stack.push_back({tree.topLevel(r), 0});
    while (!stack.empty()) {
        // The back element is copied before pop_back, because a reference to it would dangle once
        // it is popped.
        const auto [n, depth] = stack.back();
        stack.pop_back();
        lines << QString(depth * 2, QLatin1Char(' ')) + QString::fromUtf8(tree.text(n));
        for (int r = tree.childCount(n) - 1; r >= 0; --r)
            stack.push_back({tree.child(n, r), depth + 1});
    }
    return lines;
}

// The widget pointers are set in member initializers before the constructor body runs. The layout
// then parents them to window, which deletes them. Members are destroyed in reverse order, so the
// controller goes first, the window and its children next, and desktop last.
struct RetrievalForm {
    RetrievalForm()
    {
        // Until they are added to this layout the widgets have no parent; adding them makes window
        // their owner.
        auto* layout = new QVBoxLayout(&window);
        for (QWidget* w : std::initializer_list<QWidget*>{ckbALocal, ckbNPEspecial, ckbFMoneda, eMoneda,
                                                          ProgressBar1, lblSize, tvDatos, btExpandTV})
            layout->addWidget(w);
        // These defaults give the filter text USD and a blank size label, which tests compare
        // against to see whether the command touched them.
        eMoneda->setText(QStringLiteral("USD"));
        lblSize->setText(QStringLiteral("       "));
        ProgressBar1->setRange(0, 100);
        ProgressBar1->setValue(0);
        // The row is a valid xml row with DMC processing but no address; each test sets
        // RUTA_ARCHIVO or changes fields before clicking.
        row.ID_DATO_NET = QStringLiteral("ECB_EC90");
        row.ID_FORMATO_ARCHIVO = QStringLiteral("xml");
        row.ID_PROCESADO_DATO_NET = QStringLiteral("DMC");
        row.L_PROCESADO_TEXTO_RTV = QStringLiteral("Cambio 1 Euro");
        row.L_PROCESADO_DATO_NET = QStringLiteral("Fecha - Moneda - Cambio");
        retrieval::RetrievalWidgets widgets;
        widgets.window = &window;
        widgets.tvDatos = tvDatos;
        widgets.ProgressBar1 = ProgressBar1;
        widgets.lblSize = lblSize;
        widgets.ckbALocal = ckbALocal;
        widgets.ckbNPEspecial = ckbNPEspecial;
        widgets.ckbFMoneda = ckbFMoneda;
        widgets.eMoneda = eMoneda;
        widgets.btExpandTV = btExpandTV;
        // The lambda returns row by value on each call, so a test can change row after
        // construction and the controller sees the new values on its next command.
        controller = std::make_unique<retrieval::TRetrieval>(widgets, [this] { return row; });
        // The window is shown here; the focus test relies on this to make it active.
        window.show();
    }

    // Reads whatever model the tree view holds at the time of the call, so it reflects the latest
    // rebuild.
    QStringList lines() const { return treeLines(*tvDatos->model()); }

    // Declared first, so it is built before the widgets and controller and torn down after them.
    FakeDesktopServices desktop;
    QWidget window;
    QCheckBox* ckbALocal = new QCheckBox(QStringLiteral("Arc&hivo Local"));
    QCheckBox* ckbNPEspecial = new QCheckBox(QStringLiteral("No procesado"));
    QCheckBox* ckbFMoneda = new QCheckBox(QStringLiteral("Filtrar"));
    QLineEdit* eMoneda = new QLineEdit;
    QProgressBar* ProgressBar1 = new QProgressBar;
    QLabel* lblSize = new QLabel;
    QTreeView* tvDatos = new QTreeView;
    QPushButton* btExpandTV = new QPushButton(QStringLiteral("Expandir --&>"));
    retrieval::CatalogRow row;
    std::unique_ptr<retrieval::TRetrieval> controller;
};

// The system's temporary folder moved to an empty folder of its own while it lives, so that a test
// can see whether anything was left there.
struct OwnTemporaryFolder {
    // The previous value is read before TMPDIR is pointed at the fresh folder. The base member
    // folder is built first, so its path already exists here.
    OwnTemporaryFolder() : previous(qgetenv("TMPDIR")) { qputenv("TMPDIR", folder.path().toLocal8Bit()); }
    // Runs before folder is destroyed, so TMPDIR is back before the temporary directory removes
    // itself.
    ~OwnTemporaryFolder() { qputenv("TMPDIR", previous); }
    QStringList leftOver() const
    {
        // Hidden entries are included and . and .. are excluded, so an empty list means nothing at
        // all was left behind.
        return QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    QTemporaryDir folder;
    QByteArray previous;
};

// The daily document's shape, small.
inline const char* const dailyXml =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<gesmes:Envelope xmlns:gesmes=\"http://www.gesmes.org/xml/2002-08-01\" "
    "xmlns=\"http://www.ecb.int/vocabulary/2002-08-01/eurofxref\">\n"
    "\t<gesmes:subject>Reference rates</gesmes:subject>\n"
    "\t<gesmes:Sender>\n\t\t<gesmes:name>European Central Bank</gesmes:name>\n\t</gesmes:Sender>\n"
    "\t<Cube>\n"
    "\t\t<Cube time='2013-07-19'>\n"
    "\t\t\t<Cube currency='USD' rate='1.3129'/>\n"
    "\t\t\t<Cube currency='JPY' rate='131.78'/>\n"
    "\t\t</Cube>\n"
    "\t\t<Cube time='2013-07-18'>\n"
    "\t\t\t<Cube currency='USD' rate='1.3106'/>\n"
    "\t\t</Cube>\n"
    "\t</Cube>\n"
    "</gesmes:Envelope>";

} // namespace kvo::test
