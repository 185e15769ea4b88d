// The hover tooltips: each part attaches those of its own controls when it builds them. Each tip
// belongs to its control (its QObject parent) and carries its own name.
#pragma once

#include <span>

class AppearanceReader;
class QWidget;

namespace ToolTips {

struct Tip {
    const char* control;  // the control's object name
    const char* name;     // the tip's object name
    const char* text;
};

// The tips on the controls inside `part`, found by object name; a control that is not there
// gets none. `appearance` decides their colours when they show (null: light).
void attach(QWidget* part, std::span<const Tip> tips, AppearanceReader* appearance);

}  // namespace ToolTips
