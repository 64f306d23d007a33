/*
 * Drives Form through its C++ calls and through its script face, using one QScriptEngine shared by
 * every case. newForm publishes each new form as the script global form, so scripts always act on
 * the latest one. Test controls claim edit or grid class names and record what the form does to
 * them. The cases cover control lookup and listing, filling and saving data, required-field checks
 * routed to a script stub, window placement, closing and Escape on modal dialogs, key routing,
 * dragging, corner masks, a tray timer, freed controls, and clamping of sizes and positions.
 */
#include "containers/hpanel.h"
#include "containers/vpanel.h"
#include "modalwatchdog.h"
#include "script/scriptclasses.h"
#include "ui/form.h"
#include "ui/pagemanager.h"
#include "ui/widget.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScreen>
#include <QScriptEngine>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <climits>

namespace {

// Answers the class-name queries of a text editor, as the edit controls do.
class FakeTextEdit : public Widget
{
public:
    // Each instance wraps its own QLineEdit, so values are read and written as the line edit's
    // text. A control with an empty field takes no part in data binding, as plain shows in
    // dataSourceFillsAndSaveDataCollects.
    FakeTextEdit(const QString &name, const QString &field)
    {
        setWidget(new QLineEdit);
        set_Name(name);
        set_DataField(field);
    }
    void set_Value(const QVariant &value) override { static_cast<QLineEdit *>(widget())->setText(value.toString()); }
    QVariant get_Value() override { return static_cast<QLineEdit *>(widget())->text(); }
    // Returns this for the two edit class names, so name-based checks such as QObject::inherits
    // treat the control as a text edit. Any other name falls through to Widget.
    void *qt_metacast(const char *name) override
    {
        if (!qstrcmp(name, "EditBase") || !qstrcmp(name, "TextEditBase"))
            return this;
        return Widget::qt_metacast(name);
    }
    // Records each key the form routes here, so keyMapReachesControl can compare the exact list.
    void handleFormKey(int key) override { formKeys.append(key); }
    QList<int> formKeys;
};

} // namespace

// The slots and property a form drives on a data grid.
class GridSlots : public Widget
{
    Q_OBJECT
    Q_PROPERTY(QVariantList DataSource READ dataSource WRITE setDataSource)
public:
    // Its widget is a bare QWidget. The grid's rows live only in m_rows, which DataSource, clear
    // and saveData read or replace.
    explicit GridSlots(const QString &field)
    {
        setWidget(new QWidget);
        set_DataField(field);
    }
    QVariantList dataSource() const { return m_rows; }
    void setDataSource(const QVariantList &rows) { m_rows = rows; }
    // Counts clear() calls, so tests can see when the form empties a grid whose field is missing
    // from the data source.
    int clears = 0;

public slots:
    void clear()
    {
        ++clears;
        m_rows.clear();
    }
    QVariantList saveData() { return m_rows; }

private:
    QVariantList m_rows;
};

// Answers the class-name query of the data grid.
class GridDouble : public GridSlots
{
public:
    using GridSlots::GridSlots;
    // Adds the DataGrid class name on top of GridSlots, so the form treats the control as a grid
    // and reaches its slots and its DataSource property.
    void *qt_metacast(const char *name) override
    {
        return !qstrcmp(name, "DataGrid") ? this : GridSlots::qt_metacast(name);
    }
};

// Every case uses the single m_engine, and script globals such as checks and form outlive a case.
// Each case therefore resets what it later reads.
class TestForm : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void getControl_data();
    void getControl();
    void controlsBeforeShowListTheTree();
    void dataSourceFillsAndSaveDataCollects();
    void requiredFieldStopsSaveData_data();
    void requiredFieldStopsSaveData();
    void mainWindowPlacement_data();
    void mainWindowPlacement();
    void closingCanBeCancelled();
    void escapeClosesDialogOnce();
    void escapeCancelledKeepsDialog();
    void keyMapReachesControl();
    void customFaceDrag_data();
    void customFaceDrag();
    void borderRadiusCutsCorners();
    void trayTimerConnectsOnce();
    void freedControlLeavesFormList();
    void flowUpKeepsSizesInRange_data();
    void flowUpKeepsSizesInRange();
    void tipsColumnPlacement_data();
    void tipsColumnPlacement();

private:
    Form *newForm();
    QScriptEngine m_engine;
};

