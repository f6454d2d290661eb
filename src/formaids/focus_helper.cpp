// The focus highlight: one application-wide observer of focus, activation and geometry, and the overlay.
#include "formaids/focus_helper.h"

#include "formaids/form_aid_error.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QEvent>
#include <QFileDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextBrowser>
#include <QTextEdit>

namespace kvo::formaids {

namespace {

bool derivesFromNamed(const QObject* object, std::initializer_list<const char*> names)
{
    if (!object)
        return false;
    for (const QMetaObject* mo = object->metaObject(); mo; mo = mo->superClass()) {
        QLatin1String name(mo->className());
        const qsizetype colons = QString(name).lastIndexOf(QLatin1String("::"));
        const QString bare = colons < 0 ? QString(name) : QString(name).mid(colons + 2);
        for (const char* candidate : names)
            if (bare == QLatin1String(candidate))
                return true;
    }
    return false;
}

// Popup lists and tooltips are parts of the control that opened them, not forms of their own.
bool inPopup(const QWidget* widget)
{
    const Qt::WindowType type = widget->window()->windowType();
    return type == Qt::Popup || type == Qt::ToolTip;
}

// The control behind a focused widget, or none: the system's own dialogs (message boxes, file dialogs)
// are not made of the program's controls, so nothing in them is one of the kinds the helper admits.
QWidget* componentOf(QWidget* widget)
{
    if (!widget)
        return nullptr;
    QWidget* top = widget->window();
    if (qobject_cast<QMessageBox*>(top) || qobject_cast<QFileDialog*>(top))
        return nullptr;
    return widget;
}

// The box that a control belongs to when it is the editing part of a combo box or a spin box.
QWidget* compoundOf(QWidget* control)
{
    QWidget* parent = control ? control->parentWidget() : nullptr;
    if (qobject_cast<QComboBox*>(parent) || qobject_cast<QAbstractSpinBox*>(parent))
        return parent;
    return nullptr;
}

// The visible part of a control, in its top-level window's coordinates: the control (or the box it is
// part of) cut down by every ancestor, so a control scrolled partly out of view gets a glow around
// what can be seen of it.
QRect visibleRect(QWidget* control)
{
    QWidget* host = control->window();
    QWidget* subject = compoundOf(control) ? compoundOf(control) : control;
    QRect r(subject->mapTo(host, QPoint(0, 0)), subject->size());
    for (QWidget* p = control->parentWidget(); p && p != host; p = p->parentWidget())
        r &= QRect(p->mapTo(host, QPoint(0, 0)), p->size());
    return r & host->rect();
}

} // namespace

int componentTag(const QObject* object)
{
    return object ? object->property("Tag").toInt() : 0;
}

void setComponentTag(QObject* object, int tag)
{
    object->setProperty("Tag", tag);
}

// ---------------------------------------------------------------------------------------------------
// The observer. It stands for the thread-wide message hook: activation and geometry through an
// application event filter, focus through QApplication::focusChanged. It never consumes anything.
class FocusHook : public QObject {
public:
    explicit FocusHook(TPFocusHelper* installer) : installer_(installer)
    {
        qApp->installEventFilter(this);
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
            // A combo box's drop-down list takes the focus while it is open; the combo box keeps its glow.
            if (now && inPopup(now))
                return;
            // Focus lost comes first, as the control losing it hears of it before the next one gains it.
            if (old && !inPopup(old))
                killFocus(old);
            if (now)
                setFocus(now);
        });
    }
    ~FocusHook() override
    {
        if (qApp)
            qApp->removeEventFilter(this);
    }

    TPFocusHelper* installer() const { return installer_; }

    void setFocus(QWidget* window);
    void killFocus(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void activate(QWidget* form, bool activated);
    void geometryChanged(QWidget* window);

    TPFocusHelper* installer_;
};

namespace {
FocusHook* hookHandle = nullptr;
TPFocusHelper* currentHelper = nullptr;
} // namespace

