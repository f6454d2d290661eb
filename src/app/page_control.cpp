/*
 * Keeps a QTabBar and a list of page widgets in step. The tab bar sits at the top-left and every
 * page takes one rectangle below it; the page that becomes current is shown and the one it
 * replaces is hidden. Every switch goes through setCurrentIndex, whether it starts from a click on
 * a tab (through the tab bar's currentChanged) or from code, which then moves the tab bar too; the
 * guard on the unchanged index ends that round trip. A private proxy style paints the tabs as flat
 * buttons.
 */
#include "app/page_control.h"

#include <QProxyStyle>
#include <QResizeEvent>
#include <QStyleOptionButton>
#include <QTabBar>

namespace kvo::app {

namespace {

// Tabs drawn as flat buttons: the current page's tab is a pressed button, the others are flat and
// rise under the mouse.
class FlatButtonTabsStyle : public QProxyStyle {
public:
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        // Only the tab's shape is replaced; every other element, the tab's label included, goes to
        // the base style.
        if (element != CE_TabBarTabShape) {
            QProxyStyle::drawControl(element, option, painter, widget);
            return;
        }
        const bool selected = option->state & State_Selected;
        const bool hovered = option->state & State_MouseOver;
        if (!selected && !hovered)
            return;
        QStyleOptionButton button;
        // Copies the common option fields into the button option; the rectangle is then inset by
        // one pixel and the state replaced.
        button.QStyleOption::operator=(*option);
        button.rect = option->rect.adjusted(1, 1, -1, -1);
        // The current tab is sunken and on, so it looks pressed; a tab under the mouse is raised.
        button.state = State_Enabled | (selected ? (State_Sunken | State_On) : State_Raised);
        QProxyStyle::drawPrimitive(PE_PanelButtonCommand, &button, painter, widget);
    }

    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        // No shift, so the current tab's label stays level with the others instead of moving by
        // the style's offset.
        if (metric == PM_TabBarTabShiftVertical || metric == PM_TabBarTabShiftHorizontal)
            return 0;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

} // namespace

PageControl::PageControl(QWidget* parent) : QWidget(parent), tabBar_(new QTabBar(this))
{
    tabBar_->setObjectName(QStringLiteral("pcConsultaTabs"));
    tabBar_->setDrawBase(false);
    tabBar_->setExpanding(false);
    tabBar_->setDocumentMode(true);
    tabBar_->setIconSize(QSize(22, 22));
    tabBar_->setFocusPolicy(Qt::TabFocus);
    auto* flat = new FlatButtonTabsStyle;
    // Parented to the tab bar so the style is deleted with it, since QWidget::setStyle does not
    // take ownership.
    flat->setParent(tabBar_);
    tabBar_->setStyle(flat);
    // The focus chain of the window goes through the tab row, as it does through a page control.
    setFocusProxy(tabBar_);
    // When setCurrentIndex moves the tab bar, this signal comes back with an index that is already
    // current, and the early return there ends it.
    connect(tabBar_, &QTabBar::currentChanged, this, &PageControl::setCurrentIndex);
}

int PageControl::addPage(QWidget* page, const QString& caption, const QIcon& icon)
{
    page->setParent(this);
    page->setGeometry(pageRect());
    pages_.push_back(page);
    // Taken after push_back, so the first page gets 0.
    const int index = count() - 1;
    // Adding the first tab makes it current in the tab bar; the page follows below.
    page->setVisible(false);
    tabBar_->addTab(icon, caption);
    // The tab bar is in no layout: it takes its size hint for the new set of tabs and is placed by
    // hand.
    tabBar_->adjustSize();
    tabBar_->move(0, 0);
    // With the first page, the tab bar's currentChanged during addTab normally sets current_
    // already, so this is then skipped; later pages stay hidden until chosen.
    if (current_ < 0)
        setCurrentIndex(index);
    return index;
}

QWidget* PageControl::page(int index) const
{
    // Any index out of range, including -1 before the first page, gives null.
    return index >= 0 && index < count() ? pages_[static_cast<size_t>(index)] : nullptr;
}

void PageControl::setCurrentIndex(int index)
{
    if (index < 0 || index >= count() || index == current_)
        return;
    QWidget* previous = page(current_);
    current_ = index;
    QWidget* next = page(index);
    // Sent while the page is still hidden, so a handler can fill it before it appears.
    emit pageAboutToShow(next);
    next->setGeometry(pageRect());
    next->setVisible(true);
    if (previous)
        previous->setVisible(false);
    if (tabBar_->currentIndex() != index)
        tabBar_->setCurrentIndex(index);
    emit currentChanged(index);
}

void PageControl::setCurrentWidget(QWidget* page)
{
    // The loop does not stop at a match: a page listed twice ends at its last index, and a page
    // not listed changes nothing.
    for (int i = 0; i < count(); ++i) {
        if (pages_[static_cast<size_t>(i)] == page)
            setCurrentIndex(i);
    }
}

QRect PageControl::pageRect() const
{
    // For a control 400 x 300 this gives x 4, y 34, width 392 (400 - 8) and height 262 (300 - 34 -
    // 4).
    return {kMargin, kTabRowHeight, width() - 2 * kMargin, height() - kTabRowHeight - kMargin};
}

void PageControl::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Pages follow every size change; the tab bar keeps its own size.
    layoutPages();
}

void PageControl::layoutPages()
{
    const QRect rect = pageRect();
    for (QWidget* page : pages_)
        page->setGeometry(rect);
}

} // namespace kvo::app
