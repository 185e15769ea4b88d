// The converter tab: its layout, the three option lists with the Vidlet Builder / MP4 rule,
// the MP4 firmware notice and the "No video selected!" dialog.
#include "app/Theme.h"
#include "app/VidletConverter.h"
#include "common/BuildInfo.h"
#include "common/Diagnostics.h"
#include "common/Resources.h"
#include "source/PreviewWidgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStringListModel>
#include <QUrl>
#include <QVBoxLayout>

#include <functional>
#include <initializer_list>

namespace {

// Where a widget sits in its grid cell, by compass letters: n top, s bottom, e right, w left;
// two opposite letters stretch it across the cell.
Qt::Alignment sticky(const char* letters) {
    const QString s = QString::fromLatin1(letters);
    const bool n = s.contains(QLatin1Char('n')), so = s.contains(QLatin1Char('s'));
    const bool e = s.contains(QLatin1Char('e')), w = s.contains(QLatin1Char('w'));
    Qt::Alignment a;
    if (n != so)
        a |= n ? Qt::AlignTop : Qt::AlignBottom;
    else if (!n)
        a |= Qt::AlignVCenter;
    if (e != w)
        a |= w ? Qt::AlignLeft : Qt::AlignRight;
    else if (!e)
        a |= Qt::AlignHCenter;
    return a;
}

// A button whose text space is at least `chars` character widths (of "0") wide. The hint is
// taken afresh from the current font and style, so a theme change keeps the proportions.
class CharWidthButton : public QPushButton {
public:
    CharWidthButton(const QString& text, int chars) : QPushButton(text), m_chars(chars) {}

    QSize sizeHint() const override {
        QSize hint = QPushButton::sizeHint();
        const QFontMetrics fm = fontMetrics();
        const int wanted = fm.horizontalAdvance(QLatin1Char('0')) * m_chars;
        const int textWidth = fm.horizontalAdvance(text());
        if (wanted > textWidth)
            hint.rwidth() += wanted - textWidth;
        return hint;
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

private:
    int m_chars;
};

// A label that runs an action when it is clicked with the left button.
class ClickLabel : public QLabel {
public:
    using QLabel::QLabel;
    std::function<void()> onClick;

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && onClick)
            onClick();
        QLabel::mousePressEvent(event);
    }
};

QComboBox* optionList(const char* name, const CodeLabel (&table)[3], int chars) {
    auto* combo = new QComboBox;
    combo->setObjectName(QLatin1String(name));
    combo->setEditable(false);
    for (const CodeLabel& entry : table)
        combo->addItem(QLatin1String(entry.label));
    combo->setMinimumContentsLength(chars);
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return combo;
}

QGroupBox* group(const char* name, const QString& title) {
    auto* box = new QGroupBox(title);
    box->setObjectName(QLatin1String(name));
    return box;
}

// The margins inside every group of the tab.
constexpr QMargins kGroupMargins(6, 4, 6, 6);

// A group that holds one option list.
QGroupBox* listGroup(const char* name, const QString& title, QComboBox* list) {
    QGroupBox* box = group(name, title);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(kGroupMargins);
    layout->addWidget(list);
    return box;
}

QPushButton* button(const char* name, const QString& text, int chars = 0, bool accent = false) {
    QPushButton* b = chars > 0 ? new CharWidthButton(text, chars) : new QPushButton(text);
    b->setObjectName(QLatin1String(name));
    if (accent)
        b->setProperty("accent", true);
    return b;
}

QLabel* label(const char* name, const QString& text) {
    auto* l = new QLabel(text);
    l->setObjectName(QLatin1String(name));
    return l;
}

// The address as the link label shows it: without its scheme.
QString withoutScheme(const QString& address) {
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    QString shown = address;
    shown.remove(scheme);
    return shown;
}

}  // namespace

