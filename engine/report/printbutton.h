#pragma once

#include "report/reportaction.h"
#include "ui/qdropdownpanel.h"
#include "ui/widget.h"

#include <QPointer>
#include <QVariant>

class DataGrid;
class JsonTextWriter;

class QPushButton;

// The button that gives a form a report: a click prints; its arrow opens
// 设计, 预览 and 导出Excel. Every action collects the form's report fields
// and its first data grid into the report-data document for the report
// library.
class PrintButton : public Widget
{
    Q_OBJECT
    Q_PROPERTY(QString Text READ get_Text WRITE set_Text)
    Q_PROPERTY(QString ReportName READ get_ReportName WRITE set_ReportName)
    Q_PROPERTY(QVariant AppendHeader READ get_AppendHeader WRITE set_AppendHeader)
public:
    PrintButton();
    ~PrintButton() override;

    void set_Height(int height) override;

    QString get_Text() const;
    void set_Text(const QString &value);
    QString get_ReportName() const { return m_reportName; }
    void set_ReportName(const QString &value);
    QVariant get_AppendHeader() const { return m_appendHeader; }
    void set_AppendHeader(const QVariant &value) { m_appendHeader = value; }

    // The report-data document of the owning form; fills the report
    // action's field lists on the way.
    QString buildReportJson();
    ReportAction *reportAction() const { return m_action; }
    QPushButton *printButton() const { return m_button; }
    QPushButton *dropButton() const { return m_dropButton; }
    QDropDownPanel *panel() const { return m_panel; }

    void doPrint();
    void doDesign();
    void doPreview();
    void doExport();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void togglePanel();
    void pressedOutsidePanel(QObject *object);

private:
    enum class Kind { Print, Design, Preview, Export };
    void run(Kind kind);
    void closePanel();
    void leaveArrow();
    void writeDetailPart(JsonTextWriter &json, DataGrid *grid);

    QVariant m_appendHeader = QVariant(QString(QLatin1String("")));
    QString m_reportName = QLatin1String("");
    QPushButton *m_button;
    QPushButton *m_dropButton;
    QPointer<QDropDownPanel> m_panel;
    QPointer<ReportAction> m_action;
    QPointer<QWidget> m_typingIn;
};
