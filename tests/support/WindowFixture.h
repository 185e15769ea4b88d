// The real main window inside a root window, built with scripted prompts, a fake appearance and
// a fake port list. The quit handler's last step only counts.
//
// WindowView is how a test reaches into it: the widgets by their object names, the parts'
// public functions, and the shared state.
#pragma once

#include "app/Appearance.h"
#include "app/ConverterTab.h"
#include "app/Theme.h"
#include "app/VidletConverter.h"
#include "convert/ConversionController.h"
#include "source/PreviewWidgets.h"
#include "source/SourceSelection.h"
#include "support/FakePorts.h"
#include "support/ScriptedPrompts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QListView>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStringListModel>
#include <QTabWidget>

#include <atomic>
#include <memory>

class FakeAppearance : public AppearanceReader {
public:
    QString read() override {
        ++reads;
        return value;
    }
    QString value = QStringLiteral("Light");
    int reads = 0;
};

// The record as a test sets it up or reads it: the frame's shared state, GUI thread. A record
// set up by a test reaches the state as a conversion's record does, values as they are.
class RecordAccess {
public:
    explicit RecordAccess(ConverterState& state) : m_state(state) {}
    CurrentVideoRecord snapshot() const { return m_state.record(); }
    template <class F>
    void update(F&& f) {
        CurrentVideoRecord record = m_state.record();
        f(record);
        m_state.onConversionRecord(record);
    }

private:
    ConverterState& m_state;
};

class WindowView {
public:
    explicit WindowView(VidletConverter* window);

    VidletConverter* window;
    ConverterTab& tab;
    SourceSelection& source;
    ConverterState& state;
    RecordAccess video;

    // ---- widgets, by object name ----
    QTabWidget* notebook;
    QGridLayout* converterGrid;
    QFrame* openFileFrame;
    QPushButton* openFileButton;
    QPushButton* openDirectoryButton;
    QComboBox* TVCombo;
    QComboBox* ScalingCombo;
    PreviewArea* PreviewFrame;
    QGridLayout* previewGrid;
    PreviewCanvas* PreviewThumbnail;
    QPushButton* thumbnailOpenButton;
    QListView* PreviewListbox;
    QStringListModel* filesToConvertModel;
    QScrollBar* ListScrollbar;
    QGroupBox* convertFormatFrame;
    QComboBox* FormatCombo;
    QLabel* formatWarningLabel;
    QLabel* formatWarningLabel2;
    QGroupBox* checkboxFrameAudio;
    QCheckBox* audioCheckBox;
    QLabel* audioBoostStringLabel;
    QGroupBox* videoInfoFrame;
    QLabel* durationStringLabel;
    QLabel* durationStringField;
    QLabel* outputSizeLabel;
    QLabel* outputSizeField;
    QGroupBox* TVConvertFrame;
    QPushButton* convertFileButton;
    QPushButton* cancelButton;
    QPushButton* openHelpButton;
    QPushButton* exportSettingsButton;
    QPushButton* importSettingsButton;
    QProgressBar* progressbar;
    QLabel* inputNameField;

    // ---- the parts' public functions ----
    void onOpen() { source.onOpen(); }
    void onDrop(const QString& dropData) { source.onDrop(dropData); }
    void onOpenDirectory() { source.onOpenDirectory(); }
    void showVideoThumbnail() { source.showVideoThumbnail(); }
    void showBatchDirectoryList() { source.showBatchDirectoryList(); }
    void displayVidData() { source.displayVidData(); }
    bool videoLoading() const { return source.videoLoading(); }
    QString batchDirectory() const { return source.batchDirectory(); }
    QStringList filesToConvert() const { return source.filesToConvert(); }
    QStringList filesToConvertVar() const { return source.filesToConvertVar(); }
    QString loaderFilename() const { return source.loaderFilename(); }
    QString dndevent() const { return source.dndevent(); }
    QImage image() const { return source.image(); }
    void showNoVideoWarning() { tab.showNoVideoWarning(); }
    void showProbeStatus(const QString& text) { tab.showProbeStatus(text); }
    void onConvert() { window->conversion().onConvert(window->conversionRequest()); }
    void onOpenFormatSettings() { tab.onOpenFormatSettings(); }
    void onExportFormatSettings() { tab.onExportFormatSettings(); }
    void setProgressBarVar(double value) { tab.setProgressBarVar(value); }
    double progressBarVar() const { return tab.progressBarVar(); }
    void setConverterControlsEnabled(bool enabled) { window->setConverterControlsEnabled(enabled); }
    void initVideoData() { state.onVideoCleared(); }
    void onQuit() { window->onQuit(); }
    void onOpenHelpFile() { window->onOpenHelpFile(); }
    QString currentTheme() const { return window->themeFollower().currentTheme(); }
    // Until no load or preview runs or waits; false when that took longer than `ms`.
    bool settle(int ms = 30000) const;
};

struct WindowFixture {
    explicit WindowFixture(const QString& appearance = QStringLiteral("Light"));
    ~WindowFixture();
    WindowFixture(const WindowFixture&) = delete;
    WindowFixture& operator=(const WindowFixture&) = delete;

    std::unique_ptr<QMainWindow> root;
    VidletConverter* window = nullptr;  // owned by root
    ScriptedPrompts* prompts = nullptr;
    FakeAppearance* appearance = nullptr;
    FakePorts* ports = nullptr;
    std::shared_ptr<std::atomic<int>> eventLoopLeft = std::make_shared<std::atomic<int>>(0);
    std::unique_ptr<WindowView> view;

    // A widget of the window by object name.
    template <class T>
    T* find(const QString& name) const {
        return root->findChild<T*>(name);
    }
};
