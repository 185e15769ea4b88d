// The tooltips of the real window: all twenty-one with their texts, the delay and place on a
// converter control, a press that still acts, and the disabled device controls.
#include "app/DeviceTab.h"
#include "app/SwitchButton.h"
#include "app/Tooltip.h"
#include "app/VolumeScale.h"
#include "support/HeldTipClock.h"
#include "support/WindowFixture.h"

#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest>

// Every test function builds its own WindowFixture, so hover state and recorded prompts do not
// carry over between tests. The hovering tests give the tip a HeldTipClock, so the delay ends when
// the test calls elapse, not when the machine gets there.
class TestWindowTooltips : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void everyTipIsAttached_data();
    void everyTipIsAttached();
    void onlyTheTableHasTips();
    void hoverOnConverterControl();
    void pressHidesAndActs();
    void disabledSwitchShowsTipAndPressHidesIt();
};

namespace {
// One expected tip: the object name of the control, the object name of the tip itself, and its
// exact text without the padding the label adds.
struct TipRow {
    const char* control;
    const char* name;
    const char* text;
};
// Serves both as the rows of everyTipIsAttached and as the expected total in onlyTheTableHasTips,
// so a tip added to the window fails the count until it has a row here. Tip names are spelled out
// because they do not follow from the control's: "ScalingCombo" goes with "scalingComboTip".
const TipRow kTips[] = {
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
    {"selectVDLButton", "selectVDLButtonTip", "Connect to Vidlet device port"},
    {"openDirectoryButton", "openDirectoryButtonTip", "Open directory for video conversion(s)"},
    {"loopVideoSwitch", "loopVideoSwitchTip", "Repeatedly loop current video"},
    {"liveVideoSwitch", "liveVideoSwitchTip", "Imitate random tune-in time to video"},
    {"alphabetizeSwitch", "alphabetizeSwitchTip", "Play videos in alphabetical order"},
    {"showStaticSwitch", "staticEffectSwitchTip", "Imitate static effects on channel change"},
    {"showChannelNumberSwitch", "showChannelNumberTip",
     "Show channel number briefly on channel change"},
    {"showVolumeSwitch", "showVolumeTip", "Show volume slider on volume change"},
    {"randomStartTimeSwitch", "randomStartTimeTip", "Randomize video playback time on startup"},
    {"randomStartChannelSwitch", "randomStartChannelTip", "Randomize first video on startup"},
    {"volumeSlider", "volumeSliderTip", "Set audio playback volume"},
};
}  // namespace

void TestWindowTooltips::everyTipIsAttached_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    // The row is named after the tip, so a failure report says which one is wrong.
    for (const TipRow& row : kTips)
        QTest::newRow(row.name) << row.control << row.name << row.text;
}

void TestWindowTooltips::everyTipIsAttached() {
    QFETCH(QString, control);
    QFETCH(QString, name);
    QFETCH(QString, text);
    WindowFixture f;
    QWidget* widget = f.find<QWidget>(control);
    QVERIFY2(widget, qPrintable(control));
    // Only direct children count, so a tip belonging to a nested control is not taken for this
    // one's. The size check below also catches a second tip on the same control, and it returns on
    // failure before first() could touch an empty list.
    const QList<CreateToolTip*> tips =
        widget->findChildren<CreateToolTip*>(QString(), Qt::FindDirectChildrenOnly);
    QCOMPARE(tips.size(), 1);
    QCOMPARE(tips.first()->objectName(), name);
    QCOMPARE(tips.first()->text, text);
    // Being a child of the control is not enough: the tip must also hold that control as the
    // widget it serves.
    QCOMPARE(tips.first()->widget, widget);
}

void TestWindowTooltips::onlyTheTableHasTips() {
    WindowFixture f;
    // This search is recursive, so a tip on any descendant of the root counts towards the total.
    QList<CreateToolTip*> all = f.root->findChildren<CreateToolTip*>();
    QCOMPARE(all.size(), int(std::size(kTips)));
    // No other control has a tip.
    for (const char* bare : {"thumbnailOpenButton", "durationStringField", "outputSizeField"}) {
        QWidget* w = f.find<QWidget>(QString::fromLatin1(bare));
        QVERIFY(w);
        QVERIFY(w->findChildren<CreateToolTip*>(QString(), Qt::FindDirectChildrenOnly).isEmpty());
    }
}

