// The converter tab on the offscreen platform, dialogs answered by the scripted prompts: what
// the tab alone decides on the tab alone (the Vidlet Builder / MP4 rule, the MP4 notice's rows,
// the status line that keeps a long text to its own row, the "No video selected!" dialog), and
// in the real window the start state, the option lists, the notice in the window, the preview
// area, source selection by dialog and drop, and the preview frame drawn by the real FFmpeg.
#include "app/ConverterTab.h"
#include "app/StatusLine.h"
#include "app/Tooltip.h"
#include "common/BuildInfo.h"
#include "common/DropData.h"
#include "common/Resources.h"
#include "convert/ConversionController.h"
#include "source/PreviewWidgets.h"
#include "support/DiagCapture.h"
#include "support/MediaTools.h"
#include "support/ScopedFfmpegBin.h"
#include "support/ScriptedPrompts.h"
#include "support/WindowFixture.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QListView>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <optional>

namespace {

// A file the directory scan lists: the folder as the dialog gave it, joined with the platform's
// separator (Windows' "\\" after a folder Qt wrote with "/").
QString scanned(const QString& directory, const QString& relative) {
    // Only the relative part is converted, the folder stays as given: on Windows "C:/t" and
    // "one/clip.avi" become "C:/t\one\clip.avi", a mix of separators that the comparisons expect
    // as it is.
    return directory + QDir::separator() + QDir::toNativeSeparators(relative);
}

// "row,column" of a widget in a grid, "none" when it is not placed there.
QString cell(QGridLayout* grid, QWidget* w) {
    // The index has to be checked first: for a widget outside the grid it is -1, and
    // getItemPosition has no position to give for that. The spans are fetched because the call
    // demands them, and are left out of the text.
    const int i = grid->indexOf(w);
    if (i < 0)
        return QStringLiteral("none");
    int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
    grid->getItemPosition(i, &row, &column, &rowSpan, &columnSpan);
    return QStringLiteral("%1,%2").arg(row).arg(column);
}

// Where a widget is drawn, in the coordinates of `on`.
QRect placeOn(const QWidget* on, const QWidget* widget) {
    // mapTo needs `on` to be an ancestor of the widget, at whatever depth. That makes widgets from
    // different group boxes comparable, which their own geometry(), relative to the direct parent,
    // does not.
    return QRect(widget->mapTo(on, QPoint(0, 0)), widget->size());
}

// The first of the widgets shown that lies outside `on` or overlaps another of them, as text;
// empty when each has a room of its own.
QString overlapping(const QWidget* on, std::initializer_list<const QWidget*> widgets) {
    // Hidden widgets are dropped before the comparison, so a caller can pass the MP4 notice's
    // labels in both states and have them checked just while they show.
    QList<const QWidget*> all;
    for (const QWidget* widget : widgets) {
        if (widget->isVisible())
            all << widget;
    }
    for (qsizetype i = 0; i < all.size(); ++i) {
        const QRect a = placeOn(on, all[i]);
        if (!on->rect().contains(a))
            return all[i]->objectName() + QStringLiteral(" runs out of its tab");
        // Starting at i + 1 visits each pair once. Neighbours that touch do not count as
        // overlapping: x from 0 to 9 and x from 10 to 19 share no pixel.
        for (qsizetype j = i + 1; j < all.size(); ++j) {
            if (a.intersects(placeOn(on, all[j])))
                return all[i]->objectName() + QStringLiteral(" overlaps ") + all[j]->objectName();
        }
    }
    return QString();
}

// How many items of a grid hold the widget.
int placements(QGridLayout* grid, QWidget* w) {
    // Counts over the items, where indexOf would stop at the first hit, so a widget placed twice
    // gives 2. Spacers and nested layouts have no widget and add nothing.
    int n = 0;
    for (int i = 0; i < grid->count(); ++i)
        n += grid->itemAt(i)->widget() == w ? 1 : 0;
    return n;
}

// The converter tab alone on a page of its own, with the state it shares and scripted prompts;
// a plain widget of the preview's size stands for source selection's preview area. Dialogs are
// placed over the page.
struct TabFixture {
    TabFixture() {
        state.onWindowStarted();
        auto* previewArea = new QWidget;
        previewArea->setObjectName(QStringLiteral("previewArea"));
        previewArea->setFixedSize(420, 270);
        page = std::make_unique<ConverterTab>(previewArea, state, prompts, nullptr);
        page->setMinimumSize(400, 400);
        tab = page.get();
    }
    // Searches the whole subtree by object name and gives null when there is no such widget.
    // Renaming an object in the tab therefore breaks the tests that look it up here.
    template <class T>
    T* find(const QString& name) const {
        return page->findChild<T*>(name);
    }
    QComboBox* list(const char* name) const { return find<QComboBox>(QLatin1String(name)); }
    QWidget* widget(const char* name) const { return find<QWidget>(QLatin1String(name)); }
    // False when the window is not exposed in time. The tests that compare positions check the
    // result first, since before the window shows its widgets need not have their final places.
    bool show() {
        // Its own size, as in the window's tab (adjustSize would keep to a part of the screen).
        page->resize(page->sizeHint());
        page->show();
        return QTest::qWaitForWindowExposed(page.get());
    }
    // Delivers the pending layout requests and then recomputes the page's layout, so positions can
    // be compared right after a change. Other posted events stay queued: a deferred deletion, for
    // example, does not happen here.
    void settle() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        page->layout()->activate();
    }

    // The state and the prompts are declared before the page because members are destroyed in
    // reverse order: the tab, which works on both, has to go first.
    ConverterState state;
    ScriptedPrompts prompts;
    std::unique_ptr<ConverterTab> page;
    // The same object as `page`, which owns it.
    ConverterTab* tab = nullptr;
};

// The user picks an entry of a list (also the entry it already shows).
void pick(QComboBox* combo, const QString& text) {
    // A failed check in this helper leaves the helper alone; the calling test is marked as failed
    // but runs on.
    const int index = combo->findText(text);
    QVERIFY2(index >= 0, qPrintable(text));
    // setCurrentIndex does not emit activated, which Qt reserves for a user's choice, so the next
    // line emits it by hand. For the entry already shown setCurrentIndex changes nothing, and
    // activated is then the one signal the tab gets, as with a real user.
    combo->setCurrentIndex(index);
    Q_EMIT combo->activated(index);
}

// The user picks an entry in the open popup list, with the keys.
void pickInPopup(QComboBox* combo, const QString& text) {
    const int index = combo->findText(text);
    QVERIFY2(index >= 0, qPrintable(text));
    // Unlike pick(), this goes through the popup's own view: its current entry and selection move,
    // and Return commits the choice. That leaves the view in the state a later change by the
    // program has to correct.
    combo->showPopup();
    combo->view()->setCurrentIndex(combo->model()->index(index, combo->modelColumn()));
    QTest::keyClick(combo->view(), Qt::Key_Return);
    QCOMPARE(combo->currentText(), text);
}

// What an assistive tool reads as a list's choice: the selected and the current entry of its
// list, each by its text.
QStringList accessibleChoice(QComboBox* combo) {
    // The combo box's first accessible child is taken as its list. When it is absent or offers no
    // table interface, the returned text says so, and the caller's comparison fails with a
    // readable message in place of a null access.
    QAccessibleInterface* box = QAccessible::queryAccessibleInterface(combo);
    QAccessibleInterface* list = box && box->childCount() > 0 ? box->child(0) : nullptr;
    if (!list || !list->tableInterface())
        return {QStringLiteral("no accessible list")};
    QStringList choice;
    // For a list in step with its combo box the result has exactly two entries, such as "selected
    // .AVI" and "current .AVI". A selection left behind on an old entry would show up here as a
    // different or an additional one.
    for (QAccessibleInterface* cell : list->tableInterface()->selectedCells())
        choice << QStringLiteral("selected ") + cell->text(QAccessible::Name);
    for (int i = 0; i < list->childCount(); ++i) {
        if (list->child(i)->state().focused)
            choice << QStringLiteral("current ") + list->child(i)->text(QAccessible::Name);
    }
    return choice;
}

// Coarse classes rather than exact values: the video is compressed and scaled, so a red area need
// not come back as exactly 255, 0, 0.
enum class Colour { Red, Blue, Black, White, Other };

Colour colourAt(const QImage& img, int x, int y) {
    const QColor c = img.pixelColor(x, y);
    const int r = c.red(), g = c.green(), b = c.blue();
    // The ranges do not overlap, so the order of the tests does not matter. (250, 10, 5) is Red,
    // while a blended edge pixel such as (128, 0, 128) meets no range and ends as Other.
    if (r > 200 && g < 70 && b < 70)
        return Colour::Red;
    if (b > 200 && r < 70 && g < 70)
        return Colour::Blue;
    if (r < 40 && g < 40 && b < 40)
        return Colour::Black;
    if (r > 240 && g > 240 && b > 240)
        return Colour::White;
    return Colour::Other;
}

// The names are more than message text: previewMatchesScaling compares them with the colour names
// in its rows, so both must be spelled alike.
const char* colourName(Colour c) {
    switch (c) {
        case Colour::Red:
            return "red";
        case Colour::Blue:
            return "blue";
        case Colour::Black:
            return "black";
        case Colour::White:
            return "white";
        default:
            return "other";
    }
}

// The WCAG contrast ratio of two colours, from their relative luminance.
double luminance(const QColor& c) {
    // Turns an sRGB channel from 0 to 1 into linear light, with the straight part near black. The
    // weights below add up to 1, so white has luminance 1 and black 0.
    auto channel = [](double v) {
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}
double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    // Putting the brighter colour on top makes the order of the arguments irrelevant. Black on
    // white gives 1.05 / 0.05 = 21, equal colours give 1, and the added 0.05 keeps a black colour
    // from dividing by zero.
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

// Collects the addresses QDesktopServices would open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public Q_SLOTS:
    // Called by its name through QDesktopServices::setUrlHandler, so it has to remain a slot named
    // "open" that takes a QUrl.
    void open(const QUrl& url) { urls.push_back(url); }
};

}  // namespace

// The tests build a fixture of their own, so widgets, profile and scripted answers do not carry
// over from one to the next. What they share is the temporary folder with the two media files made
// once at the start, which they read and do not change.
class TestConverterTab : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void startState_data();
    void startState();
    void layoutAndControls();
    void builderMp4Fallback_data();
    void builderMp4Fallback();
    void listsAccessibleChoiceFollows_data();
    void listsAccessibleChoiceFollows();
    void mp4NoticeMovesRows();
    void noticeLabelsAndLink();
    void noticeLeavesTheListAndWidth_data();
    void noticeLeavesTheListAndWidth();
    void previewKeepsItsSize();
    void normalizeFollowsProfile();
    void videoInfoTexts();
    void longStatusKeepsToItsRow_data();
    void longStatusKeepsToItsRow();
    void noVideoDialog();
    void noVideoDialogOpenVideo();
    void tabAloneFollowsItsState();

    void drop_data();
    void drop();
    void dropEventBuildsDataText();
    void openDialog();
    void dialogsStartInTheLastFolder();
    void cancelledDialogs_data();
    void cancelledDialogs();
    void openDirectoryListsVideos();
    void listAndScrollBarFollowEachOther();
    void loadingNoticeGoes();
    void directoryStepWaitsForRunningLoad();
    void disabledControlsTakeNoSource();

    void previewMatchesScaling_data();
    void previewMatchesScaling();
    void failedProbeLeavesNoOldPicture();
    void previewFailureKeepsPicture_data();
    void previewFailureKeepsPicture();

