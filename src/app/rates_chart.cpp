#include "app/rates_chart.h"

#include "platform/ui/readable_colour.h"

#include <QDateTime>
#include <QLocale>
#include <QMouseEvent>
#include <QToolTip>
#include <QWheelEvent>
#include <QtCharts/QChart>
#include <QtCharts/QDateTimeAxis>
#include <QtCharts/QLineSeries>
#include <QtCharts/QScatterSeries>
#include <QtCharts/QValueAxis>
#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <limits>

namespace kvo::app {

namespace {

const QColor kLineColor(17, 102, 170);
const QColor kMarkerColor(200, 40, 40);
constexpr qint64 kMsPerDay = 86400000;
constexpr qint64 kEpochJulianDay = 2440588; // 1970-01-01

} // namespace

qreal chartX(const QDate& date)
{
    return static_cast<qreal>((date.toJulianDay() - kEpochJulianDay) * kMsPerDay + kMsPerDay / 2);
}

QDate chartDate(qreal x)
{
    return QDate::fromJulianDay(static_cast<qint64>(std::floor(x / static_cast<qreal>(kMsPerDay))) +
                                kEpochJulianDay);
}

RateSegments rateSegments(const data::Dataset& dataset, const data::Field& date, const data::Field& rate,
                          const std::optional<std::pair<QDate, QDate>>& range)
{
    struct Entry {
        QDate date;
        bool known;
        double value;
    };
    std::vector<Entry> entries;
    const int rows = dataset.active() ? dataset.recordCount() : 0;
    entries.reserve(static_cast<std::size_t>(rows));
    for (int row = 0; row < rows; ++row) {
        if (date.isNullAt(row))
            continue;
        const QDate d = date.asVariantAt(row).toDate();
        if (range && (d < range->first || d > range->second))
            continue;
        const bool known = !rate.isNullAt(row);
        entries.push_back({d, known, known ? rate.asFloatAt(row) : 0.0});
    }
    // The table may be sorted by any column; the line runs in date order. Tables come newest first
    // (no two rows of one date): turned round, that is the order the sort would give.
    const auto notNewer = [](const Entry& a, const Entry& b) { return a.date <= b.date; };
    if (std::adjacent_find(entries.begin(), entries.end(), notNewer) == entries.end())
        std::reverse(entries.begin(), entries.end());
    else
        std::stable_sort(entries.begin(), entries.end(),
                         [](const Entry& a, const Entry& b) { return a.date < b.date; });
    RateSegments segments;
    bool open = false;
    for (const Entry& e : entries) {
        if (!e.known) {
            open = false;
            continue;
        }
        if (!open) {
            segments.append(QList<QPointF>());
            open = true;
        }
        segments.last().append(QPointF(chartX(e.date), e.value));
    }
    return segments;
}

RatesChart::RatesChart(QWidget* parent) : QChartView(new QChart, parent)
{
    chart()->legend()->hide();
    chart()->setLocale(QLocale());
    chart()->setLocalizeNumbers(true);
    chart()->setMargins(QMargins(4, 4, 4, 4));
    setRenderHint(QPainter::Antialiasing, false);
    setRubberBand(QChartView::RectangleRubberBand);
    setMouseTracking(true);
    // One pair of axes for every currency shown.
    xAxis_ = new QDateTimeAxis;
    xAxis_->setFormat(QStringLiteral("dd/MM/yyyy"));
    xAxis_->setTickCount(5);
    yAxis_ = new QValueAxis;
    chart()->addAxis(xAxis_, Qt::AlignBottom);
    chart()->addAxis(yAxis_, Qt::AlignLeft);
    // Zooming changes the shown stretch of dates, resizing the room for them: the lines follow.
    connect(xAxis_, &QDateTimeAxis::rangeChanged, this, &RatesChart::drawLines);
    connect(xAxis_, &QDateTimeAxis::rangeChanged, this, &RatesChart::fitDateTicks);
    connect(chart(), &QChart::plotAreaChanged, this, &RatesChart::drawLines);
    lineColour_ = kLineColor;
    applyPalette();
}

void RatesChart::applyPalette()
{
    const bool dark = ui::isDarkBackground(palette().color(QPalette::Window));
    if (dark != dark_) {
        dark_ = dark;
        // A theme sets the chart's own colours and fonts; the ones chosen here are set again below.
        chart()->setTheme(dark ? QChart::ChartThemeDark : QChart::ChartThemeLight);
        chart()->legend()->hide();
    }
    lineColour_ = ui::readableOn(kLineColor, chart()->backgroundBrush().color());
    QPen pen(lineColour_);
    pen.setWidth(0);
    pen.setCosmetic(true);
    for (const auto& line : lines_)
        line.first->setPen(pen);
    if (lonely_) {
        lonely_->setColor(lineColour_);
        lonely_->setBorderColor(lineColour_);
    }
    if (marker_) {
        marker_->setColor(kMarkerColor);
        marker_->setBorderColor(kMarkerColor);
    }
}

void RatesChart::showEvent(QShowEvent* event)
{
    QChartView::showEvent(event);
    drawLines();
}

void RatesChart::changeEvent(QEvent* event)
{
    QChartView::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyPalette();
}

void RatesChart::fitDateTicks()
{
    // Labels name days: ticks a day or more apart never name one twice.
    const qreal days = static_cast<qreal>(xAxis_->min().msecsTo(xAxis_->max())) / kMsPerDay;
    xAxis_->setTickCount(std::clamp(static_cast<int>(std::floor(days)) + 1, 2, 5));
}

void RatesChart::zoomDatesAround(const QPoint& position, qreal factor)
{
    if (sorted_.isEmpty() || factor <= 0)
        return;
    const qreal from = static_cast<qreal>(xAxis_->min().toMSecsSinceEpoch());
    const qreal to = static_cast<qreal>(xAxis_->max().toMSecsSinceEpoch());
    const QPointF inChart = chart()->mapFromScene(mapToScene(position));
    const qreal x = std::clamp(chart()->mapToValue(inChart).x(), from, to);
    // The whole line (with the day either side that one date gets) bounds the zoom.
    const qreal lowest = whole_.first, highest = whole_.second;
    const qreal width = std::clamp((to - from) * factor, static_cast<qreal>(kMsPerDay), highest - lowest);
    const qreal share = to > from ? (x - from) / (to - from) : 0.5;
    qreal newFrom = x - width * share;
    newFrom = std::clamp(newFrom, lowest, highest - width);
    xAxis_->setRange(QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(newFrom)),
                     QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(newFrom + width)));
}

