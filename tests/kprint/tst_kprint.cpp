// The report library of our own, driven through its entry points as the
// engine drives them: an export reads back through the engine's spreadsheet
// reader, and a preview shows the report's title on its page.
#include "grid/checkboxcolumn.h"
#include "grid/datagrid.h"
#include "grid/datecolumn.h"
#include "grid/datetimecolumn.h"
#include "grid/numbercolumn.h"
#include "grid/textcolumn.h"
#include "report/printbutton.h"
#include "report/reportaction.h"
#include "utils/excelutils.h"

#include "messageboxanswerer.h"
#include "reporttrace.h"
#include "shownform.h"

#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

namespace {

// The page of the preview the action shows, as the dialog draws it.
QImage previewOf(const std::function<void()> &show)
{
    QImage image;
    ModalAnswerer answer([&image](QWidget *modal) {
        // Reached by its slots: the suite does not link the printing module.
        for (QWidget *view : modal->findChildren<QWidget *>()) {
            if (!view->inherits("QPrintPreviewWidget"))
                continue;
            QMetaObject::invokeMethod(view, "fitInView");
            QMetaObject::invokeMethod(view, "updatePreview");
            QCoreApplication::processEvents();
            image = view->grab().toImage();
            break;
        }
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
    });
    show();
    return image;
}

// The preview of a report with only a title line.
QImage previewImage(const QString &title)
{
    ReportAction action(nullptr);
    action.setTemplateName(title);
    action.loadReportData(QStringLiteral("{\"reportName\":\"\",\"masterFields\":[],\"detailFields\":[],"
                                         "\"detailData\":{\"itemCount\":0,\"itemList\":[]}}"));
    return previewOf([&action] { action.preview(); });
}

// The preview of a report of one boxed cell, right-aligned.
QImage oneCellPreview(const QString &text, int decimals)
{
    ReportAction action(nullptr);
    action.loadReportData(QStringLiteral("{\"masterFields\":[],\"detailFields\":[],\"detailData\":{}}"));
    return previewOf([&] {
        action.invokeCommand(QStringLiteral("CreateReport"), { { QStringLiteral("TemplateName"), QString() } });
        action.invokeCommand(QStringLiteral("AddLine"), { { QStringLiteral("CellCount"), 1 } });
        action.invokeCommand(QStringLiteral("AddCell"),
            { { QStringLiteral("Text"), text }, { QStringLiteral("Width"), 100 }, { QStringLiteral("HorzAlign"), 2 },
                { QStringLiteral("LeftLine"), true }, { QStringLiteral("Decimal"), decimals } });
        action.invokeCommand(QStringLiteral("EndLine"));
        action.invokeCommand(QStringLiteral("EndReport"));
        action.invokeCommand(QStringLiteral("Preview"));
    });
}

// Each cell of the workbook's first sheet as openpyxl reads it: the
// reference, the type of the value and its number format.
QStringList cellTypes(const QString &path)
{
    // openpyxl goes by the name: it refuses a workbook called ".xls".
    const QString named = path + QLatin1Char('x');
    QFile::remove(named);
    if (!QFile::copy(path, named))
        return { QStringLiteral("cannot copy ") + path };
    QProcess python;
    // Debian's own Python, where its openpyxl package installs.
    python.start(QStringLiteral("/usr/bin/python3"),
        { QStringLiteral("-c"),
            QStringLiteral("import sys, openpyxl\n"
                           "sheet = openpyxl.load_workbook(sys.argv[1]).active\n"
                           "for row in sheet.iter_rows():\n"
                           "    for c in row:\n"
                           "        if c.value is not None:\n"
                           "            print(c.coordinate, type(c.value).__name__, repr(c.value), c.number_format)\n"),
            named });
    if (!python.waitForFinished(30000) || python.exitCode() != 0)
        return { QString::fromUtf8(python.readAllStandardError()) };
    return QString::fromUtf8(python.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Exports as a user does: the button's save dialog is answered with the path.
// The export's closing message is answered and must name the file.
bool exportThroughTheDialog(PrintButton *button, const QString &path)
{
    MessageBoxAnswerer okay(QString::fromUtf8("确定"));
    bool named = false;
    ModalAnswerer answer([&](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        if (!dialog)
            return;
        dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(path);
        named = true;
        static_cast<QDialog *>(dialog)->accept();
    });
    button->doExport();
    return answer.answered() && named
        && QTest::qWaitFor([&] { return okay.messages().value(0).endsWith(QDir::toNativeSeparators(path)); });
}

} // namespace

class TestKPrint : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void exportReadsBackCellForCell();
    void exportWritesNumbersAndDatesAsSuch();
    void previewShowsTheTitle();
    void cellDecimalsFixTheDigitsOfNumbers();

private:
    QTemporaryDir m_folder;
    ScriptFixture m_fx;
};

void TestKPrint::initTestCase()
{
    QVERIFY(placeReportLibrary());
    qputenv("KPRINT_TRACE", QFile::encodeName(m_folder.filePath(QStringLiteral("trace.txt"))));
    QVERIFY(ReportAction::loadPrintLibrary());
    ScriptClasses::registerScriptClass<DataGrid>(&m_fx.engine, "DataGrid");
    ScriptClasses::registerScriptClass<TextColumn>(&m_fx.engine, "TextColumn");
    ScriptClasses::registerScriptClass<CheckBoxColumn>(&m_fx.engine, "CheckBoxColumn");
    ScriptClasses::registerScriptClass<NumberColumn>(&m_fx.engine, "NumberColumn");
    ScriptClasses::registerScriptClass<DateColumn>(&m_fx.engine, "DateColumn");
    ScriptClasses::registerScriptClass<DateTimeColumn>(&m_fx.engine, "DateTimeColumn");
    ScriptClasses::registerScriptClass<PrintButton>(&m_fx.engine, "PrintButton");
}

void TestKPrint::exportReadsBackCellForCell()
{
    QPointer<Form> form = m_fx.newForm();
    m_fx.eval(QStringLiteral(
        "form.Width = 500; form.Height = 300;"
        "var pb = new PrintButton(); pb.ReportName = '销售';"
        "var g = new DataGrid();"
        "var c1 = new TextColumn(); c1.DataField = 'name'; c1.Caption = '商品'; g.addColumn(c1);"
        "var c2 = new TextColumn(); c2.DataField = 'qty'; c2.Caption = '数量'; g.addColumn(c2);"
        "var c3 = new CheckBoxColumn(); c3.DataField = 'paid'; c3.Caption = '已付'; g.addColumn(c3);"
        "form.addControl(pb); form.addControl(g);"
        "g.DataSource = [{ name: '苹果, 红', qty: 3, paid: 1 }, { name: '梨\"雪花\"', qty: 12.5, paid: 0 },"
        "  { name: '0012', qty: '', paid: 1 }];"));
    QVERIFY(ScriptFixture::showActive(form));
    auto *button = qobject_cast<PrintButton *>(m_fx.eval(QStringLiteral("pb")).toQObject());
    QVERIFY(button);

    const QString path = m_folder.filePath(QStringLiteral("sales.xls"));
    QVERIFY(exportThroughTheDialog(button, path));
    QVERIFY(QFileInfo::exists(path));
    // An ordinary file, not one kept from everybody else like a temporary one.
    QFile plain(m_folder.filePath(QStringLiteral("plain.txt")));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    QCOMPARE(QFileInfo(path).permissions(), QFileInfo(plain.fileName()).permissions());

    ExcelUtils reader;
    const QVariantList rows = reader.read(path);
    QCOMPARE(rows.size(), 3);
    const QList<QStringList> expected
        = { { "苹果, 红", "3", "√" }, { "梨\"雪花\"", "12.5", "×" }, { "0012", "", "√" } };
    for (int r = 0; r < rows.size(); ++r) {
        const QVariantMap row = rows.at(r).toMap();
        QCOMPARE(QStringList({ row.value(QStringLiteral("商品")).toString(),
                     row.value(QStringLiteral("数量")).toString(), row.value(QStringLiteral("已付")).toString() }),
            expected.at(r));
    }
    delete form;
}

// A spreadsheet sums what the grid holds as numbers and sorts its dates;
// codes and names stay texts, and so does a number column's cell that
// holds no number.
void TestKPrint::exportWritesNumbersAndDatesAsSuch()
{
    QPointer<Form> form = m_fx.newForm();
    m_fx.eval(QStringLiteral(
        "form.Width = 500; form.Height = 300;"
        "var pb = new PrintButton(); pb.ReportName = '销售';"
        "var g = new DataGrid();"
        "var c1 = new TextColumn(); c1.DataField = 'code'; c1.Caption = '编码'; g.addColumn(c1);"
        "var c2 = new NumberColumn(); c2.DataField = 'qty'; c2.Caption = '数量'; c2.NumberType = 2; g.addColumn(c2);"
        "var c3 = new NumberColumn(); c3.DataField = 'total'; c3.Caption = '金额'; g.addColumn(c3);"
        "var c4 = new DateColumn(); c4.DataField = 'day'; c4.Caption = '日期'; g.addColumn(c4);"
        "var c5 = new DateTimeColumn(); c5.DataField = 'at'; c5.Caption = '时间'; g.addColumn(c5);"
        "form.addControl(pb); form.addControl(g);"
        "g.DataSource = [{ code: '0012', qty: 3, total: 49.32, day: '2026-12-08', at: '2026-12-08 09:30:15' },"
        "  { code: '6901234567890', qty: 'n/a', total: 150, day: '', at: '2026-12-09 17:05:00' }];"));
    QVERIFY(ScriptFixture::showActive(form));
    auto *button = qobject_cast<PrintButton *>(m_fx.eval(QStringLiteral("pb")).toQObject());
    QVERIFY(button);
    const QString path = m_folder.filePath(QStringLiteral("typed.xls"));
    QVERIFY(exportThroughTheDialog(button, path));

    const QStringList expected = { "A1 str '编码' General", "B1 str '数量' General", "C1 str '金额' General",
        "D1 str '日期' General", "E1 str '时间' General", "A2 str '0012' General", "B2 int 3 0", "C2 float 49.32 0.00",
        "D2 datetime datetime.datetime(2026, 12, 8, 0, 0) yyyy-mm-dd",
        "E2 datetime datetime.datetime(2026, 12, 8, 9, 30, 15) yyyy-mm-dd hh:mm:ss", "A3 str '6901234567890' General",
        "B3 str 'n/a' General", "C3 int 150 0.00",
        "E3 datetime datetime.datetime(2026, 12, 9, 17, 5) yyyy-mm-dd hh:mm:ss" };
    const QStringList cells = cellTypes(path);
    for (int i = 0; i < qMax(cells.size(), expected.size()); ++i)
        QCOMPARE(cells.value(i), expected.value(i));
    delete form;
}

void TestKPrint::previewShowsTheTitle()
{
    const QImage blank = previewImage(QString());
    const QImage titled = previewImage(QStringLiteral("营业日报"));
    QVERIFY(!blank.isNull());
    QCOMPARE(titled.size(), blank.size());
    // The pixels the title changes: dark ones, in a band at the top of the
    // page, centred across it.
    QRect changed;
    int dark = 0;
    for (int y = 0; y < titled.height(); ++y) {
        for (int x = 0; x < titled.width(); ++x) {
            if (titled.pixel(x, y) == blank.pixel(x, y))
                continue;
            changed |= QRect(x, y, 1, 1);
            if (qGray(titled.pixel(x, y)) < 100)
                ++dark;
        }
    }
    QVERIFY2(dark > 20, qPrintable(QString::number(dark)));
    QVERIFY2(changed.height() < titled.height() / 8, qPrintable(QStringLiteral("%1").arg(changed.height())));
    QVERIFY(changed.top() < titled.height() / 3);
    QVERIFY(qAbs(changed.center().x() - titled.width() / 2) < titled.width() / 10);
}

// A cell that asks for two decimals shows an amount as "268.40" would show;
// without the request it keeps the digits it came with.
void TestKPrint::cellDecimalsFixTheDigitsOfNumbers()
{
    const QImage asked = oneCellPreview(QStringLiteral("268.4"), 2);
    QVERIFY(!asked.isNull());
    QCOMPARE(asked, oneCellPreview(QStringLiteral("268.40"), -1));
    QVERIFY(asked != oneCellPreview(QStringLiteral("268.4"), -1));
    // A text that is no number is not touched.
    QCOMPARE(oneCellPreview(QStringLiteral("合计"), 2), oneCellPreview(QStringLiteral("合计"), -1));
}

QTEST_MAIN(TestKPrint)
#include "tst_kprint.moc"
