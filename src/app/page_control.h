// A page control: a row of tabs drawn as flat buttons above pages that fill the rest of it.
#pragma once

#include <QIcon>
#include <QWidget>
#include <vector>

class QTabBar;

namespace kvo::app {

// The page area is placed exactly (inset 4 pixels left, right and bottom, 34 from the top), so the
// controls on a page keep the positions they were laid out for.
class PageControl : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTabRowHeight = 34;
    static constexpr int kMargin = 4;

    explicit PageControl(QWidget* parent = nullptr);

    // Adds a page (a plain widget this control takes over) with its tab caption and picture.
    int addPage(QWidget* page, const QString& caption, const QIcon& icon);
    int count() const { return static_cast<int>(pages_.size()); }
    QWidget* page(int index) const;
    int currentIndex() const { return current_; }
    QWidget* currentWidget() const { return page(current_); }
    void setCurrentIndex(int index);
    void setCurrentWidget(QWidget* page);
    QTabBar* tabBar() const { return tabBar_; }
    // The rectangle every page takes for the control's current size.
    QRect pageRect() const;
    // Gives every page the page rectangle now (a hidden control gets no resize event until shown).
    void layoutPages();

signals:
    // A page is about to be shown: what it holds can still be made, and shows with it.
    void pageAboutToShow(QWidget* page);
    void currentChanged(int index);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QTabBar* tabBar_;
    std::vector<QWidget*> pages_;
    int current_ = -1;
};

} // namespace kvo::app
