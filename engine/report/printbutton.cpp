#include "report/printbutton.h"

#include "controls/texteditbase.h"
#include "core/appfiles.h"
#include "grid/checkboxcolumn.h"
#include "grid/column.h"
#include "grid/datagrid.h"
#include "grid/datecolumn.h"
#include "grid/datetimecolumn.h"
#include "grid/numbercolumn.h"
#include "report/jsontextwriter.h"
#include "report/reportaction.h"
#include "ui/formsurface.h"
#include "ui/qdropdownpanel.h"
#include "utils/fileutils.h"
#include "utils/numberutils.h"

#include <QApplication>
#include <QDate>
#include <QDateTime>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>

#include <cmath>

namespace {

const int reportFieldWidth = 100;

bool isEnterKey(QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<QKeyEvent *>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

bool isSpaceKey(QEvent *event)
{
    return event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Space;
}

// A row value as the report shows it: dates as the grid's columns write them.
QString valueText(const QVariant &value)
{
    switch (value.userType()) {
    case QMetaType::QDateTime:
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    default:
        return value.toString();
    }
}

// The decimals a number column shows with a fixed count; -1 when it trims
// them (or shows no number), so the report keeps the data's own digits.
int fixedDecimals(const Column *column)
{
    const auto *number = qobject_cast<const NumberColumn *>(column);
    if (!number)
        return -1;
    if (number->get_NumberType() == 2 || number->get_NumberType() == 3)
        return 0;
    return number->get_DecimalDigits();
}

// What a column holds, for a library that writes typed cells (a spreadsheet
// sums numbers, not texts); texts need no word.
QString valueType(const Column *column)
{
    if (qobject_cast<const NumberColumn *>(column))
        return QStringLiteral("number");
    if (qobject_cast<const DateTimeColumn *>(column))
        return QStringLiteral("dateTime");
    if (qobject_cast<const DateColumn *>(column))
        return QStringLiteral("date");
    return QString();
}

// The total of a column over the rows handed to the report, as the grid's
// footer shows it: a summed column's sum with the decimals the column shows,
// or the number a script wrote into the footer itself (a count it shows
// whole, which the grid's own sum would give with two decimals). A footer
// word such as "合计" is no total.
QString totalText(const Column *column, const QVariantList &rows)
{
    if (column->get_SummaryKind() != 1) {
        const QString shown = column->get_SummaryText().trimmed();
        bool number = false;
        const double value = shown.toDouble(&number);
        return number && std::isfinite(value) ? shown : QString();
    }
    double total = 0;
    for (const QVariant &row : rows) {
        bool ok = false;
        const double number = row.toMap().value(column->get_DataField()).toString().trimmed().toDouble(&ok);
        if (ok && std::isfinite(number))
            total += number;
    }
    const int decimals = fixedDecimals(column);
    return decimals >= 0 ? NumberUtils::format(total, decimals, -1) : NumberUtils::format(total, -1, -1);
}

QString checkText(const QVariant &value)
{
    bool whole = false;
    const int number = value.toString().toInt(&whole);
    return whole && number > 0 ? QString::fromUtf8("√") : QString::fromUtf8("×");
}

// Alt+Down or F4 opens a drop-down from the keyboard, as on a combo box; the
// arrow alone takes Down too.
bool opensPanel(QEvent *event, bool onArrow)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    if (key->key() == Qt::Key_F4)
        return modifiers == Qt::NoModifier;
    return key->key() == Qt::Key_Down && (modifiers == Qt::AltModifier || (onArrow && modifiers == Qt::NoModifier));
}

} // namespace

PrintButton::PrintButton()
    : m_button(new QPushButton(QString::fromUtf8("  打印")))
    , m_dropButton(new QPushButton(QString::fromUtf8("▼"), m_button))
{
    m_button->setProperty("printBtn", true);
    // A report is no answer of a modal form: Enter in its fields never
    // prints; Return on the button itself still does.
    m_button->setAutoDefault(false);
    m_dropButton->setAutoDefault(false);
    m_dropButton->setFixedWidth(20);
    m_dropButton->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    auto *layout = new QHBoxLayout(m_button);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch(100);
    layout->addWidget(m_dropButton);
    setWidget(m_button);
    m_button->installEventFilter(this);
    m_dropButton->installEventFilter(this);
    connect(m_button, &QPushButton::clicked, this, &PrintButton::doPrint);
    connect(m_dropButton, &QPushButton::clicked, this, &PrintButton::togglePanel);
    // The control the user was typing in when the button took the focus.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
        if ((now == m_button || now == m_dropButton) && old && old != m_button && old != m_dropButton)
            m_typingIn = old;
    });
    m_action = new ReportAction(this);
}

PrintButton::~PrintButton()
{
    delete m_panel;
}

void PrintButton::set_Height(int height)
{
    m_button->setFixedHeight(height);
    m_dropButton->setFixedHeight(height);
}

QString PrintButton::get_Text() const
{
    return m_button->text();
}

void PrintButton::set_Text(const QString &value)
{
    m_button->setText(value + QLatin1String("  "));
}