private:
    // Besides the clips, several tests name files in this folder that must not exist: "none.mp4",
    // "missing.mp4" and "no-such-ffmpeg". Creating one of these here would make those tests check
    // something else.
    QTemporaryDir m_tmp;
    QString m_clip;          // 640x360, red with blue stripes at the left and right edges
    QString m_shortPicture;  // 3 s of a tone, a picture for the first 0.8 s
};

void TestConverterTab::initTestCase() {
    fixFfmpegBin();
    QVERIFY(m_tmp.isValid());
    media::ClipSpec spec;
    spec.seconds = 2.0;
    spec.width = 640;
    spec.height = 360;
    spec.picture = QStringLiteral("color");
    spec.audio = false;
    // The first box paints the whole frame red, so nothing of the source picture remains. The two
    // blue ones are 32 pixels wide, the right one starting at 640 - 32 = 608. The expected stripe
    // positions in the preview rows are worked out from these numbers.
    spec.extraArgs = {QStringLiteral("-vf"),
                      QStringLiteral("drawbox=x=0:y=0:w=640:h=360:color=red:t=fill,"
                                     "drawbox=x=0:y=0:w=32:h=360:color=blue:t=fill,"
                                     "drawbox=x=608:y=0:w=32:h=360:color=blue:t=fill")};
    m_clip = media::makeClip(m_tmp.filePath(QStringLiteral("stripes.mp4")), spec);
    QVERIFY(!m_clip.isEmpty());
    // A file the probe takes (a length) whose preview cannot be built: its picture ends long
    // before its sound, so the middle lies after its last frame.
    media::ClipSpec shortPicture;
    // The sound makes the file 3 s long, so its middle is at 1.5 s, well past the 0.8 s of
    // picture.
    shortPicture.seconds = 0.8;
    shortPicture.audioSeconds = 3.0;
    shortPicture.width = 160;
    shortPicture.height = 120;
    m_shortPicture =
        media::makeClip(m_tmp.filePath(QStringLiteral("short picture.mp4")), shortPicture);
    QVERIFY(!m_shortPicture.isEmpty());
}

void TestConverterTab::startState_data() {
    QTest::addColumn<QString>("appearance");
    QTest::addColumn<QString>("splash");
    QTest::newRow("light") << "Light"
                           << "splash_light.png";
    QTest::newRow("dark") << "Dark"
                          << "splash_dark.png";
    // Holds the rule for an appearance name that is neither of the two known ones: the dark splash
    // is the default, the light one needs "Light".
    QTest::newRow("anything else is dark") << "HighContrast"
                                           << "splash_dark.png";
}

// Nothing is clicked or chosen in this test: what it compares is the window as built, before a
// first video.
void TestConverterTab::startState() {
    QFETCH(QString, appearance);
    QFETCH(QString, splash);
    WindowFixture f(appearance);
    f.root->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.root.get()));
    WindowView* w = f.view.get();

    // The splash, unscaled at the top-left corner, with the button centred over it.
    const QImage expected(resource_path(splash));
    QVERIFY(!expected.isNull());
    // Opaque, so the first paint copies it rather than blending it.
    QVERIFY(!expected.hasAlphaChannel());
    QCOMPARE(w->PreviewThumbnail->picture(), expected);
    QCOMPARE(w->PreviewThumbnail->pictureOffset(), QPoint(0, 0));
    QCOMPARE(w->image(), expected);
    // The picture compared above is what the widget holds; this is what it draws. With the offset
    // at (0, 0) a point of the widget is the same point of the image, and (5, 5) lies in the
    // corner, away from the centred button.
    const QImage shown = w->PreviewThumbnail->grab().toImage();
    QCOMPARE(shown.pixelColor(5, 5), expected.pixelColor(5, 5));
    QVERIFY(w->thumbnailOpenButton->isVisible());
    QCOMPARE(w->thumbnailOpenButton->text(), QStringLiteral("No Video Selected!"));
    QCOMPARE(w->thumbnailOpenButton->geometry().center(), w->PreviewThumbnail->geometry().center());

    QCOMPARE(w->TVCombo->currentText(), QStringLiteral("Vidlet Plus"));
    QCOMPARE(w->ScalingCombo->currentText(), QStringLiteral("Contain/Letterbox"));
    QCOMPARE(w->FormatCombo->currentText(), QStringLiteral(".AVI"));
    QVERIFY(w->audioCheckBox->isChecked());
    QCOMPARE(w->durationStringField->text(), QStringLiteral("--:--:--"));
    QCOMPARE(w->outputSizeField->text(), QStringLiteral("-"));
    QCOMPARE(w->progressbar->value(), 0);
    QCOMPARE(w->audioBoostStringLabel->text(), QStringLiteral("-- dB"));
    QVERIFY(w->inputNameField->text().isEmpty());
    QVERIFY(w->inputNameField->isVisible());

    // ".AVI": no notice, the groups in rows 4 and 5; the file list is made but not shown.
    QVERIFY(!w->formatWarningLabel->isVisible());
    QVERIFY(!w->formatWarningLabel2->isVisible());
    QCOMPARE(cell(w->converterGrid, w->checkboxFrameAudio), QStringLiteral("4,1"));
    QCOMPARE(cell(w->converterGrid, w->videoInfoFrame), QStringLiteral("5,1"));
    QVERIFY(!w->PreviewListbox->isVisible());
    QVERIFY(!w->ListScrollbar->isVisible());
    // Being hidden is not enough: the list must also be out of the grid, as the thumbnail occupies
    // the cell (1,0) that the list takes in directory mode.
    QCOMPARE(cell(w->previewGrid, w->PreviewListbox), QStringLiteral("none"));
    QCOMPARE(cell(w->previewGrid, w->PreviewThumbnail), QStringLiteral("1,0"));
    QVERIFY(!f.find<QLabel>(QStringLiteral("loadVideoLabel")));
    // Starting the window must not ask or warn about anything.
    QVERIFY(f.prompts->calls.isEmpty());
}

// Checks how the parts lie relative to each other, not at which pixels, so that another font or
// style does not break it. The window has to be exposed first, or the layout may not have placed
// the widgets yet.
void TestConverterTab::layoutAndControls() {
    WindowFixture f;
    f.root->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.root.get()));
    WindowView* w = f.view.get();

    // Each part has a room of its own: the open buttons above the preview, the format, audio
    // and video info groups one below the other beside it, the status line, "Convert..." and
    // the bar below them all.
    QWidget* tab = w->TVConvertFrame->parentWidget();
    QCOMPARE(overlapping(tab, {w->openFileFrame, w->PreviewFrame, w->convertFormatFrame,
                               w->checkboxFrameAudio, w->videoInfoFrame, w->inputNameField,
                               w->TVConvertFrame, w->progressbar}),
             QString());
    const QRect open = placeOn(tab, w->openFileFrame);
    const QRect preview = placeOn(tab, w->PreviewFrame);
    QVERIFY(open.bottom() < preview.top());
    // The bottom of the group before. It starts with the open buttons, so the format group is
    // checked against them, the audio group against the format group, and the video info against
    // the audio group.
    QRect above = open;
    for (const QWidget* group : {w->convertFormatFrame, w->checkboxFrameAudio, w->videoInfoFrame}) {
        const QRect r = placeOn(tab, group);
        QVERIFY2(r.left() > preview.right(), qPrintable(group->objectName()));
        QVERIFY2(r.top() > above.bottom(), qPrintable(group->objectName()));
        // Beside the preview, which stands as tall as the column next to it.
        QVERIFY2(r.top() < preview.bottom() && r.bottom() > preview.top(),
                 qPrintable(group->objectName()));
        above = r;
    }
    const QRect convert = placeOn(tab, w->TVConvertFrame);
    // After the loop `above` is the video info group. The convert row has to clear the lower of
    // that group and the preview, whichever reaches further down.
    QVERIFY(convert.top() > qMax(preview.bottom(), above.bottom()));
    QVERIFY(placeOn(tab, w->progressbar).top() > convert.bottom());
    // The labels' texts are readable on the window's colour: at least 4.5:1.
    const QColor window = QApplication::palette().color(QPalette::Window);
    for (QLabel* label : {w->durationStringLabel, w->outputSizeLabel, w->durationStringField,
                          w->outputSizeField, w->audioBoostStringLabel}) {
        // A style sheet's colours may reach the palette only when the widget is polished; asked
        // earlier, the palette could still hold the default text colour.
        label->ensurePolished();
        const QColor text = label->palette().color(label->foregroundRole());
        QVERIFY2(contrast(text, window) >= 4.5, qPrintable(label->objectName()));
    }

    const struct {
        const char* name;
        const char* title;
    } groups[] = {{"openButtonsFrame", "Open..."},         {"radioFrameTVType", "TV Type"},
                  {"radioFrameVid", "Scaling Options"},    {"convertFormatFrame", "Output Format"},
                  {"checkboxFrameAudio", "Audio Options"}, {"videoInfoFrame", "Video Info"},
                  {"TVConvertFrame", "Convert..."}};
    for (const auto& g : groups) {
        auto* box = f.find<QGroupBox>(QLatin1String(g.name));
        QVERIFY2(box, g.name);
        QCOMPARE(box->title(), QLatin1String(g.title));
    }
    QCOMPARE(w->durationStringLabel->text(), QStringLiteral("Video Length:"));
    QCOMPARE(w->outputSizeLabel->text(), QStringLiteral("Output Size:"));

    // Lists: read-only, their labels in table order, at least their width in characters.
    const struct {
        QComboBox* combo;
        QStringList labels;
        // Compared with minimumContentsLength, the number of characters the list keeps room for
        // even when its entries are shorter.
        int chars;
    } lists[] = {
        {w->TVCombo, {"Vidlet Plus", "Vidlet Nano", "Vidlet Builder"}, 12},
        {w->ScalingCombo, {"Contain/Letterbox", "Cover/Zoom", "Fill/Stretch"}, 16},
        {w->FormatCombo, {".AVI", ".RVF", ".MP4"}, 8},
    };
    for (const auto& l : lists) {
        QVERIFY(!l.combo->isEditable());
        QStringList labels;
        for (int i = 0; i < l.combo->count(); ++i)
            labels << l.combo->itemText(i);
        QCOMPARE(labels, l.labels);
        QCOMPARE(l.combo->minimumContentsLength(), l.chars);
    }

    const struct {
        const char* name;
        const char* text;
        bool accent;
        // The least width in digits of the button's own font; the button must be wider than that.
        // With 0 the row asks for no particular width.
        int chars;
    } buttons[] = {
        {"openFileButton", "Open Video", false, 0},
        {"openDirectoryButton", "Open Directory", false, 0},
        {"convertFileButton", "Convert Video", true, 14},
        {"cancelButton", "Cancel", false, 6},
        {"openHelpButton", "Help", true, 4},
        {"exportSettingsButton", "Export Settings", false, 12},
        {"importSettingsButton", "Import Settings", false, 12},
    };
    for (const auto& b : buttons) {
        auto* button = f.find<QPushButton>(QLatin1String(b.name));
        QVERIFY2(button, b.name);
        QCOMPARE(button->text(), QLatin1String(b.text));
        QCOMPARE(button->property("accent").toBool(), b.accent);
        const int room = button->fontMetrics().horizontalAdvance(QLatin1Char('0')) * b.chars;
        QVERIFY2(button->width() > room, b.name);
    }
    // "Convert Video", "Cancel" from the left; "Import", "Export", "Help" from the right.
    QVERIFY(w->convertFileButton->x() < w->cancelButton->x());
    QVERIFY(w->cancelButton->geometry().right() < w->importSettingsButton->x());
    QVERIFY(w->importSettingsButton->x() < w->exportSettingsButton->x());
    QVERIFY(w->exportSettingsButton->x() < w->openHelpButton->x());
    // The distance from the right edge of "Cancel" to the left edge of "Import Settings". More
    // than 20 pixels shows that free space separates the groups and they are not one run of
    // buttons.
    const int gap = w->importSettingsButton->x() - w->cancelButton->geometry().right();
    QVERIFY2(gap > 20, "the two button groups keep to their edges");
}