void TestForm::initTestCase()
{
    // Conversions and the QScriptValue metatype are registered before any form hands values to
    // scripts. The UIUtils stub records each checkError call into checks as
    // flag|message|control.Name, the format the requiredFieldStopsSaveData rows expect.
    ScriptClasses::registerConversions(&m_engine);
    qRegisterMetaType<QScriptValue>("QScriptValue");
    m_engine.evaluate(QStringLiteral("var checks = [];"
                                     "var UIUtils = { checkError: function(flag, message, control) {"
                                     "  checks.push(flag + '|' + message + '|' + control.Name); } };"));
}

// The caller owns the form. Rebinding the global means an earlier form is no longer what scripts
// see as form.
Form *TestForm::newForm()
{
    auto *form = new Form;
    form->setEngine(&m_engine);
    m_engine.globalObject().setProperty(QStringLiteral("form"), form->scriptValue());
    return form;
}

void TestForm::getControl_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("error");

    // Both the panel and its first child are named dup. The row expects the panel's caption, so
    // lookup visits a container before its children.
    QTest::newRow("container before its children") << "form.getControl('dup').Caption"
                                                   << "panel"
                                                   << "";
    QTest::newRow("nested control") << "form.getControl('inner').Name"
                                    << "inner"
                                    << "";
    // Lookup is case-sensitive: INNER finds nothing, and the script receives an exception carrying
    // this message.
    QTest::newRow("letter case differs") << "form.getControl('INNER')"
                                         << "" << QString::fromUtf8("找不到控件 INNER");
    // A true second argument turns a miss into null instead of an exception.
    QTest::newRow("null return asked") << "String(form.getControl('nobody', true))"
                                       << "null"
                                       << "";
}

void TestForm::getControl()
{
    QFETCH(QString, expression);
    QFETCH(QString, result);
    QFETCH(QString, error);

    QScopedPointer<Form> form(newForm());
    auto *panel = new HPanel;
    // Each control whose script value a row reads is given the engine.
    panel->setEngine(&m_engine);
    panel->set_Name(QStringLiteral("dup"));
    panel->set_Caption(QStringLiteral("panel"));
    auto *twin = new FakeTextEdit(QStringLiteral("dup"), QString());
    auto *inner = new FakeTextEdit(QStringLiteral("inner"), QString());
    twin->setEngine(&m_engine);
    inner->setEngine(&m_engine);
    panel->addControl(twin);
    panel->addControl(inner);
    form->addControl(panel);
    form->showModaless();

    const QScriptValue value = m_engine.evaluate(expression);
    if (error.isEmpty()) {
        QVERIFY(!m_engine.hasUncaughtException());
        QCOMPARE(value.toString(), result);
    } else {
        QVERIFY(m_engine.hasUncaughtException());
        QCOMPARE(value.property(QStringLiteral("message")).toString(), error);
        // Clears the exception so it does not carry into the next case, which shares the engine.
        m_engine.clearExceptions();
    }
}

void TestForm::controlsBeforeShowListTheTree()
{
    QScopedPointer<Form> form(newForm());
    auto *panel = new VPanel;
    panel->set_Name(QStringLiteral("p"));
    panel->addControl(new FakeTextEdit(QStringLiteral("a"), QString()));
    form->addControl(new FakeTextEdit(QStringLiteral("first"), QString()));
    form->addControl(panel);
    form->addControl(new FakeTextEdit(QStringLiteral("last"), QString()));
    // Only the form's top-level controls and the panel's single child get the engine, and these
    // are exactly the four names the script lists.
    for (Control *control : *asControlContainer(form->mainPanel())->controls())
        control->setEngine(&m_engine);
    panel->controls()->first()->setEngine(&m_engine);

    const QString names = m_engine
                              .evaluate(QStringLiteral("var names = []; var list = form.Controls;"
                                                       "for (var i = 0; i < list.length; ++i) names.push(list[i].Name);"
                                                       "names.join(',')"))
                              .toString();
    // Controls walks the tree depth first in insertion order, listing a container before its
    // children.
    QCOMPARE(names, QStringLiteral("first,p,a,last"));
    // Controls has a length and indices, yet for-in finds no keys on it.
    QCOMPARE(m_engine.evaluate(QStringLiteral("var n = 0; for (var k in form.Controls) ++n; n")).toInt32(), 0);
    // Reading Controls does not build the form.
    QVERIFY(!form->isInitialized());
}

