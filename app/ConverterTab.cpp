// The converter tab: its layout, the three option lists and the "No video selected!" dialog.
#include "app/VidletConverter.h"

#include <QGridLayout>
#include <QProgressBar>

void VidletConverter::buildConverterTab() {
    converterGrid = new QGridLayout(notebookFrame1);
    progressbar = new QProgressBar;
    progressbar->setObjectName(QStringLiteral("progressbar"));
    progressbar->setRange(0, 1000);
    progressbar->setTextVisible(false);
    converterGrid->addWidget(progressbar, 10, 0, 1, 2);
}

void VidletConverter::OnOutputFormatChange() {
}
void VidletConverter::OnTVTypeChange() {
}
void VidletConverter::OnScalingTypeChange() {
}
void VidletConverter::openPage() {
}
void VidletConverter::showNoVideoWarning() {
}

void VidletConverter::showProgress() {
    if (!progressbar)
        return;
    const double v = qBound(0.0, progressBarVar(), 100.0);
    progressbar->setValue(int(v * 10.0 + 0.5));
}
