#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QVector>

// The field lists of one report and the commands that turn them into the
// default report layout of the report library, which then designs, prints,
// previews or exports it. Native only: each print button owns one.
class ReportAction : public QObject
{
    Q_OBJECT
public:
    explicit ReportAction(QObject *parent);

    // Opens the report library beside the program once per process, at the
    // first report; a missing library is logged the first time.
    static bool loadPrintLibrary();
    // The path the library is looked for at.
    static QString libraryPath();

    void setTemplateName(const QString &name) { m_templateName = name; }
    QString templateName() const { return m_templateName; }
    void addHeaderField(const QString &name, const QString &value, int width);
    // A detail field of numbers is right-aligned, printed with the decimals
    // given (-1: as the data has it), and may carry the total that closes the
    // report's table (an empty text: no total).
    void addDetailField(const QString &name, const QString &dataField, int width, bool number = false,
        int decimals = -1, const QString &total = QString());
    void clearFields();
    int headerFieldCount() const { return m_headerFields.size(); }
    int detailFieldCount() const { return m_detailFields.size(); }

    void loadReportData(const QString &json);
    QString invokeCommand(const QString &name, const QVariantMap &parameters = QVariantMap());

    // Without the library each of these tells the user so and does nothing else.
    void design();
    void print();
    void preview();
    void exportToExcel();
    // The file an export writes for the name chosen in the save dialog.
    static QString exportFileName(const QString &chosen);

private:
    struct Field
    {
        QString name;
        int width = 0;
        bool number = false;
        int decimals = -1;
        QString total;
    };

    bool libraryOrMessage();
    void buildDefaultReport();
    void addLine(int cellCount);
    void addCell(const QString &text, int width, int fontSize, int hAlign, bool lines, int decimals = -1);
    void addTotalLine();
    void endLine();
    void addBlankLine();

    QString m_templateName = QLatin1String("");
    QVector<Field> m_headerFields;
    QVector<Field> m_detailFields;
};
