/*
 * Exercises the box panels HPanel and VPanel and the containers around them, both from C++ and
 * through a QScriptEngine. Helpers build labelled Box controls, render a panel's box layout as a
 * comma-joined string, and count style spacing queries across nested panels. The tests check where
 * each alignment group lands, how nested panels sit in grid cells and inherit spacing, and that
 * adds made from script refuse cycles. They also check that removal, freeing and clearing keep
 * panel lists, form lists and group counts in step. Tests that need deferred deletions to run show
 * a Form, then hide its window at the end.
 */
#include "containers/flowitem.h"
#include "containers/flowpanel.h"
#include "containers/gridpanel.h"
#include "containers/hpanel.h"
#include "containers/panelcelllayout.h"
#include "containers/scrollviewer.h"
#include "containers/toolbar.h"
#include "containers/vpanel.h"
#include "script/scriptclasses.h"
#include "shownform.h"
#include "ui/form.h"

#include <QBoxLayout>
#include <QLabel>
#include <QMap>
#include <QPointer>
#include <QProxyStyle>
#include <QScriptEngine>
#include <QSizePolicy>
#include <QTest>

namespace {

// A test control: a QLabel showing the name, which is also its Name, with HAlign and VAlign passed
// straight through.
class Box : public Widget
{
public:
    explicit Box(const QString &name, int hAlign = 0, int vAlign = 0)
    {
        setWidget(new QLabel(name));
        set_Name(name);
        set_HAlign(hAlign);
        set_VAlign(vAlign);
    }
};

// The box layout read as names: a widget by its control's Name, a stretch as
// "|", a nested panel's grid as "[name]".
QString boxText(GeneralPanel *panel)
{
    QStringList items;
    QBoxLayout *box = panel->boxLayout();
    for (int i = 0; i < box->count(); ++i) {
        QLayoutItem *item = box->itemAt(i);
        // A control's widget reads as its Name; a widget that maps to no control falls back to its
        // objectName, so an unnamed one adds an empty entry.
        if (QWidget *widget = item->widget()) {
            Widget *control = ControlUserData::controlOf(widget);
            items.append(control ? control->get_Name() : widget->objectName());
        } else if (QLayout *grid = item->layout()) {
            // A nested panel sits in a cell layout whose first item is the panel's own layout;
            // that inner layout maps back to the panel and gives "[name]", or "[]" when no control
            // is found.
            QLayout *inner = grid->count() ? grid->itemAt(0)->layout() : nullptr;
            Widget *control = inner ? ControlUserData::controlOf(inner) : nullptr;
            items.append(QStringLiteral("[%1]").arg(control ? control->get_Name() : QString()));
        } else if (item->spacerItem()) {
            items.append(QStringLiteral("|"));
        }
    }
    return items.join(QLatin1Char(','));
}

// Counts how often the layouts ask the window's style for the spacing that
// every panel without a spacing of its own ends up inheriting.
class SpacingQueryCounter : public QProxyStyle
{
public:
    int pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const override
    {
        if (metric == PM_LayoutHorizontalSpacing || metric == PM_LayoutVerticalSpacing)
            ++queries;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
    // Mutable because pixelMetric is const; callers zero it just before the pass they measure.
    mutable int queries = 0;
};

// Panels nested depth deep in a window, a label in the innermost; answers
// how many spacing queries one layout pass of the window makes.
int spacingQueriesAtDepth(int depth)
{
    QWidget window;
    auto *style = new SpacingQueryCounter;
    window.setStyle(style);
    auto *top = new VPanel;
    // top is initialised before anything is added to it, so each addControl into top lays out at
    // once.
    top->ensureInitialized();
    GeneralPanel *inner = top;
    for (int i = 0; i < depth; ++i) {
        // Even levels add an HPanel and odd levels add a VPanel, so directions alternate down the
        // chain; with depth 0 the label goes straight into top.
        GeneralPanel *nested = i % 2 ? static_cast<GeneralPanel *>(new VPanel) : new HPanel;
        inner->addControl(nested);
        inner = nested;
    }
    inner->addControl(new Box(QStringLiteral("leaf")));
    window.setLayout(top->layout());
    // Setting the style and the layout may already have queried; only the activate pass below is
    // counted.
    style->queries = 0;
    window.layout()->activate();
    const int queries = style->queries;
    // The window does not own a style given with setStyle, so the style is detached before the
    // delete and the window keeps no dangling pointer until it is destroyed.
    window.setStyle(nullptr);
    delete style;
    return queries;
}

GeneralPanel *makePanel(bool horizontal)
{
    if (horizontal)
        return new HPanel;
    return new VPanel;
}

} // namespace

class TestPanels : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void groupOrder_data();
    void groupOrder();
    void unnamedAlignmentAppendsButCountsFirst();
    void nestedPanelGrid();
    void nestingCostsLinearWork();
    void nestedPanelInheritsSpacing();
    void crossAlignment();
    void getControlSearchesPreOrder();
    void panelCannotHoldItself_data();
    void panelCannotHoldItself();
    void containerCannotHoldItself_data();
    void containerCannotHoldItself();
    void removalLowersCountAndFreesCaption();
    void removalByNameReachesNestedPanel();
    void removingPanelForgetsItsSubtree();
    void removingPanelFromOtherContainerDeletesIt();
    void freedControlLeavesLists();
    void clearRestartsGroups();
    void toolBarRule();
    void marginReadsMinusOneWhenUneven();

private:
    // One engine for the whole run, with conversions and the HPanel and VPanel constructors
    // registered once in initTestCase; the scripts in panelCannotHoldItself build their panels
    // through it.
    QScriptEngine m_engine;
};

