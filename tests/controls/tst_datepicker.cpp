/*
 * Tests a DatePicker control that is published to a script engine as "dp". The tests check its
 * month and lunar labels, the fit of the big day label and its side labels under a chosen locale
 * and font, where days land in the day table, which actions raise Change events, per-date colours,
 * and dates before the year list. Most tests build the picker through newPicker, which records its
 * widget so that cleanup deletes it and clears the script log after every test function. Checks
 * reach the picker through its accessors (labelText, yearBox, monthBox, dayTable) and through
 * child widgets looked up by object name.
 */
#include "controls/datepicker.h"

#include "shownform.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableWidget>
#include <QTest>

class TestDatePicker : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void infoLabels_data();
    void infoLabels();
    void bigDayShowsWholeNumber_data();
    void bigDayShowsWholeNumber();
    void dayPlacement_data();
    void dayPlacement();
    void changeOnlyFromUser();
    void colouredDays();
    void sixWeekMonthShowsItsLastWeekAndToday();
    void outOfRangeDate();

private:
    // The picker is published as "dp" before anything else, so scripts evaluated later can reach
    // it. The form may be null. The date string is parsed as ISO. Its widget is recorded at once
    // so cleanup deletes it even when a check fails later in the test.
    DatePicker *newPicker(const QString &date, Form *form = nullptr)
    {
        auto *picker = m_fx.publish(new DatePicker, QStringLiteral("dp"));
        picker->setOwner(form);
        m_widgets << picker->widget();
        picker->setDate(QDate::fromString(date, Qt::ISODate));
        picker->ensureInitialized();
        return picker;
    }
    // Scans from row 1 because row 0 holds the weekday headers, and cells are matched by their
    // text against the day number. It returns the first match in top-down, left-to-right order.
    // When no cell matches it returns null and leaves the out-parameters untouched.
    static QTableWidgetItem *findDay(QTableWidget *table, int day, int *row = nullptr, int *column = nullptr)
    {
        for (int r = 1; r < table->rowCount(); ++r) {
            for (int c = 0; c < table->columnCount(); ++c) {
                QTableWidgetItem *item = table->item(r, c);
                if (item && item->text() == QString::number(day)) {
                    if (row)
                        *row = r;
                    if (column)
                        *column = c;
                    return item;
                }
            }
        }
        return nullptr;
    }

    ScriptFixture m_fx;
    // These are guarded pointers, so a widget already destroyed elsewhere (for example with a
    // deleted form) reads as null, and deleting null does nothing.
    QList<QPointer<QWidget>> m_widgets;
};

void TestDatePicker::initTestCase()
{
    // The class is registered on the fixture's engine so that script code can use it.
    ScriptClasses::registerScriptClass<DatePicker>(&m_fx.engine, "DatePicker");
}

void TestDatePicker::cleanup()
{
    // Qt Test runs cleanup after every test function, so each test starts with no leftover widgets
    // and an empty log.
    for (const QPointer<QWidget> &widget : qAsConst(m_widgets))
        delete widget.data();
    m_widgets.clear();
    m_fx.clearLog();
}

