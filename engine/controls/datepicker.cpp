/*
 * Builds and runs an always-open month calendar: a top bar with arrow buttons and year and month
 * boxes, an info panel with the month, weekday, day number and lunar date, and a seven-by-seven
 * table whose first row names the weekdays. m_date is the state everything is drawn from. Buttons,
 * boxes, keys, clicks and setDate change it, then refresh rebuilds the whole view or
 * updateInfoLabels redraws the panel. User moves also go through raiseChange to scripts and the
 * owning form. The constructor builds the widgets empty; initialize fills them from today's date.
 */
#include "controls/datepicker.h"

#include "core/scriptconversion.h"
#include "ui/form.h"
#include "utils/dateutils.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPalette>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The year box holds exactly these years, so a box index is always year minus kFirstYear; a date
// outside them has no entry to select.
const int kFirstYear = 1900;
const int kLastYear = 2100;
// Key format of m_dayColors, so a colour matches its day whatever form of date the script passed.
const char kDateKey[] = "yyyy-MM-dd";

// Sets both a true dynamic property and the object name to name, so a style sheet can select the
// widget either way, and labelText can find it by name.
template <typename T>
T *styled(T *widget, const char *name)
{
    widget->setProperty(name, true);
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// The fixed heights below, 30 + 85 + 160 = 275, fit the main widget's 280.
QWidget *fixedWidget(const char *name, int width, int height)
{
    QWidget *widget = styled(new QWidget, name);
    widget->setFixedSize(width, height);
    return widget;
}

} // namespace

// Members are initialised in declaration order: m_mainWidget comes before m_mainLayout in the
// class, so the layout is given a live parent.
DatePicker::DatePicker()
    : m_mainWidget(fixedWidget("datePickerMainWidget", 220, 280))
    , m_topWidget(fixedWidget("datePickerTopWidget", 220, 30))
    , m_middleWidget(fixedWidget("datePickerMiddleWidget", 220, 85))
    , m_bottomWidget(fixedWidget("datePickerBottomWidget", 220, 160))
    , m_mainLayout(new QVBoxLayout(m_mainWidget))
    , m_date(QDate::currentDate())
{
    setWidget(m_mainWidget);
    m_mainLayout->setContentsMargins(0, 0, 0, 0);
    m_mainLayout->setSpacing(0);
    m_mainLayout->addWidget(m_topWidget);
    m_mainLayout->addWidget(m_middleWidget);
    m_mainLayout->addWidget(m_bottomWidget);
    // buildTopBar reads the main widget's locale and buildDayTable the bottom panel's fixed
    // height, both set by now.
    buildTopBar();
    buildInfoPanel();
    buildDayTable();
}

DatePicker::~DatePicker() = default;

void DatePicker::initialize()
{
    refresh();
}