void TestPanels::initTestCase()
{
    ScriptClasses::registerConversions(&m_engine);
    ScriptClasses::registerScriptClass<HPanel>(&m_engine, "HPanel");
    ScriptClasses::registerScriptClass<VPanel>(&m_engine, "VPanel");
}

void TestPanels::groupOrder_data()
{
    QTest::addColumn<bool>("horizontal");
    QTest::addColumn<QList<int>>("alignments");
    QTest::addColumn<QString>("expected");

    // HPanel groups by HAlign (10 left, 20 centre, 30 right); VPanel by VAlign.
    QTest::newRow("h right left centre left") << true << QList<int> { 30, 10, 20, 10 } << "a1,a3,|,a2,|,a0";
    // A right group is preceded by a stretch, as is a centre group; with no centre group only the
    // one stretch before the rights appears.
    QTest::newRow("h first right without centre") << true << QList<int> { 10, 30, 30 } << "a0,|,a1,a2";
    // The left a2 still leads, the centres follow a stretch, and no stretch comes after them
    // because there is no right group.
    QTest::newRow("h centres") << true << QList<int> { 20, 20, 10 } << "a2,|,a0,a1";
    QTest::newRow("v bottom top centre top") << false << QList<int> { 3, 1, 2, 1 } << "a1,a3,|,a2,|,a0";
    // VAlign 4 appends a1 at the end yet counts it as top, so the later top control a3 lands after
    // it: a0, a1, a3, then the centre group.
    QTest::newRow("v stretch appends, counts as top") << false << QList<int> { 1, 4, 2, 1 } << "a0,a1,a3,|,a2";
}

void TestPanels::groupOrder()
{
    QFETCH(bool, horizontal);
    QFETCH(QList<int>, alignments);
    QFETCH(QString, expected);

    GeneralPanel *panel = makePanel(horizontal);
    panel->ensureInitialized();
    for (int i = 0; i < alignments.size(); ++i) {
        const QString name = QStringLiteral("a%1").arg(i);
        if (horizontal)
            panel->addControl(new Box(name, alignments.at(i), 0));
        else
            panel->addControl(new Box(name, 0, alignments.at(i)));
    }
    QCOMPARE(boxText(panel), expected);

    // Laying out at initialisation gives the same box as adding one by one.
    GeneralPanel *late = makePanel(horizontal);
    for (int i = 0; i < alignments.size(); ++i) {
        const QString name = QStringLiteral("a%1").arg(i);
        late->addControl(horizontal ? new Box(name, alignments.at(i), 0) : new Box(name, 0, alignments.at(i)));
    }
    // Before ensureInitialized the controls are only recorded; the box stays empty until
    // initialisation lays them all out in the same order.
    QCOMPARE(late->boxLayout()->count(), 0);
    late->ensureInitialized();
    QCOMPARE(boxText(late), expected);
    delete late->layout();
    delete panel->layout();
}

