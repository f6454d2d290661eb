// The focus highlight of a form: a soft coloured glow around the control that has the keyboard focus.
#pragma once

#include "formaids/glow_image.h"

#include <QColor>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <initializer_list>

namespace kvo::formaids {

// Kinds of controls the highlight admits (a whitelist when not empty) or refuses.
enum TIncludeControl {
    icEdit,
    icMemo,
    icListBox,
    icComboBox,
    icDateTimePicker,
    icButton,
    icDBLookupComboBox,
    icRadioGroup,
    icTagValue
};
enum TExcludeControl { ecButton, ecCheckBox, ecRadioButton, ecTagValue };

// A small set of enumeration values.
template <typename E> class TSet {
public:
    constexpr TSet() = default;
    constexpr TSet(std::initializer_list<E> items)
    {
        for (E e : items)
            bits_ |= 1u << static_cast<unsigned>(e);
    }
    constexpr bool contains(E e) const { return bits_ & (1u << static_cast<unsigned>(e)); }
    constexpr bool empty() const { return bits_ == 0; }
    constexpr bool operator==(const TSet&) const = default;

private:
    std::uint32_t bits_ = 0;
};
using TIncludeControls = TSet<TIncludeControl>;
using TExcludeControls = TSet<TExcludeControl>;

// Asked before a control is highlighted; may change ShowFocus.
using TOnShowFocusEvent = std::function<void(QObject* sender, QWidget* control, bool& showFocus)>;

// The integer tag of a control (the dynamic property "Tag"; 0 when absent), used by icTagValue/ecTagValue.
int componentTag(const QObject* object);
void setComponentTag(QObject* object, int tag);

// The overlay that shows the glow: a child of the highlighted control's top-level window, above its
// siblings, transparent for the mouse, never focused, painted from a premultiplied image with a
// constant opacity and shaped with a hole where the control is.
class TFocusWindow : public QWidget {
    Q_OBJECT
public:
    explicit TFocusWindow(QWidget* host);

    // Takes the picture and its size, keeping the top-left corner; an empty picture changes nothing.
    void ApplyAlphaMask(const TAlphaMask& mask);
    const TAlphaMask& picture() const { return picture_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TAlphaMask picture_;
};

// The component. Owned by a form, at most one per form. The first instance installs the one
// application-wide observer (an event filter plus QApplication::focusChanged) and becomes the current
// helper; activating another form that has a helper makes that one current. The observer always works
// for the current helper, also in windows that have no helper of their own. Once the installing
// instance is gone there is no glow anywhere until another instance is created.
//
// Control kinds: push button = QPushButton; check box = QCheckBox; radio button = QRadioButton; edit =
// QLineEdit, QAbstractSpinBox, QPlainTextEdit and QTextEdit except the read-only viewer QTextBrowser;
// memo = QPlainTextEdit, QTextEdit; list box = QListView; combo box = QComboBox; date-time picker =
// QDateTimeEdit; button control = QAbstractButton; data-aware lookup combo = a class named
// DBLookupComboBox or TDBLookupComboBox (or derived from one); radio group = QGroupBox. The control
// inside a combo box or a spin box counts as that box for the compound kinds and for the rectangle.
// What has the focus in a message box or a file dialog (the system's own dialogs) is no control of the
// program: it is judged, and handed to OnShowFocus, as none.
class TPFocusHelper : public QObject {
    Q_OBJECT
public:
    // `owner` must be a form: otherwise FormAidError("Control parent must be a form!"); a second helper
    // on one form: FormAidError("El formulario ya contiene un componente TPFocusHelper").
    explicit TPFocusHelper(QObject* owner);
    ~TPFocusHelper() override;

    bool Active() const { return active_; }
    void setActive(bool value);
    int Blur() const { return blur_; }
    void setBlur(int value); // 0 to 9; other values are ignored
    QColor Color() const { return color_; }
    void setColor(const QColor& value) { color_ = value; }
    int ControlTag() const { return controlTag_; }
    void setControlTag(int value) { controlTag_ = value; }
    TExcludeControls ExcludeControls() const { return excludeControls_; }
    void setExcludeControls(TExcludeControls value) { excludeControls_ = value; }
    TIncludeControls IncludeControls() const { return includeControls_; }
    void setIncludeControls(TIncludeControls value) { includeControls_ = value; }
    int Size() const { return size_; }
    void setSize(int value); // 0 to 14; other values are ignored
    const QImage& Glyph() const { return glyph_; }
    void setGlyph(const QImage& picture) { glyph_ = picture.copy(); }
    TGlyphPosition GlyphPosition() const { return glyphPosition_; }
    void setGlyphPosition(TGlyphPosition value) { glyphPosition_ = value; }
    std::uint8_t Opacity() const { return opacity_; }
    void setOpacity(std::uint8_t value) { opacity_ = value; }
    std::uint8_t Rounding() const { return rounding_; }
    void setRounding(std::uint8_t value) { rounding_ = value; }
    QString Version() const;
    void setVersion(const QString&) {} // read-only in effect
    const TOnShowFocusEvent& OnShowFocus() const { return onShowFocus_; }
    void setOnShowFocus(TOnShowFocusEvent handler) { onShowFocus_ = std::move(handler); }

    // Whether a focused control qualifies. `parentControl` is its parent widget.
    virtual bool CanShowFocus(QWidget* control, QWidget* parentControl) const;
    virtual void InstallHook();
    virtual void RemoveHook();
    virtual std::uint32_t GetVersionNumber() const { return 0x01000100; }

    // These act on the current helper, whichever instance they are called on. Rectangles are in the
    // coordinates of the highlighted control's top-level window.
    void ShowHelper();
    void HideHelper();
    void MoveHelper(const QRect& r);
    void ShowHelperOnControl(const QRect& r);
    // Re-evaluates the control that has the focus, as if it had just received it.
    void UpdateHelper();

    // The process-wide state: the installed observer (null when none) and the instance it serves.
    static QObject* HookHandle();
    static TPFocusHelper* CurrentHelper();

    bool HasHook() const { return hasHook_; }
    QWidget* FocusControl() const { return focusControl_; }
    TFocusWindow* FocusWindow() const { return window_; }
    // How many times this instance has built a glow picture (moves reuse it).
    int RebuildCount() const { return rebuilds_; }

private:
    friend class FocusHook;
    TFocusWindow* windowOn(QWidget* host);
    void showOnControl(QWidget* host, const QRect& r);

    bool hasHook_ = false;
    QPointer<TFocusWindow> window_;
    QPointer<QWidget> focusControl_;
    int focusHeight_ = 0;
    int focusWidth_ = 0;
    QColor color_{151, 211, 253};
    int size_ = 4;
    QImage glyph_;
    int blur_ = 3;
    std::uint8_t opacity_ = 230;
    std::uint8_t rounding_ = 5;
    TGlyphPosition glyphPosition_ = gpAfterControl;
    TOnShowFocusEvent onShowFocus_;
    TExcludeControls excludeControls_;
    TIncludeControls includeControls_;
    int controlTag_ = 0;
    bool active_ = true;
    int rebuilds_ = 0;
};

} // namespace kvo::formaids