void PrintButton::set_ReportName(const QString &value)
{
    m_reportName = value;
    if (m_action)
        m_action->setTemplateName(value);
}

bool PrintButton::eventFilter(QObject *watched, QEvent *event)
{
    // The common mouse, key and hint events of Widget are not raised here.
    if ((watched == m_button || watched == m_dropButton) && opensPanel(event, watched == m_dropButton)) {
        if (!m_panel)
            togglePanel();
        return true;
    }
    if (watched == m_button && m_panel && (isEnterKey(event) || isSpaceKey(event))) {
        // The drop-down is open with none of its entries chosen (a chosen
        // one takes the key itself): the key closes it and prints nothing
        // the user did not ask for.
        closePanel();
        return true;
    }
    if (watched == m_button && isEnterKey(event)) {
        // Consumed: in a dialog the push button would print a second time.
        doPrint();
        return true;
    }
    if (watched == m_dropButton && isEnterKey(event)) {
        togglePanel();
        return true;
    }
    return false;
}

void PrintButton::togglePanel()
{
    if (m_panel) {
        closePanel();
        return;
    }
    // A window of its own, yet a child of the button's window: Qt blocks
    // input to any window outside a modal dialog, so a parentless drop-down
    // on a modal form would ignore the mouse. The window deletes it if it
    // goes first; m_panel then reads null.
    m_panel = new QDropDownPanel(m_button->window(), Qt::Tool | Qt::FramelessWindowHint);
    auto *layout = new QVBoxLayout;
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(7);
    // Applications and their tests find the entries by place: design,
    // preview, export.
    const struct
    {
        const char *text;
        const char *property;
        void (PrintButton::*action)();
    } entries[] = { { "设计", "designBtn", &PrintButton::doDesign }, { "预览", "previewBtn", &PrintButton::doPreview },
        { "导出Excel", "exportXlsBtn", &PrintButton::doExport } };
    for (const auto &entry : entries) {
        auto *button = new QPushButton(QString::fromUtf8(entry.text));
        button->setFixedHeight(25);
        button->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
        button->setProperty(entry.property, true);
        connect(button, &QPushButton::clicked, this, entry.action);
        layout->addWidget(button);
    }
    m_panel->setContentLayout(layout);
    m_panel->setOwnerWidget(m_button);
    // Up, Down and Enter choose from the panel, not in the form beneath. No
    // entry is chosen when it opens: the keyboard stays on the button that
    // opened it, so Enter there does what it always does (the arrow closes
    // the panel again) and never designs or exports unasked; Down or Tab
    // goes to the first entry.
    m_panel->setTakesKeyboard(true);
    m_panel->setFirstEntryCurrent(false);
    connect(m_panel.data(), &QDropDownPanel::notPressedPanel, this, &PrintButton::pressedOutsidePanel);
    connect(m_panel.data(), &QDropDownPanel::keyPressedEsc, this, &PrintButton::closePanel);
    connect(m_panel.data(), &QDropDownPanel::ownerHidden, this, &PrintButton::closePanel);
    m_panel->showPanel();
    m_panel->raise();
    m_panel->setFixedWidth(m_button->width());
}

void PrintButton::pressedOutsidePanel(QObject *object)
{
    // A press on the arrow is left to its own click, which toggles.
    if (object != m_dropButton)
        closePanel();
}

void PrintButton::closePanel()
{
    if (!m_panel)
        return;
    QDropDownPanel *panel = m_panel;
    m_panel.clear();
    panel->hide();
    panel->deleteLater();
}

void PrintButton::doPrint()
{
    run(Kind::Print);
}

void PrintButton::doDesign()
{
    run(Kind::Design);
}

void PrintButton::doPreview()
{
    run(Kind::Preview);
}

void PrintButton::doExport()
{
    run(Kind::Export);
}

void PrintButton::run(Kind kind)
{
    if (kind != Kind::Print) {
        closePanel();
        // The keyboard comes back where it was once the library's window
        // closes: on 打印 when the keys brought it there, else it leaves the
        // arrow. The window's own focus is asked: the drop-down may hold the
        // keyboard.
        if (m_button->window()->focusWidget() == m_dropButton)
            leaveArrow();
    }
    if (!m_action)
        return;
    m_action->clearFields();
    m_action->loadReportData(buildReportJson());
    // The library may run a window of its own, in which a script can free this button.
    const QPointer<PrintButton> self(this);
    const QPointer<QPushButton> dropButton(m_dropButton);
    switch (kind) {
    case Kind::Print:
        m_action->print();
        break;
    case Kind::Design:
        m_action->design();
        break;
    case Kind::Preview:
        m_action->preview();
        break;
    case Kind::Export:
        m_action->exportToExcel();
        break;
    }
    if (self && dropButton && kind != Kind::Print && dropButton->window()->focusWidget() == dropButton)
        leaveArrow();
}

