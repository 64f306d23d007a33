// The appointments screen: a month calendar of the members' orders that the
// shop keeps for a pick-up at the counter (自提) or brings to their door (送货).
// Every day shows its date and its appointments; the buttons step through the
// months, and a click on a day lists its appointments below the calendar.
// From the keyboard the arrows move the chosen day (across months too) and
// Enter lists its appointments; Tab stops at the chosen day only, so that
// the calendar is one stop, not thirty.
require("nimbo/common/shop.js");
require("nimbo/common/screens.js");

function AppointAction() {
    this.form = null;
    this.schedule = null;
    this.month = new Date();
    this.month.setDate(1);
    this.byDay = {};
    // The day chosen in the month shown, and each day's number button.
    this.day = new Date().getDate();
    this.dayButtons = [];
}

AppointAction.prototype.loadMonth = function () {
    var first = new Date(this.month.getFullYear(), this.month.getMonth(), 1);
    var next = new Date(this.month.getFullYear(), this.month.getMonth() + 1, 1);
    var db = Shop.openDb();
    var rows = db.select("select day, time, customer, service from appointments "
        + "where day >= @first and day < @next order by day, time",
        [{ name: "@first", value: Shop.dayText(first) }, { name: "@next", value: Shop.dayText(next) }]);
    db.free();
    this.byDay = {};
    for (var i = 0; i < rows.length; i++) {
        var list = this.byDay[rows[i].day] || (this.byDay[rows[i].day] = []);
        list.push(rows[i]);
    }
    return rows.length;
};

AppointAction.prototype.makeDay = function (date) {
    var key = Shop.dayText(date);
    var item = new ScheduleItem();
    item.Margin = 4;
    item.Tag = key;
    var column = new VPanel();
    column.Spacing = 2;
    column.VAlign = VAlign.Top;
    column.HAlign = HAlign.Stretch;
    var day = this.makeDayButton(date);
    column.addControl(day);
    var orders = this.byDay[key] || [];
    for (var i = 0; i < orders.length; i++) {
        var line = new Label();
        // The calendar ends a line that is wider than its day in "…"; the
        // hint and the day's detail show it whole.
        var whole = orders[i].time + " " + orders[i].customer + " " + orders[i].service;
        line.Text = whole;
        line.Hint = whole;
        line.TextColor = "#1f5fa8";
        column.addControl(line);
    }
    item.addControl(column);
    var self = this;
    item.add_Click(this, function (sender) { self.choose(date.getDate(), true); });
    return item;
};

// The day's number, a button the keyboard can stand on.
AppointAction.prototype.makeDayButton = function (date) {
    var self = this;
    var button = new Button();
    button.Name = "day" + date.getDate();
    button.Text = String(date.getDate());
    button.Tag = Shop.dayText(date);
    button.Width = 34;
    button.add_Click(this, function (sender) { self.choose(date.getDate(), true); });
    button.add_KeyDown(this, function (sender, e) {
        if (self.dayKey(e.Key))
            e.Handled = true;
    });
    this.dayButtons[date.getDate()] = button;
    return button;
};

AppointAction.KEYS = { left: 0x01000012, up: 0x01000013, right: 0x01000014, down: 0x01000015,
    enter: 0x01000004, keypadEnter: 0x01000005, tab: 0x01000001, backtab: 0x01000002 };

// Arrows move the chosen day by a day or a week, Enter lists its appointments;
// Tab and Shift+Tab go on to the month buttons, the page's other stops.
// True when the key was taken.
AppointAction.prototype.dayKey = function (key) {
    var keys = AppointAction.KEYS;
    var steps = {};
    steps[keys.left] = -1;
    steps[keys.right] = 1;
    steps[keys.up] = -7;
    steps[keys.down] = 7;
    if (steps[key] !== undefined) {
        var to = new Date(this.month.getFullYear(), this.month.getMonth(), this.day + steps[key]);
        if (to.getMonth() != this.month.getMonth() || to.getFullYear() != this.month.getFullYear()) {
            this.day = to.getDate();
            this.month = new Date(to.getFullYear(), to.getMonth(), 1);
            this.refresh();
        }
        this.choose(to.getDate(), false);
        return true;
    }
    if (key == keys.enter || key == keys.keypadEnter) {
        this.choose(this.day, true);
        return true;
    }
    if (key == keys.tab) {
        this.previous.focus();
        return true;
    }
    if (key == keys.backtab) {
        this.next.focus();
        return true;
    }
    return false;
};

