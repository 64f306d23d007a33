// The reports screen: the cash desk's sales between two days, one line per
// article sold with its ticket, beside the same sales added up per article (best sellers first).
// Both lists sort on a header click and sum quantities and amounts in their
// footers. Under them, the ten best sellers as bars and the takings per kind
// of payment as a pie. The print button prints, previews or exports the
// sales list with the two days at its head. The last seven days show first.
require("nimbo/common/shop.js");
require("nimbo/common/screens.js");

function ReportAction() {
    this.form = null;
    this.from = null;
    this.to = null;
    this.sales = null;
    this.bestSellers = null;
    this.status = null;
    this.bestChart = null;
    this.payChart = null;
    this.wholeSums = [];
    this.timesColumn = null;
    this.print = null;
}

// Shows the sales of the days the two date fields give, both days included.
ReportAction.prototype.query = function () {
    var from = this.from.Text;
    var to = this.to.Text;
    if (from == "" || to == "") {
        this.status.Text = "请选择起止日期";
        return;
    }
    // A day field keeps what was typed until it is put right, a day the
    // calendar does not have (2023-02-29) too: the report waits for it
    // rather than run from another day.
    var notDay = [from, to].filter(function (text) { return Shop.typedDay(text) !== text; });
    if (notDay.length > 0) {
        this.status.Text = "“" + notDay[0] + "”不是日期，请改正后再查询";
        return;
    }
    if (from > to) {
        this.status.Text = "开始日期不能晚于结束日期";
        return;
    }
    var range = [{ name: "@from", value: from + " 00:00:00" }, { name: "@to", value: to + " 23:59:59" }];
    var db = Shop.openDb();
    try {
        // A sale names the article as it was sold; a later rename or deletion
        // does not change it. Sales from before names were kept with them
        // fall back on the goods table.
        this.sales.DataSource = db.select("select s.ticket, s.sold_at, s.goods_code, "
            + "coalesce(s.goods_name, g.name) as goods_name, "
            + "s.quantity, s.unit_price, s.total, s.pay_kind, s.member from sales s "
            + "left join goods g on g.code = s.goods_code "
            + "where s.sold_at between @from and @to order by s.sold_at, s.id", range);
        // A sale of several articles is one ticket of several lines.
        var tickets = db.selectFirstRow("select count(distinct coalesce(s.ticket, s.id)) as tickets from sales s "
            + "where s.sold_at between @from and @to", range).tickets;
        // One line per article code, named as it was last sold in the range
        // (the name of the row that max(s.id) picks).
        this.bestSellers.DataSource = db.select("select s.goods_code, coalesce(s.goods_name, g.name) as goods_name, "
            + "max(s.id) as last_line, count(distinct coalesce(s.ticket, s.id)) as times, "
            + "sum(s.quantity) as quantity, sum(s.total) as total from sales s "
            + "left join goods g on g.code = s.goods_code where s.sold_at between @from and @to "
            + "group by s.goods_code order by total desc", range);
        this.showWholeSums();
        // A sale of several articles counts once under each of them: the
        // sales in all are the tickets, not the sum of the lines above.
        this.timesColumn.SummaryText = String(Number(tickets));
        this.showCharts(this.bestSellers.DataSource, db.select("select s.pay_kind, sum(s.total) as total "
            + "from sales s where s.sold_at between @from and @to group by s.pay_kind order by total desc", range));
        // The amount in full, whatever room its footer has.
        this.status.Text = from + " 至 " + to + "：" + this.sales.RecordCount + " 行，" + Number(tickets) + " 笔销售，"
            + "合计金额 " + ReportAction.amountSum(this.sales.DataSource).toFixed(2);
        this.printRange(from, to);
    } catch (error) {
        this.status.Text = "查询失败：" + error.message;
    }
    db.free();
};

// Added in row order, as the grid adds its footer sum: the same amount to the cent.
ReportAction.amountSum = function (rows) {
    var sum = 0;
    for (var i = 0; rows && i < rows.length; ++i)
        sum += Number(rows[i].total) || 0;
    return sum;
};

// The printed list is headed by the days of the rows it holds: those of the
// last query that ran, not what the day fields say after a refused one.
ReportAction.prototype.printRange = function (from, to) {
    this.print.AppendHeader = { "从": from, "至": to };
};

