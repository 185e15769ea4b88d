// The converter tab's layout, its option lists with the Vidlet Builder / MP4 warning, the MP4
// firmware notice, the "No video selected!" dialog and what the other parts show on the tab.
#include "app/ConverterTab.h"

#include "app/StatusLine.h"
#include "app/ToolTips.h"
#include "common/BuildInfo.h"
#include "common/Diagnostics.h"
#include "common/Prompts.h"
#include "ffmpeg/FFMPEGCommands.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalBlocker>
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

// The popup list's current and selected entry is what assistive tools read as the list's
// choice. Qt moves it only when the user picks in the popup, so an entry set from code (an
// import, the Builder/MP4 rule) or with the keys on the closed list would leave the old one
// selected there.
void showChoiceInPopup(QComboBox* combo) {
    combo->view()->setCurrentIndex(combo->model()->index(
        combo->currentIndex(), combo->modelColumn(), combo->rootModelIndex()));
}

// An option list whose popup is made once the list stands in its window (finish()). The popup
// is restyled with a menu made to copy its palette whenever the list's palette changes, which it
// does each time the list, or a group above it, moves into the widget above; made last, it is
// styled once. The size the popup's making sets (the least width in characters) is set with it.
class OptionList : public QComboBox {
public:
    using QComboBox::QComboBox;
    void finish() {
        if (m_finished)
            return;
        m_finished = true;
        setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        showChoiceInPopup(this);
    }
    void showChoice() {
        if (m_finished)
            showChoiceInPopup(this);
    }

private:
    bool m_finished = false;
};

void showChoice(QComboBox* combo) {
    static_cast<OptionList*>(combo)->showChoice();
}

