// The converter bar of the rates window: an amount, the currency it is in, the currency wanted, and
// the result at the rates of the table's current record, recomputed as any of them changes.
#pragma once

#include "app/converter.h"
#include "platform/data/data_source.h"

#include <QGroupBox>
#include <QStringList>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kvo::app {

class ConverterBar : public QGroupBox {
    Q_OBJECT
public:
    // currencies: the table's, in its column order (EUR is put first); to: the one first wanted
    // (the first currency when the list lacks it).
    ConverterBar(data::DataSource* rates, const QStringList& currencies, const QString& to,
                 QWidget* parent = nullptr);

    // The currencies offered by both selectors.
    QStringList currencies() const { return currencies_; }
    // Selects a currency in a selector; false (and nothing changed) when it is not offered.
    static bool select(QComboBox* selector, const QString& currency);

    const ConversionResult& result() const { return result_; }

    QLineEdit* edImporte = nullptr;
    QComboBox* cbDe = nullptr;
    QPushButton* btIntercambiar = nullptr;
    QComboBox* cbA = nullptr;
    QLabel* lbResultado = nullptr;
    QPushButton* btCopiarResultado = nullptr;

public slots:
    // Converts at the current record's rates and shows the result.
    void recompute();
    // Swaps the two currencies; the amount stays.
    void btIntercambiarClick();
    // The result's first line to the clipboard, as text.
    void btCopiarResultadoClick();

private:
    data::DataSource* rates_;
    QStringList currencies_;
    ConversionResult result_;
};

} // namespace kvo::app