void VidletConverter::buildConverterTab() {
    converterGrid = new QGridLayout(notebookFrame1);
    converterGrid->setContentsMargins(8, 8, 8, 8);
    converterGrid->setSpacing(6);
    converterGrid->setColumnStretch(1, 1);
    converterGrid->setColumnStretch(2, 1);
    converterGrid->setColumnStretch(3, 0);
    converterGrid->setColumnMinimumWidth(3, 0);
    converterGrid->setRowStretch(10, 1);

    // The top row: "Open...", "TV Type" and "Scaling Options".
    openFileFrame = new QFrame;
    openFileFrame->setObjectName(QStringLiteral("openFileFrame"));
    auto* openGrid = new QGridLayout(openFileFrame);
    openGrid->setContentsMargins(0, 0, 0, 0);
    openGrid->setSpacing(6);
    openGrid->setColumnStretch(1, 1);

    openButtonsFrame = group("openButtonsFrame", QStringLiteral("Open..."));
    auto* openButtonsGrid = new QGridLayout(openButtonsFrame);
    openButtonsGrid->setContentsMargins(kGroupMargins);
    openFileButton = button("openFileButton", QStringLiteral("Open Video"));
    openDirectoryButton = button("openDirectoryButton", QStringLiteral("Open Directory"));
    openButtonsGrid->addWidget(openFileButton, 0, 0, sticky("w"));
    openButtonsGrid->addWidget(openDirectoryButton, 0, 1, sticky("w"));
    openButtonsGrid->setColumnStretch(2, 1);
    openGrid->addWidget(openButtonsFrame, 2, 0, 1, 2, sticky("we"));

    TVCombo = optionList("TVCombo", TVTypes, 12);
    radioFrameTVType = listGroup("radioFrameTVType", QStringLiteral("TV Type"), TVCombo);
    openGrid->addWidget(radioFrameTVType, 2, 2, sticky("s"));

    ScalingCombo = optionList("ScalingCombo", ScalingTypes, 16);
    radioFrameVid = listGroup("radioFrameVid", QStringLiteral("Scaling Options"), ScalingCombo);
    openGrid->addWidget(radioFrameVid, 2, 3, sticky("ne"));

    converterGrid->addWidget(openFileFrame, 2, 0, 1, 2, sticky("we"));

    // The preview area: twice the profile's output size as it stands now, before the first
    // recompute (210 x 135), and never resized afterwards.
    const QSize previewSize(2 * VideoOutputSettings.outputWidth(),
                            2 * VideoOutputSettings.outputHeight());
    PreviewFrame = new PreviewArea(previewSize);
    PreviewFrame->setObjectName(QStringLiteral("PreviewFrame"));
    previewGrid = new QGridLayout(PreviewFrame);
    previewGrid->setContentsMargins(0, 0, 0, 0);
    previewGrid->setSpacing(0);
#ifdef Q_OS_MACOS
    const QColor canvasBackground(QStringLiteral("#737373"));
#else
    const QColor canvasBackground(Qt::white);
#endif
    PreviewThumbnail = new PreviewCanvas(previewSize, canvasBackground, PreviewFrame);
    PreviewThumbnail->setObjectName(QStringLiteral("PreviewThumbnail"));
    previewGrid->addWidget(PreviewThumbnail, 1, 0);
    thumbnailOpenButton = button("thumbnailOpenButton", QStringLiteral("No Video Selected!"));
    thumbnailOpenButton->setParent(PreviewFrame);
    previewGrid->addWidget(thumbnailOpenButton, 1, 0, Qt::AlignCenter);
    thumbnailOpenButton->raise();
    drawSplash(appearance().read());

    // The directory list and its scroll bar: made now, shown in place of the canvas once a
    // directory is chosen. The list's own bar stays hidden; the separate bar follows it both
    // ways.
    filesToConvertModel = new QStringListModel(filesToConvertVar, this);
    PreviewListbox = new QListView(PreviewFrame);
    PreviewListbox->setObjectName(QStringLiteral("PreviewListbox"));
    PreviewListbox->setModel(filesToConvertModel);
    PreviewListbox->setEditTriggers(QAbstractItemView::NoEditTriggers);
    PreviewListbox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    PreviewListbox->hide();
    ListScrollbar = new QScrollBar(Qt::Vertical, PreviewFrame);
    ListScrollbar->setObjectName(QStringLiteral("ListScrollbar"));
    ListScrollbar->hide();
    QScrollBar* inner = PreviewListbox->verticalScrollBar();
    connect(inner, &QScrollBar::rangeChanged, ListScrollbar, [this, inner](int min, int max) {
        ListScrollbar->setRange(min, max);
        ListScrollbar->setPageStep(inner->pageStep());
        ListScrollbar->setSingleStep(inner->singleStep());
    });
    connect(inner, &QScrollBar::valueChanged, ListScrollbar, &QScrollBar::setValue);
    connect(ListScrollbar, &QScrollBar::valueChanged, inner, &QScrollBar::setValue);

    converterGrid->addWidget(PreviewFrame, 3, 0, 4, 1);
    connect(PreviewFrame, &PreviewArea::dropped, this,
            [this](const QString& dropData) { onDrop(dropData); });

    // The right column: the format, the MP4 notice, audio and video info.
    FormatCombo = optionList("FormatCombo", formatTypes, 8);
    convertFormatFrame =
        listGroup("convertFormatFrame", QStringLiteral("Output Format"), FormatCombo);
    converterGrid->addWidget(convertFormatFrame, 3, 1, sticky("new"));

    // The notice labels are made once and placed or hidden by the format change, so they can
    // never show twice.
    // Their red and blue come from the theme, in shades that read on its background. The
    // notice sits below the group in the group's cell (placeFormatRows makes the cell tall
    // enough), never over it.
    formatWarningLabel = label("formatWarningLabel", QStringLiteral("Requires new firmware!"));
    formatWarningLabel->setContentsMargins(10, 0, 10, 0);
    formatWarningLabel->setParent(notebookFrame1);
    formatWarningLabel->hide();
    auto* link = new ClickLabel(withoutScheme(firmwareUpdateUrl()));
    link->setObjectName(QStringLiteral("formatWarningLabel2"));
    link->setCursor(Qt::PointingHandCursor);
    link->setContentsMargins(10, 0, 10, 5);
    link->onClick = [this] { openPage(); };
    link->setParent(notebookFrame1);
    link->hide();
    formatWarningLabel2 = link;

    checkboxFrameAudio = group("checkboxFrameAudio", QStringLiteral("Audio Options"));
    auto* audioLayout = new QHBoxLayout(checkboxFrameAudio);
    audioLayout->setContentsMargins(kGroupMargins);
    audioCheckBox = new QCheckBox(QStringLiteral("Normalize"));
    audioCheckBox->setObjectName(QStringLiteral("audioCheckBox"));
    audioBoostStringLabel = label("audioBoostStringLabel", QStringLiteral("-- dB"));
    audioLayout->addWidget(audioCheckBox);
    audioLayout->addStretch(1);
    audioLayout->addWidget(audioBoostStringLabel);
    converterGrid->addWidget(checkboxFrameAudio, 4, 1, sticky("new"));

    // "Normalize" shows normalizeAudio (ticked = 1) and sets it; an import shows through it.
    // Only the user's click writes the profile: showing an imported 5 unticks the box and must
    // not write 0 back.
    audioCheckBox->setChecked(VideoOutputSettings.normalizeAudio.value() == 1);
    connect(audioCheckBox, &QCheckBox::clicked, this,
            [this](bool ticked) { VideoOutputSettings.normalizeAudio = ticked ? 1 : 0; });
    QPointer<QCheckBox> box = audioCheckBox;
    VideoOutputSettings.normalizeAudio.observe([this, box](int value) {
        runOnGui([box, value] {
            if (!box)
                return;
            const QSignalBlocker quiet(box.data());
            box->setChecked(value == 1);
        });
    });

    videoInfoFrame = group("videoInfoFrame", QStringLiteral("Video Info"));
    auto* infoGrid = new QGridLayout(videoInfoFrame);
    infoGrid->setContentsMargins(kGroupMargins);
    infoGrid->setVerticalSpacing(2);
    durationStringLabel = label("durationStringLabel", QStringLiteral("Video Length:"));
    durationStringField = label("durationStringField", QString());
    outputSizeLabel = label("outputSizeLabel", QStringLiteral("Output Size:"));
    outputSizeField = label("outputSizeField", QString());
    infoGrid->addWidget(durationStringLabel, 0, 1, sticky("w"));
    infoGrid->addWidget(durationStringField, 1, 1, sticky("w"));
    infoGrid->addWidget(outputSizeLabel, 2, 1, sticky("w"));
    infoGrid->addWidget(outputSizeField, 3, 1, sticky("w"));
    converterGrid->addWidget(videoInfoFrame, 5, 1, sticky("new"));

    // The probe's status texts go under the preview, where the picture they are about is.
    // The row keeps its height when empty, so a status does not make the window jump.
    // A long text (an import's reason) wraps within the row's two lines instead of widening the
    // fixed-size window.
    inputNameField = label("inputNameField", QString());
    inputNameField->setWordWrap(true);
    inputNameField->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    inputNameField->setFixedHeight(2 * inputNameField->fontMetrics().lineSpacing());
    converterGrid->addWidget(inputNameField, 7, 0, 1, 2, sticky("we"));

    // "Convert...": Convert and Cancel from the left; Import, Export and Help from the right.
    TVConvertFrame = group("TVConvertFrame", QStringLiteral("Convert..."));
    auto* convertLayout = new QHBoxLayout(TVConvertFrame);
    convertLayout->setContentsMargins(kGroupMargins);
    convertFileButton = button("convertFileButton", QStringLiteral("Convert Video"), 14, true);
    cancelButton = button("cancelButton", QStringLiteral("Cancel"), 6);
    importSettingsButton = button("importSettingsButton", QStringLiteral("Import Settings"), 12);
    exportSettingsButton = button("exportSettingsButton", QStringLiteral("Export Settings"), 12);
    openHelpButton = button("openHelpButton", QStringLiteral("Help"), 4, true);
    convertLayout->addWidget(convertFileButton);
    convertLayout->addWidget(cancelButton);
    convertLayout->addStretch(1);
    convertLayout->addWidget(importSettingsButton);
    convertLayout->addWidget(exportSettingsButton);
    convertLayout->addWidget(openHelpButton);
    converterGrid->addWidget(TVConvertFrame, 9, 0, 1, 2, sticky("new"));

    progressbar = new QProgressBar;
    progressbar->setObjectName(QStringLiteral("progressbar"));
    progressbar->setRange(0, 1000);
    progressbar->setTextVisible(false);
    converterGrid->addWidget(progressbar, 10, 0, 1, 2);
    showProgress();

    // Actions.
    connect(openFileButton, &QPushButton::clicked, this, [this] { onOpen(); });
    connect(thumbnailOpenButton, &QPushButton::clicked, this, [this] { onOpen(); });
    connect(openDirectoryButton, &QPushButton::clicked, this, [this] { onOpenDirectory(); });
    connect(openHelpButton, &QPushButton::clicked, this, [this] { onOpenHelpFile(); });
    connect(exportSettingsButton, &QPushButton::clicked, this,
            [this] { onExportFormatSettings(); });
    connect(importSettingsButton, &QPushButton::clicked, this, [this] { onOpenFormatSettings(); });
    // "activated" is the user's pick (also of the entry already shown); setting an entry from
    // code does not run a handler.
    connect(FormatCombo, &QComboBox::activated, this, [this] { OnOutputFormatChange(); });
    connect(TVCombo, &QComboBox::activated, this, [this] { OnTVTypeChange(); });
    connect(ScalingCombo, &QComboBox::activated, this, [this] { OnScalingTypeChange(); });
    placeFormatRows();
}