// An empty lunarYear marks a row whose lunar labels are not checked, only the month, day, year box
// and month box.
void TestDatePicker::infoLabels_data()
{
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("month");
    QTest::addColumn<QString>("lunarYear");
    QTest::addColumn<QString>("lunarDay");

    QTest::newRow("lunar new year 1984") << "1984-02-02"
                                         << "2月闰"
                                         << "农历甲子年[鼠]"
                                         << "正月初一";
    // Leap-month years: the leap month reads as its month with "(闰)", the
    // months around it as themselves. "闰" after a February is the solar
    // month's length (29 days), not a lunar leap month.
    QTest::newRow("second month of 2023") << "2023-02-20"
                                          << "2月平"
                                          << "农历癸卯年[兔]"
                                          << "二月初一";
    QTest::newRow("into the leap second month") << "2023-03-22"
                                                << "3月大"
                                                << "农历癸卯年[兔]"
                                                << "二月(闰)初一";
    QTest::newRow("last day of the leap month") << "2023-04-19"
                                                << "4月小"
                                                << "农历癸卯年[兔]"
                                                << "二月(闰)廿九";
    QTest::newRow("the day after the leap month") << "2023-04-20"
                                                  << "4月小"
                                                  << "农历癸卯年[兔]"
                                                  << "三月初一";
    QTest::newRow("leap tenth month of 1984") << "1984-11-23"
                                              << "11月小"
                                              << "农历甲子年[鼠]"
                                              << "十月(闰)初一";
    QTest::newRow("after the leap tenth month") << "1984-12-22"
                                                << "12月大"
                                                << "农历甲子年[鼠]"
                                                << "十一月初一";
    // The century rule: 2000 is a leap year, so its February has 29 days, while 1900 is not, so
    // its February has 28. The month label must tell the two apart.
    QTest::newRow("February 2000") << "2000-02-10"
                                   << "2月闰" << QString() << QString();
    QTest::newRow("February 1900") << "1900-02-10"
                                   << "2月平" << QString() << QString();
    // April (30 days) and July (31 days) cover the two remaining month lengths.
    QTest::newRow("April") << "2026-04-10"
                           << "4月小" << QString() << QString();
    QTest::newRow("July") << "2026-07-10"
                          << "7月大" << QString() << QString();
}

void TestDatePicker::infoLabels()
{
    QFETCH(QString, date);
    QFETCH(QString, month);
    QFETCH(QString, lunarYear);
    QFETCH(QString, lunarDay);

    DatePicker *picker = newPicker(date);
    QCOMPARE(picker->labelText("datePickerMonthLabel"), month);
    // The day label is the bare day number, with no leading zero.
    QCOMPARE(picker->labelText("datePickerDayLabel"), QString::number(QDate::fromString(date, Qt::ISODate).day()));
    if (!lunarYear.isEmpty()) {
        QCOMPARE(picker->labelText("datePickerLunarYearLabel"), lunarYear);
        QCOMPARE(picker->labelText("datePickerLunarDayLabel"), lunarDay);
    }
    // The year box shows the first four characters of the ISO date. The month box index is
    // zero-based: "2023-03-22" gives "03", which gives index 2.
    QCOMPARE(picker->yearBox()->currentText(), date.left(4));
    QCOMPARE(picker->monthBox()->currentIndex(), date.mid(5, 2).toInt() - 1);
}

void TestDatePicker::bigDayShowsWholeNumber_data()
{
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<int>("pointSize");

    // The widest lunar and weekday texts stand beside the day.
    QTest::newRow("1") << "2026-12-01"
                       << "zh_CN" << 10;
    QTest::newRow("10") << "2026-12-10"
                        << "zh_CN" << 10;
    QTest::newRow("28, lunar leap month") << "2025-07-28"
                                          << "zh_CN" << 10;
    QTest::newRow("31") << "2026-12-31"
                        << "zh_CN" << 10;
    QTest::newRow("outside the lunar table") << "1899-12-30"
                                             << "zh_CN" << 10;
    QTest::newRow("Wednesday in English") << "2026-12-30"
                                          << "en_US" << 10;
    QTest::newRow("12-point font") << "2026-12-30"
                                   << "zh_CN" << 12;
    QTest::newRow("September in English") << "2026-09-23"
                                          << "en_US" << 10;
}

