#include "app/retrieval/rates_table.h"

#include <QHash>
#include <QLocale>
#include <QVariantList>
#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>
#include <vector>

namespace kvo::retrieval {

namespace {

constexpr int kMaxShownDecimals = 10;
constexpr double kNull = std::numeric_limits<double>::quiet_NaN();

// "LEFT = RIGHT" as the conversion writes it; a trimmed "LEFT =" has an empty right part.
struct Pair {
    QString left;
    QString right;
};

std::optional<Pair> splitPair(const QString& text)
{
    const qsizetype at = text.indexOf(QLatin1String(" = "));
    if (at >= 0)
        return Pair{text.left(at), text.mid(at + 3)};
    if (text.endsWith(QLatin1String(" =")))
        return Pair{text.left(text.size() - 2), QString()};
    return std::nullopt;
}

// A rate in the tree's decimal comma; its decimals as written. Nothing when it is no finite number.
struct Rate {
    double value = kNull;
    int decimals = 0;
};

std::optional<Rate> readRate(const QString& text)
{
    QString c = text;
    c.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = QLocale::c().toDouble(c, &ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    int decimals = 0;
    const qsizetype dot = c.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        for (qsizetype i = dot + 1; i < c.size() && c[i].isDigit(); ++i)
            ++decimals;
    return Rate{v, std::min(decimals, kMaxShownDecimals)};
}

// The table as it is gathered: rows of dates and, per currency, one value per row (NaN for none).
class Gathered {
public:
    int currencyColumn(const QString& code)
    {
        const auto it = columnOf_.constFind(code);
        if (it != columnOf_.constEnd())
            return *it;
        const int column = static_cast<int>(codes.size());
        columnOf_.insert(code, column);
        codes.push_back(code);
        values.emplace_back(dates.size(), kNull);
        decimals.push_back(kMinRateDecimals);
        return column;
    }
    int addRow(const QDate& date)
    {
        dates.push_back(date);
        for (auto& column : values)
            column.push_back(kNull);
        return static_cast<int>(dates.size()) - 1;
    }
    void set(int column, int row, const Rate& rate)
    {
        values[static_cast<std::size_t>(column)][static_cast<std::size_t>(row)] = rate.value;
        decimals[static_cast<std::size_t>(column)] =
            std::max(decimals[static_cast<std::size_t>(column)], rate.decimals);
    }

    std::vector<QDate> dates;
    std::vector<QString> codes;
    std::vector<std::vector<double>> values;
    std::vector<int> decimals;

private:
    QHash<QString, int> columnOf_;
};

QString nodeText(const TreeData& tree, TreeData::Node n)
{
    const std::string_view s = tree.text(n);
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// Reads a rate text into the table, or counts it as unreadable (the cell stays null).
void putRate(Gathered& g, int column, int row, const QString& text, RatesPivotResult& result)
{
    if (text.isEmpty())
        return;
    if (const auto rate = readRate(text))
        g.set(column, row, *rate);
    else
        ++result.unreadableRates;
}

// Dates with "CODE = rate" nodes under them. Nodes come in document order (parents before children).
void gatherDateFirst(const TreeData& tree, Gathered& g, RatesPivotResult& result)
{
    std::vector<int> rowOfNode(tree.size(), -1);
    for (TreeData::Node n = 0; n < static_cast<TreeData::Node>(tree.size()); ++n) {
        const TreeData::Node parent = tree.parent(n);
        if (parent == TreeData::NoParent)
            continue; // the top node
        const QString text = nodeText(tree, n);
        if (const auto date = rateDate(text)) {
            rowOfNode[static_cast<std::size_t>(n)] = g.addRow(*date);
            continue;
        }
        const int row = rowOfNode[static_cast<std::size_t>(parent)];
        const auto pair = row >= 0 ? splitPair(text) : std::nullopt;
        if (!pair || !isCurrencyCode(pair->left)) {
            ++result.skippedNodes;
            continue;
        }
        putRate(g, g.currencyColumn(pair->left), row, pair->right, result);
    }
}

// Currencies with "date = rate" (or a bare date) nodes under them; rows newest first.
void gatherCurrencyFirst(const TreeData& tree, Gathered& g, RatesPivotResult& result)
{
    std::vector<int> columnOfNode(tree.size(), -1);
    QHash<QDate, int> rowOfDate;
    for (TreeData::Node n = 0; n < static_cast<TreeData::Node>(tree.size()); ++n) {
        const TreeData::Node parent = tree.parent(n);
        if (parent == TreeData::NoParent)
            continue;
        const QString text = nodeText(tree, n);
        const int column = columnOfNode[static_cast<std::size_t>(parent)];
        if (column < 0) {
            if (isCurrencyCode(text))
                columnOfNode[static_cast<std::size_t>(n)] = g.currencyColumn(text);
            else
                ++result.skippedNodes;
            continue;
        }
        auto pair = splitPair(text);
        if (!pair)
            pair = Pair{text, QString()};
        const auto date = rateDate(pair->left);
        if (!date) {
            ++result.skippedNodes;
            continue;
        }
        auto it = rowOfDate.constFind(*date);
        const int row = it != rowOfDate.constEnd() ? *it : g.addRow(*date);
        if (it == rowOfDate.constEnd())
            rowOfDate.insert(*date, row);
        putRate(g, column, row, pair->right, result);
    }
    // Newest first; a stable order keeps the tree's order where dates are equal (never, as rows
    // are one per date).
    std::vector<int> order(g.dates.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<int>(i);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return g.dates[static_cast<std::size_t>(a)] > g.dates[static_cast<std::size_t>(b)];
    });
    auto reorder = [&](auto& list) {
        std::remove_reference_t<decltype(list)> sorted;
        sorted.reserve(list.size());
        for (int i : order)
            sorted.push_back(list[static_cast<std::size_t>(i)]);
        list = std::move(sorted);
    };
    reorder(g.dates);
    for (auto& column : g.values)
        reorder(column);
}

} // namespace

std::optional<QDate> rateDate(QStringView text)
{
    // yyyy-MM-dd or yyyy-MM, digits only.
    auto digits = [&](qsizetype from, qsizetype count) {
        int v = 0;
        for (qsizetype i = from; i < from + count; ++i) {
            if (!text[i].isDigit() || text[i].unicode() > '9')
                return -1;
            v = v * 10 + (text[i].unicode() - '0');
        }
        return v;
    };
    if ((text.size() != 10 && text.size() != 7) || text[4] != QLatin1Char('-'))
        return std::nullopt;
    const int year = digits(0, 4);
    const int month = digits(5, 2);
    int day = 1;
    if (text.size() == 10) {
        if (text[7] != QLatin1Char('-'))
            return std::nullopt;
        day = digits(8, 2);
    }
    if (year < 0 || month < 0 || day < 0)
        return std::nullopt;
    const QDate date(year, month, day);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

bool isCurrencyCode(QStringView text)
{
    if (text.isEmpty() || text.size() > 32)
        return false;
    auto ascii = [](QChar c) { return c.unicode() < 128; };
    if (!ascii(text[0]) || !text[0].isLetter())
        return false;
    for (QChar c : text)
        if (!ascii(c) || !(c.isLetterOrNumber() || c == QLatin1Char('_')))
            return false;
    return true;
}

RatesPivotResult pivotRates(const TreeData& tree, ConversionMode mode, data::Dataset& target)
{
    RatesPivotResult result;
    Gathered g;
    if (mode == ConversionMode::DateFirst)
        gatherDateFirst(tree, g, result);
    else if (mode == ConversionMode::CurrencyFirst)
        gatherCurrencyFirst(tree, g, result);
    else
        return result;

    target.addField(kRatesDateField, data::ftDate)->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    std::vector<data::Field*> columns;
    columns.reserve(g.codes.size());
    for (std::size_t c = 0; c < g.codes.size(); ++c) {
        // Field names ignore case: a code that differs from an earlier one only in case has no
        // column of its own, and its rates are not shown.
        if (target.findField(g.codes[c])) {
            columns.push_back(nullptr);
            continue;
        }
        data::Field* f = target.addField(g.codes[c], data::ftFloat);
        f->setDisplayFormat(QStringLiteral("0.") + QString(g.decimals[c], QLatin1Char('0')));
        columns.push_back(f);
        ++result.currencies;
    }
    target.open();
    {
        data::DisabledControls quiet(target);
        QVariantList record;
        for (std::size_t row = 0; row < g.dates.size(); ++row) {
            record.clear();
            record.reserve(static_cast<qsizetype>(columns.size()) + 1);
            record.append(g.dates[row]);
            for (std::size_t c = 0; c < columns.size(); ++c) {
                if (!columns[c])
                    continue;
                const double v = g.values[c][row];
                record.append(std::isnan(v) ? QVariant() : QVariant(v));
            }
            target.appendRecord(record);
        }
        target.first();
    }
    target.setReadOnly(true);
    result.rows = static_cast<int>(g.dates.size());
    return result;
}

} // namespace kvo::retrieval