// The combination is refused whichever half comes second, and in both orders the format gives way
// while the model stays. A rule tied to one of the lists would pass one row and fail the other.
void TestConverterTab::builderMp4Fallback_data() {
    QTest::addColumn<bool>("formatListLast");
    QTest::newRow("picking .MP4 while Vidlet Builder shows") << true;
    QTest::newRow("picking Vidlet Builder while .MP4 shows") << false;
}

void TestConverterTab::builderMp4Fallback() {
    QFETCH(bool, formatListLast);
    TabFixture f;
    QVERIFY(f.show());
    QComboBox* models = f.list("TVCombo");
    QComboBox* formats = f.list("FormatCombo");
    // The refused pick refreshes the video info and the preview once, for the profile as it
    // ends up.
    QSignalSpy outputChosen(&f.state, &ConverterState::outputChosen);
    if (formatListLast) {
        pick(models, QStringLiteral("Vidlet Builder"));
        // The first pick is preparation and sends the signal as well; clearing the spy leaves the
        // refused pick as the one that is counted.
        outputChosen.clear();
        pick(formats, QStringLiteral(".MP4"));
    } else {
        pick(formats, QStringLiteral(".MP4"));
        // In this order the notice is up before the refused pick, so the check further down that
        // it is hidden proves it was taken away again.
        QVERIFY(!f.widget("formatWarningLabel")->isHidden());
        outputChosen.clear();
        pick(models, QStringLiteral("Vidlet Builder"));
    }
    QCOMPARE(outputChosen.count(), 1);
    const QList<PromptCall> warnings = f.prompts.callsOf(QStringLiteral("warning"));
    QCOMPARE(warnings.size(), 1);
    QCOMPARE(warnings[0].title, QStringLiteral("Unsupported format"));
    QCOMPARE(warnings[0].text,
             QStringLiteral(".MP4 not supported for Vidlet Builder, setting to .AVI"));
    QCOMPARE(formats->currentText(), QStringLiteral(".AVI"));
    QCOMPARE(models->currentText(), QStringLiteral("Vidlet Builder"));
    const ProfileSnapshot p = f.state.profile();
    // Profile numbers, not positions in the lists: the Builder is model 1 but the third entry. The
    // 37500 bytes a second agree with the preview rows, where 2 s for a small model give 75000
    // bytes, shown as "~73 KB".
    QCOMPARE(p.outputFormat, 1);
    QCOMPARE(p.TVTypeOption, 1);
    QCOMPARE(p.outputWidth, 96);
    QCOMPARE(p.outputBytesPerSecond, Number::integer(37500));
    QVERIFY(f.widget("formatWarningLabel")->isHidden());
    QVERIFY(f.widget("formatWarningLabel2")->isHidden());
    // Without the notice, nothing stands between the format group and the audio group.
    auto* grid = qobject_cast<QGridLayout*>(f.page->layout());
    QVERIFY(grid);
    // The labels must have left the grid, not merely be hidden, so that the audio and video info
    // groups can take the rows directly after the format group.
    QCOMPARE(grid->indexOf(f.widget("formatWarningLabel")), -1);
    QCOMPARE(grid->indexOf(f.widget("formatWarningLabel2")), -1);
    f.settle();
    QVERIFY(placeOn(f.page.get(), f.widget("checkboxFrameAudio")).top() >
            placeOn(f.page.get(), f.widget("convertFormatFrame")).bottom());
}

void TestConverterTab::listsAccessibleChoiceFollows_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<QStringList>("shown");  // TV type, scaling, format
    QTest::newRow("at start") << "none" << QStringList{"Vidlet Plus", "Contain/Letterbox", ".AVI"};
    QTest::newRow("a settings file")
        << "import" << QStringList{"Vidlet Nano", "Fill/Stretch", ".RVF"};
    // The popups have chosen "Cover/Zoom" and ".MP4" before; picking the Builder then moves the
    // format to ".AVI", a change the user did not make in that list.
    QTest::newRow("the Builder/MP4 rule")
        << "builder" << QStringList{"Vidlet Builder", "Cover/Zoom", ".AVI"};
    // The format stands at ".MP4", the third entry, when Up is pressed, so it moves to ".RVF", the
    // second. The TV type was not touched and is still the one from the start.
    QTest::newRow("the keys on the closed list")
        << "keys" << QStringList{"Vidlet Plus", "Cover/Zoom", ".RVF"};
}

void TestConverterTab::listsAccessibleChoiceFollows() {
    // The user picked entries in the popups first; then the program (or a key on the closed
    // list) changes the choice. A screen reader must read the entry the list shows.
    QFETCH(QString, change);
    QFETCH(QStringList, shown);
    WindowFixture f;
    WindowView* w = f.view.get();
    f.root->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.root.get()));
    // Switched on by hand, since no assistive tool is attached in a test run and Qt may otherwise
    // leave accessibility updates out. Switched off again at the end for the tests that follow.
    QAccessible::setActive(true);
    QComboBox* lists[] = {w->TVCombo, w->ScalingCombo, w->FormatCombo};
    if (change != QStringLiteral("none")) {
        pickInPopup(w->ScalingCombo, QStringLiteral("Cover/Zoom"));
        pickInPopup(w->FormatCombo, QStringLiteral(".MP4"));
    }
    if (change == QStringLiteral("import")) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("nano.json"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The file names its choices by number: format 2 is ".RVF", TV type 2 "Vidlet Nano" and
        // window option 1 "Fill/Stretch". All three differ from what the lists show at that
        // moment, so each list has to follow.
        file.write(
            "{\"outputFormat\": 2, \"videoBitDepth\": 16, \"normalizeAudio\": 1, "
            "\"audioEnable\": 1, \"TVTypeOption\": 2, \"videoWindowOption\": 1, "
            "\"outputWidth\": 64, \"outputHeight\": 64, \"outputFrameRate\": 30.0, "
            "\"outputAudioSampleRate\": 30720.0, \"outputBytesPerSecond\": 307200.0}");
        file.close();
        // The answer must be queued before the action runs, because the scripted prompt replies
        // within the call.
        f.prompts->fileAnswers.enqueue(path);
        w->onOpenFormatSettings();
    } else if (change == QStringLiteral("builder")) {
        pickInPopup(w->TVCombo, QStringLiteral("Vidlet Builder"));
        QCOMPARE(f.prompts->count(QStringLiteral("warning")), 1);
    } else if (change == QStringLiteral("keys")) {
        w->FormatCombo->setFocus();
        QTest::keyClick(w->FormatCombo, Qt::Key_Up);
    }
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(lists[i]->currentText(), shown[i]);
        QCOMPARE(accessibleChoice(lists[i]), (QStringList{QStringLiteral("selected ") + shown[i],
                                                          QStringLiteral("current ") + shown[i]}));
    }
    QAccessible::setActive(false);
}

// Goes in and out of .MP4 more than once, and picks it twice in a row, because mistakes in moving
// widgets between rows show up on repetition: a label made twice, a widget placed twice or a row
// not given back.
void TestConverterTab::mp4NoticeMovesRows() {
    TabFixture f;
    QVERIFY(f.show());
    auto* g = qobject_cast<QGridLayout*>(f.page->layout());
    QVERIFY(g);
    QWidget* tab = f.page.get();
    QWidget* notice = f.widget("formatWarningLabel");
    QWidget* notice2 = f.widget("formatWarningLabel2");
    QWidget* format = f.widget("convertFormatFrame");
    QWidget* audio = f.widget("checkboxFrameAudio");
    QWidget* info = f.widget("videoInfoFrame");
    // The checks in this lambda return from the lambda, not from the test; after a failure the
    // later steps still run. The layout is settled first, as the rows move only when the pending
    // layout request is handled.
    auto expectMp4Rows = [&](bool mp4) {
        f.settle();
        QCOMPARE(notice->isHidden(), !mp4);
        QCOMPARE(notice2->isHidden(), !mp4);
        QCOMPARE(g->indexOf(notice) >= 0, mp4);
        QCOMPARE(g->indexOf(notice2) >= 0, mp4);
        // With the notice, its two lines stand between the format group and the audio group,
        // which moves down with the video info below it; nothing overlaps either way.
        QList<const QWidget*> column{format};
        // The list holds the widgets from top to bottom, so comparing neighbours is enough to
        // prove the whole order.
        if (mp4)
            column << notice << notice2;
        column << audio << info;
        for (qsizetype i = 1; i < column.size(); ++i) {
            // QRect's bottom() is the last row inside the rectangle, so a widget that follows
            // without a gap already has its top greater than that.
            QVERIFY2(placeOn(tab, column[i]).top() > placeOn(tab, column[i - 1]).bottom(),
                     qPrintable(column[i]->objectName()));
        }
        QCOMPARE(overlapping(tab, {format, notice, notice2, audio, info, f.widget("previewArea"),
                                   f.widget("inputNameField")}),
                 QString());
        // Zero is allowed here, for the two labels while they are out of the grid; more than one
        // would mean a widget was added again without being removed.
        for (QWidget* moved : std::initializer_list<QWidget*>{notice, notice2, audio, info})
            QVERIFY(placements(g, moved) <= 1);
        // The same two labels are hidden and shown again; a label created anew for each pick would
        // raise these counts.
        QCOMPARE(tab->findChildren<QLabel*>(QStringLiteral("formatWarningLabel")).size(), 1);
        QCOMPARE(tab->findChildren<QLabel*>(QStringLiteral("formatWarningLabel2")).size(), 1);
    };

    QComboBox* formats = f.list("FormatCombo");
    pick(formats, QStringLiteral(".MP4"));
    expectMp4Rows(true);
    QCOMPARE(f.state.profile().outputFormat, 3);
    pick(formats, QStringLiteral(".MP4"));  // the entry already shown: same steps again
    expectMp4Rows(true);
    pick(formats, QStringLiteral(".RVF"));
    expectMp4Rows(false);
    QCOMPARE(f.state.profile().outputFormat, 2);
    // .MP4 is refused for the Builder only. With the Nano it is accepted like with the Plus, which
    // is why no prompt may have come up by the end.
    pick(f.list("TVCombo"), QStringLiteral("Vidlet Nano"));
    pick(formats, QStringLiteral(".MP4"));
    expectMp4Rows(true);
    pick(formats, QStringLiteral(".AVI"));
    expectMp4Rows(false);
    QVERIFY(f.prompts.calls.isEmpty());
}

