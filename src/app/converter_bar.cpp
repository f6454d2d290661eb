/*
 * Builds the converter bar's widgets and routes every change to recompute: edits of the amount, a
 * new currency in either selector, and dataChanged from the rates source. recompute reads the date
 * field and the currency fields of the dataset's current record and passes them to convert. The
 * last ConversionResult is kept in result_, so the copy button acts on what the label shows. The
 * constructor calls recompute once at its end for the starting values.
 */
#include "app/converter_bar.h"

#include "app/retrieval/rates_table.h"

#include <QClipboard>
#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace kvo::app {

namespace {

// Sets the object name and returns the same pointer, so a widget can be created, named and stored
// in one expression.
template <typename T> T* named(T* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

} // namespace

ConverterBar::ConverterBar(data::DataSource* rates, const QStringList& currencies, const QString& to,
                           QWidget* parent)
    : QGroupBox(QStringLiteral("Convertir"), parent), rates_(rates)
{
    setObjectName(QStringLiteral("gbConvertir"));
    // EUR goes first and duplicates are dropped, keeping the table's order otherwise; index 0 of
    // both selectors is therefore EUR.
    currencies_ << QStringLiteral("EUR");
    for (const QString& c : currencies)
        if (!currencies_.contains(c))
            currencies_ << c;

    edImporte = named(new QLineEdit(QStringLiteral("1"), this), "edImporte");
    edImporte->setAlignment(Qt::AlignRight);
    // Fifteen digits with their group separators and decimals fit.
    edImporte->setMaxLength(64);
    // Wide enough for a sample amount in the bar's font, plus 12 pixels of room.
    edImporte->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("000.000.000,00")) + 12);
    cbDe = named(new QComboBox(this), "cbDe");
    btIntercambiar = named(new QPushButton(QStringLiteral("⇄"), this), "btIntercambiar");
    btIntercambiar->setToolTip(QStringLiteral("Intercambiar monedas"));
    {
        // The window's font has no "⇄"; naming the face that has it spares the search through every
        // installed font that Qt would otherwise make for that one glyph.
        QFont arrows = btIntercambiar->font();
        arrows.setFamilies({arrows.family(), QStringLiteral("DejaVu Sans")});
        btIntercambiar->setFont(arrows);
    }
    // The width is taken from the button's height, which gives a near-square button for the single
    // arrow.
    btIntercambiar->setFixedWidth(btIntercambiar->sizeHint().height() + 8);
    cbA = named(new QComboBox(this), "cbA");
    for (QComboBox* selector : {cbDe, cbA}) {
        selector->addItems(currencies_);
        selector->setMaxVisibleItems(20);
    }
    // from starts at EUR. to is the requested currency if offered, otherwise the second entry, or
    // EUR again when it is the only one.
    cbDe->setCurrentIndex(0);
    if (!select(cbA, to))
        cbA->setCurrentIndex(currencies_.size() > 1 ? 1 : 0);
    lbResultado = named(new QLabel(this), "lbResultado");
    // Plain text, so a currency code or a message is never read as markup.
    lbResultado->setTextFormat(Qt::PlainText);
    // Read-only, but its text can be selected, also from the keyboard.
    lbResultado->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // StrongFocus lets Tab reach the label, so the keyboard selection can be used.
    lbResultado->setFocusPolicy(Qt::StrongFocus);
    // The label keeps room for two lines whether one or both are shown.
    lbResultado->setMinimumHeight(2 * fontMetrics().lineSpacing());
    btCopiarResultado = named(new QPushButton(QStringLiteral("Copiar"), this), "btCopiarResultado");

    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(6, 4, 6, 4);
    layout->addWidget(edImporte, 0, 0);
    layout->addWidget(cbDe, 0, 1);
    layout->addWidget(btIntercambiar, 0, 2);
    layout->addWidget(cbA, 0, 3);
    layout->addWidget(btCopiarResultado, 0, 5);
    // Column 4 stays empty and takes the spare width, which pushes Copiar to the right edge; the
    // result spans all six columns of row 1.
    layout->setColumnStretch(4, 1);
    layout->addWidget(lbResultado, 1, 0, 1, 6);

    connect(edImporte, &QLineEdit::textChanged, this, &ConverterBar::recompute);
    connect(cbDe, &QComboBox::currentIndexChanged, this, &ConverterBar::recompute);
    connect(cbA, &QComboBox::currentIndexChanged, this, &ConverterBar::recompute);
    connect(btIntercambiar, &QPushButton::clicked, this, &ConverterBar::btIntercambiarClick);
    connect(btCopiarResultado, &QPushButton::clicked, this, &ConverterBar::btCopiarResultadoClick);
    // Every move of the table's cursor (cell cursor, a picked row, a new order) tells the data source.
    if (rates_)
        connect(rates_, &data::DataSource::dataChanged, this, &ConverterBar::recompute);
    // No signal has fired for the starting values, so the first result is computed here. Without a
    // data source it only clears the label.
    recompute();
}

bool ConverterBar::select(QComboBox* selector, const QString& currency)
{
    // MatchFixedString together with MatchCaseSensitive matches the whole text in the same case:
    // "usd" does not select USD.
    const int index = selector->findText(currency, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    if (index < 0)
        return false;
    selector->setCurrentIndex(index);
    return true;
}

void ConverterBar::recompute()
{
    if (!lbResultado)
        return; // still being built
    // Any missing piece clears the label and disables copying instead of showing an error line.
    // That is: no source, no dataset, a closed or empty dataset, or a date field that is absent or
    // null.
    const data::Dataset* table = rates_ ? rates_->dataSet() : nullptr;
    const data::Field* date = table ? table->findField(retrieval::kRatesDateField) : nullptr;
    if (!table || !table->active() || table->isEmpty() || !date || date->isNull()) {
        result_ = {};
        lbResultado->clear();
        btCopiarResultado->setEnabled(false);
        return;
    }
    // The lambda captures the dataset pointer and reads the current record at each call. A
    // currency with no column, a non-float column or a null value is treated as a missing rate.
    const RateOf rateOf = [table](const QString& currency) -> std::optional<double> {
        const data::Field* f = table->findField(currency);
        if (!f || !data::isFloatType(f->dataType()) || f->isNull())
            return std::nullopt;
        return f->asFloat();
    };
    // QLocale() is the default locale, so the amount is read and the results are written in the
    // same form.
    result_ = convert(edImporte->text(), cbDe->currentText(), cbA->currentText(), date->asVariant().toDate(),
                      rateOf, QLocale());
    lbResultado->setText(result_.text());
    btCopiarResultado->setEnabled(result_.converted);
}

void ConverterBar::btIntercambiarClick()
{
    // Indexes are swapped rather than texts, since both selectors hold the same list and an index
    // means the same currency in each.
    const int from = cbDe->currentIndex();
    const int to = cbA->currentIndex();
    {
        // One result, for the pair as it ends up.
        const QSignalBlocker blockFrom(cbDe);
        const QSignalBlocker blockTo(cbA);
        cbDe->setCurrentIndex(to);
        cbA->setCurrentIndex(from);
    }
    // Called by hand, because the blocked selectors fired no currentIndexChanged.
    recompute();
}

void ConverterBar::btCopiarResultadoClick()
{
    // Repeats the button's enabled state, so a direct call with no result copies nothing.
    if (result_.converted)
        QGuiApplication::clipboard()->setText(result_.first);
}

} // namespace kvo::app
