// The keyboard aid and focus highlight of the main window, with the window's own settings.
#pragma once

#include "formaids/focus_helper.h"
#include "formaids/keys_on_form.h"

namespace kvo::formaids {

// Enter as Tab (not through grids), Alt+Left and Alt+Right, Escape does not close.
void applyMainWindowSettings(TKeysOnForm& keys);
// Lime glow at opacity 230 around edits, list boxes, combo boxes, date pickers, buttons, lookup combos
// and radio groups.
void applyMainWindowSettings(TPFocusHelper& focus);

struct MainWindowAids {
    TKeysOnForm* KeysOnForm1;
    TPFocusHelper* PFocusHelper1;
};

// Creates both aids owned by `form`, named KeysOnForm1 and PFocusHelper1, with the settings above.
MainWindowAids attachMainWindowAids(QWidget* form);

} // namespace kvo::formaids
