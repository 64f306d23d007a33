// What scripts see of the file, listing and item-list utilities: the objects
// are published and script arrays and objects reach them and come back.

#include "hostscript.h"
#include "script/host.h"
#include "script/scriptclasses.h"

#include <QTemporaryDir>
#include <QtTest>

#include "testfiles.h"

// One script host serves every row: initTestCase builds it and cleanupTestCase drops it. Files
// written by earlier rows stay in m_dir for the later ones.
class TestFileScripts : public QObject
{
    Q_OBJECT

    HostScript m_script;
    QTemporaryDir m_dir;

    QScriptValue eval(const QString &program) { return m_script.eval(program); }

private slots:
    void initTestCase()
    {
        m_script.reset(new Host);
        ScriptClasses::publishGlobals(m_script.host(), m_script.engine());
        ScriptClasses::registerConversions(m_script.engine());
        // Scripts build their paths from the global dir. The host, its globals and the conversions
        // must all exist before the first eval, because every row calls the published objects with
        // script arrays and objects.
        m_script.engine()->globalObject().setProperty("dir", m_dir.path());
    }
    void cleanupTestCase() { m_script.reset(); }

    void scriptValuesRoundTrip_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("expected");
        // 65 gives 65 and -1 gives 255. 256.7 truncates to 256, whose low byte is 0. 'AB' adds two
        // bytes. Reading back gives each byte as a signed number, so 255 returns as -1.
        QTest::newRow("binary bytes from a script array")
            << "FileUtils.writeBinary(dir + '/b.dat', [65, -1, 256.7, 'AB']) + ':' "
               "+ FileUtils.getBinary(dir + '/b.dat').join(',')"
            << "true:65,-1,0,65,66";
        // Markup characters in a name come back unescaped, and 80 and 1.5 keep their values. The
        // second modifyNode on the same name gives false. After removeItem the list reads as
        // empty.
        QTest::newRow("item list from script objects")
            << "var f = dir + '/list.xml';"
               "var r = [XmlUtils.appendItem(f, [{ name: '收银<&>', w: 80 }, { name: 'b', w: 1.5 }])];"
               "var rows = XmlUtils.readXml(f);"
               "r.push(rows.length, rows[0].name, rows[0].w, rows[1].w);"
               "r.push(XmlUtils.modifyNode(f, 'name', 'b', []), XmlUtils.modifyNode(f, 'name', 'b', []));"
               "r.push(XmlUtils.getNode(f, 'w', '80').length, XmlUtils.removeItem(f, 'w', '80'));"
               "r.push(XmlUtils.readXml(f).length); r.join('|')"
            << QString::fromUtf8("true|2|收银<&>|80|1.5|true|false|1|true|0");
        QTest::newRow("nested maps of any XML") << "var m = XmlUtils.readAnyXml('<r k=\"v\"><a>x</a></r>', false);"
                                                   "m.k + ':' + m.Children[0].a"
                                                << "v:x";
        // copyFile into an existing folder puts one.txt inside deep, so getAllFilePath counts it
        // one level down. The upper-case '*.TXT' pattern still matches the lower-case file.
        QTest::newRow("listings are arrays")
            << "FileUtils.writeText(dir + '/one.txt', 'x'); FileUtils.makePath(dir + '/sub/deep');"
               "FileUtils.copyFile(dir + '/one.txt', dir + '/sub/deep');"
               "[FileUtils.getAllFilePath(dir + '/sub').length, FileSearch.getAllDirName(dir).join(),"
               " FileSearch.checkExistsByTypes(dir, ['*.TXT']), FileUtils.getAllFileName(dir + "
               "'/sub').join()].join('|')"
            << "1|sub|true|deep";
    }
    void scriptValuesRoundTrip()
    {
        QFETCH(QString, program);
        QFETCH(QString, expected);
        QCOMPARE(eval(program).toString(), expected);
    }
};

QTEST_MAIN(TestFileScripts)
#include "tst_filescripts.moc"