void VidletConverter::drawSplash(const QString& appearanceText) {
    const bool light = theme::isLight(appearanceText);
    const QString path = resource_path(light ? QStringLiteral("splash_light.png")
                                             : QStringLiteral("splash_dark.png"));
    QImage splash(path);
    if (splash.isNull())
        diag(QStringLiteral("Splash image missing: ") + path);
    image = splash;
#ifdef Q_OS_MACOS
    const QPoint corner(3, 2);
#else
    const QPoint corner(0, 0);
#endif
    if (PreviewThumbnail)
        PreviewThumbnail->setPicture(image, corner);
}

void VidletConverter::setConverterControlsEnabled(bool enabled) {
    m_converterControlsEnabled = enabled;
    for (QWidget* w : std::initializer_list<QWidget*>{
             openFileButton, openDirectoryButton, thumbnailOpenButton, TVCombo, ScalingCombo,
             FormatCombo, audioCheckBox, convertFileButton, importSettingsButton}) {
        if (w)
            w->setEnabled(enabled);
    }
    if (PreviewFrame)
        PreviewFrame->setAcceptDrops(enabled);
}

namespace {
bool shows(const QComboBox* combo, const char* text) {
    return combo->currentText() == QLatin1String(text);
}
void pick(QComboBox* combo, const char* text) {
    combo->setCurrentIndex(combo->findText(QLatin1String(text)));
}
}  // namespace