void RatesChart::wheelEvent(QWheelEvent* event)
{
    const int steps = event->angleDelta().y();
    if (steps == 0 || sorted_.isEmpty()) {
        QChartView::wheelEvent(event);
        return;
    }
    // One notch (120) brings the dates 20 % closer or takes them 25 % farther.
    zoomDatesAround(event->position().toPoint(), std::pow(0.8, steps / 120.0));
    event->accept();
}

void RatesChart::showRates(const QString& currency, const RateSegments& segments, int decimals)
{
    currency_ = currency;
    segments_ = segments;
    decimals_ = decimals;
    QChart* c = chart();
    c->zoomReset();
    c->removeAllSeries();
    marker_ = nullptr;
    lonely_ = nullptr;
    lines_.clear();
    drawnFor_.reset();

    sorted_.clear();
    for (const auto& segment : segments)
        sorted_ += segment;

    QDateTimeAxis* xAxis = xAxis_;
    QValueAxis* yAxis = yAxis_;
    yAxis->setLabelFormat(QStringLiteral("%.") + QString::number(decimals) + QLatin1Char('f'));
    c->setTitle(currency);

    QPen pen(lineColour_);
    pen.setWidth(0); // one pixel whatever the zoom: thousands of points draw fast
    pen.setCosmetic(true);
    auto* lonely = new QScatterSeries; // stretches of one rate: a line through one point shows nothing
    lonely->setMarkerSize(5);
    lonely->setColor(lineColour_);
    lonely->setBorderColor(lineColour_);
    lonely_ = lonely;
    QList<QPointF> lonelyPoints;
    for (qsizetype i = 0; i < segments.size(); ++i) {
        if (segments[i].size() == 1) {
            lonelyPoints.append(segments[i].first());
            continue;
        }
        auto* line = new QLineSeries;
        line->setPen(pen);
        c->addSeries(line);
        line->attachAxis(xAxis);
        line->attachAxis(yAxis);
        lines_.append({line, i});
    }
    lonely->replace(lonelyPoints);
    c->addSeries(lonely);
    lonely->attachAxis(xAxis);
    lonely->attachAxis(yAxis);

    marker_ = new QScatterSeries;
    marker_->setMarkerSize(9);
    marker_->setColor(kMarkerColor);
    marker_->setBorderColor(kMarkerColor);
    c->addSeries(marker_);
    marker_->attachAxis(xAxis);
    marker_->attachAxis(yAxis);

    if (sorted_.isEmpty()) {
        const QDateTime today =
            QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(chartX(QDate::currentDate())));
        xAxis->setRange(today.addDays(-1), today);
        yAxis->setRange(0, 1);
        return;
    }
    double lo = std::numeric_limits<double>::max();
    double hi = std::numeric_limits<double>::lowest();
    for (const QPointF& p : sorted_) {
        lo = std::min(lo, p.y());
        hi = std::max(hi, p.y());
    }
    const qreal first = sorted_.first().x();
    const qreal last = sorted_.last().x();
    // One date or one rate still gets a range to draw in.
    const qreal day = 86400000.0;
    whole_ = {first == last ? first - day : first, first == last ? last + day : last};
    xAxis->setRange(QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(whole_.first)),
                    QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(whole_.second)));
    const double pad = hi > lo ? (hi - lo) * 0.05 : std::max(std::abs(hi) * 0.05, 0.0001);
    yAxis->setRange(lo - pad, hi + pad);
    drawLines();
}

