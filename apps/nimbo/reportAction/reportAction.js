// The reports screen: the cash desk's sales between two days, one line per
// sale, beside the same sales added up per article (best sellers first).
// Both lists sort on a header click and sum quantities and amounts in their
// footers. The last seven days show first.
require("nimbo/common/shop.js");
require("nimbo/common/screens.js");

function ReportAction() {
    this.form = null;
    this.from = null;
    this.to = null;
    this.sales = null;
    this.bestSellers = null;
    this.status = null;
}

// Shows the sales of the days the two date fields give, both days included.
ReportAction.prototype.query = function () {
    var from = this.from.Text;
    var to = this.to.Text;
    if (from == "" || to == "") {
        this.status.Text = "请选择起止日期";
        return;
    }
    if (from > to) {
        this.status.Text = "开始日期不能晚于结束日期";
        return;
    }
    var range = [{ name: "@from", value: from + " 00:00:00" }, { name: "@to", value: to + " 23:59:59" }];
    var db = Shop.openDb();
    try {
        this.sales.DataSource = db.select("select s.sold_at, s.goods_code, g.name as goods_name, s.quantity, "
            + "s.unit_price, s.total, s.pay_kind, s.member from sales s left join goods g on g.code = s.goods_code "
            + "where s.sold_at between @from and @to order by s.sold_at", range);
        this.bestSellers.DataSource = db.select("select g.name as goods_name, count(*) as times, "
            + "sum(s.quantity) as quantity, sum(s.total) as total from sales s "
            + "left join goods g on g.code = s.goods_code where s.sold_at between @from and @to "
            + "group by s.goods_code order by total desc", range);
        this.status.Text = from + " 至 " + to + "：" + this.sales.RecordCount + " 笔销售";
    } catch (error) {
        this.status.Text = "查询失败：" + error.message;
    }
    db.free();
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

ReportAction.prototype.sumColumn = function (grid, field, caption, width, whole) {
    var column = this.addColumn(grid, new NumberColumn(), field, caption, width);
    if (whole)
        column.NumberType = NumberType.Int;
    column.SummaryKind = SummaryKind.Sum;
    return column;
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

ReportAction.prototype.newButton = function (text, handler) {
    var button = new Button();
    button.Text = text;
    button.Width = 66;
    button.add_Click(this, handler);
    return button;
};

ReportAction.prototype.executeMDI = function () {
    if (ShopScreens.refuse("reports"))
        return null;
    var form = Shop.newForm("reportForm", "报表", 1000, 520);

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
    bar.addControl(this.newButton("查询", this.query));
    bar.addControl(this.newButton("近7天", function () { this.showDays(7); }));
    bar.addControl(this.newButton("近30天", function () { this.showDays(30); }));
    bar.addControl(this.newButton("本月", this.showMonth));
    main.addControl(bar);
    this.status = new Label();
    this.status.Name = "reportStatus";
    main.addControl(this.status);

    var sales = this.newGrid("salesGrid", 455);
    var time = this.addColumn(sales, new DateTimeColumn(), "sold_at", "时间", 150);
    time.SummaryText = "合计";
    this.addColumn(sales, new TextColumn(), "goods_name", "商品", 95);
    this.sumColumn(sales, "quantity", "数量", 50, true);
    this.sumColumn(sales, "total", "金额", 80, false);
    this.addColumn(sales, new TextColumn(), "pay_kind", "付款", 55);
    this.sales = sales;

    var best = this.newGrid("bestSellersGrid", 296);
    var name = this.addColumn(best, new TextColumn(), "goods_name", "商品", 90);
    name.SummaryText = "合计";
    this.sumColumn(best, "times", "笔数", 45, true);
    this.sumColumn(best, "quantity", "数量", 50, true);
    this.sumColumn(best, "total", "金额", 85, false);
    this.bestSellers = best;

    var body = new HPanel();
    body.Spacing = 10;
    body.addControl(sales);
    body.addControl(best);
    main.addControl(body);
    form.addControl(main);
    this.form = form;
    form.showMDI();
    this.showDays(7);
    return form;
};
