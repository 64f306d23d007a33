// The goods screen: every article of the demo shop in one sortable grid, with
// the stock value and the number of pieces summed in the footer. The user's
// column widths and hidden columns are kept between runs. It opens as a page
// of the main screen (PageManager.showPage).
require("nimbo/goodsAction/categoryTree.js");

function GoodsAction() {
    this.form = null;
    this.grid = null;
}

GoodsAction.prototype.loadGoods = function () {
    var db = new ClientDb();
    db.DbName = "nimbo.db";
    db.DatabaseKind = "QSQLITE";
    db.FieldNameToLower = true;
    var rows = db.select("select code, name, price, stock, listed, on_sale, category_id from goods order by code", []);
    db.free();
    return rows;
};

GoodsAction.prototype.addColumn = function (column, field, caption, width) {
    column.DataField = field;
    column.Caption = caption;
    column.Width = width;
    column.ResizeMode = ColumnResizeMode.Normal;
    this.grid.addColumn(column);
    return column;
};

GoodsAction.prototype.executeMDI = function () {
    var form = new Form();
    form.Name = "goodsForm";
    form.Title = "商品";
    form.Width = 940;
    form.Height = 520;

    var main = new VPanel();
    main.Margin = 12;

    var grid = new DataGrid();
    grid.Name = "goodsGrid";
    grid.GuidName = "nimbo.goods";
    grid.ShowCornerButton = true;
    grid.AllowSort = true;
    grid.ShowFooter = true;
    grid.IsShowLine = true;
    grid.Height = 440;
    this.grid = grid;

    this.addColumn(new TextColumn(), "code", "编号", 80).SummaryText = "合计";
    this.addColumn(new TextColumn(), "name", "商品名称", 180);
    var price = this.addColumn(new NumberColumn(), "price", "单价", 90);
    price.SummaryKind = SummaryKind.Sum;
    var stock = this.addColumn(new NumberColumn(), "stock", "库存", 80);
    stock.NumberType = NumberType.Int;
    stock.DisplayEmptyForZero = 0;
    stock.SummaryKind = SummaryKind.Sum;
    this.addColumn(new DateColumn(), "listed", "上架日期", 110);
    this.addColumn(new CheckBoxColumn(), "on_sale", "在售", 60);

    var categories = new CategoryTree(grid);
    var body = new HPanel();
    body.addControl(categories.create());
    body.addControl(grid);
    main.addControl(body);
    form.addControl(main);
    this.form = form;
    form.showMDI();
    categories.showGoods(this.loadGoods());
    return form;
};