void DatePicker::buildTopBar()
{
    auto *right = styled(new QPushButton(QStringLiteral("→")), "datePickerRightButton");
    right->setFixedSize(20, 20);
    auto *left = styled(new QPushButton(QStringLiteral("←")), "datePickerLeftButton");
    left->setFixedSize(20, 20);
    // 201 entries, from 1900 to 2100.
    m_yearBox = styled(new QComboBox, "datePickerYearBox");
    m_yearBox->setFixedWidth(65);
    for (int year = kFirstYear; year <= kLastYear; ++year)
        m_yearBox->addItem(QString::number(year));
    m_monthBox = styled(new QComboBox, "datePickerMonthBox");
    m_monthBox->setFixedWidth(65);
    // The application's locale, not the system's: the names match the
    // language of the interface.
    const QLocale locale = m_mainWidget->locale();
    for (int month = 1; month <= 12; ++month)
        m_monthBox->addItem(locale.monthName(month, QLocale::ShortFormat));

    auto *layout = new QHBoxLayout(m_topWidget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addStretch(100);
    layout->addWidget(left);
    layout->addWidget(m_yearBox);
    layout->addWidget(m_monthBox);
    layout->addWidget(right);
    layout->addStretch(100);
    connect(left, &QPushButton::clicked, this, &DatePicker::onLeftButtonClicked);
    connect(right, &QPushButton::clicked, this, &DatePicker::onRightButtonClicked);
    // activated: only the user's choices move the date, not index changes of a refresh.
    connect(m_yearBox, QOverload<int>::of(&QComboBox::activated), this, &DatePicker::onYearBoxChanged);
    connect(m_monthBox, QOverload<int>::of(&QComboBox::activated), this, &DatePicker::onMonthBoxChanged);
}

void DatePicker::buildInfoPanel()
{
    m_monthLabel = styled(new QLabel, "datePickerMonthLabel");
    m_weekLabel = styled(new QLabel, "datePickerWeekLabel");
    m_dayLabel = styled(new QLabel, "datePickerDayLabel");
    m_lunarYearLabel = styled(new QLabel, "datePickerLunarYearLabel");
    m_lunarDayLabel = styled(new QLabel, "datePickerLunarDayLabel");
    QFont font = m_dayLabel->font();
    font.setPointSize(40);
    m_dayLabel->setFont(font);
    // The lunar texts are the widest of the panel: where room is short they
    // take two lines rather than squeezing the day number or the weekday.
    m_lunarYearLabel->setWordWrap(true);
    m_lunarDayLabel->setWordWrap(true);

    auto *layout = new QGridLayout(m_middleWidget);
    layout->setContentsMargins(5, 0, 5, 0);
    layout->setHorizontalSpacing(5);
    layout->setVerticalSpacing(0);
    layout->setColumnStretch(1, 100);
    layout->addWidget(m_monthLabel, 0, 0, 1, 1, Qt::AlignBottom);
    layout->addWidget(m_weekLabel, 1, 0, 1, 1);
    layout->addWidget(m_dayLabel, 0, 1, 2, 1, Qt::AlignCenter);
    layout->addWidget(m_lunarYearLabel, 0, 2, 1, 1, Qt::AlignBottom);
    layout->addWidget(m_lunarDayLabel, 1, 2, 1, 1);
}

void DatePicker::buildDayTable()
{
    m_dayTable = styled(new QTableWidget(7, 7), "datePickerTableWidget");
    // The table fits inside its panel and the panel's margins, or the last
    // week of a six-week month is cut off.
    m_dayTable->setFixedHeight(m_bottomWidget->height() - 2 * 2);
    m_dayTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_dayTable->setSelectionMode(QAbstractItemView::SingleSelection);
    m_dayTable->horizontalHeader()->hide();
    m_dayTable->verticalHeader()->hide();
    m_dayTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_dayTable->verticalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // Rows share the height; the font's own minimum would make seven rows
    // taller than the table and hide the last week.
    m_dayTable->verticalHeader()->setMinimumSectionSize(1);
    m_dayTable->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_dayTable->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_dayTable->setShowGrid(false);
    // The keyboard chooses a day too: Tab reaches the days, the arrows move
    // the chosen day (into the next or last month at the edges), and Page
    // Up and Page Down turn the month; Enter goes on to the owner.
    m_dayTable->setFocusPolicy(Qt::StrongFocus);
    m_dayTable->installEventFilter(this);
    // A light mark for the chosen day: days coloured by the script (dark
    // blue ones among them) stay readable on it.
    markKeyboard(false);
    // Tab leaves the days, as it leaves any other control.
    m_dayTable->setTabKeyNavigation(false);
    auto *layout = new QVBoxLayout(m_bottomWidget);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(0);
    layout->addWidget(m_dayTable, 0, Qt::AlignHCenter);
    connect(m_dayTable, &QTableWidget::cellClicked, this, &DatePicker::onTableCellClicked);
}

// Takes QDate::dayOfWeek numbering: 1 to 6 are Monday to Saturday, and anything else, 0 and 7
// included, is Sunday. refresh passes column + 1 (1 to 7) when Monday comes first and column (0 to
// 6) otherwise, so both orders name their columns right.
QString DatePicker::weekdayName(int weekday)
{
    static const QString names[] = { QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三"),
        QStringLiteral("四"), QStringLiteral("五"), QStringLiteral("六") };
    if (weekday >= 1 && weekday <= 6)
        return names[weekday - 1];
    return QStringLiteral("日");
}

QString DatePicker::monthLengthName(int year, int month)
{
    switch (month) {
    case 2:
        // February's mark says whether the year is leap; year > 0 keeps years before the common
        // era out of it.
        return QDate::isLeapYear(year) && year > 0 ? QStringLiteral("闰") : QStringLiteral("平");
    case 4:
    case 6:
    case 9:
    case 11:
        return QStringLiteral("小");
    default:
        return QStringLiteral("大");
    }
}

// Searches all descendants of the main widget by the object name styled gave them; an unknown name
// gives an empty string.
QString DatePicker::labelText(const char *name) const
{
    const auto *label = m_mainWidget->findChild<QLabel *>(QLatin1String(name));
    return label ? label->text() : QString();
}

void DatePicker::refresh()
{
    // clear drops every item, weekday row included; the row count goes back to seven in case the
    // last month used only six.
    m_dayTable->clear();
    m_dayTable->setRowCount(7);
    // Setting the indices this way raises no activated signal, so a refresh never moves the date
    // again.
    m_yearBox->setCurrentIndex(m_date.year() - kFirstYear);
    m_monthBox->setCurrentIndex(m_date.month() - 1);
    updateInfoLabels();

    for (int column = 0; column < 7; ++column) {
        auto *item = new QTableWidgetItem(weekdayName(m_mondayFirst ? column + 1 : column));
        item->setTextAlignment(Qt::AlignCenter);
        item->setBackground(QColor(QStringLiteral("#e0e0e0")));
        m_dayTable->setItem(0, column, item);
    }

    // Days fill rows from 1 in order, moving down after the last column. Sunday first, a 31-day
    // month starting on Saturday puts the 1st in row 1, column 6, and the 30th and 31st in row 6.
    const QDate first(m_date.year(), m_date.month(), 1);
    const int days = first.daysInMonth();
    int row = 1;
    for (int day = 1; day <= days; ++day) {
        const QDate date(m_date.year(), m_date.month(), day);
        const int column = m_mondayFirst ? date.dayOfWeek() - 1 : date.dayOfWeek() % 7;
        auto *item = new QTableWidgetItem(QString::number(day));
        item->setTextAlignment(Qt::AlignCenter);
        const auto colour = m_dayColors.constFind(date.toString(QLatin1String(kDateKey)));
        if (colour != m_dayColors.constEnd())
            item->setForeground(QColor(*colour));
        // Today is bold on pale yellow whichever month and day are chosen.
        if (date == QDate::currentDate()) {
            QFont font = item->font();
            font.setBold(true);
            item->setFont(font);
            item->setBackground(QColor(0xff, 0xf0, 0xb3));
        }
        m_dayTable->setItem(row, column, item);
        if (day == m_date.day())
            m_dayTable->setCurrentItem(item);
        // day < days keeps row at the last row used rather than one past it.
        if (column == 6 && day < days)
            ++row;
    }
    // Only a month ending in row 5 drops the empty seventh row, so the stretched rows share the
    // height; one ending in row 4 or row 6 keeps all seven.
    if (row == 5)
        m_dayTable->setRowCount(6);
    m_mainWidget->update();
}

void DatePicker::updateInfoLabels()
{
    // Reads only m_date: onTableCellClicked uses this alone when the table already shows the right
    // month.
    m_monthLabel->setText(
        QStringLiteral("%1月%2").arg(m_date.month()).arg(monthLengthName(m_date.year(), m_date.month())));
    m_weekLabel->setText(m_mainWidget->locale().dayName(m_date.dayOfWeek(), QLocale::LongFormat));
    m_dayLabel->setText(QString::number(m_date.day()));
    reserveDayWidth();
    // A key missing from the lunar map reads as empty text in the labels.
    const QVariantMap lunar = DateUtils::dateToLunar(m_date).toMap();
    m_lunarYearLabel->setText(QStringLiteral("农历%1年[%2]")
                                  .arg(lunar.value(QStringLiteral("lunarYear")).toString(),
                                      lunar.value(QStringLiteral("lunarSX")).toString()));
    m_lunarDayLabel->setText(
        lunar.value(QStringLiteral("lunarMonth")).toString() + lunar.value(QStringLiteral("lunarDay")).toString());
}

void DatePicker::reserveDayWidth()
{
    // Measured in the font a skin may have given the label, for every day,
    // so that the panel does not shift from one day to the next.
    m_dayLabel->ensurePolished();
    const QFontMetrics metrics = m_dayLabel->fontMetrics();
    int width = 0;
    for (int day = 1; day <= 31; ++day) {
        const QString text = QString::number(day);
        // The drawn rectangle of a generous box catches glyphs that reach past their advance; the
        // wider of the two counts.
        const QRect drawn = metrics.boundingRect(QRect(0, 0, 1000, 1000), Qt::AlignCenter, text);
        width = qMax(width, qMax(metrics.horizontalAdvance(text), drawn.width()));
    }
    const QMargins margins = m_dayLabel->contentsMargins();
    // Contents margins on each side, plus the label's own margin, which applies on both sides.
    m_dayLabel->setMinimumWidth(width + margins.left() + margins.right() + 2 * m_dayLabel->margin());
}

// Scripts subscribe here to OnChange, which raiseChange emits.
void DatePicker::add_Change(const QScriptValue &receiver, const QScriptValue &function)
{
    connectScriptEvent(SIGNAL(OnChange(QScriptValue)), receiver, function);
}

void DatePicker::remove_Change(const QScriptValue &receiver, const QScriptValue &function)
{
    disconnectScriptEvent(SIGNAL(OnChange(QScriptValue)), receiver, function);
}

QVariant DatePicker::getDate() const
{
    return m_date;
}

// A date set by a script redraws the calendar but raises no change event, unlike the user's moves.
void DatePicker::setDate(const QVariant &value)
{
    if (value.toString().isEmpty())
        return;
    const QDate date = ScriptConversion::fromScript(value).toDate();
    // An unreadable date would leave the calendar with nothing to show.
    if (!date.isValid())
        return;
    m_date = date;
    refresh();
}

// The colour is stored even for another month, so refresh paints it when that month is shown; only
// a day in the shown month is painted at once.
void DatePicker::setElementColor(const QVariant &date, const QString &color)
{
    if (date.toString().isEmpty() || color.isEmpty())
        return;
    const QDate day = ScriptConversion::fromScript(date).toDate();
    if (!day.isValid())
        return;
    m_dayColors.insert(day.toString(QLatin1String(kDateKey)), color);
    if (day.year() != m_date.year() || day.month() != m_date.month())
        return;
    const QString text = QString::number(day.day());
    // Starting at row 1 skips the weekday names; each day number appears once, so the first match
    // is the day.
    for (int row = 1; row < m_dayTable->rowCount(); ++row) {
        for (int column = 0; column < 7; ++column) {
            QTableWidgetItem *item = m_dayTable->item(row, column);
            if (item && item->text() == text) {
                item->setForeground(QColor(color));
                return;
            }
        }
    }
}

// Scripts hear first, then the owner if it is a Form.
void DatePicker::raiseChange()
{
    emit OnChange(scriptValue());
    if (auto *form = qobject_cast<Form *>(owner()))
        form->raiseChange();
}

// Every move made by the user ends here. addMonths and addYears keep the day within the new month:
// the 31st of January plus a month is the last day of February.
void DatePicker::moveTo(const QDate &date)
{
    // Qt gives no date outside its calendar: the shown month then stays.
    if (!date.isValid())
        return;
    m_date = date;
    refresh();
    raiseChange();
}

void DatePicker::onLeftButtonClicked()
{
    moveTo(m_date.addMonths(-1));
}

void DatePicker::onRightButtonClicked()
{
    moveTo(m_date.addMonths(1));
}

void DatePicker::onYearBoxChanged(int index)
{
    // Index 124 is 2024; from 2020 the difference is 124 - 2020 + 1900 = 4. The 29th of February
    // 2020 then becomes the 29th of February 2024.
    const int difference = index - m_date.year() + kFirstYear;
    if (difference != 0)
        moveTo(m_date.addYears(difference));
}

void DatePicker::onMonthBoxChanged(int index)
{
    // Index 4 is May; from March the difference is 4 - 3 + 1 = 2.
    const int difference = index - m_date.month() + 1;
    if (difference != 0)
        moveTo(m_date.addMonths(difference));
}

// With the keyboard in the days the chosen day is marked strongly, as a
// focused button is framed; without it, lightly.
void DatePicker::markKeyboard(bool focused)
{
    QPalette palette = m_dayTable->palette();
    // Both groups alike, so the mark does not change with the window's activation, only with the
    // table's focus.
    for (QPalette::ColorGroup group : { QPalette::Active, QPalette::Inactive }) {
        palette.setColor(group, QPalette::Highlight, focused ? QColor(0x2f, 0x6f, 0xb0) : QColor(0xcc, 0xe4, 0xf7));
        palette.setColor(group, QPalette::HighlightedText, focused ? Qt::white : Qt::black);
    }
    m_dayTable->setPalette(palette);
}

bool DatePicker::eventFilter(QObject *watched, QEvent *event)
{
    // Focus events only change the mark and are passed on to the table.
    if (watched == m_dayTable && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        markKeyboard(event->type() == QEvent::FocusIn);
    if (watched == m_dayTable && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Keypad keeps the numeric pad's arrows; Shift is allowed through. Any other modifier
        // leaves the key to the table's own handling.
        if (key->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier))
            return false;
        switch (key->key()) {
        case Qt::Key_Left:
            // Each key goes through moveTo, so crossing a month's edge shows the new month and
            // raises a change.
            moveTo(m_date.addDays(-1));
            return true;
        case Qt::Key_Right:
            moveTo(m_date.addDays(1));
            return true;
        case Qt::Key_Up:
            moveTo(m_date.addDays(-7));
            return true;
        case Qt::Key_Down:
            moveTo(m_date.addDays(7));
            return true;
        case Qt::Key_PageUp:
            moveTo(m_date.addMonths(-1));
            return true;
        case Qt::Key_PageDown:
            moveTo(m_date.addMonths(1));
            return true;
        case Qt::Key_Home:
        case Qt::Key_End:
            // The table's own keys would mark a cell that is no day.
            return true;
        default:
            break;
        }
    }
    // Keys not handled here, Enter among them, reach the table; events of other watched objects go
    // to the base filter.
    if (watched == m_dayTable)
        return false;
    return Widget::eventFilter(watched, event);
}

void DatePicker::onTableCellClicked(int row, int column)
{
    QTableWidgetItem *item = m_dayTable->item(row, column);
    // Row 0 holds the weekday names, and cells of no day have no item.
    if (row == 0 || !item)
        return;
    const int day = item->text().toInt();
    // Clicking the chosen day again raises no change.
    if (day <= 0 || day == m_date.day())
        return;
    // The table is not rebuilt: its own click already marked the cell, so only the panel and the
    // day's colour are redrawn.
    m_date = QDate(m_date.year(), m_date.month(), day);
    const auto colour = m_dayColors.constFind(m_date.toString(QLatin1String(kDateKey)));
    if (colour != m_dayColors.constEnd())
        item->setForeground(QColor(*colour));
    updateInfoLabels();
    m_mainWidget->update();
    raiseChange();
}
