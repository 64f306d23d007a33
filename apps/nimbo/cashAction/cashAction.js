// The cash desk: pick an article, the quantity and whether the customer is a
// member; the total shows in figures and as an upper-case amount. The amount
// paid can be worked out on the drop-down calculator. Paying records the sale
// and takes the pieces off the stock in one transaction.
require("nimbo/common/shop.js");

function CashAction() {
    this.form = null;
    this.busy = false;
}

CashAction.memberRate = 0.95;

CashAction.payKinds = [
    { id: 1, text: "现金" },
    { id: 2, text: "银行卡" },
    { id: 3, text: "微信" },
    { id: 4, text: "支付宝" }
];

CashAction.prototype.loadGoods = function () {
    var db = Shop.openDb();
    var rows = db.select("select code, name || '（' || code || '）' as label, price, stock from goods "
        + "where on_sale = 1 order by code", []);
    db.free();
    return rows;
};

CashAction.prototype.newLabel = function (name, text) {
    var label = new Label();
    label.Name = name;
    label.Text = text;
    return label;
};

// One line of the form: a right-aligned caption, then the field.
CashAction.prototype.addRow = function (caption, control) {
    var row = this.rows++;
    var label = this.newLabel(control.Name + "Caption", caption);
    label.HAlign = HAlign.Right;
    label.VAlign = VAlign.Center;
    this.fields.setRow(label, row);
    this.fields.setColumn(label, 0);
    control.HAlign = HAlign.Left;
    control.VAlign = VAlign.Center;
    this.fields.setRow(control, row);
    this.fields.setColumn(control, 1);
    return control;
};

// The screen's content, without a window: show() puts it in a form of its own.
CashAction.prototype.createPanel = function () {
    var self = this;
    var main = new VPanel();
    main.Margin = 16;
    main.Spacing = 8;

    var title = this.newLabel("cashTitle", "收银台");
    title.FontSize = 16;
    title.BoldFont = true;
    main.addControl(title);

    this.fields = new GridPanel();
    this.rows = 0;
    this.goods = this.loadGoods();
    var item = new DropDownEdit();
    item.Name = "itemEdit";
    item.Width = 260;
    item.MaxVisibleItems = 12;
    item.DataTextField = "label";
    item.DataValueField = "code";
    item.DataSource = this.goods;
    item.Value = null;
    this.addRow("商品", item);
    this.item = item;

    var quantity = new NumberEdit();
    quantity.Name = "quantityEdit";
    quantity.NumberType = NumberType.PositiveInt;
    quantity.MinValue = 1;
    quantity.MaxValue = 999;
    quantity.Value = 1;
    this.addRow("数量", quantity);
    this.quantity = quantity;

    var price = new NumberEdit();
    price.Name = "priceEdit";
    price.NumberType = NumberType.PositiveFloat;
    price.DecimalDigits = 2;
    this.addRow("单价", price);
    this.price = price;

    var member = new CheckBox();
    member.Name = "memberCheck";
    member.Text = "会员（九五折）";
    this.addRow("", member);
    this.member = member;

    var total = this.newLabel("totalLabel", "");
    total.FontSize = 14;
    total.BoldFont = true;
    this.addRow("应收", total);
    this.total = total;
    this.totalChinese = this.addRow("大写", this.newLabel("totalChineseLabel", ""));

    var kind = new DropDownEdit();
    kind.Name = "payKindEdit";
    kind.DataTextField = "text";
    kind.DataValueField = "id";
    kind.DataSource = CashAction.payKinds;
    kind.Value = 1;
    this.addRow("付款方式", kind);
    this.kind = kind;

    var paid = new Calculator();
    paid.Name = "paidEdit";
    paid.NumberType = NumberType.PositiveFloat;
    paid.DecimalDigits = 2;
    this.addRow("实收", paid);
    this.paid = paid;

    this.changeLabel = this.addRow("找零", this.newLabel("changeLabel", ""));
    // The fields and the button keep to the top left of a wide page, like a paper slip.
    var slip = new VPanel();
    slip.Margin = 0;
    slip.Spacing = 8;
    slip.HAlign = HAlign.Left;
    slip.VAlign = VAlign.Top;
    slip.addControl(this.fields);
    main.addControl(slip);

    var pay = new Button();
    pay.Name = "payButton";
    pay.Text = "结账";
    slip.addControl(pay);
    this.pay = pay;

    var progress = new ProgressBar();
    progress.Name = "payProgress";
    progress.Text = "正在记账 %p%";
    progress.IsVisible = false;
    slip.addControl(progress);
    this.progress = progress;

    this.status = this.newLabel("cashStatus", "");
    slip.addControl(this.status);

    item.add_Change(this, function () { self.itemChosen(); });
    quantity.add_TextChanged(this, function () { self.updateTotal(); });
    quantity.add_Change(this, function () { self.updateTotal(); });
    price.add_TextChanged(this, function () { self.updateTotal(); });
    price.add_Change(this, function () { self.updateTotal(); });
    member.add_Change(this, function () { self.updateTotal(); });
    paid.add_TextChanged(this, function () { self.updateChange(); });
    paid.add_Change(this, function () { self.updateChange(); });
    kind.add_Change(this, function () { self.updateChange(); });
    pay.add_Click(this, function () { self.startPayment(); });

    this.updateTotal();
    return main;
};