void TestConverterTab::noticeLabelsAndLink() {
    WindowFixture f;
    WindowView* w = f.view.get();
    f.root->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.root.get()));
    pick(w->FormatCombo, QStringLiteral(".MP4"));
    QCOMPARE(w->formatWarningLabel->text(), QStringLiteral("Requires new firmware!"));

    // The expected text is derived from the address the program uses, so the test need not repeat
    // the host. The label shows host and path, without the scheme.
    const QUrl address(firmwareUpdateUrl());
    QCOMPARE(address.path(), QStringLiteral("/Update"));
    QCOMPARE(w->formatWarningLabel2->text(), address.host() + address.path());
    QCOMPARE(w->formatWarningLabel2->cursor().shape(), Qt::PointingHandCursor);

    // The notice sits below the "Output Format" group, in the same cell.
    QTRY_VERIFY(w->formatWarningLabel->isVisible());
    // Compares geometries directly, which works for siblings in one grid: the notice reaches below
    // the format group, and its second line ends above the audio group.
    QVERIFY(w->formatWarningLabel->geometry().bottom() >
            w->convertFormatFrame->geometry().bottom());
    QVERIFY(w->formatWarningLabel2->geometry().bottom() < w->checkboxFrameAudio->geometry().top());

    // Draws the label and counts its pixels of one class. Smoothed edges of the letters blend with
    // the background and fall under Other, so just the cores of the strokes count; hence the low
    // limit of 10 below.
    auto countColour = [](QWidget* label, Colour wanted) {
        const QImage img = label->grab().toImage();
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                n += colourAt(img, x, y) == wanted ? 1 : 0;
        return n;
    };
    QVERIFY(countColour(w->formatWarningLabel, Colour::Red) > 10);
    QVERIFY(countColour(w->formatWarningLabel2, Colour::Blue) > 10);

    UrlCatcher catcher;
    // Takes over the address's scheme for this process, so the click reaches the catcher and no
    // browser opens. It is unset before the final comparison, because a failed comparison leaves
    // the method.
    QDesktopServices::setUrlHandler(address.scheme(), &catcher, "open");
    // The right button comes first and must leave the catcher empty; the left click after it then
    // has to account for exactly one address.
    QTest::mouseClick(w->formatWarningLabel2, Qt::RightButton);
    QVERIFY(catcher.urls.isEmpty());
    QTest::mouseClick(w->formatWarningLabel2, Qt::LeftButton);
    QDesktopServices::unsetUrlHandler(address.scheme());
    QCOMPARE(catcher.urls, QList<QUrl>{address});
}

void TestConverterTab::noticeLeavesTheListAndWidth_data() {
    QTest::addColumn<QString>("appearance");
    QTest::newRow("light") << "Light";
    QTest::newRow("dark") << "Dark";
}

void TestConverterTab::noticeLeavesTheListAndWidth() {
    QFETCH(QString, appearance);
    WindowFixture f(appearance);
    WindowView* w = f.view.get();
    f.root->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.root.get()));
    // The layout requests come first, then the window's own layout is recomputed, and the event
    // loop carries out the resizing that follows. Without all this the size compared could be the
    // one from before the pick.
    auto settle = [&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        f.root->layout()->activate();
        QCoreApplication::processEvents();
    };
    settle();
    // Measured with .AVI chosen, as the size to which the window with the notice, and again
    // without it, is compared.
    const QSize withoutNotice = f.root->size();
    pick(w->FormatCombo, QStringLiteral(".MP4"));
    settle();
    QTRY_VERIFY(w->formatWarningLabel->isVisible());
    // The window keeps its size: the notice fits its column.
    QCOMPARE(f.root->size(), withoutNotice);
    // Positions are taken in the window's coordinates because the screenshot and the click below
    // use them too.
    auto inRoot = [&](QWidget* widget) {
        return QRect(widget->mapTo(f.root.get(), QPoint(0, 0)), widget->size());
    };
    const QRect group = inRoot(w->convertFormatFrame);
    const QRect column = inRoot(w->checkboxFrameAudio);
    for (QWidget* notice : {w->formatWarningLabel, w->formatWarningLabel2}) {
        const QRect r = inRoot(notice);
        QVERIFY2(!r.intersects(group), qPrintable(notice->objectName()));
        QVERIFY2(r.top() > group.bottom(), qPrintable(notice->objectName()));
        // The audio group spans the column, so its right edge is the limit: a longer notice would
        // widen the column or stick out of it.
        QVERIFY2(r.right() <= column.right(), qPrintable(notice->objectName()));
    }

    // A click in the middle of the list, given to the window there, reaches the list, which
    // opens its popup.
    const QPoint centre = w->FormatCombo->mapTo(f.root.get(), w->FormatCombo->rect().center());
    // widgetAt gives the topmost widget at that point. A notice label lying over the list, even an
    // empty part of it, would be returned here.
    QCOMPARE(QApplication::widgetAt(f.root->mapToGlobal(centre)), w->FormatCombo);
    // Sent to the native window, not to the combo box: Qt then finds the receiver by position, as
    // for a real click. A click given to the combo box itself would reach it even when it is
    // covered.
    QTest::mouseClick(f.root->windowHandle(), Qt::LeftButton, {}, centre);
    QTRY_VERIFY(w->FormatCombo->view()->isVisible());
    w->FormatCombo->hidePopup();
    QTRY_VERIFY(!w->FormatCombo->view()->isVisible());

    // Red and blue, readable on the tab's background (as drawn) and on the theme's window
    // colour: at least 4.5:1.
    const QImage shot = f.root->grab().toImage();
    const QColor window = QApplication::palette().color(QPalette::Window);
    const struct {
        QLabel* label;
        bool red;
    } notices[] = {{w->formatWarningLabel, true}, {w->formatWarningLabel2, false}};
    for (const auto& n : notices) {
        n.label->ensurePolished();
        const QColor text = n.label->palette().color(n.label->foregroundRole());
        // The label's left margin shows the background behind it.
        const QPoint behind = n.label->mapTo(f.root.get(), QPoint(2, n.label->height() / 2)) *
                              shot.devicePixelRatio();
        // The screenshot is addressed in device pixels while mapTo gives logical ones, hence the
        // factor applied to the point above: at a ratio of 2, (10, 20) becomes (20, 40).
        const QColor background = shot.pixelColor(behind);
        // The message for a failed check: the label's name, its text colour and the background
        // found.
        const QByteArray what = n.label->objectName().toLatin1() + " " + text.name().toLatin1() +
                                " on " + background.name().toLatin1();
        // Measured by the distance between channels, not by colourAt's fixed ranges, as a dark
        // theme needs lighter shades that those ranges would reject. Blue needs a smaller lead
        // over green, 40 against 60, which leaves room for a light blue.
        if (n.red)
            QVERIFY2(text.red() > text.green() + 60 && text.red() > text.blue() + 60, what);
        else
            QVERIFY2(text.blue() > text.red() + 60 && text.blue() > text.green() + 40, what);
        QVERIFY2(contrast(text, background) >= 4.5, what);
        QVERIFY2(contrast(text, window) >= 4.5, what);
    }

    pick(w->FormatCombo, QStringLiteral(".AVI"));
    settle();
    QCOMPARE(f.root->size(), withoutNotice);
}

void TestConverterTab::previewKeepsItsSize() {
    WindowFixture f;
    WindowView* w = f.view.get();
    f.root->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.root.get()));
    const QSize size(420, 270);
    // The actual size shows that the area did not change; the equal minimum and maximum show that
    // no layout could change it.
    auto expectSize = [&] {
        QCoreApplication::processEvents();
        QCOMPARE(w->PreviewFrame->size(), size);
        QCOMPARE(w->PreviewThumbnail->size(), size);
        QCOMPARE(w->PreviewFrame->minimumSize(), size);
        QCOMPARE(w->PreviewFrame->maximumSize(), size);
    };
    expectSize();
    // The formats used are .RVF and .AVI, so the Builder's turn raises no warning about .MP4.
    for (const QString& model : {QStringLiteral("Vidlet Nano"), QStringLiteral("Vidlet Builder"),
                                 QStringLiteral("Vidlet Plus")}) {
        pick(w->TVCombo, model);
        expectSize();
        pick(w->FormatCombo, QStringLiteral(".RVF"));
        expectSize();
        pick(w->FormatCombo, QStringLiteral(".AVI"));
    }
    // A long file list does not stretch the area either.
    QTemporaryDir dir;
    // Opening for writing creates an empty file, and the temporary QFile closes it at the end of
    // the statement. Names this long would ask for more than 420 pixels if the list could set the
    // width.
    for (int i = 0; i < 40; ++i)
        QFile(dir.filePath(QStringLiteral("a very long name of a video file number %1.mp4").arg(i)))
            .open(QIODevice::WriteOnly);
    f.prompts->fileAnswers.enqueue(dir.path());
    w->onOpenDirectory();
    // Waits until the scan has filled the list; measured before that, the long names would not be
    // there yet.
    QVERIFY(w->settle());
    expectSize();
}

void TestConverterTab::normalizeFollowsProfile() {
    WindowFixture f;
    WindowView* w = f.view.get();
    // Takes the current profile, changes this one field and hands it over the way an imported
    // settings file would be, so the box is driven by the state and not by a click.
    const auto import = [w](int normalizeAudio) {
        ProfileSnapshot imported = w->state.profile();
        imported.normalizeAudio = normalizeAudio;
        w->state.onSettingsImported(imported);
    };
    import(0);
    QVERIFY(!w->audioCheckBox->isChecked());
    import(1);
    QVERIFY(w->audioCheckBox->isChecked());
    w->audioCheckBox->click();
    // The way back: a click on the box must write 0 or 1 into the profile.
    QCOMPARE(w->state.profile().normalizeAudio, 0);
    w->audioCheckBox->click();
    QCOMPARE(w->state.profile().normalizeAudio, 1);
    // A ticked box stands for 1 only.
    import(5);
    QVERIFY(!w->audioCheckBox->isChecked());
}

// The record is filled by hand, so no file is needed; the fields change when displayVidData copies
// the record to them.
void TestConverterTab::videoInfoTexts() {
    WindowFixture f;
    WindowView* w = f.view.get();
    w->video.update([](CurrentVideoRecord& r) {
        r.durationString = QStringLiteral("00:01:00");
        // 60 s at 187500 bytes a second are 11250000 bytes, or 10.73 MB of 1048576 bytes. The
        // expected "~11 MB" shows that the number is rounded and not cut off.
        r.outputSize = 60.0 * 187500.0;
    });
    w->setProgressBarVar(55.0);
    // The bar counts in tenths of a percent: 55.0 becomes 550. displayVidData, called next, sets
    // it back to 0.
    QCOMPARE(w->progressbar->value(), 550);
    w->displayVidData();
    QCOMPARE(w->durationStringField->text(), QStringLiteral("00:01:00"));
    QCOMPARE(w->outputSizeField->text(), QStringLiteral("~11 MB"));
    QCOMPARE(w->progressbar->value(), 0);
    // Exactly 2.5 KB is shown as 2: a half goes to the even neighbour. Ordinary rounding up would
    // give "~3 KB".
    w->video.update([](CurrentVideoRecord& r) { r.outputSize = 2.5 * 1024.0; });
    w->displayVidData();
    QCOMPARE(w->outputSizeField->text(), QStringLiteral("~2 KB"));
    // The limit itself still counts as bytes: the unit changes above 1024, not at it.
    w->video.update([](CurrentVideoRecord& r) { r.outputSize = 1024.0; });
    w->displayVidData();
    QCOMPARE(w->outputSizeField->text(), QStringLiteral("~1024 B"));
    w->initVideoData();
    w->displayVidData();
    QCOMPARE(w->durationStringField->text(), QStringLiteral("--:--:--"));
    QCOMPARE(w->outputSizeField->text(), QStringLiteral("-"));
}

void TestConverterTab::longStatusKeepsToItsRow_data() {
    QTest::addColumn<QString>("text");
    // Whether the text fits the two lines. It decides if the tooltip is expected to be empty and
    // if the line may be shortened.
    QTest::addColumn<bool>("whole");
    QTest::newRow("short") << "Unsupported file!" << true;
    QTest::newRow("three lines and more")
        << "Settings file refused: it names TV type 0; the models are 3 (Vidlet Plus), 2 (Vidlet "
           "Nano) and 1 (Vidlet Builder), and this reason goes on for a while longer so that two "
           "lines of the window's width cannot hold it: the end is only in the tooltip"
        << false;
    // Has 300 letters without a blank, so there is no place between words to wrap at; the line has
    // to cope with a single word wider than itself.
    QTest::newRow("one long name")
        << "Conversion failed: " + QString(300, QLatin1Char('x')) + ".mp4" << false;
}

