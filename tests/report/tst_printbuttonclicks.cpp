// vesk-test: xvfb
// The print button's drop-down chosen with the real pointer on a modal form
// and on a modeless one, with no window manager (a kiosk till) and under
// openbox: the click on 预览 reaches the report library, as it does from the
// keyboard; closing the form with the drop-down open takes the drop-down
// with it.
#include "report/printbutton.h"
#include "report/reportaction.h"
#include "ui/qdropdownpanel.h"

#include "reporttrace.h"
#include "shownform.h"

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "openbox.h"
#include "xwindows.h"

namespace {

const int kPatience = 10000;

QPushButton *entryOf(QDropDownPanel *panel, const char *property)
{
    for (QPushButton *button : panel->findChildren<QPushButton *>()) {
        if (button->property(property).toBool())
            return button;
    }
    return nullptr;
}

// Closes the first modal window other than the form's own dialog, from the
// loop that window runs: the report library's preview.
class PreviewCloser : public QObject
{
public:
    explicit PreviewCloser(const QWidget *form)
    {
        connect(&m_timer, &QTimer::timeout, this, [this, form] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal || modal == form || !modal->isVisible())
                return;
            m_timer.stop();
            m_closed = true;
            if (auto *dialog = qobject_cast<QDialog *>(modal))
                dialog->reject();
            else
                modal->close();
        });
        m_timer.start(30);
    }
    bool closed() const { return m_closed; }

private:
    QTimer m_timer;
    bool m_closed = false;
};

} // namespace

class TestPrintButtonClicks : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void previewChosenWithThePointer_data();
    void previewChosenWithThePointer();

private:
    QTemporaryDir m_dir;
    QString m_trace;
    ScriptFixture m_fx;
};

void TestPrintButtonClicks::initTestCase()
{
    if (!XWindows::available() || !XWindows::display())
        QSKIP("needs xdotool and an X display");
    QVERIFY(placeReportLibrary());
    m_trace = m_dir.filePath(QStringLiteral("trace.txt"));
    qputenv("KPRINT_TRACE", QFile::encodeName(m_trace));
    QVERIFY(QDir::setCurrent(m_dir.path()));
    QVERIFY(ReportAction::loadPrintLibrary());
    ScriptClasses::registerScriptClass<PrintButton>(&m_fx.engine, "PrintButton");
}

void TestPrintButtonClicks::previewChosenWithThePointer_data()
{
    QTest::addColumn<bool>("windowManager");
    QTest::addColumn<bool>("modal");
    for (bool windowManager : { false, true }) {
        for (bool modal : { true, false }) {
            QTest::addRow("%s, %s form", windowManager ? "openbox" : "no window manager", modal ? "modal" : "modeless")
                << windowManager << modal;
        }
    }
}

void TestPrintButtonClicks::previewChosenWithThePointer()
{
    QFETCH(bool, windowManager);
    QFETCH(bool, modal);
    RUN_UNDER_OPENBOX_IF(windowManager);
    QFile::remove(m_trace);

    QPointer<Form> form = m_fx.newForm();
    m_fx.eval(QStringLiteral("form.Width = 400; form.Height = 300;"
                             "var pb = new PrintButton(); pb.ReportName = '日报'; form.addControl(pb);"));
    QPointer<PrintButton> button = qobject_cast<PrintButton *>(m_fx.eval(QStringLiteral("pb")).toQObject());
    QVERIFY(button);

    bool windowReady = false;
    bool dropDownOpened = false;
    bool previewShown = false;
    bool dropDownClosed = false;
    bool reopened = false;
    QPointer<QDropDownPanel> leftOpen;
    const auto useTheForm = [&] {
        QWidget *window = form->window();
        windowReady = QTest::qWaitFor([&] { return XWindows::hasKeyboard(window); }, kPatience);
        if (!windowReady)
            return;
        dropDownOpened = XWindows::click(button->dropButton(), button->dropButton()->rect().center())
            && QTest::qWaitFor([&] { return button->panel() && button->panel()->isVisible(); }, kPatience);
        if (!dropDownOpened)
            return;
        QPushButton *preview = entryOf(button->panel(), "previewBtn");
        PreviewCloser closer(window);
        previewShown = preview && XWindows::click(preview, preview->rect().center())
            && QTest::qWaitFor([&] { return closer.closed(); }, kPatience);
        dropDownClosed = QTest::qWaitFor([&] { return !button->panel(); }, kPatience);
        // Open again, then close the form with the drop-down showing.
        reopened = XWindows::click(button->dropButton(), button->dropButton()->rect().center())
            && QTest::qWaitFor([&] { return button->panel() && button->panel()->isVisible(); }, kPatience);
        leftOpen = button->panel();
    };
    if (modal) {
        QTimer::singleShot(0, this, [&] {
            useTheForm();
            form->close();
        });
        form->showModal();
    } else {
        QVERIFY(ScriptFixture::showActive(form));
        useTheForm();
        form->close();
    }
    QVERIFY(windowReady);
    QVERIFY(dropDownOpened);
    QVERIFY(previewShown);
    QVERIFY(dropDownClosed);
    const QVector<TraceEntry> trace = readTrace(m_trace);
    QVERIFY(std::any_of(
        trace.cbegin(), trace.cend(), [](const TraceEntry &entry) { return entry.first == QLatin1String("Preview"); }));

    QVERIFY(reopened);
    delete form;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTRY_VERIFY(!leftOpen);
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestPrintButtonClicks test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_printbuttonclicks.moc"