void TestDatePicker::bigDayShowsWholeNumber()
{
    QFETCH(QString, date);
    QFETCH(QString, locale);
    QFETCH(int, pointSize);

    // As the program runs: its locale and its 10-point font.
    const QFont testFont = QApplication::font();
    // The guard restores the C locale and the original font when the function returns, including
    // the early return of a failed check.
    const auto restore = qScopeGuard([testFont] {
        QLocale::setDefault(QLocale::c());
        QApplication::setFont(testFont);
    });
    QApplication::setFont(QFont(QStringLiteral("WenQuanYi Micro Hei"), pointSize));
    QLocale::setDefault(QLocale(locale));
    DatePicker *picker = newPicker(date);
    // The week label must be the locale's full day name for the date's weekday.
    QCOMPARE(picker->labelText("datePickerWeekLabel"),
        QLocale(locale).dayName(QDate::fromString(date, Qt::ISODate).dayOfWeek()));
    picker->widget()->show();
    QVERIFY(QTest::qWaitForWindowExposed(picker->widget()));
    const auto *day = picker->widget()->findChild<QLabel *>(QStringLiteral("datePickerDayLabel"));
    QVERIFY(day);
    QCOMPARE(day->text(), QString::number(QDate::fromString(date, Qt::ISODate).day()));
    // boundingRect gives the rectangle the number needs when laid out in the label's contents
    // rectangle with its alignment. If that rectangle reaches outside, the number would be
    // clipped.
    const QRect drawn = day->fontMetrics().boundingRect(day->contentsRect(), int(day->alignment()), day->text());
    QVERIFY2(day->contentsRect().contains(drawn),
        qPrintable(QStringLiteral("%1 wide, text needs %2").arg(day->contentsRect().width()).arg(drawn.width())));
    // The side texts keep their room too.
    const QWidget *panel = day->parentWidget();
    // Every label must lie inside the panel. A word-wrapped label must need no more height than it
    // has at its width. Any other label must be at least as wide as its text.
    for (const QLabel *label : panel->findChildren<QLabel *>()) {
        QVERIFY2(panel->rect().contains(label->geometry()), qPrintable(label->objectName()));
        if (label == day)
            continue;
        if (label->wordWrap()) {
            QVERIFY2(label->heightForWidth(label->width()) <= label->height(), qPrintable(label->objectName()));
            continue;
        }
        QVERIFY2(label->width() >= label->fontMetrics().horizontalAdvance(label->text()),
            qPrintable(label->objectName() + QLatin1Char(' ') + label->text()));
    }
}

// A month over six weeks keeps its last week inside the panel, and today's
// cell stands out from the other days.
void TestDatePicker::sixWeekMonthShowsItsLastWeekAndToday()
{
    // August 2026 starts on a Saturday: with Monday first it spans six weeks.
    DatePicker *picker = newPicker(QStringLiteral("2026-08-01"));
    // Monday-first is set after the picker is built, so refresh is called to rebuild the table
    // before it is shown.
    picker->set_IsMondayFirst(true);
    picker->refresh();
    picker->widget()->show();
    QVERIFY(QTest::qWaitForWindowExposed(picker->widget()));
    QTableWidget *table = picker->dayTable();
    int row = 0;
    QVERIFY(findDay(table, 31, &row));
    // Worked out: 1 August 2026 is a Saturday, which is column 5 with Monday first, so the first
    // week row holds days 1 and 2. Rows 2 to 5 hold days 3 to 30, and day 31 lands in row 6, below
    // header row 0.
    QCOMPARE(row, 6);
    const QWidget *panel = table->parentWidget();
    QVERIFY2(panel->rect().contains(table->geometry()),
        qPrintable(
            QStringLiteral("table bottom %1, panel height %2").arg(table->geometry().bottom()).arg(panel->height())));
    // The last week's first cell must lie within the viewport, not scrolled out of view or cut off
    // at the bottom.
    const QRect lastWeek = table->visualItemRect(table->item(row, 0));
    QVERIFY2(lastWeek.height() > 0 && lastWeek.bottom() < table->viewport()->height(),
        qPrintable(QStringLiteral("last week at %1..%2 of %3")
                       .arg(lastWeek.top())
                       .arg(lastWeek.bottom())
                       .arg(table->viewport()->height())));

    const QDate today = QDate::currentDate();
    // Moves to the first day of the current month. For example, on the 17th, addDays(-16) gives
    // the 1st.
    picker->setDate(today.addDays(-today.day() + 1));
    picker->refresh();
    QTableWidgetItem *todayItem = findDay(table, today.day());
    QVERIFY(todayItem);
    QVERIFY(todayItem->font().bold());
    // The day compared against is the 1st, or the 2nd when today is the 1st, so it is never today
    // itself.
    QVERIFY(!findDay(table, today.day() == 1 ? 2 : 1)->font().bold());
}

