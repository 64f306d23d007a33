// The report library of our own, driven through its entry points as the
// engine drives them: an export reads back through the engine's spreadsheet
// reader, and a preview shows the report's title on its page.
#include "grid/checkboxcolumn.h"
#include "grid/datagrid.h"
#include "grid/textcolumn.h"
#include "report/printbutton.h"
#include "report/reportaction.h"
#include "utils/excelutils.h"

#include "reporttrace.h"
#include "shownform.h"

#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The preview of a report with only a title line, as the dialog shows it.
QImage previewImage(const QString &title)
{
    ReportAction action(nullptr);
    action.setTemplateName(title);
    action.loadReportData(QStringLiteral("{\"reportName\":\"\",\"masterFields\":[],\"detailFields\":[],"
                                         "\"detailData\":{\"itemCount\":0,\"itemList\":[]}}"));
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
    action.preview();
    return image;
}

} // namespace

class TestKPrint : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void exportReadsBackCellForCell();
    void previewShowsTheTitle();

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
    ModalAnswerer answer([&](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        QVERIFY(dialog);
        dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(path);
        static_cast<QDialog *>(dialog)->accept();
    });
    button->doExport();
    QVERIFY(answer.answered());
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

QTEST_MAIN(TestKPrint)
#include "tst_kprint.moc"
