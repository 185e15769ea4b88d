// The hover tooltips attached to a part's controls.
#include "app/ToolTips.h"

#include "app/Tooltip.h"

#include <QWidget>

// Creates each tip as a child of the control it finds, which later deletes it; a second call would
// add a second tip to the same control.
void ToolTips::attach(QWidget* part, std::span<const Tip> tips, AppearanceReader* appearance) {
    for (const Tip& tip : tips) {
        auto* control = part->findChild<QWidget*>(QLatin1String(tip.control));
        if (!control)
            continue;
        // The text is decoded as UTF-8, so it may hold non-ASCII characters.
        auto* t = new CreateToolTip(control, QString::fromUtf8(tip.text), appearance);
        t->setObjectName(QString::fromLatin1(tip.name));
    }
}
