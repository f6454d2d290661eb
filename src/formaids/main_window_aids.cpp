// The main window's settings of its two form aids.
#include "formaids/main_window_aids.h"

namespace kvo::formaids {

// Enter moves the focus like Tab, except in controls that keep Enter for themselves, but never
// walks grid cells; Escape never closes the form; Alt+Left and Alt+Right step the focus back and
// forward.
void applyMainWindowSettings(TKeysOnForm& keys)
{
    keys.setCloseOnEscape(false);
    keys.setEnterAsTab(true);
    keys.setEnterAsTabInDBGrid(false);
    keys.setPriorControlOnALTLeft(true);
    keys.setNextControlOnALTRight(true);
}

void applyMainWindowSettings(TPFocusHelper& focus)
{
    focus.setColor(QColor(0, 255, 0));
    focus.setOpacity(230);
    focus.setIncludeControls(
        {icEdit, icListBox, icComboBox, icDateTimePicker, icButton, icDBLookupComboBox, icRadioGroup});
    focus.setExcludeControls({});
}

MainWindowAids attachMainWindowAids(QWidget* form)
{
    // Throws FormAidError when `form` is not a top-level widget.
    auto* keys = new TKeysOnForm(form);
    keys->setObjectName(QStringLiteral("KeysOnForm1"));
    applyMainWindowSettings(*keys);
    TPFocusHelper* focus = nullptr;
    try {
        focus = new TPFocusHelper(form);
    } catch (...) {
        // If the second aid fails to construct, the first is removed too, so the form never keeps
        // half the pair; the exception then reaches the caller.
        delete keys;
        throw;
    }
    focus->setObjectName(QStringLiteral("PFocusHelper1"));
    applyMainWindowSettings(*focus);
    return {keys, focus};
}

} // namespace kvo::formaids