// Two lines of room in a window of fixed size: a longer text shows its beginning, ends in "…"
// and is whole in the tooltip; nothing runs out of the row onto "Convert..." or elsewhere.
void TestConverterTab::longStatusKeepsToItsRow() {
    QFETCH(QString, text);
    QFETCH(bool, whole);
    TabFixture f;
    QVERIFY(f.show());
    const QSize size = f.page->size();
    f.tab->showProbeStatus(text);
    f.settle();
    // A label that grew with its text would push the page's size up; the text must adapt to the
    // row and not the other way round.
    QCOMPARE(f.page->size(), size);

    auto* line = f.find<StatusLine>(QStringLiteral("inputNameField"));
    QVERIFY(line);
    // text() returns the full message even when it is shortened on screen, so code that reads the
    // status gets all of it; shownText() is what is drawn.
    QCOMPARE(line->text(), text);
    QCOMPARE(line->toolTip(), whole ? QString() : text);
    QCOMPARE(overlapping(f.page.get(), {line, f.widget("TVConvertFrame"), f.widget("previewArea"),
                                        f.widget("progressbar"), f.widget("videoInfoFrame"),
                                        f.widget("checkboxFrameAudio")}),
             QString());
    // What is drawn fits the room: two lines at most, none wider than the label.
    const QStringList lines = line->shownText().split(QLatin1Char('\n'));
    const QFontMetrics fm = line->fontMetrics();
    QVERIFY(lines.size() <= StatusLine::kLines);
    QVERIFY(lines.size() * fm.lineSpacing() <= line->contentsRect().height());
    for (const QString& shown : lines)
        QVERIFY2(fm.horizontalAdvance(shown) <= line->contentsRect().width(), qPrintable(shown));
    QCOMPARE(line->elided(), !whole);
    if (whole) {
        // Wrapping replaces the blank at the break with a line end, so joining the lines with
        // blanks must give back the original text.
        QCOMPARE(lines.join(QLatin1Char(' ')), text);
    } else {
        QVERIFY(line->shownText().endsWith(QChar(0x2026)));
        // Only the first line is compared: it holds an unchanged beginning of the text, while the
        // last one ends in the ellipsis checked above.
        QVERIFY(text.startsWith(lines.constFirst()));
    }
}

void TestConverterTab::noVideoDialog() {
    TabFixture f;
    QVERIFY(f.show());
    f.tab->showNoVideoWarning();  // returns at once
    auto* dialog = f.find<QDialog>(QStringLiteral("noVideoDialog"));
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    QVERIFY(dialog->isWindow());
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Vidlet Converter"));
    // Application modal, yet the call above has already returned: the dialog blocks input to the
    // other windows without a nested event loop, so the test can go on and examine it.
    QCOMPARE(dialog->windowModality(), Qt::ApplicationModal);
    QCOMPARE(dialog->size(), QSize(200, 100));
    QCOMPARE(dialog->minimumSize(), dialog->maximumSize());
    const QRect main = f.page->geometry();
    // Centred over the page: half of its own 200x100 is taken off the middle. The page is a window
    // here, so its geometry is in screen coordinates like the dialog's.
    QCOMPARE(dialog->geometry().topLeft(),
             QPoint(main.x() + main.width() / 2 - 100, main.y() + main.height() / 2 - 50));
    auto* label = dialog->findChild<QLabel*>(QStringLiteral("noVideoLabel"));
    QCOMPARE(label->text(), QStringLiteral("No video selected!"));
    QCOMPARE(label->y(), 15);
    auto* ok = dialog->findChild<QPushButton*>(QStringLiteral("noVideoOkButton"));
    auto* open = dialog->findChild<QPushButton*>(QStringLiteral("noVideoOpenButton"));
    QCOMPARE(ok->text(), QStringLiteral("OK"));
    QCOMPARE(open->text(), QStringLiteral("Open Video"));
    QCOMPARE(ok->x(), 15);
    // The extra 1 is there because QRect's bottom() and right() name the last pixel inside: in a
    // height of 100, a bottom at 84 leaves 100 - 84 - 1 = 15 pixels.
    QCOMPARE(dialog->height() - ok->geometry().bottom() - 1, 15);
    QCOMPARE(dialog->width() - open->geometry().right() - 1, 15);
    QCOMPARE(dialog->height() - open->geometry().bottom() - 1, 15);
    QVERIFY(label->geometry().bottom() + 15 <= ok->y());

    f.tab->showNoVideoWarning();  // asked again while it is up: still one
    QCOMPARE(f.page->findChildren<QDialog*>(QStringLiteral("noVideoDialog")).size(), 1);

    ok->click();
    // Looks for the dialog to be gone, not just hidden, and retries because the deletion may wait
    // for the event loop. A dialog kept in the tree would be found again by its name.
    QTRY_VERIFY(!f.find<QDialog>(QStringLiteral("noVideoDialog")));
    QVERIFY(f.prompts.calls.isEmpty());
}

void TestConverterTab::noVideoDialogOpenVideo() {
    WindowFixture f;
    WindowView* w = f.view.get();
    f.root->show();
    w->showNoVideoWarning();
    // Becomes null by itself when the dialog is destroyed, so the callback and the last check can
    // use it without touching a deleted object.
    QPointer<QDialog> dialog = f.root->findChild<QDialog*>(QStringLiteral("noVideoDialog"));
    QVERIFY(dialog);
    bool warningUpDuringOpen = false;
    // Runs while the open dialog is being asked for. That is the one moment to see the order: the
    // warning must still be up then and close afterwards.
    f.prompts->onPrompt = [&](const PromptCall& call) {
        if (call.kind == QLatin1String("open"))
            warningUpDuringOpen = dialog && dialog->isVisible();
    };
    // The open dialog is cancelled: the warning closes all the same.
    dialog->findChild<QPushButton*>(QStringLiteral("noVideoOpenButton"))->click();
    QCOMPARE(f.prompts->count(QStringLiteral("open")), 1);
    QVERIFY(warningUpDuringOpen);
    QTRY_VERIFY(!dialog);
}

// Drop rows use "@" for the test's temporary folder.
void TestConverterTab::tabAloneFollowsItsState() {
    // The tab on its own: its subtree, its tooltips, and the state it is handed.
    ConverterState state;
    state.onWindowStarted();
    ScriptedPrompts prompts;
    auto* preview = new QWidget;
    preview->setObjectName(QStringLiteral("previewStandIn"));
    ConverterTab tab(preview, state, prompts, nullptr);
    // The tab has taken the widget as a child and deletes it. This also means the tab, being on
    // the stack, must be the parent and not the other way round.
    QCOMPARE(preview->parentWidget(), &tab);

    QStringList tipped;
    // The tooltips are child objects that know their widget, so collecting the widgets' names
    // shows exactly which controls have one.
    for (const CreateToolTip* tip : tab.findChildren<CreateToolTip*>())
        tipped << tip->widget->objectName();
    // findChildren returns them in the order of the object tree. Sorting makes the comparison
    // independent of that; capitals come before small letters, so "TVCombo" precedes
    // "audioCheckBox".
    tipped.sort();
    QCOMPARE(tipped,
             (QStringList{"FormatCombo", "ScalingCombo", "TVCombo", "audioCheckBox", "cancelButton",
                          "convertFileButton", "exportSettingsButton", "importSettingsButton",
                          "openDirectoryButton", "openFileButton", "openHelpButton"}));

    auto* tv = tab.findChild<QComboBox*>(QStringLiteral("TVCombo"));
    auto* format = tab.findChild<QComboBox*>(QStringLiteral("FormatCombo"));
    auto* notice = tab.findChild<QLabel*>(QStringLiteral("formatWarningLabel"));
    auto* normalize = tab.findChild<QCheckBox*>(QStringLiteral("audioCheckBox"));
    QVERIFY(tv && format && notice && normalize);

    // Whoever writes the state, the lists and the notice show it.
    state.onFormatChosen(OutputFormat::MP4);
    QCOMPARE(format->currentText(), QStringLiteral(".MP4"));
    QVERIFY(!notice->isHidden());
    // The Builder rule applies here too, though no list was used, and warns once although both the
    // model and the format change.
    state.onModelChosen(TVType::Builder);
    QCOMPARE(tv->currentText(), QStringLiteral("Vidlet Builder"));
    QCOMPARE(format->currentText(), QStringLiteral(".AVI"));
    QVERIFY(notice->isHidden());
    QCOMPARE(prompts.callsOf(QStringLiteral("warning")).size(), 1);

    // The user's picks reach the state.
    pick(format, QStringLiteral(".RVF"));
    QCOMPARE(state.profile().outputFormat, OutputFormat::RVF);
    normalize->click();
    QCOMPARE(state.profile().normalizeAudio, 0);
}

void TestConverterTab::drop_data() {
    QTest::addColumn<QString>("data");
    // The answer waiting for a yes/no question. Rows that expect no question but carry "true" are
    // stricter for it: a question asked by mistake would be answered yes and start a scan.
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QString>("question");  // the yes/no text; empty: no question
    QTest::addColumn<QString>("loaded");    // the path handed to the loader; empty: none
    QTest::addColumn<QStringList>("list");  // the file list shown; empty: not directory mode

    // A path with a blank arrives in braces, and these are not part of the path that is loaded.
    QTest::newRow("path with blank in braces") << "{@/My Videos/clip.mp4}" << false << ""
                                               << "@/My Videos/clip.mp4" << QStringList();
    // The ending is compared by case for a dropped file, though the scan of a directory does list
    // "clip.MP4", as a row below shows.
    QTest::newRow("upper-case .MP4 refused") << "@/my videos/clip.MP4" << false << ""
                                             << "" << QStringList();
    QTest::newRow("mixed-case .Mov refused") << "@/a.Mov" << false << ""
                                             << "" << QStringList();
    // The ".1" counts as an extension, and not one of a video, so the folder is neither loaded nor
    // offered as a directory.
    QTest::newRow("directory season.1 ignored") << "@/season.1" << true << ""
                                                << "" << QStringList();
    QTest::newRow("clip.mpeg accepted") << "@/clip.mpeg" << false << ""
                                        << "@/clip.mpeg" << QStringList();
    // The whole extension is compared: ".mpeg4" begins like an accepted one and is still ignored.
    QTest::newRow("clip.mpeg4 ignored") << "@/clip.mpeg4" << true << ""
                                        << "" << QStringList();
    QTest::newRow("directory in braces, yes") << "{@/my videos}" << true << "Open '{@/my videos}'?"
                                              << "" << QStringList{"clip.MP4", "clip.mpeg"};
    QTest::newRow("directory, no") << "{@/my videos}" << false << "Open '{@/my videos}'?"
                                   << "" << QStringList();
    // Without an extension the name is taken for a directory and the question is asked, even
    // though it is a file. The scan then finds nothing and the list shows its one line of text.
    QTest::newRow("file without extension") << "@/noext" << true << "Open '@/noext'?"
                                            << "" << QStringList{"No videos in directory!"};
    // A name made of a dot and letters has no extension, so a drop treats it as a directory; the
    // scan in the next row looks at the ending and does list it.
    QTest::newRow("a .gif file has no extension") << "@/gifs/.gif" << true << "Open '@/gifs/.gif'?"
                                                  << "" << QStringList{"No videos in directory!"};
    QTest::newRow("the scan lists .gif") << "@/gifs" << true << "Open '@/gifs'?"
                                         << "" << QStringList{".gif"};
    // The text is not split into files: it ends in ".mp4", so the whole of it is handed on as one
    // path.
    QTest::newRow("several files, accepted ending") << "@/a.mp4 @/b.mp4" << false << ""
                                                    << "@/a.mp4 @/b.mp4" << QStringList();
    // Here the text begins with a brace but does not end with one; it is neither loaded nor asked
    // about.
    QTest::newRow("several files, first in braces")
        << "{@/my videos/clip.mp4} @/b.mp4" << false << ""
        << "" << QStringList();
}