void TestForm::dataSourceFillsAndSaveDataCollects()
{
    QScopedPointer<Form> form(newForm());
    auto *name = new FakeTextEdit(QStringLiteral("name"), QStringLiteral("NAME"));
    auto *plain = new FakeTextEdit(QStringLiteral("plain"), QString());
    auto *rows = new GridDouble(QStringLiteral("ROWS"));
    auto *empty = new GridDouble(QStringLiteral("NONE"));
    empty->setDataSource(QVariantList { QVariantMap { { QStringLiteral("x"), 1 } } });
    form->addControl(name);
    form->addControl(plain);
    form->addControl(rows);
    form->addControl(empty);

    const QVariantList lines { QVariantMap { { QStringLiteral("id"), 1 } },
        QVariantMap { { QStringLiteral("id"), 2 } } };
    // Assigned before showing: reaches the controls when the form is built.
    form->set_DataSource(
        QVariantMap { { QStringLiteral("NAME"), QStringLiteral("张三") }, { QStringLiteral("ROWS"), lines } });
    // Showing builds the form and applies the stored DataSource. NAME reaches the edit and ROWS
    // reaches its grid, while the grid bound to NONE, which the map lacks, is cleared once.
    form->showModaless();
    QCOMPARE(name->get_Value().toString(), QStringLiteral("张三"));
    QCOMPARE(rows->dataSource(), lines);
    QCOMPARE(empty->clears, 1);

    // A DataSource set after showing applies at once. ROWS is missing from this map, so its grid
    // is cleared.
    form->set_DataSource(QVariantMap { { QStringLiteral("NAME"), QStringLiteral("李四") } });
    QCOMPARE(name->get_Value().toString(), QStringLiteral("李四"));
    QCOMPARE(rows->clears, 1);

    rows->setDataSource(lines);
    const QVariantMap saved = form->saveData();
    // plain has no data field and is left out, while NONE is kept even though its grid was
    // cleared. The keys come back sorted because QVariantMap orders them.
    QCOMPARE(saved.keys(), (QStringList { QStringLiteral("NAME"), QStringLiteral("NONE"), QStringLiteral("ROWS") }));
    QCOMPARE(saved.value(QStringLiteral("NAME")).toString(), QStringLiteral("李四"));
    QCOMPARE(saved.value(QStringLiteral("ROWS")).toList(), lines);
}

void TestForm::requiredFieldStopsSaveData_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("reportField");
    QTest::addColumn<bool>("required");
    QTest::addColumn<QString>("check");

    // When both are set, the label names the control in the message. With no label, the report
    // field does.
    QTest::newRow("label") << QString::fromUtf8("姓名") << QString::fromUtf8("名字") << true
                           << QString::fromUtf8("true|请输入“姓名”|phone");
    QTest::newRow("report field without label")
        << QString() << QString::fromUtf8("名字") << true << QString::fromUtf8("true|请输入“名字”|phone");
    QTest::newRow("not required") << QString::fromUtf8("姓名") << QString() << false << QString();
}

void TestForm::requiredFieldStopsSaveData()
{
    QFETCH(QString, label);
    QFETCH(QString, reportField);
    QFETCH(bool, required);
    QFETCH(QString, check);

    // checks lives in the shared engine, so it is emptied before each row.
    m_engine.evaluate(QStringLiteral("checks = [];"));
    QScopedPointer<Form> form(newForm());
    auto *filled = new FakeTextEdit(QStringLiteral("city"), QStringLiteral("CITY"));
    auto *empty = new FakeTextEdit(QStringLiteral("phone"), QStringLiteral("PHONE"));
    empty->setEngine(&m_engine);
    if (!label.isEmpty())
        empty->set_Label(label);
    empty->set_ReportField(reportField);
    // Required is set as a dynamic property rather than through a setter.
    empty->setProperty("Required", required);
    form->addControl(filled);
    form->addControl(empty);
    form->showModaless();
    filled->set_Value(QStringLiteral("上海"));

    // A required control left empty makes saveData report once through UIUtils.checkError and
    // return an empty map. Otherwise no check is recorded and the filled field is saved.
    const QVariantMap saved = form->saveData();
    QVERIFY(!m_engine.hasUncaughtException());
    const QString checks = m_engine.evaluate(QStringLiteral("checks.join(';')")).toString();
    QCOMPARE(checks, check);
    if (required)
        QVERIFY(saved.isEmpty());
    else
        QCOMPARE(saved.value(QStringLiteral("CITY")).toString(), QStringLiteral("上海"));
}