bool FocusHook::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate: {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget->isWindow() && !inPopup(widget))
            activate(widget, event->type() == QEvent::WindowActivate);
        break;
    }
    case QEvent::Move:
    case QEvent::Resize:
        if (auto* widget = qobject_cast<QWidget*>(watched); widget && !qobject_cast<TFocusWindow*>(widget))
            geometryChanged(widget);
        break;
    default: break;
    }
    return false;
}

void FocusHook::activate(QWidget* form, bool activated)
{
    if (activated) {
        for (QObject* child : form->children())
            if (auto* helper = qobject_cast<TPFocusHelper*>(child))
                currentHelper = helper;
        return;
    }
    if (currentHelper && currentHelper->focusControl_) {
        currentHelper->focusControl_ = nullptr;
        currentHelper->HideHelper();
    }
}

void FocusHook::setFocus(QWidget* window)
{
    TPFocusHelper* helper = currentHelper;
    if (!helper || !window)
        return;
    QPointer<QWidget> alive(window);
    QWidget* control = componentOf(window);
    bool showFocus = helper->CanShowFocus(control, componentOf(window->parentWidget()));
    if (!helper->active_) {
        showFocus = false;
    } else if (helper->onShowFocus_) {
        QPointer<TPFocusHelper> guard(helper);
        const TOnShowFocusEvent handler = helper->onShowFocus_;
        handler(helper, control, showFocus);
        if (!guard || !alive || currentHelper != helper)
            return;
    }
    if (window->isWindow())
        showFocus = false;
    // A control that cannot be seen (its window closing, say) gets no glow.
    if (!showFocus || !window->isVisible())
        return;
    helper->focusControl_ = window;
    const QRect r = visibleRect(window);
    helper->focusHeight_ = r.height();
    helper->focusWidth_ = r.width();
    helper->showOnControl(window->window(), r);
}

void FocusHook::killFocus(QWidget* window)
{
    TPFocusHelper* helper = currentHelper;
    if (!helper)
        return;
    if (helper->focusControl_) {
        helper->focusControl_ = nullptr;
        helper->HideHelper();
    }
    // Repaint where the glow lay over the control.
    if (window)
        window->update();
}

void FocusHook::geometryChanged(QWidget* window)
{
    TPFocusHelper* helper = currentHelper;
    if (!helper || !helper->focusControl_)
        return;
    QWidget* control = helper->focusControl_;
    if (window != control && !window->isAncestorOf(control))
        return;
    const QRect r = visibleRect(control);
    if (r.height() == helper->focusHeight_ && r.width() == helper->focusWidth_) {
        helper->MoveHelper(r);
    } else {
        helper->focusHeight_ = r.height();
        helper->focusWidth_ = r.width();
        helper->showOnControl(control->window(), r);
    }
}

// ---------------------------------------------------------------------------------------------------

TFocusWindow::TFocusWindow(QWidget* host) : QWidget(host)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(false);
    resize(0, 0);
    hide();
}

void TFocusWindow::ApplyAlphaMask(const TAlphaMask& mask)
{
    if (mask.height() == 0)
        return;
    picture_ = mask;
    picture_.setOpacity(mask.Opacity());
    resize(mask.size());
    update();
}

void TFocusWindow::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.setOpacity(picture_.Opacity() / 255.0);
    painter.drawImage(QPoint(0, 0), picture_);
}

// ---------------------------------------------------------------------------------------------------

TPFocusHelper::TPFocusHelper(QObject* owner)
    : QObject(requireForm(owner, QStringLiteral("Control parent must be a form!")))
{
    if (owner->findChildren<TPFocusHelper*>(Qt::FindDirectChildrenOnly).size() > 1) {
        setParent(nullptr);
        throw FormAidError(QStringLiteral("El formulario ya contiene un componente TPFocusHelper"));
    }
    if (!hookHandle) {
        InstallHook();
        currentHelper = this;
        hasHook_ = true;
    }
}