// A chart of name and amount pairs; amounts in whole yuan keep the labels short.
ReportAction.prototype.fillChart = function (chart, rows, nameField, limit) {
    var source = new ChartDataSource();
    var series = source.addItem();
    var digits = 1;
    for (var i = 0; i < rows.length && i < limit; ++i) {
        var amount = Math.round(rows[i].total);
        series.addCoordinate(rows[i][nameField] || "未知", amount);
        digits = Math.max(digits, String(Math.abs(amount)).length);
    }
    // Left of the plot stand the bar chart's scale (one digit more than its
    // values at most) and the pie's value boxes: room for the longest, some
    // 8 pixels a digit, so that no number runs off the chart's left edge.
    chart.StartPointX = chart.Mode == ChartMode.Pie ? Math.max(70, 40 + 8 * digits) : Math.max(52, 14 + 8 * (digits + 1));
    chart.DataSource = source;
    // A chart draws what it holds at its next repaint: showing it again repaints it now.
    chart.IsVisible = false;
    chart.IsVisible = true;
};

ReportAction.prototype.showCharts = function (bestSellers, payKinds) {
    this.fillChart(this.bestChart, bestSellers, "goods_name", 10);
    this.fillChart(this.payChart, payKinds, "pay_kind", 20);
};

// No width of its own: the two charts share what the page has, so that a
// small screen shrinks them rather than widening the window.
ReportAction.prototype.newChart = function (mode, title) {
    var chart = new Chart();
    chart.Mode = mode;
    chart.Title = title;
    chart.Height = 250;
    chart.IsStandardChart = true;
    chart.StartPointX = mode == ChartMode.Pie ? 70 : 52;
    chart.StartPointY = mode == ChartMode.Pie ? 70 : 30;
    chart.LegendWidth = mode == ChartMode.Pie ? 160 : 110;
    return chart;
};

// The last days up to today, today included.
ReportAction.prototype.showDays = function (days) {
    var today = new Date();
    var first = new Date(today.getFullYear(), today.getMonth(), today.getDate() - (days - 1));
    this.from.Text = Shop.dayText(first);
    this.to.Text = Shop.dayText(today);
    this.query();
};

ReportAction.prototype.showMonth = function () {
    var today = new Date();
    this.from.Text = Shop.dayText(new Date(today.getFullYear(), today.getMonth(), 1));
    this.to.Text = Shop.dayText(today);
    this.query();
};

ReportAction.prototype.addColumn = function (grid, column, field, caption, width) {
    column.DataField = field;
    column.Caption = caption;
    column.Width = width;
    grid.addColumn(column);
    return column;
};

// The grid's own sum always shows two decimals: counts are summed here and
// shown whole after each query.
ReportAction.prototype.sumColumn = function (grid, field, caption, width, whole) {
    var column = this.addColumn(grid, new NumberColumn(), field, caption, width);
    if (whole) {
        column.NumberType = NumberType.Int;
        this.wholeSums.push({ grid: grid, column: column, field: field });
    } else {
        column.SummaryKind = SummaryKind.Sum;
    }
    return column;
};

ReportAction.prototype.showWholeSums = function () {
    for (var i = 0; i < this.wholeSums.length; ++i) {
        var sum = this.wholeSums[i];
        var rows = sum.grid.DataSource || [];
        var total = 0;
        for (var j = 0; j < rows.length; ++j)
            total += parseInt(rows[j][sum.field], 10) || 0;
        sum.column.SummaryText = String(total);
    }
};

// The columns' widths, the vertical scroll bar and the frame.
ReportAction.gridWidth = function (grid) {
    var width = 0;
    var columns = grid.Columns;
    for (var i = 0; i < columns.length; ++i)
        width += columns[i].Width;
    return width + 22;
};

ReportAction.prototype.newGrid = function (name, width) {
    var grid = new DataGrid();
    grid.Name = name;
    grid.GuidName = "nimbo." + name;
    grid.AllowSort = true;
    grid.ShowFooter = true;
    grid.IsShowLine = true;
    grid.ShowVerticalHeader = false;
    grid.RowSelectionMode = RowSelectionMode.Single;
    return grid;
};

// Each button shows its key (Alt and a letter); the digits stay the main
// screen's.
ReportAction.prototype.newButton = function (name, text, handler) {
    var button = new Button();
    button.Name = name;
    button.Text = text;
    button.Width = 100;
    button.add_Click(this, handler);
    return button;
};

