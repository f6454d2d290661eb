// The window "Fuentes propias": the user's own data sources in an editable grid, with the European
// Central Bank's data-portal templates, checked and saved on Aceptar.
#pragma once

#include "app/catalog.h"
#include "app/own_sources.h"

#include <QDialog>
#include <vector>

class QMenu;
class QPushButton;

namespace kvo::data {
class DataSource;
class Dataset;
} // namespace kvo::data

namespace kvo::grid {
class TClientDataSetGrid;
} // namespace kvo::grid

namespace kvo::app {

// The data portal's rows the templates menu appends.
struct SourceTemplate {
    QString code;
    QString description;
    QString key; // the series key in the portal's EXR data flow
};
// The monthly and yearly averages, and the daily series of `currency` (three capitals).
SourceTemplate monthlyTemplate();
SourceTemplate yearlyTemplate();
SourceTemplate dailyTemplate(const QString& currency);
// The portal's address of a series key, as structure-specific data.
QString dataPortalAddress(const QString& key);

class TfFuentesPropias : public QDialog {
    Q_OBJECT
public:
    // `lookups` gives the catalog's lookup tables (its cdsDatos is not used); `rows` the sources the
    // window starts with, in their order.
    TfFuentesPropias(const CatalogTables& lookups, const std::vector<OwnSource>& rows,
                     QWidget* parent = nullptr);
    ~TfFuentesPropias() override;

    // Where Aceptar saves; `keepBackup` keeps the file found there as fuentes.xml.bak first (the file
    // could not be used at start, so it may hold something the user wants back).
    void setSaveTarget(const QString& path, bool keepBackup);
    // The rows Aceptar saved, in the grid's order.
    const std::vector<OwnSource>& savedSources() const { return saved_; }
    // The rows as the grid holds them now, in its order.
    std::vector<OwnSource> rows() const;

    data::Dataset* cdsFuentes = nullptr;
    data::DataSource* dsFuentes = nullptr;
    grid::TClientDataSetGrid* cdsgFuentes = nullptr;
    QPushButton* btPlantillas = nullptr;
    QMenu* pmPlantillas = nullptr;
    QPushButton* btAceptar = nullptr;
    QPushButton* btCancelar = nullptr;

public slots:
    void btAceptarClick();
    void btCancelarClick();
    // Appends a template's row unless its code is already there (then says so).
    void addTemplate(const SourceTemplate& source);
    // Asks for the currency, then appends its daily series.
    void addDailyTemplate();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildGrid(const CatalogTables& lookups);
    void fill(const std::vector<OwnSource>& rows);
    bool hasCode(const QString& code) const;

    QString path_;
    bool keepBackup_ = false;
    OwnSourcesRules rules_;
    std::vector<OwnSource> saved_;
};

} // namespace kvo::app