// To the control the user was typing in before the button took the focus,
// else to 打印: a visible place, never no control at all.
void PrintButton::leaveArrow()
{
    if (m_typingIn && m_typingIn->window() == m_button->window() && m_typingIn->isVisible() && m_typingIn->isEnabled())
        m_typingIn->setFocus(Qt::OtherFocusReason);
    else
        m_button->setFocus(Qt::OtherFocusReason);
}

QString PrintButton::buildReportJson()
{
    ControlCollection controls;
    if (auto *form = owner() ? qobject_cast<IFormSurface *>(owner()) : nullptr)
        controls = *form->formControls();

    JsonTextWriter json;
    json.beginObject();
    json.name(QStringLiteral("reportName"));
    json.value(m_reportName);
    json.name(QStringLiteral("detailDataUrl"));
    json.value(QStringLiteral("null"));
    json.name(QStringLiteral("reportNumber"));
    json.value(-1);

    json.name(QStringLiteral("masterFields"));
    json.beginArray();
    auto addMaster = [&](const QString &name, const QString &value) {
        if (m_action)
            m_action->addHeaderField(name, value, reportFieldWidth);
        json.beginObject();
        json.name(QStringLiteral("name"));
        json.value(name);
        json.name(QStringLiteral("dataField"));
        json.value(QStringLiteral("headerfield1"));
        json.name(QStringLiteral("value"));
        json.value(value);
        json.endObject();
    };
    DataGrid *grid = nullptr;
    for (Control *control : qAsConst(controls)) {
        if (auto *found = qobject_cast<DataGrid *>(control)) {
            if (!grid)
                grid = found;
            continue;
        }
        auto *edit = qobject_cast<TextEditBase *>(control);
        if (edit && !edit->get_ReportField().isEmpty())
            addMaster(edit->get_ReportField(), edit->get_Text());
    }
    const bool noAppendHeader = m_appendHeader.userType() == QMetaType::QString && m_appendHeader.toString().isEmpty();
    if (!noAppendHeader) {
        const QVariantMap extra = m_appendHeader.toMap();
        for (auto it = extra.cbegin(); it != extra.cend(); ++it)
            addMaster(it.key(), it.value().toString());
    }
    json.endArray();

    if (grid) {
        writeDetailPart(json, grid);
    } else {
        FileUtils::deleteFile(AppFiles::appFilePath(QStringLiteral("data/table_m.cds")));
        json.name(QStringLiteral("detailFields"));
        json.beginArray();
        json.endArray();
        json.name(QStringLiteral("detailData"));
        json.beginObject();
        json.name(QStringLiteral("itemCount"));
        json.value(0);
        json.name(QStringLiteral("itemList"));
        json.beginArray();
        json.endArray();
        json.endObject();
    }
    json.endObject();
    return json.text();
}

void PrintButton::writeDetailPart(JsonTextWriter &json, DataGrid *grid)
{
    const int columnCount = grid->get_ColumnCount();
    const QVariantList rows = grid->saveData();
    if (m_action) {
        for (int i = 0; i < columnCount; ++i) {
            const Column *column = grid->leafColumn(i);
            if (!column || !column->get_IsVisible() || column->get_DataField().isEmpty())
                continue;
            const QString name
                = column->get_ReportField().isEmpty() ? column->get_Caption() : column->get_ReportField();
            m_action->addDetailField(name, column->get_DataField(), reportFieldWidth,
                qobject_cast<const NumberColumn *>(column) != nullptr, fixedDecimals(column), totalText(column, rows));
        }
    }

    QSet<QString> checkKeys;
    json.name(QStringLiteral("detailFields"));
    json.beginArray();
    for (int i = 0; i < columnCount; ++i) {
        const Column *column = grid->leafColumn(i);
        const QString key = column ? column->fieldKey() : QString();
        if (key.isEmpty())
            continue;
        if (qobject_cast<const CheckBoxColumn *>(column))
            checkKeys.insert(key);
        json.beginObject();
        json.name(QStringLiteral("name"));
        json.value(column->get_ReportField().isEmpty() ? column->get_Caption() : column->get_ReportField());
        json.name(QStringLiteral("dataField"));
        json.value(key);
        json.name(QStringLiteral("size"));
        json.value(reportFieldWidth);
        const QString type = valueType(column);
        if (!type.isEmpty()) {
            json.name(QStringLiteral("type"));
            json.value(type);
        }
        if (fixedDecimals(column) >= 0) {
            json.name(QStringLiteral("decimals"));
            json.value(fixedDecimals(column));
        }
        json.endObject();
    }
    json.endArray();

    json.reserve(rows.size() * 64);
    json.name(QStringLiteral("detailData"));
    json.beginObject();
    json.name(QStringLiteral("itemCount"));
    json.value(rows.size());
    json.name(QStringLiteral("itemList"));
    json.beginArray();
    for (const QVariant &row : rows) {
        const QVariantMap map = row.toMap();
        json.beginObject();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            json.name(it.key());
            json.value(checkKeys.contains(it.key()) ? checkText(it.value()) : valueText(it.value()));
        }
        json.endObject();
    }
    json.endArray();
    json.endObject();
}