void TestForm::mainWindowPlacement_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<QPoint>("pos");

    // The expected points fit centring on an 800 by 600 area with integer division, e.g. (800 -
    // 401) / 2 = 199 and (600 - 301) / 2 = 149.
    QTest::newRow("default size") << 500 << 300 << QPoint(150, 150);
    QTest::newRow("400 x 300") << 400 << 300 << QPoint(200, 150);
    QTest::newRow("odd size rounds down") << 401 << 301 << QPoint(199, 149);
}

void TestForm::mainWindowPlacement()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QPoint, pos);

    QScopedPointer<Form> form(newForm());
    form->set_Width(width);
    form->set_Height(height);
    form->set_Title(QStringLiteral("主窗口"));
    // No window exists until the form is shown, yet the width already reads back.
    QVERIFY(!form->window());
    QCOMPARE(form->get_Width(), width);
    form->showModaless();
    QWidget *window = form->window();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QCOMPARE(window->objectName(), QStringLiteral("theMainWindow"));
    QCOMPARE(window->windowTitle(), QStringLiteral("主窗口"));
    QCOMPARE(window->size(), QSize(width, height));
    QCOMPARE(window->pos(), pos);
    // Shown modeless here, the form becomes the main form, and its window is named theMainWindow.
    QCOMPARE(PageManager::mainForm(), form.data());
    QVERIFY(form->get_Actived());

    // Showing the form again reuses the same window.
    form->showModaless();
    QCOMPARE(form->window(), window);
    form->window()->hide();
}

void TestForm::closingCanBeCancelled()
{
    // A QPointer is used because a form that closes is deleted, and the final QTRY_VERIFY waits
    // for that deletion.
    QPointer<Form> form(newForm());
    m_engine.evaluate(
        QStringLiteral("var closings = 0; var cancel = true;"
                       "form.add_Closing(form, function(sender, e) { ++closings; e.Cancel = cancel; });"));
    form->set_FsStayOnTop(true);
    form->showModaless();
    QWidget *window = form->window();
    QVERIFY(QTest::qWaitForWindowExposed(window));

    // A close request on the window and Form::close both raise Closing. With Cancel set, each is
    // refused and the window stays visible, which makes two calls.
    window->close();
    QVERIFY(window->isVisible());
    QVERIFY(!form->close());
    QVERIFY(window->isVisible());
    QCOMPARE(m_engine.evaluate(QStringLiteral("closings")).toInt32(), 2);

    m_engine.evaluate(QStringLiteral("cancel = false;"));
    // Once the handler stops cancelling, close succeeds and Closing runs a third time. The form is
    // then deleted later, from the event loop.
    QVERIFY(form->close());
    QCOMPARE(m_engine.evaluate(QStringLiteral("closings")).toInt32(), 3);
    QTRY_VERIFY(!form);
}

void TestForm::escapeClosesDialogOnce()
{
    QPointer<Form> form(newForm());
    m_engine.evaluate(QStringLiteral("var dialogClosings = 0;"
                                     "form.add_Closing(form, function() { ++dialogClosings; });"));
    bool sawDialog = false;
    // showModal blocks in a loop of its own, so the check and the Escape key run from a timer
    // inside that loop. sawDialog records whether the dialog was visible and listed among the
    // dialog forms at that moment.
    QTimer::singleShot(50, this, [&] {
        QDialog *dialog = form ? form->dialog() : nullptr;
        sawDialog = dialog && dialog->isVisible() && PageManager::dialogForms().contains(form);
        if (dialog)
            QTest::keyClick(dialog, Qt::Key_Escape);
    });
    // The case requires that the watchdog did not fire, meaning Escape alone ended the modal loop.
    ModalWatchdog watchdog(form);
    form->showModal();
    QVERIFY(!watchdog.fired());
    QVERIFY(sawDialog);
    QCOMPARE(form->get_Name(), QStringLiteral("theDialogWindow"));
    // Escape raises Closing exactly once and drops the form from the dialog list.
    QCOMPARE(m_engine.evaluate(QStringLiteral("dialogClosings")).toInt32(), 1);
    QVERIFY(!PageManager::dialogForms().contains(form));
    QTRY_VERIFY(!form);
}

