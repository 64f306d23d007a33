// What the publication table gives every engine: the enumeration globals, and
// slots taking a control that accept null.

#include "hostscript.h"

#include <QApplication>
#include <QtTest>

class TestScriptClasses : public QObject
{
    Q_OBJECT

private:
    HostScript m_script;

    // The result as text, or "throws: <error>" when the script raised one.
    QString run(const QString &program)
    {
        const QScriptValue result = m_script.engine()->evaluate(program, QStringLiteral("test.js"), 1);
        if (m_script.engine()->hasUncaughtException()) {
            m_script.engine()->clearExceptions();
            return QStringLiteral("throws: ") + result.toString();
        }
        return result.toString();
    }

private slots:
    void init()
    {
        m_script.reset(new Host);
        m_script.host()->initEngine();
    }
    void cleanup() { m_script.reset(); }

    void enumerationValues_data()
    {
        QTest::addColumn<QString>("global");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("value");
        QTest::addColumn<bool>("hasGetter");
        const struct
        {
            const char *global;
            QList<QPair<const char *, int>> values;
            bool hasGetter;
        } enumerations[] = {
            { "HAlign", { { "Left", 10 }, { "Center", 20 }, { "Right", 30 }, { "Stretch", 40 } }, true },
            { "VAlign", { { "Top", 1 }, { "Center", 2 }, { "Bottom", 3 }, { "Stretch", 4 } }, true },
            { "CursorType", { { "Arrow", 0 }, { "Hand", 1 } }, true },
            { "PopupMode", { { "MouseOver", 0 }, { "MouseDown", 1 } }, false },
            { "ChartMode", { { "Bar", 0 }, { "Pie", 1 }, { "Curve", 2 } }, true },
            { "NumberType", { { "Float", 0 }, { "PositiveFloat", 1 }, { "Int", 2 }, { "PositiveInt", 3 } }, true },
            { "SummaryKind", { { "None", 0 }, { "Sum", 1 } }, true },
            { "ColumnResizeMode", { { "Normal", 0 }, { "Fixed", 1 }, { "Stretch", 2 } }, true },
            { "CellEditMode", { { "Normal", 0 }, { "Click", 1 }, { "DoubleClick", 2 }, { "KeyDown", 3 } }, true },
            { "RowSelectionMode", { { "Single", 0 }, { "Extend", 1 }, { "NoSelect", 2 } }, true },
        };
        for (const auto &enumeration : enumerations) {
            for (const auto &value : enumeration.values) {
                QTest::addRow("%s.%s", enumeration.global, value.first)
                    << enumeration.global << value.first << value.second << enumeration.hasGetter;
            }
        }
    }
    void enumerationValues()
    {
        QFETCH(QString, global);
        QFETCH(QString, name);
        QFETCH(int, value);
        QFETCH(bool, hasGetter);
        const QString property = global + '.' + name;
        QCOMPARE(run(property), QString::number(value));
        QCOMPARE(run(QStringLiteral("typeof %1.get_%2").arg(global, name)),
            hasGetter ? QStringLiteral("function") : QStringLiteral("undefined"));
        if (hasGetter)
            QCOMPARE(run(QStringLiteral("%1.get_%2()").arg(global, name)), QString::number(value));
        // Read-only: an assignment leaves the constant as it was.
        run(property + QStringLiteral(" = 99"));
        QCOMPARE(run(property), QString::number(value));
    }

    void nullArgumentsAreIgnored_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("expected");
        const QString countKeys = QStringLiteral("var r = %1; var n = 0; for (var k in r) ++n; n");
        QTest::newRow("Form.addControl(null)") << "var f = new Form(); f.addControl(null); f.saveData() !== null"
                                               << "true";
        QTest::newRow("Form.addControl(undefined)") << "new Form().addControl(undefined); 'done'"
                                                    << "done";
        QTest::newRow("Form.addControl(non-widget)") << "new Form().addControl(new ClientDb()); 'done'"
                                                     << "done";
        QTest::newRow("Form.addMenu(null)") << "new Form().addMenu(null); 'done'"
                                            << "done";
        QTest::newRow("Form.showBottom(null)") << "var f = new Form(); f.showBottom(null); f.isFormVisible()"
                                               << "false";
        QTest::newRow("VPanel.addControl(null)") << "var p = new VPanel(); p.addControl(null); p.getControl('x', true)"
                                                 << "null";
        QTest::newRow("HPanel.removeControl(null)") << "new HPanel().removeControl(null)"
                                                    << "true";
        QTest::newRow("Widget.add_Action(null)") << "new Button().add_Action(null); 'done'"
                                                 << "done";
        QTest::newRow("Widget.add_Action(plain object)") << "new Button().add_Action({}); 'done'"
                                                         << "done";
        QTest::newRow("UIUtils.showHint(t, null)") << "UIUtils.showHint('t', null); 'done'"
                                                   << "done";
        QTest::newRow("UIUtils.showHint(t, null, ms)") << "UIUtils.showHint('t', null, 500); 'done'"
                                                       << "done";
        QTest::newRow("UIUtils.getRect(null)") << countKeys.arg("UIUtils.getRect(null)") << "0";
        QTest::newRow("UIUtils.getScreenShot(null)") << "String(UIUtils.getScreenShot(null, 0, 0)).length"
                                                     << "0";
        // The registration must not get in the way of a real control.
        QTest::newRow("a real control still arrives")
            << "var p = new VPanel(); var b = new Button(); b.Name = 'b'; p.addControl(b); p.getControl('b') === b"
            << "true";
        QTest::newRow("getRect of a real widget") << countKeys.arg("UIUtils.getRect(new Button())") << "10";
    }
    void nullArgumentsAreIgnored()
    {
        QFETCH(QString, program);
        QFETCH(QString, expected);
        QCOMPARE(run(program), expected);
    }
};

QTEST_MAIN(TestScriptClasses)
#include "tst_scriptclasses.moc"
