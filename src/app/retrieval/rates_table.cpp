#include "app/retrieval/rates_table.h"

#include "app/retrieval/period_dates.h"
#include "platform/data/record_block.h"
#include "platform/memory/large_room.h"

#include <QHash>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#ifdef __linux__
#include <sys/mman.h>
#endif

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
    // Every separator begins with a space: the search starts at the first one, where a code ends.
    std::size_t space = 0;
    while (space < text.size() && text[space] != ' ')
        ++space;
    if (space == text.size())
        return std::nullopt;
    const bool atSpace = space + 2 < text.size() && text[space + 1] == '=' && text[space + 2] == ' ';
    const std::size_t at = atSpace ? space : text.find(" = ", space);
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

// Rates as documents write them ("1.2345", "-0,5"): up to 15 digits, one point or comma, no
// exponent. Such a number is the quotient of two doubles that hold it exactly, and one division rounds
// correctly, so this is the value the full reading gives. Nothing when the text is of another shape.
[[gnu::always_inline]] inline std::optional<Rate> readPlainRate(std::string_view text)
{
    const char* p = text.data();
    const char* const end = p + text.size();
    const bool negative = p != end && *p == '-';
    if (negative)
        ++p;
    std::uint64_t mantissa = 0; // wraps on very long texts, which are refused below
    auto readDigits = [&] {
        const char* const from = p;
        for (; p != end && isDigit(*p); ++p)
            mantissa = mantissa * 10 + static_cast<std::uint64_t>(*p - '0');
        return static_cast<int>(p - from);
    };
    const int intDigits = readDigits();
    int decimals = 0;
    if (p != end) {
        if (*p != '.' && *p != ',')
            return std::nullopt;
        ++p;
        decimals = readDigits();
        if (p != end || decimals == 0)
            return std::nullopt;
    }
    if (intDigits == 0 || intDigits + decimals > 15)
        return std::nullopt;
    static constexpr double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const double magnitude = static_cast<double>(mantissa) / kPowers[decimals];
    return Rate{negative ? -magnitude : magnitude, std::min(decimals, kMaxShownDecimals)};
}