void TestPanels::unnamedAlignmentAppendsButCountsFirst()
{
    HPanel panel;
    panel.ensureInitialized();
    panel.addControl(new Box(QStringLiteral("A"), 10));
    panel.addControl(new Box(QStringLiteral("B"), 20));
    panel.addControl(new Box(QStringLiteral("X"), 0));
    QCOMPARE(boxText(&panel), QStringLiteral("A,|,B,X"));
    // X, with alignment 0, sits at the end of the box yet is counted in the left group, so
    // leftCount reads 2 together with A.
    QCOMPARE(panel.leftCount(), 2);
    panel.addControl(new Box(QStringLiteral("D"), 10));
    // A later left control still lands directly after A, before the stretch, and not after X.
    QCOMPARE(boxText(&panel), QStringLiteral("A,|,D,B,X"));
}

void TestPanels::nestedPanelGrid()
{
    HPanel outer;
    outer.ensureInitialized();
    auto *inner = new VPanel;
    inner->set_Name(QStringLiteral("inner"));
    inner->set_HAlign(30);
    inner->set_VAlign(2);
    outer.addControl(new Box(QStringLiteral("L"), 10));
    outer.addControl(inner);
    // The nested panel's HAlign 30 already makes it a right control before R is added.
    QCOMPARE(outer.rightCount(), 1);
    outer.addControl(new Box(QStringLiteral("R"), 30));
    // The nested panel counts as right: the later right control gets no stretch.
    QCOMPARE(boxText(&outer), QStringLiteral("L,[inner],R"));

    // Index 1 is the nested panel's cell, since no stretch separates L from it.
    auto *cell = qobject_cast<PanelCellLayout *>(outer.boxLayout()->itemAt(1)->layout());
    QVERIFY(cell);
    QGridLayout *grid = cell->grid();
    QCOMPARE(grid->itemAtPosition(1, 1)->layout(), inner->layout());
    // The inner layout sits at (1,1). HAlign 30 puts all spare width into column 0 with nothing to
    // the right, which pushes the panel right. VAlign 2 stretches rows 0 and 2 equally, which
    // centres it.
    QCOMPARE(grid->columnStretch(0), 100);
    // No third column at all (asking Qt for a column it lacks reads past its array).
    QVERIFY(grid->columnCount() < 3 || grid->columnStretch(2) == 0);
    QCOMPARE(grid->rowStretch(0), 100);
    QCOMPARE(grid->rowStretch(2), 100);
}

void TestPanels::nestingCostsLinearWork()
{
    // Each level used to ask its parent for the spacing twice, doubling the
    // work of a layout pass per level of nesting.
    const int shallow = spacingQueriesAtDepth(8);
    const int deep = spacingQueriesAtDepth(16);
    QVERIFY(shallow > 0);
    // Doubling the depth from 8 to 16 roughly doubles linear work; work that doubled per level
    // would grow 256-fold, far past the 8× bound.
    QVERIFY2(deep < 8 * shallow, qPrintable(QStringLiteral("depth 8: %1, depth 16: %2").arg(shallow).arg(deep)));
}