ReportAction.prototype.executeMDI = function () {
    if (ShopScreens.refuse("reports"))
        return null;
    var form = Shop.newForm("reportForm", "报表", 1000, 760);

    var main = new VPanel();
    main.Margin = 12;
    main.Spacing = 8;

    var bar = new HPanel();
    bar.Spacing = 6;
    // The day fields stay together at the left however wide the page is.
    bar.HAlign = HAlign.Left;
    var fromCaption = new Label();
    fromCaption.Text = "从";
    this.from = new DateEdit();
    this.from.Name = "reportFrom";
    this.from.Width = 120;
    var toCaption = new Label();
    toCaption.Text = "至";
    this.to = new DateEdit();
    this.to.Name = "reportTo";
    this.to.Width = 120;
    bar.addControl(fromCaption);
    bar.addControl(this.from);
    bar.addControl(toCaption);
    bar.addControl(this.to);
    bar.addControl(this.newButton("reportQueryButton", "查询 Alt+&C", this.query));
    bar.addControl(this.newButton("reportWeekButton", "近7天 Alt+&W", function () { this.showDays(7); }));
    bar.addControl(this.newButton("reportThirtyButton", "近30天 Alt+&T", function () { this.showDays(30); }));
    bar.addControl(this.newButton("reportMonthButton", "本月 Alt+&M", this.showMonth));
    main.addControl(bar);
    this.status = new Label();
    this.status.Name = "reportStatus";
    // A failed query's message wraps instead of widening the page.
    this.status.WordWrap = true;
    main.addControl(this.status);

    var sales = this.newGrid("salesGrid", 455);
    var ticket = this.addColumn(sales, new TextColumn(), "ticket", "单号", 42);
    ticket.SummaryText = "合计";
    this.addColumn(sales, new DateTimeColumn(), "sold_at", "时间", 146);
    this.addColumn(sales, new TextColumn(), "goods_name", "商品", 88);
    this.sumColumn(sales, "quantity", "数量", 44, true);
    this.sumColumn(sales, "total", "金额", 72, false);
    this.addColumn(sales, new TextColumn(), "pay_kind", "付款", 58);
    this.sales = sales;

    var best = this.newGrid("bestSellersGrid", 296);
    // Two articles may share a name; the code tells them apart.
    var bestCode = this.addColumn(best, new TextColumn(), "goods_code", "编码", 60);
    bestCode.SummaryText = "合计";
    this.addColumn(best, new TextColumn(), "goods_name", "商品", 90);
    this.timesColumn = this.sumColumn(best, "times", "笔数", 45, true);
    this.sumColumn(best, "quantity", "数量", 50, true);
    this.sumColumn(best, "total", "金额", 85, false);
    this.bestSellers = best;

    // The print button works on the form's first grid: the sales list.
    // Alt+P brings the keyboard to it rather than printing at once: Enter
    // prints, Alt+Down opens 设计, 预览 and 导出Excel (Down goes to them).
    var print = new PrintButton();
    print.Name = "reportPrint";
    print.ReportName = "销售明细";
    print.Text = "打印 Alt+P，更多 Alt+↓";
    print.Width = 210;
    this.print = print;
    var toPrint = new Action();
    toPrint.ShortCut = "Alt+P";
    toPrint.add_Click(this, function () { print.focus(); });
    // The sales list is as wide as its columns, so that every column shows
    // on a 1024 wide screen; the per-article list takes the rest of the width.
    var salesColumn = new VPanel();
    salesColumn.Spacing = 4;
    sales.Width = ReportAction.gridWidth(sales);
    salesColumn.addControl(print);
    salesColumn.addControl(sales);

    var body = new HPanel();
    body.Spacing = 10;
    body.addControl(salesColumn);
    body.addControl(best);
    main.addControl(body);

    this.bestChart = this.newChart(ChartMode.Bar, "销售额前十（元）");
    this.bestChart.Name = "bestSellersChart";
    this.payChart = this.newChart(ChartMode.Pie, "付款方式（元）");
    this.payChart.Name = "payKindsChart";
    var charts = new HPanel();
    charts.Spacing = 10;
    charts.addControl(this.bestChart);
    charts.addControl(this.payChart);
    main.addControl(charts);
    print.add_Action(toPrint);
    form.addControl(main);
    this.form = form;
    // Shown again, the page runs its query again: sales made since are in
    // its rows, totals and charts.
    var self = this;
    form.add_Activate(this, function () {
        if (self.ready)
            self.query();
    });
    form.showMDI();
    this.showDays(7);
    this.ready = true;
    return form;
};
