/*
 * Counts a source model's row changes around the proxy's own handling of them, and groups what
 * happens within one turn of the event loop into a burst. A queued call to end closes each burst.
 * recordsChanged, followNow and repaintIndicatorsNow each open the burst. The flags they set
 * decide whether a later call in the same burst acts now or waits. end clears every flag and
 * signals a follow that was put off.
 */
#include "grid/grid_burst.h"

#include <QAbstractProxyModel>
#include <utility>

namespace kvo::grid {

GridBurst::GridBurst(QObject* parent) : QObject(parent)
{
}

void GridBurst::attach(QAbstractProxyModel& proxy, QAbstractItemModel* source)
{
    // Reattaching drops the old source's connections and zeroes the count, so a change still open
    // on the old source cannot leave changingRows true.
    for (const auto& c : connections_)
        disconnect(c);
    connections_.clear();
    changing_ = 0;
    // Connected before the proxy's own connections, so these run before it passes the change on...
    if (source) {
        const auto begin = [this] { ++changing_; };
        connections_ << connect(source, &QAbstractItemModel::modelAboutToBeReset, this, begin);
        connections_ << connect(source, &QAbstractItemModel::rowsAboutToBeInserted, this, begin);
        connections_ << connect(source, &QAbstractItemModel::rowsAboutToBeRemoved, this, begin);
        connections_ << connect(source, &QAbstractItemModel::rowsAboutToBeMoved, this, begin);
    }
    proxy.setSourceModel(source);
    if (!source)
        return;
    // ...and these after it (and after the view) took the change.
    const auto done = [this] {
        --changing_;
        recordsChanged();
    };
    // A reset only ends the count; unlike inserted, removed or moved rows, it does not mark
    // records as changed.
    connections_ << connect(source, &QAbstractItemModel::modelReset, this, [this] { --changing_; });
    connections_ << connect(source, &QAbstractItemModel::rowsInserted, this, done);
    connections_ << connect(source, &QAbstractItemModel::rowsRemoved, this, done);
    connections_ << connect(source, &QAbstractItemModel::rowsMoved, this, done);
    connections_ << connect(source, &QAbstractItemModel::dataChanged, this, [this] { recordsChanged(); });
}

void GridBurst::start()
{
    if (open_)
        return;
    open_ = true;
    // Queued, so end runs once control is back in the event loop, after every change of this turn.
    QMetaObject::invokeMethod(this, &GridBurst::end, Qt::QueuedConnection);
}

void GridBurst::recordsChanged()
{
    start();
    changed_ = true;
}

bool GridBurst::followNow()
{
    // Example: records changed and the view already followed once in this burst, so a second move
    // returns false and sets followPending_; end then emits followPending once, for the last move.
    if (open_ && (followPending_ || (followed_ && changed_))) {
        followPending_ = true;
        return false;
    }
    start();
    followed_ = true;
    return true;
}

bool GridBurst::repaintIndicatorsNow()
{
    if (open_ && indicatorsRepainted_)
        return false;
    start();
    indicatorsRepainted_ = true;
    return true;
}

void GridBurst::end()
{
    if (!open_)
        return;
    open_ = changed_ = followed_ = indicatorsRepainted_ = false;
    if (std::exchange(followPending_, false))
        emit followPending();
}

} // namespace kvo::grid