void TestConverterTab::drop() {
    QFETCH(QString, data);
    QFETCH(bool, yes);
    QFETCH(QString, question);
    QFETCH(QString, loaded);
    QFETCH(QStringList, list);
    QTemporaryDir dir;
    const QString root = dir.path();
    for (const char* sub : {"/my videos", "/season.1", "/gifs"})
        QVERIFY(QDir().mkpath(root + QLatin1String(sub)));
    for (const char* file : {"/my videos/clip.MP4", "/my videos/clip.mpeg", "/my videos/clip.mpeg4",
                             "/my videos/notes.txt", "/noext", "/gifs/.gif"})
        QVERIFY(QFile(root + QLatin1String(file)).open(QIODevice::WriteOnly));
    // The placeholder is replaced here because the folder's name is known only while the test
    // runs. It must be done in all three texts, since the question quotes the dropped path.
    data.replace(QLatin1Char('@'), root);
    question.replace(QLatin1Char('@'), root);
    loaded.replace(QLatin1Char('@'), root);

    WindowFixture f;
    WindowView* w = f.view.get();
    // Queued for every row, also where no question is expected; whether one was asked is read from
    // the recorded calls.
    f.prompts->yesNoAnswers.enqueue(yes);
    DiagCapture out;
    w->onDrop(data);
    QVERIFY(out.lines().contains(QStringLiteral("File dropped! ") + data));

    const QList<PromptCall> asked = f.prompts->callsOf(QStringLiteral("yesno"));
    QCOMPARE(asked.size(), question.isEmpty() ? 0 : 1);
    // No prompt of another kind came up either, such as a warning about a refused file.
    QCOMPARE(f.prompts->calls.size(), asked.size());
    if (!question.isEmpty()) {
        QCOMPARE(asked[0].title, QStringLiteral("Open Directory"));
        QCOMPARE(asked[0].text, question);
    }

    // Checked before the event loop gets a turn, so a load that was started cannot have reported
    // its end yet.
    QCOMPARE(w->videoLoading(), !loaded.isEmpty());
    // A directory's scan runs on the lane, as a load does.
    QCOMPARE(w->source.directoryScanning(), !list.isEmpty());
    if (!loaded.isEmpty()) {
        QVERIFY(f.find<QLabel>(QStringLiteral("loadVideoLabel")));
        QVERIFY(w->thumbnailOpenButton->isHidden());
        QCOMPARE(w->convertFileButton->text(), QStringLiteral("Convert Video"));
        QTRY_VERIFY(!w->videoLoading());
        // Keeps the text as it was dropped, with its braces; the path without them is formed
        // separately.
        QCOMPARE(w->dndevent(), data);
    }
    if (!list.isEmpty()) {
        QVERIFY(w->settle());
        // The expected batch directory comes from the program's own dropPath, which takes the
        // braces off.
        const QString path = dropPath(data);
        QCOMPARE(w->batchDirectory(), path);
        QVERIFY(out.lines().contains(QStringLiteral("Set batch directory to ") + path));
        // The order is the file system's (the scan's own test checks it).
        QStringList shown = w->filesToConvertModel->stringList();
        // The list on screen and the names kept for the conversion are compared in their original
        // order first; only after that is the copy sorted for the comparison with the row.
        QCOMPARE(shown, w->filesToConvertVar());
        shown.sort();
        QCOMPARE(shown, list);
        QVERIFY(!w->PreviewListbox->isHidden());
        QCOMPARE(w->convertFileButton->text(), QStringLiteral("Convert Directory"));
    } else {
        QVERIFY(w->batchDirectory().isEmpty());
        QVERIFY(w->PreviewListbox->isHidden());
    }
    if (loaded.isEmpty() && list.isEmpty()) {
        // Ignored: nothing on screen changed.
        QVERIFY(!w->thumbnailOpenButton->isHidden());
        QCOMPARE(w->convertFileButton->text(), QStringLiteral("Convert Video"));
        QVERIFY(w->dndevent().isEmpty());
    }
    QVERIFY(!f.find<QLabel>(QStringLiteral("loadVideoLabel")));
}

void TestConverterTab::dropEventBuildsDataText() {
    WindowFixture f;
    WindowView* w = f.view.get();
    QTemporaryDir dir;
    const QString spaced = dir.filePath(QStringLiteral("My Videos/clip.mp4"));
    const QString plain = dir.filePath(QStringLiteral("b.mp4"));

    // Sends the two events a real drag would cause, and the drop just when the enter event was
    // accepted, as Qt does. The events hold a mere pointer to the mime data, which therefore has
    // to outlive both.
    auto dropUrls = [&](const QList<QUrl>& urls) {
        QMimeData mime;
        mime.setUrls(urls);
        const QPoint at(10, 10);
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w->PreviewFrame, &enter);
        const bool accepted = enter.isAccepted();
        if (accepted) {
            QDropEvent dropEvent(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton,
                                 Qt::NoModifier);
            QCoreApplication::sendEvent(w->PreviewFrame, &dropEvent);
        }
        return accepted;
    };

    DiagCapture out;
    QVERIFY(dropUrls({QUrl::fromLocalFile(spaced)}));
    // The local path contains a blank, so the event handler has to add the braces that the other
    // drop test passes in ready-made.
    QVERIFY(out.lines().contains(QStringLiteral("File dropped! {") + spaced + QLatin1Char('}')));
    QTRY_VERIFY(!w->videoLoading());
    QCOMPARE(w->dndevent(), QLatin1Char('{') + spaced + QLatin1Char('}'));

    out.clear();
    // Two files become one text with a blank between them, and each name gets braces only if it
    // needs them: the first here has none.
    QVERIFY(dropUrls({QUrl::fromLocalFile(plain), QUrl::fromLocalFile(spaced)}));
    QVERIFY(out.lines().contains(QStringLiteral("File dropped! ") + plain + QStringLiteral(" {") +
                                 spaced + QLatin1Char('}')));
    QTRY_VERIFY(!w->videoLoading());

    // Nothing but web addresses: not taken.
    out.clear();
    QVERIFY(!dropUrls({QUrl(QStringLiteral("https://example.org/clip.mp4"))}));
    QVERIFY(!out.contains(QStringLiteral("File dropped!")));
}

void TestConverterTab::openDialog() {
    WindowFixture f;
    WindowView* w = f.view.get();
    // Gives the bar a value, so that its return to 0 on opening can be seen.
    w->setProgressBarVar(40.0);
    // The file does not exist. That is enough here: the load starts and ends all the same, and the
    // name it was given can be checked.
    f.prompts->fileAnswers.enqueue(m_tmp.filePath(QStringLiteral("none.mp4")));
    // Ctrl+O anywhere runs the open action.
    f.root->show();
    // Active and not merely exposed, because keyboard shortcuts are matched in the active window.
    QVERIFY(QTest::qWaitForWindowActive(f.root.get()));
    QTest::keyClick(f.root.get(), Qt::Key_O, Qt::ControlModifier);
    const QList<PromptCall> opens = f.prompts->callsOf(QStringLiteral("open"));
    QCOMPARE(opens.size(), 1);
    QVERIFY(opens[0].title.isEmpty());
    QCOMPARE(opens[0].filters,
             (QStringList{"Video files (*.mp4 *.mov *.mpg *.mpeg *.avi *.gif)", "All files (*)"}));
    QVERIFY(w->thumbnailOpenButton->isHidden());
    QCOMPARE(w->convertFileButton->text(), QStringLiteral("Convert Video"));
    QCOMPARE(w->progressbar->value(), 0);
    QVERIFY(w->videoLoading());
    QTRY_VERIFY(!w->videoLoading());
    QCOMPARE(w->loaderFilename(), m_tmp.filePath(QStringLiteral("none.mp4")));
}

void TestConverterTab::dialogsStartInTheLastFolder() {
    WindowFixture f;
    WindowView* w = f.view.get();
    QTemporaryDir videos, settings, outputs;
    const QString clip = QDir(videos.path()).filePath(QStringLiteral("take.mp4"));
    // A copy in a folder of its own: the three temporary folders differ, so each comparison below
    // can tell which dialog the start folder came from.
    QVERIFY(QFile::copy(m_clip, clip));
    // The folder in which the latest prompt was told to start, not the one chosen in it. A choice
    // therefore shows up one dialog later.
    auto lastFolder = [&] { return f.prompts->calls.constLast().folder; };

    // At first the home folder, not the working directory (the program's resource folder).
    f.prompts->fileAnswers.enqueue(clip);
    w->onOpen();
    QCOMPARE(lastFolder(), QDir::homePath());
    QTRY_VERIFY(!w->videoLoading());

    // The Convert Video save dialog: the video's folder and its name.
    w->onConvert();  // cancelled
    QCOMPARE(f.prompts->calls.constLast().kind, QStringLiteral("save"));
    QCOMPARE(lastFolder(), videos.path());
    QCOMPARE(f.prompts->calls.constLast().text, QStringLiteral("take"));

    f.view->onOpenFormatSettings();  // cancelled: the folder stays
    QCOMPARE(lastFolder(), videos.path());
    const QString exported = QDir(settings.path()).filePath(QStringLiteral("mine.json"));
    // The export dialog still starts in the video's folder; its answer lies in the settings
    // folder, which is where the import after it starts.
    f.prompts->fileAnswers.enqueue(exported);
    w->onExportFormatSettings();
    QCOMPARE(lastFolder(), videos.path());
    f.prompts->fileAnswers.enqueue(exported);
    w->onOpenFormatSettings();
    QCOMPARE(lastFolder(), settings.path());
    // The same pattern for a directory: the chooser starts in the settings folder, and the
    // directory chosen becomes the start for the dialogs that follow.
    f.prompts->fileAnswers.enqueue(videos.path());
    w->onOpenDirectory();
    QCOMPARE(lastFolder(), settings.path());
    QVERIFY(w->settle());

    // The output directory chooser of a directory conversion, then the next dialogs.
    f.prompts->fileAnswers.enqueue(QString());
    w->onConvert();
    QCOMPARE(f.prompts->calls.constLast().kind, QStringLiteral("directory"));
    QCOMPARE(f.prompts->calls.constLast().title, QStringLiteral("Choose Output Directory"));
    QCOMPARE(lastFolder(), videos.path());
    w->onOpen();
    QCOMPARE(lastFolder(), videos.path());
}

void TestConverterTab::cancelledDialogs_data() {
    QTest::addColumn<bool>("directoryDialog");
    QTest::addColumn<bool>("fromDirectoryMode");
    QTest::newRow("open, single-file mode") << false << false;
    QTest::newRow("open, directory mode") << false << true;
    QTest::newRow("directory, single-file mode") << true << false;
    QTest::newRow("directory, directory mode") << true << true;
}