TPFocusHelper::~TPFocusHelper()
{
    delete window_.data();
    if (hasHook_) {
        RemoveHook();
        currentHelper = nullptr;
        hasHook_ = false;
    } else if (currentHelper == this) {
        // The instance that installed the observer serves again until another form is activated.
        currentHelper = hookHandle ? hookHandle->installer() : nullptr;
    }
}

void TPFocusHelper::InstallHook()
{
    hookHandle = new FocusHook(this);
}

void TPFocusHelper::RemoveHook()
{
    delete hookHandle;
    hookHandle = nullptr;
}

QObject* TPFocusHelper::HookHandle()
{
    return hookHandle;
}

TPFocusHelper* TPFocusHelper::CurrentHelper()
{
    return currentHelper;
}

QString TPFocusHelper::Version() const
{
    const std::uint32_t v = GetVersionNumber();
    return QStringLiteral("%1.%2.%3.%4")
        .arg(v >> 24)
        .arg((v >> 16) & 0xFF)
        .arg((v >> 8) & 0xFF)
        .arg(v & 0xFF);
}

void TPFocusHelper::setActive(bool value)
{
    active_ = value;
    auto* form = qobject_cast<QWidget*>(parent());
    if (!form || !hookHandle)
        return;
    if (!value)
        hookHandle->killFocus(form);
    else
        UpdateHelper();
}

void TPFocusHelper::setBlur(int value)
{
    if (value >= 0 && value <= 9)
        blur_ = value;
}

void TPFocusHelper::setSize(int value)
{
    if (value >= 0 && value <= 14)
        size_ = value;
}

bool TPFocusHelper::CanShowFocus(QWidget* control, QWidget* parentControl) const
{
    bool result = true;
    if (!excludeControls_.empty()) {
        if (excludeControls_.contains(ecButton) && qobject_cast<QPushButton*>(control))
            result = false;
        if (excludeControls_.contains(ecCheckBox) && qobject_cast<QCheckBox*>(control))
            result = false;
        if (excludeControls_.contains(ecRadioButton) && qobject_cast<QRadioButton*>(control))
            result = false;
        if (excludeControls_.contains(ecTagValue) && control && componentTag(control) == controlTag_)
            result = false;
    }
    if (includeControls_.empty())
        return result;

    // A whitelist: the exclusions above no longer count.
    const TIncludeControls& in = includeControls_;
    QWidget* box = compoundOf(control);
    auto isEdit = [](QWidget* w) {
        return (qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractSpinBox*>(w) ||
                qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QTextEdit*>(w)) &&
               !qobject_cast<QTextBrowser*>(w);
    };
    auto isMemo = [](QWidget* w) { return qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QTextEdit*>(w); };
    return (in.contains(icEdit) && isEdit(control)) || (in.contains(icMemo) && isMemo(control)) ||
           (in.contains(icListBox) && qobject_cast<QListView*>(control)) ||
           (in.contains(icComboBox) &&
            (qobject_cast<QComboBox*>(parentControl) || qobject_cast<QComboBox*>(control))) ||
           (in.contains(icDateTimePicker) &&
            (qobject_cast<QDateTimeEdit*>(control) || qobject_cast<QDateTimeEdit*>(box))) ||
           (in.contains(icButton) && qobject_cast<QAbstractButton*>(control)) ||
           (in.contains(icDBLookupComboBox) &&
            (derivesFromNamed(control, {"DBLookupComboBox", "TDBLookupComboBox"}) ||
             derivesFromNamed(box, {"DBLookupComboBox", "TDBLookupComboBox"}))) ||
           (in.contains(icRadioGroup) && qobject_cast<QGroupBox*>(control)) ||
           (in.contains(icTagValue) && control && componentTag(control) == controlTag_);
}

