/*
 * Tests the TrayIcon control through script as tray. It checks which activation reasons reach the
 * Click and DoubleClick handlers, how Text and Icon reach the underlying QSystemTrayIcon, and that
 * PageManager tracks the newest tray icon. newTray publishes each control and records its
 * QSystemTrayIcon, so cleanup can delete whichever icons still exist.
 */
#include "controls/trayicon.h"
#include "ui/pagemanager.h"

#include "shownform.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>

class TestTrayIcon : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void activation_data();
    void activation();
    void iconAndText();
    void lastIconIsTheApplications();

private:
    TrayIcon *newTray()
    {
        auto *tray = m_fx.publish(new TrayIcon, QStringLiteral("tray"));
        m_icons << tray->trayIcon();
        return tray;
    }

    ScriptFixture m_fx;
    QList<QPointer<QSystemTrayIcon>> m_icons;
};

void TestTrayIcon::initTestCase()
{
    ScriptClasses::registerScriptClass<TrayIcon>(&m_fx.engine, "TrayIcon");
}

void TestTrayIcon::cleanup()
{
    for (const QPointer<QSystemTrayIcon> &icon : qAsConst(m_icons))
        delete icon.data();
    m_icons.clear();
    m_fx.clearLog();
}

void TestTrayIcon::activation_data()
{
    QTest::addColumn<int>("reason");
    QTest::addColumn<QStringList>("events");

    QTest::newRow("click") << int(QSystemTrayIcon::Trigger) << QStringList { "click true" };
    QTest::newRow("double click") << int(QSystemTrayIcon::DoubleClick) << QStringList { "double true" };
    QTest::newRow("middle click") << int(QSystemTrayIcon::MiddleClick) << QStringList();
    // Middle clicks and context requests reach neither handler.
    QTest::newRow("context without menu") << int(QSystemTrayIcon::Context) << QStringList();
}

void TestTrayIcon::activation()
{
    QFETCH(int, reason);
    QFETCH(QStringList, events);

    TrayIcon *tray = newTray();
    m_fx.eval(QStringLiteral("tray.add_Click(null, function(s) { log.push('click ' + (s === tray)); });"
                             "tray.add_DoubleClick(null, function(s) { log.push('double ' + (s === tray)); });"));
    // Emits Qt's activated signal by hand, so the test does not depend on a real tray being
    // present.
    emit tray->trayIcon()->activated(QSystemTrayIcon::ActivationReason(reason));
    // At once: no click timer stands between Qt's report and the event.
    QCOMPARE(m_fx.log(), events);
}

void TestTrayIcon::iconAndText()
{
    QDir resource(QCoreApplication::applicationDirPath() + QStringLiteral("/resource"));
    QVERIFY(resource.mkpath(QStringLiteral(".")));
    QPixmap red(16, 16);
    red.fill(Qt::red);
    // Icon names resolve against the resource folder beside the executable, so the picture is
    // written there first.
    QVERIFY(red.save(resource.filePath(QStringLiteral("tray-red.png"))));

    TrayIcon *tray = newTray();
    m_fx.eval(QStringLiteral("tray.Text = '收银台'; tray.Icon = 'tray-red.png'; tray.HasMessage = true;"));
    QCOMPARE(tray->trayIcon()->toolTip(), QStringLiteral("收银台"));
    QVERIFY(!tray->trayIcon()->icon().isNull());
    const qint64 key = tray->trayIcon()->icon().cacheKey();
    m_fx.eval(QStringLiteral("tray.Icon = 'missing.png';"));
    // A missing icon file keeps the previous icon, compared by cache key, while the property still
    // reads back the name written.
    QCOMPARE(tray->trayIcon()->icon().cacheKey(), key);
    QCOMPARE(m_fx.eval(QStringLiteral("tray.Icon")).toString(), QStringLiteral("missing.png"));
    QCOMPARE(m_fx.eval(QStringLiteral("tray.HasMessage")).toBool(), true);
    QFile::remove(resource.filePath(QStringLiteral("tray-red.png")));

    // No tray on a headless display: the rectangle is empty.
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        QVERIFY(tray->geometry().isEmpty());
}

void TestTrayIcon::lastIconIsTheApplications()
{
    TrayIcon *first = newTray();
    TrayIcon *second = newTray();
    QPointer<TrayIcon> firstControl(first);
    QPointer<TrayIcon> secondControl(second);
    // The most recently created icon is the one PageManager reports.
    QCOMPARE(PageManager::trayIcon(), second->trayIcon());
    PageManager::deleteTrayIcon();
    // deleteTrayIcon deletes through deferred deletion, so posted DeferredDelete events are
    // flushed before the checks: the second control is gone and the first survives.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!secondControl);
    QVERIFY(firstControl);
}

QTEST_MAIN(TestTrayIcon)
#include "tst_trayicon.moc"