void TestConverterTab::cancelledDialogs() {
    QFETCH(bool, directoryDialog);
    QFETCH(bool, fromDirectoryMode);
    WindowFixture f;
    WindowView* w = f.view.get();
    QTemporaryDir dir;
    QVERIFY(QFile(dir.filePath(QStringLiteral("a.avi"))).open(QIODevice::WriteOnly));
    // Brings the window into directory mode and lets the scan finish, so that nothing still
    // running can change the view after the cancelled dialog.
    if (fromDirectoryMode) {
        f.prompts->fileAnswers.enqueue(dir.path());
        w->onOpenDirectory();
        QCOMPARE(w->batchDirectory(), dir.path());
        QVERIFY(w->settle());
    }
    // Values put in by hand, so that a reset can be told from a record that was empty anyway.
    w->video.update([](CurrentVideoRecord& r) {
        r.durationString = QStringLiteral("00:00:09");
        r.outputSize = 4096.0;
    });
    w->displayVidData();
    // Forgets the dialog used for the preparation; the one call expected below is then the
    // cancelled one.
    f.prompts->calls.clear();

    DiagCapture out;
    if (directoryDialog)
        w->onOpenDirectory();
    else
        w->onOpen();
    QCOMPARE(f.prompts->calls.size(), 1);
    QCOMPARE(f.prompts->calls[0].kind,
             directoryDialog ? QStringLiteral("directory") : QStringLiteral("open"));
    if (directoryDialog)
        QCOMPARE(f.prompts->calls[0].title, QStringLiteral("Choose Input Directory"));

    // Single-file mode now, whichever dialog; the view does not switch back.
    QVERIFY(w->batchDirectory().isEmpty());
    QVERIFY(!w->videoLoading());
    // After a cancel in directory mode the list, the button's text and the scanned files stay
    // although the batch directory is empty: the mode and what is on screen are separate things.
    QCOMPARE(w->PreviewListbox->isHidden(), !fromDirectoryMode);
    QCOMPARE(w->convertFileButton->text(), fromDirectoryMode ? QStringLiteral("Convert Directory")
                                                             : QStringLiteral("Convert Video"));
    QCOMPARE(w->thumbnailOpenButton->isHidden(), fromDirectoryMode);
    if (fromDirectoryMode)
        QCOMPARE(w->filesToConvert(), QStringList{scanned(dir.path(), QStringLiteral("a.avi"))});
    // A cancelled directory dialog resets the record; a cancelled open dialog changes nothing.
    QCOMPARE(w->durationStringField->text(),
             directoryDialog ? QStringLiteral("--:--:--") : QStringLiteral("00:00:09"));
    QCOMPARE(w->outputSizeField->text(),
             directoryDialog ? QStringLiteral("-") : QStringLiteral("~4 KB"));
    // The message is printed for a cancelled directory dialog too, as the batch directory is then
    // set to an empty one.
    QCOMPARE(out.contains(QStringLiteral("Set batch directory to ")), directoryDialog);
}

void TestConverterTab::openDirectoryListsVideos() {
    WindowFixture f;
    WindowView* w = f.view.get();
    QTemporaryDir dir;
    const QString root = dir.path();
    // Both folders get a file of the same name, so a list of bare file names could not tell the
    // two apart.
    QVERIFY(QDir().mkpath(root + QStringLiteral("/one")));
    QVERIFY(QDir().mkpath(root + QStringLiteral("/two")));
    for (const char* file : {"/one/clip.avi", "/two/clip.avi", "/readme.txt"})
        QVERIFY(QFile(root + QLatin1String(file)).open(QIODevice::WriteOnly));
    w->video.update([](CurrentVideoRecord& r) {
        r.durationString = QStringLiteral("00:00:09");
        r.outputSize = 4096.0;
    });
    f.root->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.root.get()));

    // White space around the directory is not part of the scanned path.
    f.prompts->fileAnswers.enqueue(QStringLiteral("  ") + root + QStringLiteral(" "));
    DiagCapture out;
    w->onOpenDirectory();
    // The list shows at once; the scan's names come from the lane.
    QCOMPARE(w->convertFileButton->text(), QStringLiteral("Convert Directory"));
    // Still running at this point, as its results need the event loop; the button's text above has
    // changed already.
    QVERIFY(w->source.directoryScanning());
    QVERIFY(w->settle());
    // Each with its sub-folder, in the order they are converted.
    QCOMPARE(w->filesToConvertVar(), (QStringList{QDir::toNativeSeparators("one/clip.avi"),
                                                  QDir::toNativeSeparators("two/clip.avi")}));
    QCOMPARE(w->filesToConvert(),
             (QStringList{scanned(root, "one/clip.avi"), scanned(root, "two/clip.avi")}));
    QVERIFY(out.lines().contains(QStringLiteral("readme.txt")));  // every file name is printed
    QCOMPARE(w->convertFileButton->text(), QStringLiteral("Convert Directory"));
    QVERIFY(w->thumbnailOpenButton->isHidden());
    QVERIFY(w->PreviewThumbnail->isHidden());
    // The thumbnail has left the grid and the list has its cell; two widgets left in one cell
    // would share and resize it.
    QCOMPARE(cell(w->previewGrid, w->PreviewThumbnail), QStringLiteral("none"));
    QCOMPARE(cell(w->previewGrid, w->PreviewListbox), QStringLiteral("1,0"));
    QCOMPARE(cell(w->previewGrid, w->ListScrollbar), QStringLiteral("1,1"));
    QTRY_VERIFY(w->PreviewListbox->isVisible());
    // As high as the preview area, so the list fills the place of the picture.
    QCOMPARE(w->PreviewListbox->height(), 270);
    QCOMPARE(w->ListScrollbar->height(), 270);
    QCOMPARE(w->durationStringField->text(), QStringLiteral("--:--:--"));
    QCOMPARE(w->outputSizeField->text(), QStringLiteral("-"));

    // The picture comes back when a probe starts; the list when the controller asks for it.
    w->showVideoThumbnail();
    QVERIFY(w->PreviewListbox->isHidden());
    QVERIFY(w->ListScrollbar->isHidden());
    QCOMPARE(cell(w->previewGrid, w->PreviewThumbnail), QStringLiteral("1,0"));
    // Called twice in a row on purpose: showing a thumbnail that is already there must not add it
    // to the grid again.
    QCOMPARE(placements(w->previewGrid, w->PreviewThumbnail), 1);
    w->showVideoThumbnail();
    QCOMPARE(placements(w->previewGrid, w->PreviewThumbnail), 1);
    w->showBatchDirectoryList();
    QVERIFY(!w->PreviewListbox->isHidden());
    QVERIFY(w->PreviewThumbnail->isHidden());

    // A directory without videos.
    QTemporaryDir empty;
    f.prompts->fileAnswers.enqueue(empty.path());
    w->onOpenDirectory();
    QVERIFY(w->settle());
    // The text is a line for the user and not a file. The list of paths stays empty, so code that
    // converts has to go by that list and not by the lines shown.
    QCOMPARE(w->filesToConvertVar(), QStringList{"No videos in directory!"});
    QVERIFY(w->filesToConvert().isEmpty());
}

void TestConverterTab::listAndScrollBarFollowEachOther() {
    WindowFixture f;
    WindowView* w = f.view.get();
    QTemporaryDir dir;
    // Enough entries to exceed the list's 270 pixels; with fewer the scroll range would be 0 and
    // nothing could be compared.
    for (int i = 0; i < 80; ++i)
        QVERIFY(
            QFile(dir.filePath(QStringLiteral("clip%1.mov").arg(i))).open(QIODevice::WriteOnly));
    f.root->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.root.get()));
    f.prompts->fileAnswers.enqueue(dir.path());
    w->onOpenDirectory();
    // The list's built-in bar holds the real range and position but is not shown; the separate bar
    // has to mirror it.
    QScrollBar* inner = w->PreviewListbox->verticalScrollBar();
    QTRY_VERIFY(inner->maximum() > 0);
    QCOMPARE(w->ListScrollbar->maximum(), inner->maximum());
    QVERIFY(!inner->isVisible());  // the separate bar is the one on screen

    // Moves the separate bar first and then the list, so both directions of the link are tested.
    // The half is taken by integer division in both lines, so they agree for an odd maximum.
    w->ListScrollbar->setValue(w->ListScrollbar->maximum() / 2);
    QCOMPARE(inner->value(), w->ListScrollbar->maximum() / 2);
    w->PreviewListbox->scrollToBottom();
    QCOMPARE(w->ListScrollbar->value(), w->ListScrollbar->maximum());
    w->PreviewListbox->scrollToTop();
    QCOMPARE(w->ListScrollbar->value(), 0);
}

void TestConverterTab::loadingNoticeGoes() {
    WindowFixture f;
    WindowView* w = f.view.get();
    // Neither the probe nor the preview can read this file: the notice goes all the same.
    const QString missing = m_tmp.filePath(QStringLiteral("missing.mp4"));
    f.prompts->fileAnswers.enqueue(missing);
    w->onOpen();
    // Found right after the call, before the event loop runs: the notice is put up together with
    // the start of the load.
    auto* notice = f.find<QLabel>(QStringLiteral("loadVideoLabel"));
    QVERIFY(notice);
    QCOMPARE(notice->text(), QStringLiteral("Loading video..."));
    QCOMPARE(cell(w->previewGrid, notice), QStringLiteral("1,0"));
    // Waits for the label to be gone from the tree, which leaves the cell free for the picture.
    QTRY_VERIFY(!f.find<QLabel>(QStringLiteral("loadVideoLabel")));
    QVERIFY(!w->videoLoading());
}

// Choosing a directory while a video loads: the step runs once the load has ended, so the
// list and the reset are what stays on screen.
void TestConverterTab::directoryStepWaitsForRunningLoad() {
    WindowFixture f;
    WindowView* w = f.view.get();
    f.prompts->fileAnswers.enqueue(m_clip);
    w->onOpen();
    // The load has to be running still, or there would be nothing for the directory step to wait
    // for.
    QVERIFY(w->videoLoading());
    QTemporaryDir dir;
    QVERIFY(QFile(dir.filePath(QStringLiteral("a.avi"))).open(QIODevice::WriteOnly));
    f.prompts->fileAnswers.enqueue(dir.path());
    w->onOpenDirectory();
    // The directory is set at once, while the list, checked next, has not appeared: only the
    // change of the view and the scan wait for the load.
    QCOMPARE(w->batchDirectory(), dir.path());
    QVERIFY(w->PreviewListbox->isHidden());  // not yet
    QVERIFY(w->settle());
    QCOMPARE(w->filesToConvert(), QStringList{scanned(dir.path(), QStringLiteral("a.avi"))});
    QCOMPARE(w->filesToConvertVar(), QStringList{"a.avi"});
    QVERIFY(!w->PreviewListbox->isHidden());
    QVERIFY(w->PreviewThumbnail->isHidden());
    QCOMPARE(w->convertFileButton->text(), QStringLiteral("Convert Directory"));
    QCOMPARE(w->durationStringField->text(), QStringLiteral("--:--:--"));
    QCOMPARE(w->outputSizeField->text(), QStringLiteral("-"));
    // The placeholder and not the clip's path: the reset came after the load had written its
    // record, and not before.
    QCOMPARE(w->video.snapshot().inputFile, QStringLiteral("-"));
    QVERIFY(!f.find<QLabel>(QStringLiteral("loadVideoLabel")));
}

void TestConverterTab::disabledControlsTakeNoSource() {
    WindowFixture f;
    WindowView* w = f.view.get();
    w->setConverterControlsEnabled(false);
    QVERIFY(!w->openFileButton->isEnabled());
    QVERIFY(!w->TVCombo->isEnabled());
    QVERIFY(!w->convertFileButton->isEnabled());
    // Cancel stays usable, since it is needed just when the other controls are locked.
    QVERIFY(w->cancelButton->isEnabled());
    QVERIFY(!w->PreviewFrame->acceptDrops());
    // The actions are called directly, past the disabled buttons. Each must refuse by itself, as a
    // shortcut or a drop does not go through a button.
    w->onOpen();
    w->onOpenDirectory();
    w->onDrop(m_clip);
    QVERIFY(f.prompts->calls.isEmpty());
    QVERIFY(!w->videoLoading());
    w->setConverterControlsEnabled(true);
    QVERIFY(w->PreviewFrame->acceptDrops());
    // The counterpart: once enabled, the same call does reach the dialog. No answer is queued, so
    // it counts as cancelled.
    w->onOpen();
    QCOMPARE(f.prompts->count(QStringLiteral("open")), 1);
}