void TestPanels::nestedPanelInheritsSpacing()
{
    QWidget window;
    auto *top = new VPanel;
    top->ensureInitialized();
    auto *middle = new HPanel;
    auto *inner = new VPanel;
    top->addControl(middle);
    middle->addControl(inner);
    auto *a = new Box(QStringLiteral("a"));
    auto *b = new Box(QStringLiteral("b"));
    inner->addControl(a);
    inner->addControl(b);
    window.setLayout(top->layout());
    // A panel without a spacing of its own takes the nearest one set above it.
    top->set_Spacing(17);
    // Neither inner nor middle sets a spacing, so inner reads top's 17 through middle.
    QCOMPARE(inner->get_Spacing(), 17);
    middle->set_Spacing(9);
    // middle's 9 is nearer than top's 17 and wins.
    QCOMPARE(inner->get_Spacing(), 9);
    window.layout()->activate();
    // geometry().bottom() is y + height − 1, so this is the pixel gap between a and b, laid out
    // with the inherited 9.
    QCOMPARE(b->widget()->y() - a->widget()->geometry().bottom() - 1, 9);

    // The tool-bar rule spaces and pads the cell of a panel in the main panel.
    QLayout *cell = top->boxLayout()->itemAt(0)->layout();
    // These are the margins and spacing the tool-bar rule sets: 11 on three sides and 1 at the
    // bottom, with spacing 11.
    cell->setContentsMargins(11, 11, 11, 1);
    cell->setSpacing(11);
    // −1 clears middle's own spacing, so inner looks past it and finds the cell's 11 before top's
    // 17.
    middle->set_Spacing(-1);
    top->set_Margin(0);
    QCOMPARE(inner->get_Spacing(), 11);
    window.layout()->activate();
    // With top's margin at 0, a's y of 11 equals the cell's top margin.
    QCOMPARE(a->widget()->mapTo(&window, QPoint()).y(), 11);
}

