// The tree shown in tvDatos: nodes in flat arrays, every text in one UTF-8 store, built apart and
// then shown with one model reset.
#pragma once

#include "platform/memory/large_room.h"

#include <QAbstractItemModel>
#include <QTreeView>
#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace kvo::retrieval {

// A tree under construction: each node is appended as the last child of its parent.
class TreeData {
public:
    using Node = std::int32_t;
    static constexpr Node NoParent = -1;

    // Appends a node under parent (NoParent for a top-level node) and returns it.
    Node addNode(Node parent, std::string_view text) { return addNode(parent, text, 0); }
    // The same for a node that stands for a currency when codeLength is not 0 (see
    // setCurrencyCodeLength).
    Node addNode(Node parent, std::string_view text, std::size_t codeLength)
    {
        // Nearly every node of a large tree is a child that fits where its arrays' paging is decided
        // already: that case runs here, the rest in addNodeApart.
        const std::size_t n = nodes_.size();
        const std::size_t textEnd = text_.size() + text.size();
        if (parent == NoParent || n >= nodesReady_ || textEnd > textReady_) [[unlikely]]
            return addNodeApart(parent, text, codeLength);
        ++nodes_[static_cast<std::size_t>(parent)].children;
        nodes_.push_back(Entry{parent, 0, static_cast<std::uint32_t>(text_.size())});
        text_.append(text);
        if (codeLength > 0)
            setCurrencyCodeLength(static_cast<Node>(n), codeLength);
        return static_cast<Node>(n);
    }
    // The same with the text given in parts, which are joined without a copy of their own.
    Node addNode(Node parent, std::initializer_list<std::string_view> parts);
    std::size_t size() const { return nodes_.size(); }
    // Room for this many more nodes and text bytes, so a large build does not move its arrays.
    void reserve(std::size_t nodes, std::size_t textBytes);
    std::size_t textBytes() const { return text_.size(); }
    // How much of the build is done, from 0 to 1: the arrays are expected to grow in proportion, which
    // decides how their memory is paged (see memory::RoomPaging). Unknown (0) until told.
    void setBuildShare(double share) { share_ = share; }

    // Lays out the children of every node for direct access by row. Called after the last node (no
    // node may be added later; a second call does nothing); the accessors below need it.
    void finish();

    // How many nodes have children, after finish().
    std::size_t parentCount() const { return parents_; }
    // The first node from n on that has children, or size() when none has, after finish(): found by
    // where the runs of children start, without a look at each node's own.
    Node nextParent(Node n) const
    {
        const auto count = nodes_.size();
        auto i = static_cast<std::size_t>(n);
        while (i + 1 < count && nodes_[i + 1].children == nodes_[i].children)
            ++i;
        if (i + 1 < count || (i < count && childrenEnd(static_cast<Node>(i)) > nodes_[i].children))
            return static_cast<Node>(i);
        return static_cast<Node>(count);
    }

    // The deepest level of any node (top-level nodes are at 0), after finish(). Found on the first call
    // (a whole walk of the tree), as only expanding everything needs it.
    int maxDepth() const;

    int topLevelCount() const { return static_cast<int>(topLevel_.size()); }
    Node topLevel(int row) const { return topLevel_[static_cast<std::size_t>(row)]; }
    Node parent(Node n) const { return nodes_[static_cast<std::size_t>(n)].parent; }
    // The node's place among its parent's children (found by halving, as children run in id order).
    int row(Node n) const;
    int childCount(Node n) const
    {
        const std::uint32_t children = nodes_[static_cast<std::size_t>(n)].children;
        return static_cast<int>(finished_ ? childrenEnd(n) - children : children);
    }
    Node child(Node n, int row) const
    {
        return children_[nodes_[static_cast<std::size_t>(n)].children + static_cast<std::uint32_t>(row)];
    }
    std::string_view text(Node n) const
    {
        const auto i = static_cast<std::size_t>(n);
        const std::uint32_t end =
            i + 1 < nodes_.size() ? nodes_[i + 1].textOff : static_cast<std::uint32_t>(text_.size());
        return {text_.data() + nodes_[i].textOff, end - nodes_[i].textOff};
    }