// row and column locate day 1, rows is the table's whole row count including the header row, and
// firstHeader is the text in header cell (0, 0).
void TestDatePicker::dayPlacement_data()
{
    QTest::addColumn<QString>("date");
    QTest::addColumn<bool>("mondayFirst");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("firstHeader");

    // February 2026 begins on a Sunday and has 28 days; March 2026 too, with 31.
    QTest::newRow("four weeks, Sunday first") << "2026-02-14" << false << 1 << 0 << 7 << "日";
    QTest::newRow("Sunday start, Monday first") << "2026-02-14" << true << 1 << 6 << 6 << "一";
    QTest::newRow("five week rows") << "2026-03-14" << false << 1 << 0 << 6 << "日";
    // August 2026 begins on a Saturday: six week rows.
    QTest::newRow("six week rows") << "2026-08-14" << false << 1 << 6 << 7 << "日";
    QTest::newRow("six week rows, Monday first") << "2026-08-14" << true << 1 << 5 << 7 << "一";
}

void TestDatePicker::dayPlacement()
{
    QFETCH(QString, date);
    QFETCH(bool, mondayFirst);
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(int, rows);
    QFETCH(QString, firstHeader);

    // Built without newPicker, so without ensureInitialized. Monday-first is set before the date,
    // so no refresh is needed to see its effect.
    auto *picker = m_fx.publish(new DatePicker, QStringLiteral("dp"));
    m_widgets << picker->widget();
    picker->set_IsMondayFirst(mondayFirst);
    picker->setDate(QDate::fromString(date, Qt::ISODate));
    QTableWidget *table = picker->dayTable();
    int r = -1;
    int c = -1;
    QVERIFY(findDay(table, 1, &r, &c));
    QCOMPARE(r, row);
    QCOMPARE(c, column);
    QCOMPARE(table->rowCount(), rows);
    QCOMPARE(table->item(0, 0)->text(), firstHeader);
    // The Sunday header sits in column 6 when Monday comes first, and in column 0 otherwise.
    QCOMPARE(table->item(0, mondayFirst ? 6 : 0)->text(), QStringLiteral("日"));
    // The current cell is the one for day 14, the day of the date that was set.
    QCOMPARE(table->currentItem(), findDay(table, 14));
}

