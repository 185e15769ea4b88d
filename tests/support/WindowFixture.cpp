/*
 * Builds the real window around fakes and gives tests direct handles on its parts. The fixture
 * creates the fake services, keeps plain pointers to them and hands their ownership to the window,
 * then makes a WindowView on the finished window. The view looks its widgets up once, by object
 * name, and shares the window's own state. Teardown goes the other way: background work first,
 * then the view, then the root window.
 */
#include "support/WindowFixture.h"

#include <QLayout>
#include <QTest>

namespace {
// Ends the test program with the missing name when a widget is absent or of another type, so
// callers can use the result without a null check.
template <class T>
T* named(QWidget* root, const char* name) {
    T* w = root->findChild<T*>(QLatin1String(name));
    if (!w)
        qFatal("the window has no %s", name);
    return w;
}
}  // namespace

// Members are initialised in the order the class declares them, and some use earlier ones:
// previewGrid needs PreviewFrame, and filesToConvertModel needs PreviewListbox. Keep that order
// when adding widgets. The casts to a grid or a list model give null on a mismatch, without the
// message that named gives.
WindowView::WindowView(VidletConverter* w)
    : window(w),
      tab(w->converterTab()),
      source(w->sourceSelection()),
      state(w->state()),
      video(w->state()),
      notebook(named<QTabWidget>(w, "notebook")),
      converterGrid(qobject_cast<QGridLayout*>(named<QWidget>(w, "notebookFrame1")->layout())),
      openFileFrame(named<QFrame>(w, "openFileFrame")),
      openFileButton(named<QPushButton>(w, "openFileButton")),
      openDirectoryButton(named<QPushButton>(w, "openDirectoryButton")),
      TVCombo(named<QComboBox>(w, "TVCombo")),
      ScalingCombo(named<QComboBox>(w, "ScalingCombo")),
      PreviewFrame(named<PreviewArea>(w, "PreviewFrame")),
      previewGrid(qobject_cast<QGridLayout*>(PreviewFrame->layout())),
      PreviewThumbnail(named<PreviewCanvas>(w, "PreviewThumbnail")),
      thumbnailOpenButton(named<QPushButton>(w, "thumbnailOpenButton")),
      PreviewListbox(named<QListView>(w, "PreviewListbox")),
      filesToConvertModel(qobject_cast<QStringListModel*>(PreviewListbox->model())),
      ListScrollbar(named<QScrollBar>(w, "ListScrollbar")),
      convertFormatFrame(named<QGroupBox>(w, "convertFormatFrame")),
      FormatCombo(named<QComboBox>(w, "FormatCombo")),
      formatWarningLabel(named<QLabel>(w, "formatWarningLabel")),
      formatWarningLabel2(named<QLabel>(w, "formatWarningLabel2")),
      checkboxFrameAudio(named<QGroupBox>(w, "checkboxFrameAudio")),
      audioCheckBox(named<QCheckBox>(w, "audioCheckBox")),
      audioBoostStringLabel(named<QLabel>(w, "audioBoostStringLabel")),
      videoInfoFrame(named<QGroupBox>(w, "videoInfoFrame")),
      durationStringLabel(named<QLabel>(w, "durationStringLabel")),
      durationStringField(named<QLabel>(w, "durationStringField")),
      outputSizeLabel(named<QLabel>(w, "outputSizeLabel")),
      outputSizeField(named<QLabel>(w, "outputSizeField")),
      TVConvertFrame(named<QGroupBox>(w, "TVConvertFrame")),
      convertFileButton(named<QPushButton>(w, "convertFileButton")),
      cancelButton(named<QPushButton>(w, "cancelButton")),
      openHelpButton(named<QPushButton>(w, "openHelpButton")),
      exportSettingsButton(named<QPushButton>(w, "exportSettingsButton")),
      importSettingsButton(named<QPushButton>(w, "importSettingsButton")),
      progressbar(named<QProgressBar>(w, "progressbar")),
      inputNameField(named<QLabel>(w, "inputNameField")) {
}

bool WindowView::settle(int ms) const {
    // qWaitFor keeps processing events while it waits, so work that finishes through the GUI
    // thread's event loop can still complete.
    return QTest::qWaitFor([this] { return !source.busy(); }, ms);
}

WindowFixture::WindowFixture(const QString& appearanceText) {
    VidletServices services;
    auto p = std::make_unique<ScriptedPrompts>();
    // The pointer is taken before the move, which leaves p empty; the same goes for the other two
    // fakes.
    prompts = p.get();
    services.prompts = std::move(p);
    auto a = std::make_unique<FakeAppearance>();
    a->value = appearanceText;
    appearance = a.get();
    services.appearance = std::move(a);
    auto ports_ = std::make_unique<FakePorts>();
    ports = ports_.get();
    services.ports = std::move(ports_);
    // The lambda holds a share of the counter, not a pointer to the fixture, so the count stays
    // valid for as long as the callback exists.
    auto counter = eventLoopLeft;
    services.leaveEventLoop = [counter] { ++*counter; };

    root = std::make_unique<QMainWindow>();
    window = new VidletConverter(root.get(), std::move(services));
    root->layout()->setSizeConstraint(QLayout::SetFixedSize);
    view = std::make_unique<WindowView>(window);
}

WindowFixture::~WindowFixture() {
    // Waits while the window and the view still exist, before anything is torn down.
    if (window)
        window->waitForLoader();
    // The view holds references into the window, so it goes before root, which deletes the window.
    view.reset();
    root.reset();
}