TFocusWindow* TPFocusHelper::windowOn(QWidget* host)
{
    // The overlay lives in the window of the control it surrounds; it follows the focus to other windows
    // and is made again if a window it lived in has been destroyed.
    if (!window_)
        window_ = new TFocusWindow(host);
    else if (window_->parentWidget() != host)
        window_->setParent(host);
    return window_;
}

void TPFocusHelper::ShowHelper()
{
    if (currentHelper && currentHelper->window_) {
        currentHelper->window_->raise();
        currentHelper->window_->show();
    }
}

void TPFocusHelper::HideHelper()
{
    if (currentHelper && currentHelper->window_)
        currentHelper->window_->hide();
}

void TPFocusHelper::MoveHelper(const QRect& r)
{
    TPFocusHelper* helper = currentHelper;
    if (!helper || !helper->window_)
        return;
    if (r.isEmpty()) {
        helper->focusHeight_ = helper->focusWidth_ = 0; // rebuilt when it comes back into view
        helper->window_->hide();
        return;
    }
    // Only the place changes: the picture, its size and its glyph space stay as built.
    const int glyphSpace = helper->glyphPosition_ == gpBeforeControl && !helper->glyph_.isNull()
                               ? helper->glyph_.width() + 4
                               : 0;
    helper->window_->move(r.left() - helper->size_ - glyphSpace, r.top() - helper->size_);
}

void TPFocusHelper::ShowHelperOnControl(const QRect& r)
{
    TPFocusHelper* helper = currentHelper;
    if (!helper)
        return;
    QWidget* host =
        helper->focusControl_ ? helper->focusControl_->window() : qobject_cast<QWidget*>(parent());
    if (host)
        helper->showOnControl(host, r);
}

void TPFocusHelper::showOnControl(QWidget* host, const QRect& r)
{
    TFocusWindow* overlay = windowOn(host);
    overlay->hide();
    // Nothing of the control can be seen: no glow until it comes back into view.
    if (r.isEmpty()) {
        focusHeight_ = focusWidth_ = 0;
        return;
    }
    int w = r.width() + 2 * size_ + 1;
    const int h = r.height() + 2 * size_ + 1;
    int glyphSpace = 0;
    int glyphTop = 0;
    const bool hasGlyph = !glyph_.isNull();
    if (hasGlyph) {
        glyphSpace = glyph_.width() + 4;
        w += glyphSpace;
        if (glyph_.height() < h)
            glyphTop = (h - glyph_.height()) / 2;
    }

    QImage mask;
    DrawGlowMask(mask, w, h, glyphSpace, glyphPosition_, size_, rounding_, blur_);
    const QPoint glyphAt(glyphPosition_ == gpAfterControl ? w - glyphSpace + 2 : 2, glyphTop);
    if (hasGlyph) {
        QImage glyphMask;
        MakeGlyphMask(glyph_, glyphMask);
        CopyImage24(mask, glyphMask, glyphAt);
    }
    QImage colour = blackImage24(w, h);
    colour.fill(color_);
    if (hasGlyph)
        DrawGlyphTransparent(colour, glyph_, glyphAt);
    TAlphaMask picture;
    picture.MergeMask(mask, colour, color_);
    picture.setOpacity(opacity_);
    overlay->ApplyAlphaMask(picture);
    ++rebuilds_;

    const int before = glyphPosition_ == gpBeforeControl && hasGlyph ? glyphSpace : 0;
    const QRegion outer(0, 0, w, h);
    const QRegion inner(QRect(size_ + before, size_, r.width(), r.height()));
    overlay->setMask(outer.xored(inner));
    overlay->setGeometry(r.left() - size_ - before, r.top() - size_, w, h);
    overlay->raise();
    overlay->show();
}

void TPFocusHelper::UpdateHelper()
{
    if (hookHandle)
        if (QWidget* focused = QApplication::focusWidget())
            hookHandle->setFocus(focused);
}

} // namespace kvo::formaids
