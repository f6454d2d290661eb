// The changes of a grid's dataset within one turn of the event loop, as the grid view meets them.
#pragma once

#include <QList>
#include <QObject>

class QAbstractItemModel;
class QAbstractProxyModel;

namespace kvo::grid {

// Two things the view must know about the changes of its rows. While rows come and go the view moves its
// current cell by itself, and that must not move the dataset's cursor. And once records have changed in
// one turn of the loop (a walk that edits or appends record after record), following every later move of
// the cursor would scroll and lay out the view once per record: the view follows the last move when the
// loop turns instead. The model passes every change on as it comes; only the following waits.
class GridBurst : public QObject {
    Q_OBJECT
public:
    explicit GridBurst(QObject* parent = nullptr);

    // Gives the proxy its source and watches the source's changes around the proxy's own handling of
    // them: a change of rows is counted in before the proxy passes it on and out after the view took it.
    void attach(QAbstractProxyModel& proxy, QAbstractItemModel* source);
    // Rows are being inserted, removed, moved or reset right now.
    bool changingRows() const { return changing_ > 0; }
    // Whether the view follows a move of the dataset's cursor now (true) or when the burst ends.
    bool followNow();
    // Whether the indicator column is repainted now: once per burst is enough, the record mark is drawn
    // where the cursor is when the grid paints.
    bool repaintIndicatorsNow();
    // Ends the burst now, so that code that works from the view's current cell sees where the dataset is.
    void end();

signals:
    // The burst ended with a move of the cursor still to follow.
    void followPending();

private:
    // Opens a burst that ends when the loop turns.
    void start();
    void recordsChanged();

    QList<QMetaObject::Connection> connections_;
    int changing_ = 0;
    bool open_ = false;
    bool changed_ = false;  // records changed in this burst
    bool followed_ = false; // the view followed a move in this burst
    bool followPending_ = false;
    bool indicatorsRepainted_ = false;
};

} // namespace kvo::grid