void TestForm::escapeCancelledKeepsDialog()
{
    QPointer<Form> form(newForm());
    m_engine.evaluate(QStringLiteral("var keep = true;"
                                     "form.add_Closing(form, function(sender, e) { e.Cancel = keep; });"));
    bool stillOpen = false;
    QTimer::singleShot(50, this, [&] {
        // With Cancel set, Escape leaves the dialog open. The nested timer closes it once keep is
        // false, which ends showModal.
        QTest::keyClick(form->dialog(), Qt::Key_Escape);
        stillOpen = form->dialog()->isVisible();
        // A timer closes the modal dialog once the handler lets it go.
        m_engine.evaluate(QStringLiteral("keep = false;"));
        QTimer::singleShot(20, form, &Form::close);
    });
    form->showModal();
    QVERIFY(stillOpen);
    QTRY_VERIFY(!form);
}

void TestForm::keyMapReachesControl()
{
    QScopedPointer<Form> form(newForm());
    auto *edit = new FakeTextEdit(QStringLiteral("e"), QString());
    form->addControl(edit);
    // Only F2 is mapped to the edit, so F3, sent afterwards, must not reach it.
    form->setKeyWidget(Qt::Key_F2, edit);
    form->showModaless();
    QTest::keyClick(form->window(), Qt::Key_F2);
    QTest::keyClick(form->window(), Qt::Key_F3);
    QCOMPARE(edit->formKeys, QList<int> { Qt::Key_F2 });
    form->window()->hide();
}

void TestForm::customFaceDrag_data()
{
    QTest::addColumn<bool>("customFace");
    QTest::addColumn<int>("pressY");
    QTest::addColumn<QPoint>("expected");

    // A custom-face window follows a drag of (50, 40) from (200, 150) to (250, 190) only when the
    // press lands in its top band. A press lower down, or a framed window, leaves it where it was.
    QTest::newRow("drag in the top band") << true << 10 << QPoint(250, 190);
    QTest::newRow("press below the band") << true << 100 << QPoint(200, 150);
    QTest::newRow("framed window") << false << 10 << QPoint(200, 150);
}

void TestForm::customFaceDrag()
{
    QFETCH(bool, customFace);
    QFETCH(int, pressY);
    QFETCH(QPoint, expected);

    QScopedPointer<Form> form(newForm());
    form->set_IsCustomFace(customFace);
    form->set_Width(400);
    form->set_Height(300);
    // The window is dragged by a child under the press; an empty form has none there.
    auto *band = new FakeTextEdit(QStringLiteral("band"), QString());
    band->widget()->setFixedSize(380, 280);
    form->addControl(band);
    form->showModaless();
    QWidget *window = form->window();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QCOMPARE(window->pos(), QPoint(200, 150));
    QVERIFY(window->childAt(QPoint(10, pressY)));

    const QPoint local(10, pressY);
    const QPoint global = window->pos() + local;
    // The events go straight to the window, with global points derived from its position, so no
    // real pointer takes part.
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &press);
    const QPoint moved = global + QPoint(50, 40);
    QMouseEvent move(QEvent::MouseMove, local + QPoint(50, 40), moved, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, local, moved, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(window, &release);
    QCOMPARE(window->pos(), expected);
    window->hide();
}

void TestForm::borderRadiusCutsCorners()
{
    QScopedPointer<Form> form(newForm());
    QSignalSpy resized(form.data(), &Form::OnResize);
    form->set_BorderRadius(6);
    form->set_IsCustomFace(true);
    form->showModaless();
    QWidget *window = form->window();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // The mask is applied asynchronously. It leaves out the corner pixel but keeps the centre, and
    // the form has emitted OnResize by then.
    QTRY_VERIFY(!window->mask().isEmpty());
    QVERIFY(!window->mask().contains(QPoint(0, 0)));
    QVERIFY(window->mask().contains(QPoint(window->width() / 2, window->height() / 2)));
    QVERIFY(resized.count() > 0);

    // changeState switches to full window, where the mask is removed again.
    form->changeState();
    QVERIFY(form->get_FullWindow());
    QTRY_VERIFY(window->mask().isEmpty());
    window->hide();
}

void TestForm::trayTimerConnectsOnce()
{
    QScopedPointer<Form> form(newForm());
    QSignalSpy spy(form.data(), &Form::OnSystemTrayIconChange);
    // Two receiveMessage calls must still connect the tray timer only once, so each tick raises
    // OnSystemTrayIconChange a single time.
    form->receiveMessage();
    form->receiveMessage();
    QVERIFY(spy.wait(2000));
    // Each tick raises the event once, however often receiveMessage ran.
    QCOMPARE(spy.count(), 1);
    // dealMessage stops the ticks, and none arrive in the following 500 ms.
    form->dealMessage();
    QTest::qWait(500);
    QCOMPARE(spy.count(), 1);
}