void RatesChart::drawLines()
{
    // A hidden chart has no plot width yet: its lines are drawn when it is shown.
    if (lines_.isEmpty() || !isVisible())
        return;
    const qreal from = static_cast<qreal>(xAxis_->min().toMSecsSinceEpoch());
    const qreal to = static_cast<qreal>(xAxis_->max().toMSecsSinceEpoch());
    const qreal pixels = std::max<qreal>(chart()->plotArea().width(), 200);
    // The same stretch at the same width draws the same points: the chart moves the lines drawn to a
    // new plot area itself, and showing the window, resizing its height or setting both axes ask again.
    const std::array<qreal, 3> key{from, to, pixels};
    if (drawnFor_ == key)
        return;
    drawnFor_ = key;
    const qreal bucket = std::max<qreal>((to - from) / pixels, 1);
    for (const auto& [line, index] : lines_)
        line->replace(decimated(segments_[index], from, to, bucket));
}

QList<QPointF> decimated(const QList<QPointF>& points, qreal from, qreal to, qreal bucket)
{
    // The points inside [from, to] and one beyond each end, so the line leaves the plot at its edges.
    auto begin = std::lower_bound(points.begin(), points.end(), from,
                                  [](const QPointF& p, qreal v) { return p.x() < v; });
    auto end = std::upper_bound(points.begin(), points.end(), to,
                                [](qreal v, const QPointF& p) { return v < p.x(); });
    if (begin != points.begin())
        --begin;
    if (end != points.end())
        ++end;
    QList<QPointF> out;
    if (end - begin <= 4 * (to - from) / bucket + 2) {
        out.reserve(end - begin);
        std::copy(begin, end, std::back_inserter(out));
        return out;
    }
    // Per bucket of x, the first, lowest, highest and last point in their order: the drawn line
    // touches every pixel the whole line would.
    for (auto it = begin; it != end;) {
        const qreal limit = std::floor(it->x() / bucket) * bucket + bucket;
        auto first = it, low = it, high = it, last = it;
        for (; it != end && it->x() < limit; ++it) {
            if (it->y() < low->y())
                low = it;
            if (it->y() > high->y())
                high = it;
            last = it;
        }
        std::array<decltype(it), 4> picked{first, low, high, last};
        std::sort(picked.begin(), picked.end());
        for (std::size_t k = 0; k < picked.size(); ++k)
            if (k == 0 || picked[k] != picked[k - 1])
                out.append(*picked[k]);
    }
    return out;
}

void RatesChart::resetZoom()
{
    chart()->zoomReset();
    // The wheel moves the date axis itself, which the chart's own zoom does not undo.
    if (!sorted_.isEmpty())
        xAxis_->setRange(QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(whole_.first)),
                         QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(whole_.second)));
}

std::optional<QPointF> RatesChart::nearestPoint(qreal x) const
{
    if (sorted_.isEmpty())
        return std::nullopt;
    const auto it = std::lower_bound(sorted_.begin(), sorted_.end(), x,
                                     [](const QPointF& p, qreal v) { return p.x() < v; });
    if (it == sorted_.begin())
        return *it;
    if (it == sorted_.end())
        return sorted_.last();
    const QPointF before = *(it - 1);
    return x - before.x() <= it->x() - x ? before : *it;
}

QString RatesChart::pointTextAt(const QPoint& position)
{
    if (sorted_.isEmpty() || !chart()->plotArea().contains(mapToScene(position)))
        return {};
    const QPointF value = chart()->mapToValue(chart()->mapFromScene(mapToScene(position)));
    const auto point = nearestPoint(value.x());
    if (!point)
        return {};
    if (marker_)
        marker_->replace(QList<QPointF>{*point});
    const QDate date = chartDate(point->x());
    return date.toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral(": ") +
           QLocale().toString(point->y(), 'f', decimals_);
}

void RatesChart::mouseMoveEvent(QMouseEvent* event)
{
    QChartView::mouseMoveEvent(event);
    const QString text = pointTextAt(event->position().toPoint());
    if (text.isEmpty() && marker_)
        marker_->clear();
    // Told where the eyes are: at the pointer.
    if (text.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(event->globalPosition().toPoint(), text, this);
    emit pointHovered(text);
}

void RatesChart::leaveEvent(QEvent* event)
{
    QChartView::leaveEvent(event);
    if (marker_)
        marker_->clear();
    emit pointHovered(QString());
}

} // namespace kvo::app