CashAction.prototype.executeMDI = function () {
    var form = Shop.newForm("cashForm", "收银", 460, 560);
    form.addControl(this.createPanel());
    this.form = form;
    form.showMDI();
    return form;
};

CashAction.prototype.itemChosen = function () {
    var code = this.item.Value;
    for (var i = 0; i < this.goods.length; i++) {
        if (this.goods[i].code === code) {
            this.price.Value = this.goods[i].price;
            break;
        }
    }
    this.updateTotal();
};

CashAction.prototype.amountDue = function () {
    var quantity = this.quantity.Value || 0;
    var price = this.price.Value || 0;
    var amount = quantity * price;
    if (this.member.IsChecked)
        amount = amount * CashAction.memberRate;
    return NumberUtils.round(amount, 2);
};

CashAction.prototype.updateTotal = function () {
    var due = this.amountDue();
    this.total.Text = "¥" + NumberUtils.format(due, 2, -1);
    this.totalChinese.Text = NumberUtils.numberToChinese(NumberUtils.format(due, 2, -1), 2);
    this.updateChange();
};

// Only cash comes back as change; other kinds are paid exactly.
CashAction.prototype.isCash = function () {
    return this.kind.Value === 1;
};

CashAction.prototype.updateChange = function () {
    var due = this.amountDue();
    var paid = this.paid.Value;
    if (!this.isCash() || paid === null || paid === undefined) {
        this.changeLabel.Text = "";
        return;
    }
    var change = NumberUtils.round(paid - due, 2);
    this.changeLabel.Text = change >= 0 ? "¥" + NumberUtils.format(change, 2, -1)
                                        : "还差 ¥" + NumberUtils.format(-change, 2, -1);
};

CashAction.prototype.checkSale = function () {
    if (this.item.Value === null || this.item.Value === undefined)
        return "请选择商品";
    if (!this.quantity.Value)
        return "请输入数量";
    if (this.price.Value === null || this.price.Value === undefined)
        return "请输入单价";
    if (this.kind.Value === null || this.kind.Value === undefined)
        return "请选择付款方式";
    if (this.isCash() && !(this.paid.Value >= this.amountDue()))
        return "实收金额不足";
    return "";
};

CashAction.prototype.startPayment = function () {
    if (this.busy)
        return;
    var problem = this.checkSale();
    if (problem) {
        this.status.Text = problem;
        return;
    }
    var self = this;
    this.busy = true;
    this.pay.IsEnabled = false;
    this.status.Text = "";
    this.progress.Value = 10;
    this.progress.IsVisible = true;
    // The bar is drawn before the database work starts.
    setTimeout(null, function () { self.recordSale(); }, 150);
};

CashAction.prototype.recordSale = function () {
    var self = this;
    var due = this.amountDue();
    var sale = {
        sold_at: DateUtils.dateTimeToStr(new Date()),
        goods_code: this.item.Value,
        quantity: this.quantity.Value,
        unit_price: this.price.Value,
        member: this.member.IsChecked ? 1 : 0,
        total: due,
        paid: this.isCash() ? this.paid.Value : due,
        pay_kind: this.kind.Text
    };
    var db = Shop.openDb();
    var message;
    try {
        db.beginTransaction();
        this.progress.Value = 40;
        db.insert("sales", ["sold_at", "goods_code", "quantity", "unit_price", "member", "total", "paid", "pay_kind"],
            sale);
        var saleId = db.LastInsertedId;
        this.progress.Value = 70;
        db.executeNonQuerySQL("update goods set stock = stock - @quantity where code = @code",
            [{ name: "quantity", value: sale.quantity }, { name: "code", value: sale.goods_code }]);
        db.commitTransaction();
        this.progress.Value = 100;
        message = "已结账，单号 " + saleId + "，" + sale.pay_kind + " ¥" + NumberUtils.format(due, 2, -1);
        if (this.isCash())
            message += "，找零 ¥" + NumberUtils.format(sale.paid - due, 2, -1);
    } catch (error) {
        try {
            db.rollbackTransaction();
        } catch (ignored) {
        }
        message = "结账失败：" + error.message;
    }
    db.free();
    setTimeout(null, function () { self.finishPayment(message); }, 400);
};

CashAction.prototype.finishPayment = function (message) {
    this.progress.IsVisible = false;
    this.progress.Value = 0;
    this.status.Text = message;
    this.pay.IsEnabled = true;
    this.busy = false;
    if (message.indexOf("已结账") === 0) {
        this.goods = this.loadGoods();
        this.quantity.Value = 1;
        this.paid.Text = "";
        this.updateTotal();
    }
};