    // A node that stands for a currency: its text begins with the currency's code, length bytes long
    // (at most 255; 0 takes the mark away).
    void setCurrencyCodeLength(Node n, std::size_t length)
    {
        const auto i = static_cast<std::size_t>(n);
        if (i < codeLength_.size())
            codeLength_[i] = static_cast<std::uint8_t>(length < 255 ? length : 255);
        else
            growCodeLengths(i, length);
    }
    // The code of a currency node; empty for any other node.
    std::string_view currencyCode(Node n) const
    {
        const auto i = static_cast<std::size_t>(n);
        return i < codeLength_.size() ? text(n).substr(0, codeLength_[i]) : std::string_view();
    }

private:
    // 12 bytes a node, as a large tree is mostly this array: a node's text runs up to the next node's,
    // and its children up to the next node's first child, since both are laid out in node order.
    struct Entry {
        Node parent;
        // While building, the number of children so far; after finish(), where they start in children_.
        std::uint32_t children;
        std::uint32_t textOff;
    };
    std::uint32_t childrenEnd(Node n) const
    {
        const auto i = static_cast<std::size_t>(n);
        return i + 1 < nodes_.size() ? nodes_[i + 1].children : static_cast<std::uint32_t>(children_.size());
    }
    void growCodeLengths(std::size_t i, std::size_t length);
    Node addNodeApart(Node parent, std::string_view text, std::size_t codeLength);
    // The entry of a node with a text of textSize bytes, to be appended next.
    Node appendEntry(Node parent, std::size_t textSize);
    // How far an array is expected to grow, `needed` bytes of it written now, in room of `capacity`
    // bytes: before the share is known, as far as the room reserved for it (its first stretch is then
    // made ready at once rather than stopping at each page).
    std::size_t expectedBytes(std::size_t needed, std::size_t capacity) const
    {
        return share_ > 0 ? static_cast<std::size_t>(static_cast<double>(needed) / share_) : capacity;
    }
    template <typename T> using LargeArray = std::vector<T, memory::LargeRoomAllocator<T>>;
    LargeArray<Entry> nodes_;
    LargeArray<Node> children_;
    std::vector<Node> topLevel_;
    std::basic_string<char, std::char_traits<char>, memory::LargeRoomAllocator<char>> text_;
    memory::RoomPaging nodesPaging_, textPaging_, childrenPaging_;
    // Below these many nodes and text bytes a node needs no check: its room is there, its paging
    // decided and no limit near (0 once finished).
    std::size_t nodesReady_ = 0;
    std::size_t textReady_ = 0;
    double share_ = 0;
    // The code length of currency nodes, one byte per node up to the last marked one or a little past it
    // (none in a tree without currencies).
    std::vector<std::uint8_t> codeLength_;
    std::size_t parents_ = 0;   // nodes with children, counted by finish()
    mutable int maxDepth_ = -1; // not yet found
    bool finished_ = false;
};

class TreeModel final : public QAbstractItemModel {
    Q_OBJECT
public:
    using QAbstractItemModel::QAbstractItemModel;

    // Shows a finished tree in place of the current one (one reset; every node collapsed).
    void setTree(TreeData tree);
    void clear() { setTree(TreeData{}); }
    const TreeData& tree() const { return tree_; }

    // The text the node at an index shows (a very long one cut, see shown_text.h).
    QString text(const QModelIndex& index) const;
    // The index of a node of the shown tree.
    QModelIndex indexOf(TreeData::Node node) const;

    // The hint of a currency node, given its code; without one the hint is the code alone.
    void setCurrencyHint(std::function<QString(const QString& code)> hint)
    {
        currencyHint_ = std::move(hint);
    }

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    TreeData tree_;
    std::function<QString(const QString&)> currencyHint_;
};

// How tvDatos shows the tree: one column as wide as its widest shown text (scrolling sideways, not
// eliding, kept up to date on every expand and collapse), rows of one height so that a large tree lays
// out fast, no header.
void setupTreeView(QTreeView& view, TreeModel& model);

// Keeps the one column of a tree view over a TreeModel as wide as the widest text it shows. Only nodes
// with children are walked, and each open node's children are weighed once per tree by the widths of
// their characters; only the widest shown node is measured by the view. Expanding a tree of many
// leaves therefore costs little.
class TreeColumnFit : public QObject {
    Q_OBJECT
public:
    // What is shown: as the view's expanded nodes say, every node that expandWholeTree opens, or only
    // the top-level nodes (the view need not be asked in the last two cases).
    enum class Shown { AsTheViewSays, Everything, TopLevelOnly };

    // Belongs to the view; setupTreeView makes it.
    TreeColumnFit(QTreeView& view, TreeModel& model);
    // Fits the column to what is shown. Expansions by the user are followed by themselves (once the
    // event loop runs); expandWholeTree and collapseWholeTree call this.
    void fit(Shown shown = Shown::AsTheViewSays);
    // The width the column needs for what is shown.
    int neededWidth(Shown shown = Shown::AsTheViewSays);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Parent {
        TreeData::Node node;
        std::int32_t parentSlot; // the slot of its own parent, -1 for a top-level node
        std::int32_t depth;
        TreeData::Node widestChild; // by the widths of its characters; NoParent until weighed
        std::int32_t childEstimate;
    };
    void forget();
    void prepare();
    void scheduleFit();
    int estimate(std::string_view text) const;

    QTreeView& view_;
    TreeModel& model_;
    std::vector<Parent> parents_; // the nodes with children, in building order (parents first)
    bool prepared_ = false;
    bool pending_ = false;
    TreeData::Node widestTop_ = TreeData::NoParent;
    int topEstimate_ = 0;
    std::array<int, 256> advance_{}; // per byte of UTF-8 text
};

// The view lays out expanded levels by recursion, so a tree deeper than this is expanded only to it.
inline constexpr int expandDepthLimit = 1000;

// Expands every node of the model shown in view, or every node down to expandDepthLimit levels when
// the tree is deeper; false in that case.
bool expandWholeTree(QTreeView& view, const TreeModel& model);
// Collapses every node.
void collapseWholeTree(QTreeView& view);

} // namespace kvo::retrieval
