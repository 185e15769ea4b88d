// The converter tab, a widget that builds and owns its subtree: its layout, the three option lists
// with the Vidlet Builder / MP4 warning, the MP4 firmware notice, "Normalize", the video info, the
// status line, the progress bar, the buttons of "Open..." and "Convert...", the settings file's
// import and export, the "No video selected!" dialog and the tooltips of its controls. The
// preview area in its middle is source selection's; the tab places it.
//
// The user's choices go to ConverterState, and the lists, "Normalize" and the MP4 notice show
// the profile it signals; what the buttons start that is not the tab's own goes out through the
// signals below.
#pragma once

#include "profile/ConverterState.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class AppearanceReader;
class Prompts;
class QCheckBox;
class QComboBox;
class QDialog;
class QGridLayout;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class StatusLine;

class ConverterTab : public QWidget {
    Q_OBJECT

public:
    // Builds the tab with the preview area in its place. `state` and `prompts` must outlive it;
    // `appearance` colours the tooltips (null: light).
    ConverterTab(QWidget* previewArea, ConverterState& state, Prompts& prompts,
                 AppearanceReader* appearance, QWidget* parent = nullptr);

    // ---- the option lists ----
    // Makes the lists' popups; once the tab stands in its window, before it is shown (a tab
    // shown on its own does it as it is first shown).
    void finishLists();
    void OnOutputFormatChange();
    void OnTVTypeChange();
    void OnScalingTypeChange();
    void openPage();
    void showNoVideoWarning();

    // ---- the settings file ----
    void onExportFormatSettings();
    void onOpenFormatSettings();

    // ---- what the other parts show on the tab ----
    // The progress bar's value, 0 to 100 with fractions.
    void setProgressBarVar(double value);
    double progressBarVar() const { return m_progress; }
    // The status line under the preview. A text too long for its two lines shows as much as
    // fits, ending in "…", with the whole text as its tooltip.
    void showProbeStatus(const QString& text);
    // How a conversion ended: it stays until a load, a conversion or an import replaces it.
    void showConversionEnd(const QString& text);
    QString statusText() const;
    void showVideoInfo(const QString& length, const QString& size);
    // The normalisation gain in dB on the gain label.
    void showGain(double gainDb);
    // No gain measured for the shown video: "-- dB", as at start.
    void clearGain();
    void setConvertButtonText(const QString& text);
    // Enables or disables what changes the source or the profile on the tab: both open
    // buttons, the three lists, "Normalize", the convert button and "Import Settings". Cancel,
    // Export and Help stay usable.
    void setControlsEnabled(bool enabled);

protected:
    bool event(QEvent* event) override;

Q_SIGNALS:
    void openVideoRequested();
    void openDirectoryRequested();
    void convertRequested();
    void cancelRequested();
    void helpRequested();

private:
    void buildConverterTab(QWidget* previewArea, AppearanceReader* appearance);
    // The three lists show the profile's codes (those in their tables), set without running
    // their handlers; "Normalize" and the MP4 notice follow.
    void showProfile(const ProfileSnapshot& profile);
    // Places the MP4 notice and the two groups below it, or the groups alone.
    void placeFormatRows(bool notice);
    // The Vidlet Builder / MP4 warning; the state has set the format to AVI.
    void warnBuilderMp4();
    static int shownCode(const QComboBox* combo, const CodeLabel (&table)[3]);
    void showProgress();
    // An import's outcome on the status line; an empty text clears an earlier one (and only
    // that: a probe's status stays).
    void showImportStatus(const QString& text);
    QString m_importStatus;
    QString m_conversionEnd;

    ConverterState& m_state;
    Prompts& m_prompts;
    double m_progress = 0.0;
    std::optional<bool> m_noticePlaced;

    QGridLayout* converterGrid = nullptr;
    QPushButton* openFileButton = nullptr;
    QPushButton* openDirectoryButton = nullptr;
    QComboBox* TVCombo = nullptr;
    QComboBox* ScalingCombo = nullptr;
    QGroupBox* convertFormatFrame = nullptr;
    QComboBox* FormatCombo = nullptr;
    QLabel* formatWarningLabel = nullptr;
    QLabel* formatWarningLabel2 = nullptr;
    QGroupBox* checkboxFrameAudio = nullptr;
    QCheckBox* audioCheckBox = nullptr;
    QLabel* audioBoostStringLabel = nullptr;
    QGroupBox* videoInfoFrame = nullptr;
    QLabel* durationStringField = nullptr;
    QLabel* outputSizeField = nullptr;
    QPushButton* convertFileButton = nullptr;
    QPushButton* importSettingsButton = nullptr;
    QProgressBar* progressbar = nullptr;
    StatusLine* statusLine = nullptr;  // "inputNameField"
    QPointer<QDialog> noVideoDialog;
};