void TestDatePicker::changeOnlyFromUser()
{
    Form *form = m_fx.newForm();
    DatePicker *picker = newPicker(QStringLiteral("2026-03-14"), form);
    m_fx.eval(QStringLiteral("dp.add_Change(null, function(s) { log.push('change ' + (s === dp)); });"
                             "form.add_Change(null, function() { log.push('form'); });"));

    // A date set from script raises no Change on the picker or the form.
    m_fx.eval(QStringLiteral("dp.setDate('2026-04-20');"));
    QCOMPARE(m_fx.log(), QStringList());
    QCOMPARE(picker->getDate().toDate(), QDate(2026, 4, 20));

    // Re-selecting the current year and month, clicking the current day, and clicking header cell
    // (0, 0) leave the date as it was, and none of them raises an event.
    emit picker->yearBox()->activated(picker->yearBox()->currentIndex());
    emit picker->monthBox()->activated(picker->monthBox()->currentIndex());
    int row = 0;
    int column = 0;
    findDay(picker->dayTable(), 20, &row, &column);
    emit picker->dayTable()->cellClicked(row, column);
    emit picker->dayTable()->cellClicked(0, 0);
    QCOMPARE(m_fx.log(), QStringList());

    findDay(picker->dayTable(), 3, &row, &column);
    emit picker->dayTable()->cellClicked(row, column);
    QCOMPARE(picker->getDate().toDate(), QDate(2026, 4, 3));
    // A user click that changes the day raises the picker's Change first, with the picker as
    // sender, and then the form's Change.
    QCOMPARE(m_fx.log().join(','), QStringLiteral("change true,form"));

    m_fx.clearLog();
    picker->widget()->findChild<QPushButton *>(QStringLiteral("datePickerRightButton"))->click();
    // The arrow buttons move by one month and keep the day: 3 April becomes 3 May.
    QCOMPARE(picker->getDate().toDate(), QDate(2026, 5, 3));
    picker->widget()->findChild<QPushButton *>(QStringLiteral("datePickerLeftButton"))->click();
    // Index 2028 - 1900 = 128 selects 2028, which holds only if the year box lists one year per
    // entry starting at 1900. Month index 1 is February.
    emit picker->yearBox()->activated(2028 - 1900);
    emit picker->monthBox()->activated(1);
    QCOMPARE(picker->getDate().toDate(), QDate(2028, 2, 3));
    // There are four changes: right (5 May), left (3 April), year (3 April 2028) and month (3
    // February 2028).
    QCOMPARE(m_fx.log().count(QStringLiteral("change true")), 4);
    // 2028 is a leap year, so its February carries the same 29-day mark as February 2000 in
    // infoLabels.
    QCOMPARE(picker->labelText("datePickerMonthLabel"), QStringLiteral("2月闰"));
    delete form;
}

void TestDatePicker::colouredDays()
{
    DatePicker *picker = newPicker(QStringLiteral("2026-03-14"));
    m_fx.eval(QStringLiteral("dp.setElementColor('2026-03-05', 'red'); dp.setElementColor('2026-04-09', '#0000ff');"
                             "dp.setElementColor('', 'red'); dp.setElementColor('2026-03-06', '');"));
    // Only the shown month's colour applies. The April entry leaves day 9 uncoloured, and the
    // entries with an empty date or an empty colour leave day 6 with no brush.
    QCOMPARE(findDay(picker->dayTable(), 5)->foreground().color(), QColor(Qt::red));
    QVERIFY(findDay(picker->dayTable(), 9)->foreground().color() != QColor(Qt::blue));
    QCOMPARE(findDay(picker->dayTable(), 6)->foreground().style(), Qt::NoBrush);

    picker->widget()->findChild<QPushButton *>(QStringLiteral("datePickerRightButton"))->click();
    // After moving to April, the stored April colour shows, and day 5 has no brush, so a colour
    // belongs to its exact date, not to a day number.
    QCOMPARE(findDay(picker->dayTable(), 9)->foreground().color(), QColor(Qt::blue));
    QCOMPARE(findDay(picker->dayTable(), 5)->foreground().style(), Qt::NoBrush);
}

void TestDatePicker::outOfRangeDate()
{
    DatePicker *picker = newPicker(QStringLiteral("1900-01-20"));
    picker->widget()->findChild<QPushButton *>(QStringLiteral("datePickerLeftButton"))->click();
    // One month back from 20 January 1900 gives 20 December 1899. That year has no entry in the
    // year box, so its index is -1, and the lunar year label shows its frame with nothing filled
    // in.
    QCOMPARE(picker->getDate().toDate(), QDate(1899, 12, 20));
    QCOMPARE(picker->yearBox()->currentIndex(), -1);
    QCOMPARE(picker->labelText("datePickerLunarYearLabel"), QStringLiteral("农历年[]"));
    // An empty string and an unparsable string both leave the date as it was.
    m_fx.eval(QStringLiteral("dp.setDate(''); dp.setDate('not a date');"));
    QCOMPARE(picker->getDate().toDate(), QDate(1899, 12, 20));
}

QTEST_MAIN(TestDatePicker)
#include "tst_datepicker.moc"
