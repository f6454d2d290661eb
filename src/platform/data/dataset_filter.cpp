// Filtering a dataset and finding the records that satisfy its filter text.
#include "platform/data/dataset.h"

#include "platform/data/dataset_p.h"
#include "platform/data/filter_expression.h"

#include <algorithm>
#include <iterator>

namespace kvo::data {

// A record passes when filtering is off, when there is no expression (blank filter text), or when
// the expression matches its id.
bool DatasetPrivate::passesFilter(std::uint32_t id) const
{
    return !filteredFlag || !filterExpr || filterExpr->matches(id);
}

QString Dataset::filter() const
{
    return d_->filterText;
}

void Dataset::setFilter(const QString& expression)
{
    d_->checkNotBusy();
    // The expression is built before any state changes, so if building it throws, the old text and
    // expression stay in place. A blank text leaves it null, which lets every record pass.
    std::shared_ptr<FilterExpression> expr;
    if (!expression.trimmed().isEmpty())
        expr = std::make_shared<FilterExpression>(expression, d_.get());
    // Leaving edit or insert is required only when the new text changes what is presented, that
    // is, when the dataset is active and filtered.
    if (d_->activeFlag && d_->filteredFlag)
        checkBrowseMode();
    d_->filterText = expression;
    d_->filterExpr = expr;
    // An inactive or unfiltered dataset only stores the text. It takes effect once filtering is
    // switched on.
    if (d_->activeFlag && d_->filteredFlag) {
        d_->rebuildViewKeepingCurrent();
    }
}

bool Dataset::filtered() const
{
    return d_->filteredFlag;
}

void Dataset::setFiltered(bool v)
{
    d_->checkNotBusy();
    // Setting the current value again returns early, with no browse-mode check and no rebuild.
    if (d_->filteredFlag == v)
        return;
    if (d_->activeFlag)
        checkBrowseMode();
    d_->filteredFlag = v;
    if (d_->activeFlag) {
        d_->rebuildViewKeepingCurrent();
    }
}

void Dataset::checkFilterExpression(const QString& expression) const
{
    // The expression is built and dropped at once, only for whatever its construction checks.
    // Nothing is stored.
    if (!expression.trimmed().isEmpty())
        FilterExpression check(expression, d_.get());
}

bool DatasetPrivate::matchesCached(const std::shared_ptr<FilterExpression>& expr, std::uint32_t id)
{
    // The bits are rebuilt when the expression object differs, the data generation moved, or
    // capacity outgrew them. For example, a capacity of 130 needs (130+63)/64 = 3 words.
    if (matchExpr != expr || matchGeneration != generation || matchBits.size() * 64 < capacity) {
        matchBits.assign((capacity + 63) / 64, 0);
        // In storage order, so the reads are sequential. Appended records already are in it.
        if (natural.ascending()) {
            // Ids reach markMatches in batches of 1024, so 2500 ids make two full batches and a
            // last one of 452. The call after the loop sends the remainder, which may be empty.
            std::uint32_t chunk[1024];
            std::size_t k = 0;
            for (std::uint32_t i : natural) {
                chunk[k++] = i;
                if (k == std::size(chunk)) {
                    expr->markMatches(chunk, k, matchBits.data());
                    k = 0;
                }
            }
            expr->markMatches(chunk, k, matchBits.data());
        } else {
            // A sorted copy gives the same ascending order at the cost of one sort.
            std::vector<std::uint32_t> ids(natural.begin(), natural.end());
            std::sort(ids.begin(), ids.end());
            expr->markMatches(ids.data(), ids.size(), matchBits.data());
        }
        matchExpr = expr;
        matchGeneration = generation;
    }
    // For example, id 70 reads word 70>>6 = 1, bit 70&63 = 6.
    return (matchBits[id >> 6] >> (id & 63)) & 1u;
}

namespace {
enum class Direction { First, Next, Prior, Last };

// Records looked at one by one before a find works out all matches at once.
constexpr int kDirectScan = 4096;

// Moves the current row to the nearest matching row from the start point in the given direction.
// It returns false, leaving the cursor where it is, when the dataset is busy, the view is empty,
// or no row matches.
bool find(Dataset& ds, DatasetPrivate* d, Direction dir)
{
    if (d->busy > 0)
        return false;
    d->checkActive();
    ds.checkBrowseMode();
    const int n = int(d->view.size());
    if (n == 0)
        return false;
    // Holding the shared pointer keeps the expression alive for the whole search, even if the
    // filter is replaced meanwhile.
    const std::shared_ptr<FilterExpression> exprHold = d->filterExpr;
    const FilterExpression* expr = exprHold.get();
    int start, step;
    switch (dir) {
    case Direction::First: start = 0, step = 1; break;
    // Next from the last row starts at n, and Prior from row 0 starts at -1. The range check after
    // the scan then returns false.
    case Direction::Next: start = d->cur + 1, step = 1; break;
    case Direction::Prior: start = d->cur - 1, step = -1; break;
    case Direction::Last: start = n - 1, step = -1; break;
    }
    const auto found = [&](int row) {
        d->setCurrentRow(row, true);
        d->eofFlag = d->bofFlag = false;
        return true;
    };
    // The first records are looked at one by one (a match is often near); past them, or when the
    // matches are already known, all matches are worked out at once and read from there.
    const bool cacheable = expr && expr->readsOnlyStoredFields();
    const bool cached = cacheable && d->matchCacheValid(exprHold);
    int row = start;
    // The scan is skipped entirely when the bits are already valid. It stops after kDirectScan
    // rows when they can be built.
    for (int scanned = 0; row >= 0 && row < n && !cached && !(cacheable && scanned == kDirectScan);
         row += step, ++scanned) {
        if (step > 0 && expr)
            d->prefetchColumns(expr->columns(), row);
        // With no expression, the start row itself is the result.
        if (!expr || expr->matches(d->view[std::size_t(row)]))
            return found(row);
    }
    // The scan ran off the view, or a non-cacheable expression matched nothing.
    if (row < 0 || row >= n)
        return false;
    // The call is made only for its side effect of filling matchBits for every stored record. Its
    // return value is not needed.
    d->matchesCached(exprHold, d->view[std::size_t(row)]); // works them out
    const std::uint64_t* bits = d->matchBits.data();
    const auto hit = [bits](std::uint32_t id) { return (bits[id >> 6] >> (id & 63)) & 1u; };
    if (step > 0) {
        for (auto it = d->view.begin() + row; row < n; ++row, ++it)
            if (hit(*it))
                return found(row);
    } else {
        for (auto it = d->view.begin() + row;; --row, --it) {
            if (hit(*it))
                return found(row);
            // The row is checked before it is decremented, so row 0 is still tested.
            if (row == 0)
                break;
        }
    }
    return false;
}
} // namespace

bool Dataset::findFirst()
{
    return find(*this, d_.get(), Direction::First);
}

bool Dataset::findNext()
{
    return find(*this, d_.get(), Direction::Next);
}

bool Dataset::findPrior()
{
    return find(*this, d_.get(), Direction::Prior);
}

bool Dataset::findLast()
{
    return find(*this, d_.get(), Direction::Last);
}

} // namespace kvo::data