std::optional<Rate> readRate(std::string_view text)
{
    if (const auto plain = readPlainRate(text))
        return plain;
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

// Codes and names are a few bytes long: compared in place, without a call to the library's general
// comparison for each of the hundreds of thousands of rates.
inline bool sameText(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

template <std::size_t N> inline bool isText(std::string_view text, const char (&literal)[N])
{
    return text.size() == N - 1 && std::memcmp(text.data(), literal, N - 1) == 0;
}

struct StringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// The rates of the table as it is gathered, one column per currency and one value per row (NaN for
// none), laid out column after column at a stride of a row capacity that doubles. The full history is a
// few megabytes, written once, read once into the dataset and freed. As a heap block per column grown
// by doubling, each of its small pages stopped the program on its first write, for about half of the
// pivot's time. Here it is one block whose whole 2 MB stretches are backed by large pages (one stop
// each), and the values start at the first of them. It is asked of the heap, not mapped apart: when the
// C library keeps it there, the window that opens next reuses its pages instead of faulting in its own.
class RateColumns {
public:
    RateColumns() = default;
    RateColumns(const RateColumns&) = delete;
    RateColumns& operator=(const RateColumns&) = delete;
    ~RateColumns() { std::free(block_); }

    std::size_t columns() const { return columns_; }
    std::size_t rows() const { return rows_; }
    double* column(std::size_t c) { return values_ + c * stride_; }
    const double* column(std::size_t c) const { return values_ + c * stride_; }

    // About how many values the table will hold, told before the first row or column: the room is then
    // asked for once, on large pages from the start when that many values fill half a large page, rather
    // than grown from small heap blocks whose every fresh page stops the program on its first write.
    void expect(std::size_t values) { expectedBytes_ = values * sizeof(double); }

    // A new column, null in every row.
    void addColumn()
    {
        reserve(rows_, columns_ + 1);
        std::fill_n(column(columns_), rows_, kNull);
        ++columns_;
    }
    // A new row, null in every column.
    void addRow()
    {
        reserve(rows_ + 1, columns_);
        for (std::size_t c = 0; c < columns_; ++c)
            column(c)[rows_] = kNull;
        ++rows_;
    }

private:
    static constexpr std::size_t kLargePage = memory::kLargePage;
    // Values from which large pages pay: half of one.
    static constexpr std::size_t kLargeFrom = kLargePage / 2;

    void reserve(std::size_t rows, std::size_t columns)
    {
        if (rows <= stride_ && columns * stride_ * sizeof(double) <= room_)
            return;
        std::size_t stride = std::max<std::size_t>(stride_, 64);
        while (stride < rows)
            stride *= 2;
        const std::size_t needed = std::max<std::size_t>(columns, 8) * stride * sizeof(double);
        if (needed <= room_) {
            // Spread out in place: each column moves to a higher place, the last one first.
            for (std::size_t c = rows_ > 0 ? columns_ : 0; c-- > 0;)
                std::memmove(values_ + c * stride, values_ + c * stride_, rows_ * sizeof(double));
            stride_ = stride;
            return;
        }
        // Twice the room at least, so that a table of many currencies does not move at each one; the
        // first room twice what is expected, as the rows' stride rounds up to a power of two.
        std::size_t room = std::max({needed, 2 * room_, room_ == 0 ? 2 * expectedBytes_ : 0});
        std::size_t bytes = room;
        if (room >= kLargeFrom) {
            room = (room + kLargePage - 1) / kLargePage * kLargePage;
            bytes = room + kLargePage; // so that the room can start at a large-page boundary
        }
        void* const block = std::malloc(bytes);
        if (!block)
            throw std::bad_alloc();
        auto* values = static_cast<double*>(block);
        if (room >= kLargeFrom) {
            const auto at =
                (reinterpret_cast<std::uintptr_t>(block) + kLargePage - 1) & ~std::uintptr_t{kLargePage - 1};
            values = reinterpret_cast<double*>(at);
#ifdef __linux__
            madvise(values, room, MADV_HUGEPAGE);
#endif
        }
        // (Nothing to copy before the first row: the old room may not exist yet.)
        for (std::size_t c = 0; rows_ > 0 && c < columns_; ++c)
            std::memcpy(values + c * stride, values_ + c * stride_, rows_ * sizeof(double));
        std::free(block_);
        block_ = block;
        values_ = values;
        room_ = room;
        stride_ = stride;
    }

    void* block_ = nullptr;
    double* values_ = nullptr;
    std::size_t room_ = 0;   // bytes from values_ on
    std::size_t stride_ = 0; // values from one column to the next: the rows there is room for
    std::size_t columns_ = 0;
    std::size_t rows_ = 0;
    std::size_t expectedBytes_ = 0;
};

// The table as it is gathered: rows of dates and, per currency, one value per row (NaN for none).
class Gathered {
public:
    // The column of a currency, made when it is first named; -1 for a code that can name no field.
    [[gnu::always_inline]] int currencyColumn(std::string_view code)
    {
        // Documents name their currencies in much the same order day after day: try the one that
        // followed the previous currency last time first (and then it follows it again).
        const int guess = lastColumn_ < 0 ? firstColumn_ : next_[static_cast<std::size_t>(lastColumn_)];
        if (guess >= 0 && sameText(codes[static_cast<std::size_t>(guess)], code)) [[likely]]
            return lastColumn_ = guess;
        return currencyColumnAfter(code, guess);
    }
    int addRow(const QDate& date)
    {
        dates.push_back(date);
        values.addRow();
        lastColumn_ = -1;
        return static_cast<int>(dates.size()) - 1;
    }
    void set(int column, int row, const Rate& rate)
    {
        values.column(static_cast<std::size_t>(column))[static_cast<std::size_t>(row)] = rate.value;
        decimals[static_cast<std::size_t>(column)] =
            std::max(decimals[static_cast<std::size_t>(column)], rate.decimals);
    }

    std::vector<QDate> dates;
    std::vector<std::string> codes;
    RateColumns values;
    std::vector<int> decimals;

private:
    // currencyColumn when the guess was not the code.
    int currencyColumnAfter(std::string_view code, int guess)
    {
        int column = guess;
        const auto it = columnOf_.find(code);
        if (it != columnOf_.end()) {
            column = it->second;
        } else {
            if (!codeOk(code))
                return -1;
            column = static_cast<int>(codes.size());
            columnOf_.emplace(std::string(code), column);
            codes.emplace_back(code);
            values.addColumn();
            decimals.push_back(kMinRateDecimals);
            next_.push_back(-1);
        }
        if (lastColumn_ < 0)
            firstColumn_ = column;
        else
            next_[static_cast<std::size_t>(lastColumn_)] = column;
        return lastColumn_ = column;
    }

    std::unordered_map<std::string, int, StringHash, std::equal_to<>> columnOf_;
    std::vector<int> next_; // per column, the one named after it last time (-1: none yet)
    int firstColumn_ = -1;  // the one named first in the last row
    int lastColumn_ = -1;
};

// A currency's code and one of its rates, read at once.
struct RateItem {
    std::string_view code;
    Rate rate;
};

// A code and its rate already read, put as gatherDateFirstNode puts a rate node: under the date of
// `row`, in the column its code names; counted as skipped under no date (-1) or for a code that can
// name no field.
[[gnu::always_inline]] inline void putPlainRate(Gathered& g, int row, const RateItem& rate,
                                                RatesPivotResult& result)
{
    const int column = row >= 0 ? g.currencyColumn(rate.code) : -1;
    if (column < 0)
        ++result.skippedNodes;
    else
        g.set(column, row, rate.rate);
}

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

// One node of a date-first tree: a date starts a row; a "CODE = rate" under a date is a rate of that
// row. Returns the row the node's children belong to (-1: none, the node is no date).
inline int gatherDateFirstNode(std::string_view text, int parentRow, Gathered& g, RatesPivotResult& result)
{
    if (const auto date = dateOf(text))
        return g.addRow(*date);
    const auto pair = parentRow >= 0 ? splitPair(text) : std::nullopt;
    const int column = pair ? g.currencyColumn(pair->left) : -1;
    if (column < 0)
        ++result.skippedNodes;
    else
        putRate(g, column, parentRow, pair->right, result);
    return -1;
}

// The item nearly every rate of a document is, <Cube currency="USD" rate="1.0812"/>, read from its
// attributes when the node the conversion makes of it ("USD = 1,0812") could only read back as that
// code and that number: a code without blanks (the text's first space ends it, and nothing is trimmed)
// and a plain number, which reads the same with its point or the conversion's comma.
std::optional<RateItem> plainRateItem(const xml::XmlDocument& doc, xml::XmlDocument::Id item)
{
    if (doc.attributeCount(item) != 2 || !isText(doc.attributeName(item, 0), "currency") ||
        !isText(doc.attributeName(item, 1), "rate"))
        return std::nullopt;
    const std::string_view code = doc.attributeValue(item, 0);
    if (code.empty() ||
        !std::all_of(code.begin(), code.end(), [](char c) { return static_cast<unsigned char>(c) > 32; }))
        return std::nullopt;
    const auto rate = readPlainRate(doc.attributeValue(item, 1));
    if (!rate)
        return std::nullopt;
    return RateItem{code, *rate};
}

// The row (or column) each node of a tree stands for, where it stands for one: the dates among the
// hundreds of thousands of nodes, which are looked up as the parents of the nodes after them. Kept
// for those few nodes alone, as an array for every node would be a megabyte of fresh memory to write.
class NodeMarks {
public:
    // Nodes are marked in ascending order.
    void mark(TreeData::Node node, int value)
    {
        if (value >= 0)
            marks_.push_back({node, value});
    }
    // The mark of a node; -1 when it has none.
    int of(TreeData::Node node) const
    {
        // Nearly every lookup is of the node marked last: the date of the rates that follow it.
        if (!marks_.empty() && marks_.back().node == node)
            return marks_.back().value;
        const auto it = std::lower_bound(marks_.begin(), marks_.end(), node,
                                         [](const Mark& m, TreeData::Node n) { return m.node < n; });
        return it != marks_.end() && it->node == node ? it->value : -1;
    }

private:
    struct Mark {
        TreeData::Node node;
        int value;
    };
    std::vector<Mark> marks_;
};

// The node nearly every rate of a date-first tree is, "USD = 1,0812": a code without blanks and a plain
// number, which gatherDateFirstNode reads as that code and that rate (such a text is no date, as a date
// has no space). Nothing for any other text, which is read the general way.
[[gnu::always_inline]] inline std::optional<RateItem> plainRateNode(std::string_view text)
{
    const char* const p = text.data();
    std::size_t space = 0;
    while (space < text.size() && p[space] != ' ')
        ++space;
    if (space == 0 || space + 3 >= text.size() || p[space + 1] != '=' || p[space + 2] != ' ')
        return std::nullopt;
    const auto rate = readPlainRate(text.substr(space + 3));
    if (!rate)
        return std::nullopt;
    return RateItem{text.substr(0, space), *rate};
}

// Dates with "CODE = rate" nodes under them. Nodes come in document order (parents before children).
void gatherDateFirst(const TreeData& tree, Gathered& g, RatesPivotResult& result)
{
    NodeMarks rowOfNode;
    for (TreeData::Node n = 0; n < static_cast<TreeData::Node>(tree.size()); ++n) {
        const TreeData::Node parent = tree.parent(n);
        if (parent == TreeData::NoParent)
            continue; // the top node
        const std::string_view text = tree.text(n);
        const int parentRow = rowOfNode.of(parent);
        if (parentRow >= 0) {
            if (const auto rate = plainRateNode(text)) {
                putPlainRate(g, parentRow, *rate, result);
                continue;
            }
        }
        rowOfNode.mark(n, gatherDateFirstNode(text, parentRow, g, result));
    }
}

// The same from the document: the nodes the date-first conversion would make of its items (an item
// that gives no node hands its children to the nearest ancestor that gave one), met in the same order,
// with the root element under a top node that is neither a date nor a rate.
void gatherDateFirst(const xml::XmlDocument& doc, Gathered& g, RatesPivotResult& result)
{
    using Id = xml::XmlDocument::Id;
    if (doc.root() == xml::XmlDocument::None)
        return;
    struct Frame {
        Id next;       // the next child item to read
        int parentRow; // the row of the nearest ancestor that gave a node (-1: none, or not a date)
    };
    std::vector<Frame> stack{{doc.root(), -1}};
    std::string buffer;
    std::size_t codeLength = 0;
    while (!stack.empty()) {
        Frame& frame = stack.back();
        const Id item = frame.next;
        if (item == xml::XmlDocument::None) {
            stack.pop_back();
            continue;
        }
        frame.next = item == doc.root() ? xml::XmlDocument::None : doc.nextSibling(item);
        int row = frame.parentRow;
        if (const auto rate = plainRateItem(doc, item)) {
            putPlainRate(g, frame.parentRow, *rate, result);
            row = -1;
        } else if (dateFirstItemText(doc, item, {}, buffer, codeLength)) {
            row = gatherDateFirstNode(nodeText(buffer), frame.parentRow, g, result);
        }
        const Id child = doc.firstChild(item);
        if (child != xml::XmlDocument::None)
            stack.push_back({child, row});
    }
}

// Currencies with "date = rate" (or a bare date) nodes under them; rows newest first.
void gatherCurrencyFirst(const TreeData& tree, Gathered& g, RatesPivotResult& result)
{
    NodeMarks columnOfNode;
    QHash<qint64, int> rowOfDay;
    for (TreeData::Node n = 0; n < static_cast<TreeData::Node>(tree.size()); ++n) {
        const TreeData::Node parent = tree.parent(n);
        if (parent == TreeData::NoParent)
            continue;
        const std::string_view text = tree.text(n);
        const int column = columnOfNode.of(parent);
        if (column < 0) {
            const int own = g.currencyColumn(text);
            columnOfNode.mark(n, own);
            if (own < 0)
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
    std::vector<QDate> dates;
    dates.reserve(order.size());
    for (int i : order)
        dates.push_back(g.dates[static_cast<std::size_t>(i)]);
    g.dates = std::move(dates);
    std::vector<double> sorted(order.size());
    for (std::size_t c = 0; c < g.values.columns(); ++c) {
        double* const column = g.values.column(c);
        for (std::size_t k = 0; k < order.size(); ++k)
            sorted[k] = column[static_cast<std::size_t>(order[k])];
        std::copy(sorted.begin(), sorted.end(), column);
    }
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

namespace {

// The gathered table into the dataset (see pivotRates).
void fill(const Gathered& g, data::Dataset& target, RatesPivotResult& result)
{
    target.addField(kRatesDateField, data::ftDate)->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    std::vector<data::Field*> columns;
    columns.reserve(g.codes.size());
    for (std::size_t c = 0; c < g.codes.size(); ++c) {
        // Field names ignore case: a code that differs from an earlier one only in case has no
        // column of its own; its rates are counted among the nodes left out.
        const QString code = QString::fromStdString(g.codes[c]);
        if (target.findField(code)) {
            columns.push_back(nullptr);
            const double* const values = g.values.column(c);
            result.skippedNodes += static_cast<int>(
                std::count_if(values, values + g.values.rows(), [](double v) { return !std::isnan(v); }));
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
        // Column by column, in one step: a record at a time would convert and check every value.
        data::Field* const dateField = target.fields().front();
        target.appendRecords(static_cast<int>(g.dates.size()), [&](data::RecordBlock& block) {
            for (std::size_t row = 0; row < g.dates.size(); ++row)
                block.setDate(dateField, static_cast<int>(row), g.dates[row]);
            for (std::size_t c = 0; c < columns.size(); ++c) {
                if (!columns[c])
                    continue;
                block.setFloats(columns[c], g.values.column(c), static_cast<int>(g.values.rows()));
            }
        });
        target.first();
    }
    // The rows of each currency's extremes, while rows are still in the order they were gathered.
    for (std::size_t c = 0; c < columns.size(); ++c) {
        if (!columns[c])
            continue;
        const double* const values = g.values.column(c);
        int largest = -1, smallest = -1;
        for (std::size_t row = 0; row < g.values.rows(); ++row) {
            const double v = values[row];
            if (std::isnan(v))
                continue;
            if (largest < 0 || v > values[static_cast<std::size_t>(largest)])
                largest = static_cast<int>(row);
            if (smallest < 0 || v < values[static_cast<std::size_t>(smallest)])
                smallest = static_cast<int>(row);
        }
        if (largest >= 0)
            result.extremes.push_back({columns[c], target.bookmarkAt(largest), target.bookmarkAt(smallest)});
    }
    target.setReadOnly(true);
    result.rows = static_cast<int>(g.dates.size());
}

} // namespace

RatesPivotResult pivotRates(const TreeData& tree, ConversionMode mode, data::Dataset& target)
{
    RatesPivotResult result;
    Gathered g;
    // A rate for nearly every node.
    g.values.expect(tree.size());
    if (mode == ConversionMode::DateFirst)
        gatherDateFirst(tree, g, result);
    else if (mode == ConversionMode::CurrencyFirst)
        gatherCurrencyFirst(tree, g, result);
    else
        return result;
    fill(g, target, result);
    return result;
}

RatesPivotResult pivotDateFirstRates(const xml::XmlDocument& doc, data::Dataset& target)
{
    RatesPivotResult result;
    Gathered g;
    // A rate for nearly every item.
    g.values.expect(doc.itemCount());
    gatherDateFirst(doc, g, result);
    fill(g, target, result);
    return result;
}

} // namespace kvo::retrieval