void VidletConverter::placeFormatRows() {
    for (QWidget* w : std::initializer_list<QWidget*>{checkboxFrameAudio, videoInfoFrame,
                                                      formatWarningLabel, formatWarningLabel2}) {
        converterGrid->removeWidget(w);
        w->hide();
    }
    // The column is as wide as the notice with and without it, so the window keeps its width;
    // with the notice, row 3 holds the group and, below it, the first notice label.
    converterGrid->setColumnMinimumWidth(
        1, qMax(formatWarningLabel->sizeHint().width(), formatWarningLabel2->sizeHint().width()));
    converterGrid->setRowMinimumHeight(3, 0);
    int audioRow = 4;
    if (shows(FormatCombo, ".MP4")) {
        converterGrid->setRowMinimumHeight(3, convertFormatFrame->sizeHint().height() +
                                                  converterGrid->verticalSpacing() +
                                                  formatWarningLabel->sizeHint().height());
        converterGrid->addWidget(formatWarningLabel, 3, 1, sticky("sw"));
        converterGrid->addWidget(formatWarningLabel2, 4, 1, sticky("sw"));
        formatWarningLabel->show();
        formatWarningLabel2->show();
        audioRow = 5;
    }
    converterGrid->addWidget(checkboxFrameAudio, audioRow, 1, sticky("new"));
    converterGrid->addWidget(videoInfoFrame, audioRow + 1, 1, sticky("new"));
    checkboxFrameAudio->show();
    videoInfoFrame->show();
}

