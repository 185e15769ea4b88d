// The converter tab: its layout, the three option lists with the Vidlet Builder / MP4 rule,
// the MP4 firmware notice, "Normalize", the video info, the status line, the progress bar, the
// buttons of "Open..." and "Convert...", the settings file's import and export and the
// "No video selected!" dialog. The preview area in its middle is source selection's; the tab
// places it.
//
// A change of an option code refreshes the profile and the record at once and then asks for the
// video info and the preview through profileChanged(); what the buttons start that is not the
// tab's own goes out through the signals below.
#pragma once

#include "profile/ConverterState.h"

#include <QObject>
#include <QPointer>
#include <QString>

class Prompts;
class QCheckBox;
class QComboBox;
class QDialog;
class QFrame;
class QGridLayout;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;
class StatusLine;

class ConverterTab : public QObject {
    Q_OBJECT

public:
    // Builds the tab into `page`, with the preview area in its place; dialogs are placed over
    // `dialogParent`'s window.
    ConverterTab(QWidget* page, QWidget* previewArea, ConverterState& state, Prompts& prompts,
                 QWidget* dialogParent, QObject* parent = nullptr);

    // ---- the option lists ----
    void OnOutputFormatChange();
    void OnTVTypeChange();
    void OnScalingTypeChange();
    // The profile refresh run after every change of an option code: the profile, the record,
    // then profileChanged() for the video info.
    void refreshProfile();
    void openPage();
    void showNoVideoWarning();

    // ---- the settings file ----
    void onExportFormatSettings();
    void onOpenFormatSettings();
    // After an import: the three lists show the profile's codes (those in their tables), set
    // without running their handlers, and the MP4 notice and rows follow the format. Vidlet
    // Builder with MP4 is refused as in the lists: the warning, and the format falls back to
    // AVI in the profile too.
    void showProfileInLists();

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

Q_SIGNALS:
    void openVideoRequested();
    void openDirectoryRequested();
    void convertRequested();
    void cancelRequested();
    void helpRequested();
    // The profile or the record has changed: the video info and the preview follow it.
    void profileChanged();

private:
    void buildConverterTab(QWidget* previewArea);
    // Places the MP4 notice and the two groups below it for the format list's choice.
    void placeFormatRows();
    // The Vidlet Builder / MP4 warning; the format list falls back to ".AVI".
    void warnBuilderMp4();
    void showProgress();
    // An import's outcome on the status line; an empty text clears an earlier one (and only
    // that: a probe's status stays).
    void showImportStatus(const QString& text);
    QString m_importStatus;
    QString m_conversionEnd;

    QWidget* notebookFrame1;
    ConverterState& m_state;
    Prompts& m_prompts;
    QWidget* m_dialogParent;
    double m_progress = 0.0;

    QGridLayout* converterGrid = nullptr;
    QFrame* openFileFrame = nullptr;
    QGroupBox* openButtonsFrame = nullptr;
    QPushButton* openFileButton = nullptr;
    QPushButton* openDirectoryButton = nullptr;
    QGroupBox* radioFrameTVType = nullptr;
    QComboBox* TVCombo = nullptr;
    QGroupBox* radioFrameVid = nullptr;
    QComboBox* ScalingCombo = nullptr;
    QGroupBox* convertFormatFrame = nullptr;
    QComboBox* FormatCombo = nullptr;
    QLabel* formatWarningLabel = nullptr;
    QLabel* formatWarningLabel2 = nullptr;
    QGroupBox* checkboxFrameAudio = nullptr;
    QCheckBox* audioCheckBox = nullptr;
    QLabel* audioBoostStringLabel = nullptr;
    QGroupBox* videoInfoFrame = nullptr;
    QLabel* durationStringLabel = nullptr;
    QLabel* durationStringField = nullptr;
    QLabel* outputSizeLabel = nullptr;
    QLabel* outputSizeField = nullptr;
    QGroupBox* TVConvertFrame = nullptr;
    QPushButton* convertFileButton = nullptr;
    QPushButton* cancelButton = nullptr;
    QPushButton* openHelpButton = nullptr;
    QPushButton* exportSettingsButton = nullptr;
    QPushButton* importSettingsButton = nullptr;
    QProgressBar* progressbar = nullptr;
    QLabel* inputNameField = nullptr;
    StatusLine* statusLine = nullptr;  // inputNameField
    QPointer<QDialog> noVideoDialog;
};