void TestPanels::crossAlignment()
{
    HPanel row;
    row.ensureInitialized();
    auto *top = new Box(QStringLiteral("t"), 10, 1);
    auto *fill = new Box(QStringLiteral("f"), 10, 4);
    row.addControl(top);
    row.addControl(fill);
    // VAlign 1 across a row becomes a top alignment on the box item.
    QCOMPARE(row.boxLayout()->itemAt(0)->alignment(), Qt::AlignTop);
    // VAlign 4 fills across instead: the height is Minimum so it can grow, and the width stays
    // Fixed along the row.
    QCOMPARE(fill->widget()->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    QCOMPARE(fill->widget()->sizePolicy().verticalPolicy(), QSizePolicy::Minimum);

    VPanel column;
    column.ensureInitialized();
    auto *right = new Box(QStringLiteral("r"), 30, 1);
    auto *wide = new Box(QStringLiteral("w"), 40, 1);
    column.addControl(right);
    column.addControl(wide);
    // In a column the roles swap: HAlign 30 aligns right, while HAlign 40 widens across the column
    // and stays Fixed in height.
    QCOMPARE(column.boxLayout()->itemAt(0)->alignment(), Qt::AlignRight);
    QCOMPARE(wide->widget()->sizePolicy().horizontalPolicy(), QSizePolicy::Minimum);
    QCOMPARE(wide->widget()->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
}

void TestPanels::getControlSearchesPreOrder()
{
    auto *panel = new VPanel;
    panel->setEngine(&m_engine);
    auto *nested = new HPanel;
    nested->set_Name(QStringLiteral("nested"));
    auto *deep = new Box(QStringLiteral("twin"));
    deep->setEngine(&m_engine);
    deep->set_Tag(QStringLiteral("deep"));
    auto *outerTwin = new Box(QStringLiteral("twin"));
    outerTwin->setEngine(&m_engine);
    outerTwin->set_Tag(QStringLiteral("outer"));
    nested->addControl(deep);
    panel->addControl(nested);
    panel->addControl(outerTwin);
    m_engine.globalObject().setProperty(QStringLiteral("panel"), m_engine.newQObject(panel));

    // Two controls share the name twin. The one inside the nested panel, added first, is found
    // before its later sibling, so the search enters a nested panel before moving on.
    QCOMPARE(m_engine.evaluate(QStringLiteral("panel.getControl('twin').Tag")).toString(), QStringLiteral("deep"));
    // The lookup is case-sensitive; with true as the second argument a miss yields null and throws
    // nothing.
    QVERIFY(m_engine.evaluate(QStringLiteral("panel.getControl('TWIN', true)")).isNull());
    QVERIFY(!m_engine.hasUncaughtException());
    // Without the flag, a miss throws a script error whose message names TWIN.
    const QScriptValue error = m_engine.evaluate(QStringLiteral("panel.getControl('TWIN')"));
    QVERIFY(m_engine.hasUncaughtException());
    QCOMPARE(error.property(QStringLiteral("message")).toString(), QString::fromUtf8("找不到控件 TWIN"));
    m_engine.clearExceptions();
    delete panel->layout();
    delete outerTwin->widget();
    delete deep->widget();
    delete nested->layout();
}

void TestPanels::panelCannotHoldItself_data()
{
    QTest::addColumn<QString>("program");
    QTest::newRow("itself") << "a.addControl(a);";
    QTest::newRow("its own parent") << "a.addControl(b); b.addControl(a);";
    QTest::newRow("its grandparent") << "a.addControl(b); b.addControl(c); c.addControl(a);";
}

void TestPanels::panelCannotHoldItself()
{
    QFETCH(QString, program);
    // Each row redeclares a, b and c, so every program runs on three fresh panels.
    m_engine.evaluate(QStringLiteral("var a = new VPanel(); a.Name = 'a'; var b = new HPanel(); b.Name = 'b';"
                                     "var c = new VPanel(); c.Name = 'c';"));
    const QScriptValue error = m_engine.evaluate(program);
    // Each program closes a cycle with its last addControl, which throws with a message naming a.
    QVERIFY(m_engine.hasUncaughtException());
    QCOMPARE(
        error.property(QStringLiteral("message")).toString(), QString::fromUtf8("不能把面板 a 加入它自己或它的子面板"));
    m_engine.clearExceptions();
    // The tree stayed a tree: a search through it ends.
    const QScriptValue found = m_engine.evaluate(
        QStringLiteral("[a.getControl('none', true), b.getControl('none', true), c.getControl('none', true),"
                       " a.getControl('c', true) === null].join(',')"));
    QVERIFY2(!m_engine.hasUncaughtException(), qPrintable(found.toString()));
    // A miss with true returns null, which join turns into an empty entry, hence ",,,". Only in
    // the grandparent row does a hold b holding c, so a finds c and the last entry reads false.
    QCOMPARE(found.toString(), program.count(QStringLiteral("addControl")) == 3 ? ",,,false" : ",,,true");
    for (const char *name : { "a", "b", "c" })
        delete qobject_cast<PanelBase *>(m_engine.globalObject().property(QLatin1String(name)).toQObject())->layout();
}

void TestPanels::containerCannotHoldItself_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("refused");

    // c is the container under test; a and b are box panels that may hold it.
    const QMap<QString, QString> adders {
        { QStringLiteral("GridPanel"), QStringLiteral("c.setRow(%1, 0); c.setColumn(%1, 0);") },
        { QStringLiteral("ScrollViewer"), QStringLiteral("c.addControl(%1);") },
        { QStringLiteral("FlowItem"), QStringLiteral("c.addControl(%1);") },
        { QStringLiteral("FlowPanel"), QStringLiteral("c.addControl(%1);") },
        { QStringLiteral("FlowPanel insertItem"), QStringLiteral("c.insertItem(%1, 0);") },
        { QStringLiteral("ToolBar"), QStringLiteral("c.addControl(%1);") },
    };
    // Each adder yields three rows: c into itself, a into c after a holds c, and a into c after a
    // holds b holding c. refused names the panel being added.
    for (auto it = adders.cbegin(); it != adders.cend(); ++it) {
        // The key's first word picks the class, so "FlowPanel insertItem" tests a FlowPanel
        // through insertItem.
        const QString kind = it.key().section(QLatin1Char(' '), 0, 0);
        // arg fills every %1, so the GridPanel adder passes the same control to both setRow and
        // setColumn.
        QTest::newRow(qPrintable(it.key() + QStringLiteral(", itself")))
            << kind << it.value().arg(QStringLiteral("c")) << "c";
        QTest::newRow(qPrintable(it.key() + QStringLiteral(", its panel")))
            << kind << QStringLiteral("a.addControl(c);") + it.value().arg(QStringLiteral("a")) << "a";
        QTest::newRow(qPrintable(it.key() + QStringLiteral(", the panel around its panel")))
            << kind << QStringLiteral("a.addControl(b); b.addControl(c);") + it.value().arg(QStringLiteral("a")) << "a";
    }
}

void TestPanels::containerCannotHoldItself()
{
    QFETCH(QString, kind);
    QFETCH(QString, program);
    QFETCH(QString, refused);

    ScriptFixture fixture;
    VPanel *a = fixture.publish(new VPanel, QStringLiteral("a"));
    VPanel *b = fixture.publish(new VPanel, QStringLiteral("b"));
    Widget *c = nullptr;
    // Any kind other than the first four builds a ToolBar.
    if (kind == QLatin1String("GridPanel"))
        c = new GridPanel;
    else if (kind == QLatin1String("ScrollViewer"))
        c = new ScrollViewer;
    else if (kind == QLatin1String("FlowItem"))
        c = new FlowItem;
    else if (kind == QLatin1String("FlowPanel"))
        c = new FlowPanel;
    else
        c = new ToolBar;
    fixture.publish(c, QStringLiteral("c"));

    const QScriptValue error = fixture.engine.evaluate(program);
    // Every row must throw; refused is the panel that the last call tried to add.
    QVERIFY2(fixture.engine.hasUncaughtException(), "the container took itself in");
    QCOMPARE(error.property(QStringLiteral("message")).toString(),
        QString::fromUtf8("不能把面板 %1 加入它自己或它的子面板").arg(refused));
    fixture.engine.clearExceptions();
    // The tree stayed a tree: the container holds nothing, and a search ends.
    QVERIFY(asControlContainer(c)->controls()->isEmpty());
    // This search walks a's whole subtree and would not end on a cycle, so getting null back shows
    // that it ended.
    QCOMPARE(findControlByName(a->controls(), QStringLiteral("none")), nullptr);

    delete qobject_cast<Widget *>(c)->wrappedObject();
    delete b->layout();
    delete a->layout();
}

void TestPanels::removalLowersCountAndFreesCaption()
{
    Form form;
    auto *panel = new HPanel;
    auto *left = new Box(QStringLiteral("left"), 10);
    auto *centre = new Box(QStringLiteral("centre"), 20);
    centre->set_Label(QStringLiteral("居中"));
    auto *right = new Box(QStringLiteral("right"), 30);
    panel->addControl(left);
    panel->addControl(centre);
    panel->addControl(right);
    form.addControl(panel);
    form.showModaless();
    // The centre entry reads empty because, with a Label set, the box holds a widget that boxText
    // maps to no Name.
    QCOMPARE(boxText(panel), QStringLiteral("left,|,,|,right"));
    QVERIFY(form.controls()->contains(centre));

    QPointer<QWidget> caption(centre->outerWidget());
    QPointer<Widget> centreGuard(centre);
    QVERIFY(panel->removeControl(centre));
    QVERIFY(!panel->controls()->contains(centre));
    QVERIFY(!form.controls()->contains(centre));
    QCOMPARE(panel->centreCount(), 0);
    // The emptied centre group gives up its stretch; the caption goes too.
    QCOMPARE(boxText(panel), QStringLiteral("left,|,right"));
    // The caption and the control go by deferred deletion, so the test waits for the event loop.
    QTRY_VERIFY(!caption);
    QVERIFY(!centreGuard);

    // A new centre control brings back both stretches, just as for a group that never held
    // anything.
    panel->addControl(new Box(QStringLiteral("again"), 20));
    QCOMPARE(boxText(panel), QStringLiteral("left,|,again,|,right"));
    form.window()->hide();
}

void TestPanels::removalByNameReachesNestedPanel()
{
    Form form;
    auto *outer = new VPanel;
    auto *inner = new HPanel;
    auto *target = new Box(QStringLiteral("target"), 20);
    inner->addControl(new Box(QStringLiteral("keep"), 10));
    inner->addControl(target);
    outer->addControl(inner);
    form.addControl(outer);
    form.showModaless();
    QPointer<Widget> guard(target);

    // An empty name and an unknown name both return false.
    QVERIFY(!outer->removeControlByName(QString()));
    QVERIFY(!outer->removeControlByName(QStringLiteral("nobody")));
    // Starting from outer, the removal reaches target inside the nested inner panel.
    QVERIFY(outer->removeControlByName(QStringLiteral("target")));
    QVERIFY(!inner->controls()->contains(target));
    QVERIFY(!form.controls()->contains(target));
    QCOMPARE(inner->centreCount(), 0);
    QCOMPARE(boxText(inner), QStringLiteral("keep"));
    // The removed control is deleted later, once events run.
    QTRY_VERIFY(!guard);
    form.window()->hide();
}

void TestPanels::removingPanelForgetsItsSubtree()
{
    Form form;
    auto *inner = new HPanel;
    inner->set_Name(QStringLiteral("inner"));
    auto *child = new Box(QStringLiteral("child"));
    inner->addControl(child);
    form.addControl(new Box(QStringLiteral("first")));
    form.addControl(inner);
    form.showModaless();
    auto *main = qobject_cast<VPanel *>(form.mainPanel());
    QCOMPARE(boxText(main), QStringLiteral("first,[inner]"));
    QPointer<Widget> panelGuard(inner);
    QPointer<Widget> childGuard(child);

    QVERIFY(main->removeControl(inner));
    // The panel itself is gone at once, while its child waits for deferred deletion below.
    QVERIFY(!panelGuard);
    QCOMPARE(boxText(main), QStringLiteral("first"));
    // Only first remains in the form's list; inner and child were both counted there before the
    // removal.
    QCOMPARE(form.controls()->size(), 1);
    QTRY_VERIFY(!childGuard);
    form.window()->hide();
}

void TestPanels::removingPanelFromOtherContainerDeletesIt()
{
    // A container that is no box panel: it places a nested panel's layout in
    // a layout of its own, as grid panels and flow items do.
    class Holder : public Box, public IControlContainer
    {
    public:
        // Starts with an empty collection and a QVBoxLayout on its label widget, which takes the
        // layouts of nested panels.
        Holder()
            : Box(QStringLiteral("holder"))
            , m_list(createControlCollection())
        {
            widget()->setLayout(new QVBoxLayout);
        }
        ~Holder() override { delete m_list; }
        ControlCollection *controls() override { return m_list; }
        // Answering the container interface's iid lets a qobject_cast to IControlContainer reach
        // Holder's list.
        void *qt_metacast(const char *name) override
        {
            if (!qstrcmp(name, IControlContainer_iid))
                return static_cast<IControlContainer *>(this);
            return Box::qt_metacast(name);
        }
        // Both steps are needed, because the test expects removal to empty the list and the layout
        // alike.
        void hold(PanelBase *panel)
        {
            m_list->append(panel);
            static_cast<QVBoxLayout *>(widget()->layout())->addLayout(panel->layout());
        }

    private:
        ControlCollection *m_list;
    };

    Form form;
    auto *outer = new VPanel;
    auto *holder = new Holder;
    auto *inner = new HPanel;
    inner->set_Name(QStringLiteral("inner"));
    auto *child = new Box(QStringLiteral("child"));
    inner->addControl(child);
    holder->hold(inner);
    outer->addControl(holder);
    form.addControl(outer);
    form.showModaless();
    QVERIFY(form.controls()->contains(inner));
    QPointer<Widget> panelGuard(inner);
    QPointer<Widget> childGuard(child);

    // The search from outer goes through holder's list to find inner.
    QVERIFY(outer->removeControlByName(QStringLiteral("inner")));
    QVERIFY(holder->controls()->isEmpty());
    QVERIFY(!form.controls()->contains(inner));
    QVERIFY(!form.controls()->contains(child));
    // The panel does not stay behind on the screen, out of every list.
    QVERIFY(!panelGuard);
    // The panel's layout has also left holder's box.
    QCOMPARE(holder->widget()->layout()->count(), 0);
    QTRY_VERIFY(!childGuard);
    form.window()->hide();
}

void TestPanels::freedControlLeavesLists()
{
    Form form;
    auto *panel = new HPanel;
    auto *doomed = new Box(QStringLiteral("doomed"), 30);
    panel->addControl(doomed);
    form.addControl(panel);
    form.showModaless();
    QVERIFY(form.controls()->contains(doomed));

    doomed->free();
    // The lists may update only after events run, hence QTRY.
    QTRY_VERIFY(panel->controls()->isEmpty());
    // Only the panel is left in the form's list.
    QCOMPARE(form.controls()->size(), 1);
    // rightCount drops back to 0, since doomed was the only right control.
    QCOMPARE(panel->rightCount(), 0);
    form.window()->hide();
}

void TestPanels::clearRestartsGroups()
{
    Form form;
    auto *panel = new HPanel;
    panel->addControl(new Box(QStringLiteral("a"), 10));
    panel->addControl(new Box(QStringLiteral("b"), 20));
    form.addControl(panel);
    form.showModaless();
    // The form's list holds the panel and both boxes.
    QCOMPARE(form.controls()->size(), 3);

    QVERIFY(panel->clear());
    QCOMPARE(panel->leftCount(), 0);
    QCOMPARE(panel->centreCount(), 0);
    // clear removes the stretch as well, leaving the box layout empty.
    QCOMPARE(panel->boxLayout()->count(), 0);
    QVERIFY(panel->controls()->isEmpty());
    QCOMPARE(form.controls()->size(), 1);

    panel->addControl(new Box(QStringLiteral("c"), 20));
    // A centre group gets a stretch before it even with no left controls, and none after it when
    // there is no right group.
    QCOMPARE(boxText(panel), QStringLiteral("|,c"));
    form.window()->hide();
}

void TestPanels::toolBarRule()
{
    // Answers the class-name query as a tool bar does.
    class ToolBarLike : public Box
    {
    public:
        ToolBarLike()
            : Box(QStringLiteral("tools"))
        {
        }
        void *qt_metacast(const char *name) override
        {
            // Returning this for "ToolBar" is the only change; every other name goes to Box.
            return !qstrcmp(name, "ToolBar") ? this : Box::qt_metacast(name);
        }
    };

    Form form;
    auto *nested = new HPanel;
    auto *other = new VPanel;
    nested->addControl(new ToolBarLike);
    form.addControl(nested);
    form.addControl(other);
    form.showModaless();

    QLayout *main = form.mainPanelLayout();
    // The main panel gets no margin or spacing. The first panel's cell carries 11 on three sides,
    // 1 at the bottom and spacing 11, and the nested box has none of its own.
    QCOMPARE(main->contentsMargins(), QMargins(0, 0, 0, 0));
    QCOMPARE(main->spacing(), 0);
    QCOMPARE(main->itemAt(0)->layout()->contentsMargins(), QMargins(11, 11, 11, 1));
    QCOMPARE(main->itemAt(0)->layout()->spacing(), 11);
    QCOMPARE(nested->boxLayout()->contentsMargins(), QMargins(0, 0, 0, 0));
    QCOMPARE(nested->boxLayout()->spacing(), 0);
    form.window()->hide();
}

void TestPanels::marginReadsMinusOneWhenUneven()
{
    VPanel panel;
    panel.set_Margin(4);
    QCOMPARE(panel.get_Margin(), 4);
    panel.layout()->setContentsMargins(1, 2, 3, 4);
    // get_Margin reports a value only when all four sides agree; 1, 2, 3 and 4 differ, so it reads
    // −1.
    QCOMPARE(panel.get_Margin(), -1);
    panel.set_Spacing(7);
    QCOMPARE(panel.get_Spacing(), 7);
    panel.set_Caption(QStringLiteral("标题"));
    QCOMPARE(panel.get_Caption(), QStringLiteral("标题"));
}

QTEST_MAIN(TestPanels)
#include "tst_panels.moc"