// The 640x360 clip opened for real (dialog, loader, probe, preview). "before" rows choose the
// model and the scaling mode before opening, "after" rows change them with the video loaded.
// Points are in canvas coordinates.
void TestConverterTab::previewMatchesScaling_data() {
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("scaling");
    QTest::addColumn<bool>("pickAfterLoad");
    QTest::addColumn<QString>("sizeText");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("offset");
    // Goes together with the colours column: the entry at one index belongs to the entry at the
    // same index there, so both lists need the same length.
    QTest::addColumn<QList<QPoint>>("points");
    QTest::addColumn<QStringList>("colours");

    // Two seconds: 375000 bytes for Vidlet Plus, 75000 for the two small models (AVI).
    // Contain: a 420x236 picture, bars of 17 rows above and below, the stripes narrowed.
    QTest::newRow("Plus, letterbox")
        << "Vidlet Plus"
        << "Contain/Letterbox" << false << "~366 KB" << QSize(420, 270) << QPoint(0, 0)
        << QList<QPoint>{{210, 5}, {210, 264}, {210, 135}, {4, 135}, {415, 135}}
        << QStringList{"black", "black", "red", "blue", "blue"};
    // Cover: 480x270 cropped to 420: the 24-pixel stripes are cut off, no bars.
    QTest::newRow("Plus, zoom") << "Vidlet Plus"
                                << "Cover/Zoom" << false << "~366 KB" << QSize(420, 270)
                                << QPoint(0, 0)
                                << QList<QPoint>{{210, 3}, {210, 135}, {3, 135}, {416, 135}}
                                << QStringList{"red", "red", "red", "red"};
    // Fill: the whole frame squeezed: stripes of 21 pixels, no bars.
    QTest::newRow("Plus, stretch, picked after loading")
        << "Vidlet Plus"
        << "Fill/Stretch" << true << "~366 KB" << QSize(420, 270) << QPoint(0, 0)
        << QList<QPoint>{{210, 3}, {210, 266}, {210, 135}, {4, 135}, {415, 135}}
        << QStringList{"red", "red", "red", "blue", "blue"};
    // Nano: 128x128 centred at (146, 71), the canvas's background around it.
    QTest::newRow("Nano, letterbox, picked after loading")
        << "Vidlet Nano"
        << "Contain/Letterbox" << true << "~73 KB" << QSize(128, 128) << QPoint(146, 71)
        << QList<QPoint>{{140, 135}, {280, 135}, {210, 60}, {210, 205},
                         {210, 75},  {210, 135}, {148, 135}}
        << QStringList{"white", "white", "white", "white", "black", "red", "blue"};
    // Stretched, the picture has no bars: (210, 75), black in the letterbox row above, is red
    // here. The stripes shrink to 32 * 128 / 640 = 6.4 pixels, so they run from x = 146 to about
    // 152 and (148, 135) is blue.
    QTest::newRow("Nano, stretch")
        << "Vidlet Nano"
        << "Fill/Stretch" << false << "~73 KB" << QSize(128, 128) << QPoint(146, 71)
        << QList<QPoint>{{140, 135}, {210, 75}, {148, 135}} << QStringList{"white", "red", "blue"};
    // The 192x128 area starts at (420 - 192) / 2 = 114. At a height of 128 the frame is about 228
    // wide, so some 18 pixels go on each side, and with them the stripes of about 11; (116, 135)
    // is therefore red.
    QTest::newRow("Builder, zoom")
        << "Vidlet Builder"
        << "Cover/Zoom" << false << "~73 KB" << QSize(192, 128) << QPoint(114, 71)
        << QList<QPoint>{{110, 135}, {116, 135}, {210, 73}} << QStringList{"white", "red", "red"};
}

void TestConverterTab::previewMatchesScaling() {
    QFETCH(QString, model);
    QFETCH(QString, scaling);
    QFETCH(bool, pickAfterLoad);
    QFETCH(QString, sizeText);
    QFETCH(QSize, size);
    QFETCH(QPoint, offset);
    QFETCH(QList<QPoint>, points);
    QFETCH(QStringList, colours);
    WindowFixture f;
    WindowView* w = f.view.get();
    f.root->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.root.get()));
    DiagCapture out;
    // The two orders take different paths: chosen before, the settings are used by the load
    // itself; chosen after, each pick has to refresh the preview of a video already loaded.
    if (!pickAfterLoad) {
        pick(w->TVCombo, model);
        pick(w->ScalingCombo, scaling);
    }
    f.prompts->fileAnswers.enqueue(m_clip);
    w->onOpen();
    // Allows 30 s because the real FFmpeg is run for the probe and the picture.
    QTRY_VERIFY_WITH_TIMEOUT(!w->videoLoading(), 30000);
    QVERIFY(out.lines().contains(QStringLiteral("Video loaded: %1 (00:00:02)").arg(m_clip)));
    if (pickAfterLoad) {
        pick(w->TVCombo, model);
        pick(w->ScalingCombo, scaling);
        // Both picks ask for a new preview; the comparison has to wait until the last one is in
        // place.
        QVERIFY(w->settle());
    }
    // A failed preview prints a text beginning like this and keeps the old picture. Checking it
    // first gives a clearer failure than a wrong colour would.
    QVERIFY2(!out.contains(QStringLiteral("Preview frame")), qPrintable(out.text()));

    QCOMPARE(w->durationStringField->text(), QStringLiteral("00:00:02"));
    QCOMPARE(w->outputSizeField->text(), sizeText);
    QVERIFY(w->inputNameField->text().isEmpty());
    QCOMPARE(w->image().size(), size);
    QCOMPARE(w->PreviewThumbnail->picture(), w->image());
    QCOMPARE(w->PreviewThumbnail->pictureOffset(), offset);
    QCOMPARE(w->PreviewThumbnail->size(), QSize(420, 270));
    QVERIFY(!w->PreviewThumbnail->isHidden());
    // Draws the whole canvas, background included, which is why the rows can expect white next to
    // a small picture.
    const QImage shown = w->PreviewThumbnail->grab().toImage();
    for (int i = 0; i < points.size(); ++i) {
        const QPoint p = points[i];
        QVERIFY2(QString::fromLatin1(colourName(colourAt(shown, p.x(), p.y()))) == colours[i],
                 qPrintable(QStringLiteral("(%1, %2) is %3, not %4")
                                .arg(p.x())
                                .arg(p.y())
                                .arg(colourName(colourAt(shown, p.x(), p.y())))
                                .arg(colours[i])));
    }
}

// A file FFmpeg cannot read after a good one: its status text, the reset info, and the splash
// in place of the last picture: nothing of the last video stays.
void TestConverterTab::failedProbeLeavesNoOldPicture() {
    WindowFixture f;
    WindowView* w = f.view.get();
    f.prompts->fileAnswers.enqueue(m_clip);
    w->onOpen();
    QTRY_VERIFY_WITH_TIMEOUT(!w->videoLoading(), 30000);
    // Makes sure a real frame is showing; otherwise the splash at the end could simply be the one
    // from the start.
    const QImage frame = w->PreviewThumbnail->picture();
    QCOMPARE(frame.size(), QSize(420, 270));

    const QString garbage = m_tmp.filePath(QStringLiteral("garbage.mp4"));
    QFile file(garbage);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // 4096 times the same letter has no header of a media file, whatever the file's ending claims.
    file.write(QByteArray(4096, 'x'));
    file.close();
    f.prompts->fileAnswers.enqueue(garbage);
    w->onOpen();
    QTRY_VERIFY_WITH_TIMEOUT(!w->videoLoading(), 30000);
    QVERIFY(!f.find<QLabel>(QStringLiteral("loadVideoLabel")));
    QVERIFY2(!w->inputNameField->text().isEmpty(), "the probe's status text shows");
    QCOMPARE(w->durationStringField->text(), QStringLiteral("--:--:--"));
    QCOMPARE(w->outputSizeField->text(), QStringLiteral("-"));
    // The light splash, the one for the window's appearance in this test.
    QCOMPARE(w->PreviewThumbnail->picture(),
             QImage(resource_path(QStringLiteral("splash_light.png"))));
}

void TestConverterTab::previewFailureKeepsPicture_data() {
    // A refresh (a list change) of a record whose preview cannot be built keeps the picture; a
    // load whose probe gave a length but whose preview cannot be built shows the splash of the
    // current appearance, never the previous file's picture.
    QTest::addColumn<QString>("input");
    QTest::addColumn<double>("duration");  // for a refresh: the record's length
    QTest::addColumn<bool>("noFfmpeg");
    QTest::addColumn<QString>("appearance");  // empty: a refresh; otherwise a load
    QTest::newRow("refresh: file FFmpeg cannot open") << "missing.mp4" << 2.0 << false << "";
    // The clip is 2 s long but the record says 60, so the frame is looked for at 30 s, where there
    // is none.
    QTest::newRow("refresh: middle after the last frame") << "stripes.mp4" << 60.0 << false << "";
    QTest::newRow("refresh: FFmpeg missing") << "stripes.mp4" << 2.0 << true << "";
    // The duration column is not used in the two load rows; there the probe finds the length
    // itself.
    QTest::newRow("load: no picture in the middle, light")
        << "short picture.mp4" << 0.0 << false << "Light";
    QTest::newRow("load: no picture in the middle, dark")
        << "short picture.mp4" << 0.0 << false << "Dark";
}

void TestConverterTab::previewFailureKeepsPicture() {
    QFETCH(QString, input);
    QFETCH(double, duration);
    QFETCH(bool, noFfmpeg);
    QFETCH(QString, appearance);
    WindowFixture f(appearance.isEmpty() ? QStringLiteral("Light") : appearance);
    WindowView* w = f.view.get();
    DiagCapture out;
    if (appearance.isEmpty()) {
        const QImage before = w->PreviewThumbnail->picture();
        QVERIFY(!before.isNull());
        // Fills the record by hand and so skips the probe, which would have refused the first file
        // and corrected the length of the second.
        w->video.update([&](CurrentVideoRecord& r) {
            r.inputFile = m_tmp.filePath(input);
            r.durationSeconds = duration;
        });
        {
            // The replaced location is in force while displayVidData runs and ends before the
            // wait. The row therefore relies on the location being taken when the refresh is asked
            // for.
            std::optional<ScopedFfmpegBin> missing;
            if (noFfmpeg)
                missing.emplace(m_tmp.filePath(QStringLiteral("no-such-ffmpeg")));
            w->displayVidData();
        }
        QVERIFY(w->settle());
        QCOMPARE(w->PreviewThumbnail->picture(), before);
        QCOMPARE(w->image(), before);
        // Without this the row could pass because no preview was tried at all; the message proves
        // that one was tried and failed.
        QVERIFY2(out.contains(QStringLiteral("Preview frame")), qPrintable(out.text()));
        return;
    }
    // Kept from the fresh window, so the comparison at the end holds for either appearance without
    // naming a file.
    const QImage splash = w->image();
    f.prompts->fileAnswers.enqueue(m_clip);
    w->onOpen();
    QVERIFY(w->settle());
    QCOMPARE(w->image().size(), QSize(420, 270));
    // The good clip has replaced the splash, so finding the splash again later means it was put
    // back.
    QVERIFY(w->image() != splash);

    f.prompts->fileAnswers.enqueue(m_tmp.filePath(input));
    w->onOpen();
    QVERIFY(w->settle());
    // The probe succeeded: the length is the sound's 3 s and the status line is empty. Only the
    // preview failed, unlike in failedProbeLeavesNoOldPicture.
    QCOMPARE(w->durationStringField->text(), QStringLiteral("00:00:03"));
    QVERIFY(w->inputNameField->text().isEmpty());
    QCOMPARE(w->image(), splash);
    QCOMPARE(w->PreviewThumbnail->picture(), splash);
    QVERIFY2(out.contains(QStringLiteral("Preview frame")), qPrintable(out.text()));
}

QTEST_MAIN(TestConverterTab)
#include "tst_convertertab.moc"
