// The tree shown in tvDatos: nodes in flat arrays, every text in one UTF-8 store, built apart and
// then shown with one model reset.
#pragma once

#include <QAbstractItemModel>
#include <QTreeView>
#include <cstdint>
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
    Node addNode(Node parent, std::string_view text);
    std::size_t size() const { return nodes_.size(); }
    // Room for this many more nodes and text bytes, so a large build does not move its arrays.
    void reserve(std::size_t nodes, std::size_t textBytes);
    std::size_t textBytes() const { return text_.size(); }

    // Lays out the children of every node for direct access by row. Called once, after the last
    // node; the accessors below need it.
    void finish();

    // The deepest level of any node (top-level nodes are at 0); known after finish().
    int maxDepth() const { return maxDepth_; }

    int topLevelCount() const { return static_cast<int>(topLevel_.size()); }
    Node topLevel(int row) const { return topLevel_[static_cast<std::size_t>(row)]; }
    Node parent(Node n) const { return nodes_[static_cast<std::size_t>(n)].parent; }
    int row(Node n) const { return nodes_[static_cast<std::size_t>(n)].row; }
    int childCount(Node n) const { return nodes_[static_cast<std::size_t>(n)].childCount; }
    Node child(Node n, int row) const
    {
        return children_[static_cast<std::size_t>(nodes_[static_cast<std::size_t>(n)].firstChild + row)];
    }
    std::string_view text(Node n) const
    {
        const auto& node = nodes_[static_cast<std::size_t>(n)];
        return {text_.data() + node.textOff, node.textLen};
    }

private:
    struct Entry {
        Node parent;
        std::int32_t row;
        std::int32_t childCount;
        std::int32_t firstChild; // index into children_, set by finish()
        std::uint32_t textOff;
        std::uint32_t textLen;
    };
    std::vector<Entry> nodes_;
    std::vector<Node> children_;
    std::vector<Node> topLevel_;
    std::string text_;
    int maxDepth_ = 0;
};

class TreeModel final : public QAbstractItemModel {
    Q_OBJECT
public:
    using QAbstractItemModel::QAbstractItemModel;

    // Shows a finished tree in place of the current one (one reset; every node collapsed).
    void setTree(TreeData tree);
    void clear() { setTree(TreeData{}); }
    const TreeData& tree() const { return tree_; }

    // The text of the node at an index.
    QString text(const QModelIndex& index) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    TreeData tree_;
};

// How tvDatos shows the tree: one column as wide as its texts (scrolling sideways, not eliding), rows of
// one height so that a large tree lays out fast, no header.
void setupTreeView(QTreeView& view, TreeModel& model);

// The view lays out expanded levels by recursion, so a tree deeper than this is expanded only to it.
inline constexpr int expandDepthLimit = 1000;

// Expands every node of the model shown in view, or every node down to expandDepthLimit levels when
// the tree is deeper; false in that case.
bool expandWholeTree(QTreeView& view, const TreeModel& model);

} // namespace kvo::retrieval