void TestWindowTooltips::hoverOnConverterControl() {
    WindowFixture f;
    f.root->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.root.get()));
    auto* button = f.view->openFileButton;
    auto* tip = button->findChild<CreateToolTip*>(QStringLiteral("openFileButtonTip"));
    HeldTipClock clock;
    // The clock has to be in place before the pointer reaches the button, because entering starts
    // the delay.
    tip->setClock(&clock);
    // Parking the pointer on another control makes the next move an entry into the button.
    QTest::mouseMove(f.view->cancelButton, QPoint(3, 3));
    QTest::mouseMove(button, QPoint(6, 6));
    QCOMPARE(clock.heldInterval(), 800);
    // The delay has not ended: no tip yet.
    QTest::qWait(50);
    QVERIFY(!tip->tw);
    // A move inside the button while the delay is pending: the tip must use this last position,
    // not the entry point (6, 6). It is expected 20 pixels lower, so at (12, 28) in the button's
    // coordinates.
    QTest::mouseMove(button, QPoint(12, 8));
    clock.elapse(*tip);
    // Waits with the event loop running, since the tip may need events to appear. The checks that
    // it has gone do not wait: it must be closed when the mouse call returns.
    QTRY_VERIFY(tip->tw);
    QCOMPARE(tip->tw->pos(), button->mapToGlobal(QPoint(12, 8)) + QPoint(0, 20));
    QCOMPARE(tip->tipLabel()->text(), QStringLiteral(" Open a video file or GIF "));
    QTest::mouseMove(f.view->cancelButton, QPoint(3, 3));
    QVERIFY(!tip->tw);
}

void TestWindowTooltips::pressHidesAndActs() {
    WindowFixture f;
    f.root->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.root.get()));
    auto* button = f.view->openDirectoryButton;
    auto* tip = button->findChild<CreateToolTip*>(QStringLiteral("openDirectoryButtonTip"));
    HeldTipClock clock;
    tip->setClock(&clock);
    QTest::mouseMove(button, QPoint(8, 8));
    clock.elapse(*tip);
    QTRY_VERIFY(tip->tw);
    // The click goes to the button, not to the tip, so one press has to do both things checked
    // below.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, 8));
    QVERIFY(!tip->tw);
    // The button still did its job: the directory dialog was asked for (and cancelled).
    QCOMPARE(f.prompts->count(QStringLiteral("directory")), 1);
}

void TestWindowTooltips::disabledSwitchShowsTipAndPressHidesIt() {
    WindowFixture f;
    f.root->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.root.get()));
    // The switch's page must be current before the pointer can hover over it; the events processed
    // next let the page change take effect.
    f.view->notebook->setCurrentIndex(1);
    QCoreApplication::processEvents();
    auto* sw = f.find<SwitchButton>(QStringLiteral("loopVideoSwitch"));
    // The rest of the test means something only if the switch starts disabled, as it does in a
    // fresh window.
    QVERIFY(!sw->isEnabled());
    auto* tip = sw->findChild<CreateToolTip*>(QStringLiteral("loopVideoSwitchTip"));
    HeldTipClock clock;
    tip->setClock(&clock);
    QTest::mouseMove(f.find<QPushButton>(QStringLiteral("selectVDLButton")), QPoint(3, 3));
    QTest::mouseMove(sw, QPoint(10, 5));
    clock.elapse(*tip);
    QTRY_VERIFY(tip->tw);
    QCOMPARE(tip->tipLabel()->text(), QStringLiteral(" Repeatedly loop current video "));
    QTest::mouseClick(sw, Qt::LeftButton, {}, QPoint(10, 5));
    QVERIFY(!tip->tw);
    // The disabled switch itself took no input.
    QVERIFY(!sw->isChecked());
    // The stored option is checked as well as the switch's look, since either could change without
    // the other.
    QCOMPARE(
        f.find<DeviceTab>(QStringLiteral("deviceTab"))->optionValue(QStringLiteral("loopVideo")),
        0);
    QVERIFY(f.prompts->calls.isEmpty());

    auto* volume = f.find<VolumeScale>(QStringLiteral("volumeSlider"));
    auto* volumeTip = volume->findChild<CreateToolTip*>(QStringLiteral("volumeSliderTip"));
    // The same clock serves a second tip, because elapse is told whose delay to end.
    volumeTip->setClock(&clock);
    QTest::mouseMove(volume, QPoint(20, 5));
    clock.elapse(*volumeTip);
    QTRY_VERIFY(volumeTip->tw);
}

// Widgets need an application object with a GUI, which this macro creates before running the
// tests.
QTEST_MAIN(TestWindowTooltips)
#include "tst_windowtooltips.moc"