// Marks the day as chosen and gives it the keyboard; listed, its
// appointments show below the calendar.
AppointAction.prototype.choose = function (day, list) {
    var before = this.dayButtons[this.day];
    if (before)
        before.BackColor = "";
    this.day = day;
    var button = this.dayButtons[day];
    if (!button)
        return;
    button.BackColor = "#bcd4f0";
    button.focus();
    if (list)
        this.showDay(button.Tag);
};

AppointAction.prototype.refresh = function () {
    var count = this.loadMonth();
    this.title.Text = this.month.getFullYear() + " 年 " + (this.month.getMonth() + 1) + " 月  共 " + count + " 个预约";
    var schedule = this.schedule;
    schedule.Date = this.month;
    // The chosen day stays in the month shown (31 becomes 30 in a month of 30).
    this.day = Math.min(this.day, schedule.ItemCount);
    this.dayButtons = [];
    for (var d = 1; d <= schedule.ItemCount; d++)
        schedule.addScheduleItem(this.makeDay(new Date(this.month.getFullYear(), this.month.getMonth(), d)));
    schedule.refresh();
    this.choose(this.day, false);
    this.detail.Text = "点击日期或用方向键选日期、按 Enter 查看当天的自提和送货";
};

AppointAction.prototype.showDay = function (key) {
    var orders = this.byDay[key] || [];
    if (orders.length === 0) {
        this.detail.Text = key + "  没有自提或送货";
        return;
    }
    var parts = [];
    for (var i = 0; i < orders.length; i++)
        parts.push(orders[i].time + " " + orders[i].customer + "（" + orders[i].service + "）");
    this.detail.Text = key + "  " + parts.join("，");
};

AppointAction.prototype.step = function (months) {
    this.month = new Date(this.month.getFullYear(), this.month.getMonth() + months, 1);
    this.refresh();
};

AppointAction.prototype.executeMDI = function () {
    if (ShopScreens.refuse("appointments"))
        return null;
    var form = Shop.newForm("appointForm", "预约", 900, 600);

    var main = new VPanel();
    main.Margin = 12;
    main.Spacing = 8;

    var bar = new ToolBar();
    // Full strength: a faded bar reads as one that is switched off.
    bar.Opcity = 1;
    bar.BackgroundOpcity = 255;
    var previous = new Button();
    previous.Name = "previousMonthButton";
    previous.Text = "上月 Alt+&P";
    previous.BackColor = "#e6edf5";
    bar.addControl(previous);
    this.title = new Label();
    this.title.Name = "monthLabel";
    this.title.FontSize = 14;
    this.title.Width = 300;
    bar.addControl(this.title);
    var next = new Button();
    next.Name = "nextMonthButton";
    next.Text = "下月 Alt+&N";
    next.BackColor = "#e6edf5";
    bar.addControl(next);
    main.addControl(bar);

    var schedule = new Schedule();
    schedule.Name = "appointSchedule";
    schedule.ScheduleType = 1;
    schedule.IsMondayFirst = true;
    schedule.HorizontalHeaderStretch = true;
    schedule.VerticalHeaderStretch = true;
    this.schedule = schedule;
    main.addControl(schedule);

    this.detail = new Label();
    this.detail.Name = "dayDetailLabel";
    // A busy day's list wraps instead of widening the page.
    this.detail.WordWrap = true;
    main.addControl(this.detail);
    form.addControl(main);

    var self = this;
    previous.add_Click(this, function () { self.step(-1); });
    next.add_Click(this, function () { self.step(1); });
    // Tab goes from 下月 to the chosen day, the calendar's one stop.
    next.add_KeyDown(this, function (sender, e) {
        if (e.Key == AppointAction.KEYS.tab) {
            self.choose(self.day, false);
            e.Handled = true;
        }
    });
    this.previous = previous;
    this.next = next;

    this.form = form;
    form.showMDI();
    this.refresh();
    return form;
};