QComboBox* optionList(const char* name, const CodeLabel (&table)[3], int chars) {
    auto* combo = new OptionList;
    combo->setObjectName(QLatin1String(name));
    combo->setEditable(false);
    for (const CodeLabel& entry : table)
        combo->addItem(QLatin1String(entry.label));
    combo->setMinimumContentsLength(chars);
    combo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QObject::connect(combo, &QComboBox::currentIndexChanged, combo,
                     [combo] { combo->showChoice(); });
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

ConverterTab::ConverterTab(QWidget* previewArea, ConverterState& state, Prompts& prompts,
                           AppearanceReader* appearance, QWidget* parent)
    : QWidget(parent), m_state(state), m_prompts(prompts) {
    setObjectName(QStringLiteral("notebookFrame1"));
    setMinimumSize(400, 400);
    buildConverterTab(previewArea, appearance);
}

void ConverterTab::buildConverterTab(QWidget* previewArea, AppearanceReader* appearance) {
    converterGrid = new QGridLayout(this);
    converterGrid->setContentsMargins(8, 8, 8, 8);
    converterGrid->setSpacing(6);
    converterGrid->setColumnStretch(1, 1);
    converterGrid->setColumnStretch(2, 1);
    converterGrid->setColumnStretch(3, 0);
    converterGrid->setColumnMinimumWidth(3, 0);
    converterGrid->setRowStretch(10, 1);

    // The top row: "Open...", "TV Type" and "Scaling Options".
    auto* openFileFrame = new QFrame;
    openFileFrame->setObjectName(QStringLiteral("openFileFrame"));
    auto* openGrid = new QGridLayout(openFileFrame);
    openGrid->setContentsMargins(0, 0, 0, 0);
    openGrid->setSpacing(6);
    openGrid->setColumnStretch(1, 1);

    auto* openButtonsFrame = group("openButtonsFrame", QStringLiteral("Open..."));
    auto* openButtonsGrid = new QGridLayout(openButtonsFrame);
    openButtonsGrid->setContentsMargins(kGroupMargins);
    openFileButton = button("openFileButton", QStringLiteral("Open Video"));
    openDirectoryButton = button("openDirectoryButton", QStringLiteral("Open Directory"));
    openButtonsGrid->addWidget(openFileButton, 0, 0, sticky("w"));
    openButtonsGrid->addWidget(openDirectoryButton, 0, 1, sticky("w"));
    openButtonsGrid->setColumnStretch(2, 1);
    openGrid->addWidget(openButtonsFrame, 2, 0, 1, 2, sticky("we"));

    TVCombo = optionList("TVCombo", TVTypes, 12);
    auto* radioFrameTVType = listGroup("radioFrameTVType", QStringLiteral("TV Type"), TVCombo);
    openGrid->addWidget(radioFrameTVType, 2, 2, sticky("s"));

    ScalingCombo = optionList("ScalingCombo", ScalingTypes, 16);
    auto* radioFrameVid =
        listGroup("radioFrameVid", QStringLiteral("Scaling Options"), ScalingCombo);
    openGrid->addWidget(radioFrameVid, 2, 3, sticky("ne"));

    converterGrid->addWidget(openFileFrame, 2, 0, 1, 2, sticky("we"));

    // The preview area, source selection's own.
    converterGrid->addWidget(previewArea, 3, 0, 4, 1);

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
    formatWarningLabel->setParent(this);
    formatWarningLabel->hide();
    auto* link = new ClickLabel(withoutScheme(firmwareUpdateUrl()));
    link->setObjectName(QStringLiteral("formatWarningLabel2"));
    link->setCursor(Qt::PointingHandCursor);
    link->setContentsMargins(10, 0, 10, 5);
    link->onClick = [this] { openPage(); };
    link->setParent(this);
    link->hide();
    formatWarningLabel2 = link;

    checkboxFrameAudio = group("checkboxFrameAudio", QStringLiteral("Audio Options"));
    auto* audioLayout = new QHBoxLayout(checkboxFrameAudio);
    audioLayout->setContentsMargins(kGroupMargins);
    audioCheckBox = new QCheckBox(QStringLiteral("Normalize"));
    audioCheckBox->setObjectName(QStringLiteral("audioCheckBox"));
    audioBoostStringLabel = label("audioBoostStringLabel", QString());
    clearGain();
    audioLayout->addWidget(audioCheckBox);
    audioLayout->addStretch(1);
    audioLayout->addWidget(audioBoostStringLabel);
    converterGrid->addWidget(checkboxFrameAudio, 4, 1, sticky("new"));

    // "Normalize" shows normalizeAudio (ticked = 1); only the user's click sets it. Showing an
    // imported 5 unticks the box and writes nothing back.
    connect(audioCheckBox, &QCheckBox::clicked, this,
            [this](bool ticked) { m_state.onNormalizeChosen(ticked); });

    videoInfoFrame = group("videoInfoFrame", QStringLiteral("Video Info"));
    auto* infoGrid = new QGridLayout(videoInfoFrame);
    infoGrid->setContentsMargins(kGroupMargins);
    infoGrid->setVerticalSpacing(2);
    auto* durationStringLabel = label("durationStringLabel", QStringLiteral("Video Length:"));
    durationStringField = label("durationStringField", QString());
    auto* outputSizeLabel = label("outputSizeLabel", QStringLiteral("Output Size:"));
    outputSizeField = label("outputSizeField", QString());
    infoGrid->addWidget(durationStringLabel, 0, 1, sticky("w"));
    infoGrid->addWidget(durationStringField, 1, 1, sticky("w"));
    infoGrid->addWidget(outputSizeLabel, 2, 1, sticky("w"));
    infoGrid->addWidget(outputSizeField, 3, 1, sticky("w"));
    converterGrid->addWidget(videoInfoFrame, 5, 1, sticky("new"));

    // The probe's status texts go under the preview, where the picture they are about is.
    // The row keeps its height when empty, so a status does not make the window jump.
    // A long text (an import's reason) wraps within the row's two lines instead of widening the
    // fixed-size window, and what does not fit is in its tooltip.
    statusLine = new StatusLine;
    statusLine->setObjectName(QStringLiteral("inputNameField"));
    converterGrid->addWidget(statusLine, 7, 0, 1, 2, sticky("we"));

    // "Convert...": Convert and Cancel from the left; Import, Export and Help from the right.
    auto* TVConvertFrame = group("TVConvertFrame", QStringLiteral("Convert..."));
    auto* convertLayout = new QHBoxLayout(TVConvertFrame);
    convertLayout->setContentsMargins(kGroupMargins);
    convertFileButton = button("convertFileButton", QStringLiteral("Convert Video"), 14, true);
    auto* cancelButton = button("cancelButton", QStringLiteral("Cancel"), 6);
    importSettingsButton = button("importSettingsButton", QStringLiteral("Import Settings"), 12);
    auto* exportSettingsButton =
        button("exportSettingsButton", QStringLiteral("Export Settings"), 12);
    auto* openHelpButton = button("openHelpButton", QStringLiteral("Help"), 4, true);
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
    connect(openFileButton, &QPushButton::clicked, this, &ConverterTab::openVideoRequested);
    connect(openDirectoryButton, &QPushButton::clicked, this,
            &ConverterTab::openDirectoryRequested);
    connect(convertFileButton, &QPushButton::clicked, this, &ConverterTab::convertRequested);
    connect(cancelButton, &QPushButton::clicked, this, &ConverterTab::cancelRequested);
    connect(openHelpButton, &QPushButton::clicked, this, &ConverterTab::helpRequested);
    connect(exportSettingsButton, &QPushButton::clicked, this,
            [this] { onExportFormatSettings(); });
    connect(importSettingsButton, &QPushButton::clicked, this, [this] { onOpenFormatSettings(); });
    // "activated" is the user's pick (also of the entry already shown); setting an entry from
    // code does not run a handler.
    connect(FormatCombo, &QComboBox::activated, this, [this] { OnOutputFormatChange(); });
    connect(TVCombo, &QComboBox::activated, this, [this] { OnTVTypeChange(); });
    connect(ScalingCombo, &QComboBox::activated, this, [this] { OnScalingTypeChange(); });

    // The lists, "Normalize" and the MP4 notice show the profile, however it was written.
    connect(&m_state, &ConverterState::profileChanged, this, &ConverterTab::showProfile);
    connect(&m_state, &ConverterState::builderMp4Refused, this, &ConverterTab::warnBuilderMp4);
    showProfile(m_state.profile());

    static constexpr ToolTips::Tip tips[] = {
        {"openFileButton", "openFileButtonTip", "Open a video file or GIF"},
        {"TVCombo", "TVComboTip", "Select Vidlet type"},
        {"ScalingCombo", "scalingComboTip", "Select scale and crop options"},
        {"FormatCombo", "formatComboTip", "Select output format"},
        {"audioCheckBox", "normalizeAudioTip", "Normalize per-video audio levels"},
        {"importSettingsButton", "importSettingsTip", "Load previously saved configuration"},
        {"exportSettingsButton", "exportSettingsTip", "Export current configuration"},
        {"openHelpButton", "helpButtonTip", "View manual"},
        {"cancelButton", "cancelButtonTip", "Stop current video conversion"},
        {"convertFileButton", "convertFileButtonTip", "Start video conversion"},
        {"openDirectoryButton", "openDirectoryButtonTip", "Open directory for video conversion(s)"},
    };
    ToolTips::attach(this, tips, appearance);
}

void ConverterTab::finishLists() {
    for (QComboBox* combo : {TVCombo, ScalingCombo, FormatCombo})
        static_cast<OptionList*>(combo)->finish();
}

bool ConverterTab::event(QEvent* event) {
    // A tab shown on its own, not placed by a window that finishes its lists.
    if (event->type() == QEvent::Show)
        finishLists();
    return QWidget::event(event);
}

void ConverterTab::setControlsEnabled(bool enabled) {
    for (QWidget* w : std::initializer_list<QWidget*>{openFileButton, openDirectoryButton, TVCombo,
                                                      ScalingCombo, FormatCombo, audioCheckBox,
                                                      convertFileButton, importSettingsButton})
        w->setEnabled(enabled);
}

namespace {
const char* mp4Label() {
    return formatOrAVI(OutputFormat::MP4).label;
}
const char* aviLabel() {
    return formatOrAVI(OutputFormat::AVI).label;
}
const char* builderLabel() {
    return findModel(TVType::Builder)->label;
}

void pick(QComboBox* combo, const char* text) {
    combo->setCurrentIndex(combo->findText(QLatin1String(text)));
    showChoice(combo);
}
}  // namespace

void ConverterTab::placeFormatRows(bool notice) {
    // The column is as wide as the notice with and without it, so the window keeps its width;
    // with the notice, row 3 holds the group and, below it, the first notice label.
    converterGrid->setColumnMinimumWidth(
        1, qMax(formatWarningLabel->sizeHint().width(), formatWarningLabel2->sizeHint().width()));
    converterGrid->setRowMinimumHeight(3, notice ? convertFormatFrame->sizeHint().height() +
                                                       converterGrid->verticalSpacing() +
                                                       formatWarningLabel->sizeHint().height()
                                                 : 0);
    // The rows move only when the notice comes or goes: hiding them would take the keyboard
    // focus from "Normalize".
    if (m_noticePlaced == notice)
        return;
    m_noticePlaced = notice;
    for (QWidget* w : std::initializer_list<QWidget*>{checkboxFrameAudio, videoInfoFrame,
                                                      formatWarningLabel, formatWarningLabel2}) {
        converterGrid->removeWidget(w);
        w->hide();
    }
    int audioRow = 4;
    if (notice) {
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

void ConverterTab::warnBuilderMp4() {
    m_prompts.warning(this, QStringLiteral("Unsupported format"),
                      QStringLiteral("%1 not supported for %2, setting to %3")
                          .arg(QLatin1String(mp4Label()), QLatin1String(builderLabel()),
                               QLatin1String(aviLabel())));
}

void ConverterTab::showProfile(const ProfileSnapshot& profile) {
    // A code outside a list's table (an imported scaling mode) leaves the list as it is.
    const auto show = [](QComboBox* combo, const CodeLabel(&table)[3], int code) {
        for (const CodeLabel& entry : table) {
            if (entry.code == code) {
                const QSignalBlocker quiet(combo);
                pick(combo, entry.label);
            }
        }
    };
    show(TVCombo, TVTypes, profile.TVTypeOption);
    show(ScalingCombo, ScalingTypes, profile.videoWindowOption);
    show(FormatCombo, formatTypes, profile.outputFormat);
    {
        const QSignalBlocker quiet(audioCheckBox);
        audioCheckBox->setChecked(profile.normalizeAudio == 1);
    }
    placeFormatRows(profile.outputFormat == OutputFormat::MP4);
}

int ConverterTab::shownCode(const QComboBox* combo, const CodeLabel (&table)[3]) {
    return codeForLabel(table, combo->currentText());
}

void ConverterTab::OnOutputFormatChange() {
    // The notice follows the pick at once, also while a refusal of it is shown.
    const int code = shownCode(FormatCombo, formatTypes);
    placeFormatRows(code == OutputFormat::MP4);
    m_state.onFormatChosen(code);
    // A read-only QComboBox shows no text selection, so there is no highlight to clear.
}

void ConverterTab::OnTVTypeChange() {
    m_state.onModelChosen(shownCode(TVCombo, TVTypes));
}

void ConverterTab::OnScalingTypeChange() {
    m_state.onScalingChosen(shownCode(ScalingCombo, ScalingTypes));
}

void ConverterTab::openPage() {
    // QDesktopServices cannot ask for a new browser window; the browser decides. A browser
    // that cannot be opened is not reported.
    QDesktopServices::openUrl(QUrl(firmwareUpdateUrl()));
}

void ConverterTab::showNoVideoWarning() {
    // One warning at a time: asking again while it is up brings it forward.
    if (noVideoDialog) {
        noVideoDialog->raise();
        noVideoDialog->activateWindow();
        return;
    }
    QWidget* root = window();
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
    auto* ok = new QPushButton(QStringLiteral("OK"));
    ok->setObjectName(QStringLiteral("noVideoOkButton"));
    auto* open = new QPushButton(QStringLiteral("Open Video"));
    open->setObjectName(QStringLiteral("noVideoOpenButton"));
    layout->addWidget(ok, 2, 0, Qt::AlignLeft | Qt::AlignBottom);
    layout->addWidget(open, 2, 1, Qt::AlignRight | Qt::AlignBottom);

    QPointer<QDialog> guard = dialog;
    connect(ok, &QPushButton::clicked, dialog, &QDialog::close);
    connect(open, &QPushButton::clicked, this, [this, guard] {
        Q_EMIT openVideoRequested();
        if (guard)
            guard->close();
    });
    noVideoDialog = dialog;
    dialog->show();
}

void ConverterTab::showProgress() {
    if (!progressbar)
        return;
    const double v = qBound(0.0, m_progress, 100.0);
    progressbar->setValue(int(v * 10.0 + 0.5));
}

void ConverterTab::setProgressBarVar(double value) {
    m_progress = value;
    showProgress();
}

void ConverterTab::showProbeStatus(const QString& text) {
    statusLine->setText(text);
}

void ConverterTab::showConversionEnd(const QString& text) {
    m_conversionEnd = text;
    showProbeStatus(text);
}

QString ConverterTab::statusText() const {
    return statusLine->text();
}

void ConverterTab::showVideoInfo(const QString& length, const QString& size) {
    durationStringField->setText(length);
    outputSizeField->setText(size);
}

void ConverterTab::showGain(double gainDb) {
    audioBoostStringLabel->setText(FFMPEGCommands::formatGain(gainDb) + QStringLiteral(" dB"));
}

void ConverterTab::clearGain() {
    audioBoostStringLabel->setText(QStringLiteral("-- dB"));
}

void ConverterTab::setConvertButtonText(const QString& text) {
    convertFileButton->setText(text);
}