void VidletConverter::warnBuilderMp4() {
    prompts().warning(this, QStringLiteral("Unsupported format"),
                      QStringLiteral(".MP4 not supported for Vidlet Builder, setting to .AVI"));
    pick(FormatCombo, ".AVI");
}

void VidletConverter::showProfileInLists() {
    if (VideoOutputSettings.TVTypeOption == TVType::Builder &&
        VideoOutputSettings.outputFormat == OutputFormat::MP4) {
        warnBuilderMp4();
        VideoOutputSettings.outputFormat = OutputFormat::AVI;
    }
    const auto show = [](QComboBox* combo, const CodeLabel(&table)[3], int code) {
        for (const CodeLabel& entry : table) {
            if (entry.code == code) {
                const QSignalBlocker quiet(combo);
                pick(combo, entry.label);
            }
        }
    };
    show(TVCombo, TVTypes, VideoOutputSettings.TVTypeOption);
    show(ScalingCombo, ScalingTypes, VideoOutputSettings.videoWindowOption);
    show(FormatCombo, formatTypes, VideoOutputSettings.outputFormat);
    placeFormatRows();
}

void VidletConverter::OnOutputFormatChange() {
    placeFormatRows();
    if (shows(TVCombo, "Vidlet Builder") && shows(FormatCombo, ".MP4")) {
        warnBuilderMp4();
        OnOutputFormatChange();
    }
    VideoOutputSettings.outputFormat = codeForLabel(formatTypes, FormatCombo->currentText());
    VideoOutputSettings.TVTypeOption = codeForLabel(TVTypes, TVCombo->currentText());
    refreshProfile();
    // A read-only QComboBox shows no text selection, so there is no highlight to clear.
}

