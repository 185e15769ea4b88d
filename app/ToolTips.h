// The hover tooltips of both tabs, attached once after both tabs exist. Each belongs to its
// control (its QObject parent) and carries its own name; the controls are found by their object
// names in the window.
#pragma once

class AppearanceReader;
class QWidget;

namespace ToolTips {

// The 21 tips on the controls inside `window`; a control that is not there gets none.
void attachToolTips(QWidget* window, AppearanceReader* appearance);

}  // namespace ToolTips