void TestForm::freedControlLeavesFormList()
{
    QScopedPointer<Form> form(newForm());
    auto *edit = new FakeTextEdit(QStringLiteral("gone"), QStringLiteral("GONE"));
    form->addControl(edit);
    form->addControl(new FakeTextEdit(QStringLiteral("stay"), QStringLiteral("STAY")));
    form->showModaless();
    QCOMPARE(form->controls()->size(), 2);
    // free() removes the control later, hence QTRY. Afterwards lookup gives null and saveData
    // lists only STAY.
    edit->free();
    QTRY_COMPARE(form->controls()->size(), 1);
    QVERIFY(m_engine.evaluate(QStringLiteral("String(form.getControl('gone', true))")).toString()
        == QStringLiteral("null"));
    QCOMPARE(form->saveData().keys(), QStringList { QStringLiteral("STAY") });
    form->window()->hide();
}

void TestForm::flowUpKeepsSizesInRange_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<QSize>("expected");
    // Requested sizes are clamped to the range 0 to QWIDGETSIZE_MAX: INT_MIN and -5 become 0, and
    // INT_MAX becomes QWIDGETSIZE_MAX.
    QTest::newRow("ordinary") << 300 << 200 << QSize(300, 200);
    QTest::newRow("smallest integers") << INT_MIN << INT_MIN << QSize(0, 0);
    QTest::newRow("negative") << -5 << 20 << QSize(0, 20);
    QTest::newRow("largest integers") << INT_MAX << INT_MAX << QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
}

void TestForm::flowUpKeepsSizesInRange()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QSize, expected);
    QScopedPointer<Form> form(newForm());
    form->flowUp(width, height, 60000);
    auto *animation = form->findChild<QPropertyAnimation *>();
    QVERIFY(animation);
    // Stopped at once, so the window is not moved and only the animation's start and end values
    // are checked. The form rises from height 0 on the bottom edge of the available area to
    // expected.height() above it, at x equal to the area width minus the width.
    animation->stop();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const int left = area.width() - expected.width();
    QCOMPARE(animation->startValue().toRect(), QRect(left, area.bottom(), expected.width(), 0));
    QCOMPARE(animation->endValue().toRect(), QRect(QPoint(left, area.bottom() - expected.height()), expected));
    form->window()->hide();
}

void TestForm::tipsColumnPlacement_data()
{
    // The expected y values fit tipTop + order × (tipheight + tipSpacing), clamped to
    // ±QWIDGETSIZE_MAX. For the third tip this gives 20 + 2 × (80 + 5) = 190.
    QTest::addColumn<QList<int>>("arguments");
    QTest::addColumn<int>("y");

    // order, tipheight, tipLeft, tipTop, tipSpacing, orientation
    QTest::newRow("third tip") << QList<int> { 2, 80, 10, 20, 5, 1 } << 190;
    // Script values whose sum leaves the int range stay far off screen on
    // their own side instead of wrapping around to the other.
    QTest::newRow("far below") << QList<int> { 2, 1 << 30, 0, 0, 0, 1 } << QWIDGETSIZE_MAX;
    // 1 × (INT_MIN + INT_MIN) = -2^32 lies below the int range and lands at the negative limit.
    QTest::newRow("far above") << QList<int> { 1, INT_MIN, 0, 0, INT_MIN, 1 } << -QWIDGETSIZE_MAX;
    // INT_MIN × (INT_MIN + INT_MIN) = 2^63 exceeds even the 64-bit signed range, and the result
    // still lands at the positive limit.
    QTest::newRow("beyond 64 bits") << QList<int> { INT_MIN, INT_MIN, 0, 0, INT_MIN, 1 } << QWIDGETSIZE_MAX;
}

void TestForm::tipsColumnPlacement()
{
    QFETCH(QList<int>, arguments);
    QFETCH(int, y);
    QScopedPointer<Form> form(newForm());
    form->showModaless();
    QWidget *window = form->window();
    form->moveTipsForm(arguments[0], arguments[1], arguments[2], arguments[3], arguments[4], arguments[5]);
    QCOMPARE(window->pos().y(), y);
    // Only the ordinary row checks x, which comes straight from tipLeft.
    if (y == 190)
        QCOMPARE(window->pos().x(), 10);
    window->hide();
}

QTEST_MAIN(TestForm)
#include "tst_form.moc"