void VidletConverter::OnTVTypeChange() {
    if (shows(FormatCombo, ".MP4") && shows(TVCombo, "Vidlet Builder")) {
        warnBuilderMp4();
        VideoOutputSettings.outputFormat = OutputFormat::AVI;
        OnOutputFormatChange();
    }
    VideoOutputSettings.TVTypeOption = codeForLabel(TVTypes, TVCombo->currentText());
    refreshProfile();
}

void VidletConverter::OnScalingTypeChange() {
    VideoOutputSettings.videoWindowOption = codeForLabel(ScalingTypes, ScalingCombo->currentText());
    refreshProfile();
}

void VidletConverter::openPage() {
    // QDesktopServices cannot ask for a new browser window; the browser decides. A browser
    // that cannot be opened is not reported.
    QDesktopServices::openUrl(QUrl(firmwareUpdateUrl()));
}

void VidletConverter::showNoVideoWarning() {
    // One warning at a time: asking again while it is up brings it forward.
    if (noVideoDialog) {
        noVideoDialog->raise();
        noVideoDialog->activateWindow();
        return;
    }
    QWidget* root = parent ? parent : this;
    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("noVideoDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Vidlet Converter"));
    // Modal for the whole program (the input grab), but shown without a nested event loop.
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setFixedSize(200, 100);
    const QRect main = root->geometry();
    dialog->setGeometry(main.x() + main.width() / 2 - 100, main.y() + main.height() / 2 - 50, 200,
                        100);

    auto* layout = new QGridLayout(dialog);
    layout->setContentsMargins(15, 15, 15, 15);
    layout->setVerticalSpacing(15);
    auto* text = new QLabel(QStringLiteral("No video selected!"));
    text->setObjectName(QStringLiteral("noVideoLabel"));
    layout->addWidget(text, 0, 0, 1, 2, Qt::AlignHCenter | Qt::AlignTop);
    layout->setRowStretch(1, 1);
    auto* ok = new QPushButton(QStringLiteral("Ok"));
    ok->setObjectName(QStringLiteral("noVideoOkButton"));
    auto* open = new QPushButton(QStringLiteral("Open Video"));
    open->setObjectName(QStringLiteral("noVideoOpenButton"));
    layout->addWidget(ok, 2, 0, Qt::AlignLeft | Qt::AlignBottom);
    layout->addWidget(open, 2, 1, Qt::AlignRight | Qt::AlignBottom);

    QPointer<QDialog> guard = dialog;
    connect(ok, &QPushButton::clicked, dialog, &QDialog::close);
    connect(open, &QPushButton::clicked, this, [this, guard] {
        onOpen();
        if (guard)
            guard->close();
    });
    noVideoDialog = dialog;
    dialog->show();
}

void VidletConverter::showProgress() {
    if (!progressbar)
        return;
    const double v = qBound(0.0, progressBarVar(), 100.0);
    progressbar->setValue(int(v * 10.0 + 0.5));
}
