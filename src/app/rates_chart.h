// The chart of one currency's rates over time: a line through the known rates, broken where a rate is
// missing, with a date axis and a rate axis in the locale's format, the point under the mouse told
// as date and rate, and zoom by dragging a rectangle.
#pragma once

#include "platform/data/dataset.h"

#include <QColor>
#include <QDate>
#include <QList>
#include <QPointF>
#include <QtCharts/QChartView>
#include <array>
#include <optional>
#include <utility>

class QDateTimeAxis;
class QLineSeries;
class QValueAxis;
class QScatterSeries;

namespace kvo::app {

// The x of a date on the chart: noon of that day in UTC, in milliseconds since the epoch (the date
// axis shows local time: noon keeps the day in every time zone of up to twelve hours either side), and
// back.
qreal chartX(const QDate& date);
QDate chartDate(qreal x);

// A currency's line: its points in date order, one list per unbroken stretch of known rates. Dates
// outside range (when given, both ends included) are left out; a missing rate inside it breaks the
// line. Rows without a date are left out.
using RateSegments = QList<QList<QPointF>>;
RateSegments rateSegments(const data::Dataset& dataset, const data::Field& date, const data::Field& rate,
                          const std::optional<std::pair<QDate, QDate>>& range = std::nullopt);

// The points of a line to draw between from and to (and the one beyond each end) when an x-step of
// bucket is one pixel wide: all of them when they are few, otherwise per bucket its first, lowest,
// highest and last point, which draw the same pixels with far fewer points.
QList<QPointF> decimated(const QList<QPointF>& points, qreal from, qreal to, qreal bucket);

class RatesChart : public QChartView {
    Q_OBJECT
public:
    explicit RatesChart(QWidget* parent = nullptr);

    // Draws a currency's line in place of the one shown; decimals for the rates told under the mouse.
    void showRates(const QString& currency, const RateSegments& segments, int decimals);
    const RateSegments& segments() const { return segments_; }
    const QString& currency() const { return currency_; }

    // Back to the whole line after zooming.
    void resetZoom();

    // The date and rate of the point nearest to a position of this view (its x decides), as the text
    // told to the user; empty when no point is drawn.
    QString pointTextAt(const QPoint& position);

    // Zooms the date axis by factor (below 1 closer, above 1 farther) keeping the date at the x of a
    // position of this view in place; never past the whole line nor closer than one day.
    void zoomDatesAround(const QPoint& position, qreal factor);

signals:
    // The point under the mouse, as date and rate (empty when it leaves the line).
    void pointHovered(const QString& text);

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Qt Charts' dark theme on a dark palette, the light one otherwise, and the line's colour readable
    // on the chart's background.
    void applyPalette();
    // As many date labels as fit without two of them naming the same day.
    void fitDateTicks();
    std::optional<QPointF> nearestPoint(qreal x) const;
    // Hands the lines the points of the shown stretch of dates, thinned to the plot's width.
    void drawLines();

    QString currency_;
    RateSegments segments_;
    QList<QPointF> sorted_; // every point, in date order
    int decimals_ = 4;
    QScatterSeries* marker_ = nullptr;
    QDateTimeAxis* xAxis_ = nullptr;
    QValueAxis* yAxis_ = nullptr;
    QList<QPair<QLineSeries*, qsizetype>> lines_; // each line and the segment it draws
    QScatterSeries* lonely_ = nullptr;
    QColor lineColour_;
    std::pair<qreal, qreal> whole_{0, 0};          // the dates of the whole line, as drawn unzoomed
    std::optional<std::array<qreal, 3>> drawnFor_; // the dates and width the lines were last drawn for
    bool dark_ = false;
};

} // namespace kvo::app
