#include "app/retrieval/rates_table.h"

#include "app/retrieval/period_dates.h"

#include <QHash>
#include <QVariantList>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kvo::retrieval {

namespace {

constexpr int kMaxShownDecimals = 10;
constexpr double kNull = std::numeric_limits<double>::quiet_NaN();

// The tree's texts are read as UTF-8 bytes: codes, dates and numbers are ASCII.
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isAsciiLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Dates as the tree writes them: days, or the periods of monthly, quarterly, half-yearly and yearly
// figures (their first day).
std::optional<QDate> dateOf(std::string_view text)
{
    return periodStart(text);
}

bool codeOk(std::string_view text)
{
    if (text.empty() || text.size() > 32 || !isAsciiLetter(text[0]))
        return false;
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return isAsciiLetter(c) || isDigit(c) || c == '_'; });
}

// "LEFT = RIGHT" as the conversion writes it; a trimmed "LEFT =" has an empty right part.
struct Pair {
    std::string_view left;
    std::string_view right;
};

std::optional<Pair> splitPair(std::string_view text)
{
    const std::size_t at = text.find(" = ");
    if (at != std::string_view::npos)
        return Pair{text.substr(0, at), text.substr(at + 3)};
    if (text.size() >= 2 && text.substr(text.size() - 2) == " =")
        return Pair{text.substr(0, text.size() - 2), {}};
    return std::nullopt;
}

// A rate in the tree's decimal comma; its decimals as written. Nothing when it is no finite number.
struct Rate {
    double value = kNull;
    int decimals = 0;
};

std::optional<Rate> readRate(std::string_view text)
{
    char buffer[64];
    if (text.size() >= sizeof buffer)
        return std::nullopt;
    int decimals = 0;
    bool afterPoint = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == ',')
            c = '.';
        if (c == '.')
            afterPoint = true;
        else if (afterPoint && isDigit(c))
            ++decimals;
        else if (afterPoint)
            afterPoint = false; // an exponent
        buffer[i] = c;
    }
    double v = 0;
    const auto [end, error] = std::from_chars(buffer, buffer + text.size(), v);
    if (error != std::errc() || end != buffer + text.size() || !std::isfinite(v))
        return std::nullopt;
    return Rate{v, std::min(decimals, kMaxShownDecimals)};
}

struct StringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// The table as it is gathered: rows of dates and, per currency, one value per row (NaN for none).
class Gathered {
public:
    int currencyColumn(std::string_view code)
    {
        // Documents name their currencies in the same order day after day: try the next one first.
        const std::size_t guess = static_cast<std::size_t>(lastColumn_ + 1);
        if (guess < codes.size() && codes[guess] == code)
            return lastColumn_ = static_cast<int>(guess);
        const auto it = columnOf_.find(code);
        if (it != columnOf_.end())
            return lastColumn_ = it->second;
        const int column = static_cast<int>(codes.size());
        columnOf_.emplace(std::string(code), column);
        codes.emplace_back(code);
        values.emplace_back(dates.size(), kNull);
        decimals.push_back(kMinRateDecimals);
        return lastColumn_ = column;
    }
    int addRow(const QDate& date)
    {
        dates.push_back(date);
        for (auto& column : values)
            column.push_back(kNull);
        lastColumn_ = -1;
        return static_cast<int>(dates.size()) - 1;
    }
    void set(int column, int row, const Rate& rate)
    {
        values[static_cast<std::size_t>(column)][static_cast<std::size_t>(row)] = rate.value;
        decimals[static_cast<std::size_t>(column)] =
            std::max(decimals[static_cast<std::size_t>(column)], rate.decimals);
    }

    std::vector<QDate> dates;
    std::vector<std::string> codes;
    std::vector<std::vector<double>> values;
    std::vector<int> decimals;

private:
    std::unordered_map<std::string, int, StringHash, std::equal_to<>> columnOf_;
    int lastColumn_ = -1;
};

// Reads a rate text into the table, or counts it as unreadable (the cell stays null).
void putRate(Gathered& g, int column, int row, std::string_view text, RatesPivotResult& result)
{
    if (text.empty())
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
        const std::string_view text = tree.text(n);
        if (const auto date = dateOf(text)) {
            rowOfNode[static_cast<std::size_t>(n)] = g.addRow(*date);
            continue;
        }
        const int row = rowOfNode[static_cast<std::size_t>(parent)];
        const auto pair = row >= 0 ? splitPair(text) : std::nullopt;
        if (!pair || !codeOk(pair->left)) {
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
    QHash<qint64, int> rowOfDay;
    for (TreeData::Node n = 0; n < static_cast<TreeData::Node>(tree.size()); ++n) {
        const TreeData::Node parent = tree.parent(n);
        if (parent == TreeData::NoParent)
            continue;
        const std::string_view text = tree.text(n);
        const int column = columnOfNode[static_cast<std::size_t>(parent)];
        if (column < 0) {
            if (codeOk(text))
                columnOfNode[static_cast<std::size_t>(n)] = g.currencyColumn(text);
            else
                ++result.skippedNodes;
            continue;
        }
        const Pair pair = splitPair(text).value_or(Pair{text, {}});
        const auto date = dateOf(pair.left);
        if (!date) {
            ++result.skippedNodes;
            continue;
        }
        auto it = rowOfDay.constFind(date->toJulianDay());
        int row;
        if (it != rowOfDay.constEnd()) {
            row = *it;
        } else {
            row = g.addRow(*date);
            rowOfDay.insert(date->toJulianDay(), row);
        }
        putRate(g, column, row, pair.right, result);
    }
    // Newest first (one row per date, so the order is complete).
    std::vector<int> order(g.dates.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<int>(i);
    std::sort(order.begin(), order.end(), [&](int a, int b) {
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
    return dateOf(text.toUtf8().toStdString());
}

bool isCurrencyCode(QStringView text)
{
    return codeOk(text.toUtf8().toStdString());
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
        // column of its own; its rates are counted among the nodes left out.
        const QString code = QString::fromStdString(g.codes[c]);
        if (target.findField(code)) {
            columns.push_back(nullptr);
            result.skippedNodes += static_cast<int>(std::count_if(g.values[c].begin(), g.values[c].end(),
                                                                  [](double v) { return !std::isnan(v); }));
            continue;
        }
        data::Field* f = target.addField(code, data::ftFloat);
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
