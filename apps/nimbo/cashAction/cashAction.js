// The cash desk, worked from the keyboard as at a shop till: the code field
// has the focus; a scanned bar code or a typed article code ends with Enter
// and puts the article into the basket, again raises its quantity. The
// selected line changes with the arrow keys, + and - change its quantity, a
// number typed then * sets it, and Del removes it. F2 takes a member's phone number, F12 goes to payment,
// where F5 switches the payment kind and Enter confirms. The sale is recorded
// with its stock decrease in one transaction, the receipt is printed, the
// cash drawer opens and the customer display shows the total (where the
// program folder's device/posini.ini names a receipt printer), and the screen
// is cleared for the next customer.
require("nimbo/common/shop.js");
require("nimbo/common/screens.js");

function CashAction() {
    this.form = null;
    this.basket = [];
    this.member = null;
    this.kindIndex = 0;
    this.paying = false;
}

CashAction.payKinds = [
    { id: 1, text: "现金" },
    { id: 2, text: "微信" },
    { id: 3, text: "支付宝" },
    { id: 4, text: "银行卡" }
];

// Qt's key numbers, as OnKeyDown reports them.
CashAction.keys = {
    escape: 0x01000000,
    tab: 0x01000001,
    backtab: 0x01000002,
    backspace: 0x01000003,
    enter: 0x01000004,
    keypadEnter: 0x01000005,
    del: 0x01000007,
    up: 0x01000013,
    down: 0x01000015,
    f2: 0x01000031,
    f5: 0x01000034,
    f12: 0x0100003b,
    plus: 0x2b,
    minus: 0x2d,
    asterisk: 0x2a
};

CashAction.hints = [
    ["Enter", "加入商品"],
    ["+ / -", "数量"],
    ["数字 *", "改数量"],
    ["↑ ↓", "选择"],
    ["Del", "删除"],
    ["F2", "会员"],
    ["F12", "结账"],
    ["F5", "付款方式"],
    ["Esc", "返回"]
];

// The most one sale can come to: the highest price the goods page takes (9
// digits) times the highest quantity (9999) fits, and every cent of it is
// still exact in a number. 实收 takes any amount up to it. Whole, so that
// the edit's refusal names it as written here.
CashAction.maxAmount = 9999999999999;

CashAction.money = function (value) {
    return "¥" + NumberUtils.format(value, 2, -1);
};

CashAction.prototype.newLabel = function (name, text, size) {
    var label = new Label();
    label.Name = name;
    label.Text = text;
    if (size)
        label.FontSize = size;
    return label;
};

CashAction.prototype.newEdit = function (edit, name, width, watermark) {
    var self = this;
    edit.Name = name;
    edit.Width = width;
    edit.Height = 36;
    edit.Watermark = watermark;
    // Enter is this screen's own key: it never walks on to the tool bar.
    edit.add_EnterPress(this, function (sender, e) { e.FocusNext = false; });
    edit.add_KeyDown(this, function (sender, e) {
        if (self.keyPressed(sender, e.Key))
            e.Handled = true;
    });
    return edit;
};

CashAction.prototype.addColumn = function (grid, column, field, caption, width) {
    column.DataField = field;
    column.Caption = caption;
    column.Width = width;
    column.IsReadOnly = true;
    column.AllowSort = false;
    grid.addColumn(column);
    return column;
};

CashAction.prototype.createBasket = function () {
    var grid = new DataGrid();
    grid.Name = "basketGrid";
    // No size of its own: the basket takes the room the page has.
    grid.RowHeight = 34;
    // An empty basket shows no blank line.
    grid.DefaultRowCount = 0;
    grid.IsReadOnly = true;
    grid.AllowSort = false;
    grid.IsShowLine = true;
    grid.ShowVerticalHeader = true;
    grid.RowSelectionMode = RowSelectionMode.Single;
    this.addColumn(grid, new TextColumn(), "barcode", "条码", 130);
    // The name takes whatever width the page has to spare.
    this.addColumn(grid, new TextColumn(), "name", "商品名称", 140).ResizeMode = ColumnResizeMode.Stretch;
    this.addColumn(grid, new NumberColumn(), "price", "单价", 70).DecimalDigits = 2;
    var quantity = this.addColumn(grid, new NumberColumn(), "quantity", "数量", 55);
    quantity.NumberType = NumberType.Int;
    this.addColumn(grid, new NumberColumn(), "amount", "金额", 70).DecimalDigits = 2;
    this.grid = grid;
    return grid;
};

// The right-hand column: member, the total in large figures, then payment.
CashAction.prototype.createSummary = function () {
    var side = new VPanel();
    side.Name = "cashSummary";
    side.Width = 230;
    side.Spacing = 8;
    side.VAlign = VAlign.Top;

    this.memberLabel = this.newLabel("memberLabel", "非会员", 14);
    side.addControl(this.memberLabel);
    this.countLabel = this.newLabel("countLabel", "", 14);
    side.addControl(this.countLabel);
    side.addControl(this.newLabel("totalCaption", "应收", 14));
    var total = this.newLabel("totalLabel", CashAction.money(0), 40);
    total.BoldFont = true;
    total.TextColor = "#c9302c";
    side.addControl(total);
    this.total = total;

    this.kindLabel = this.newLabel("payKindLabel", "", 14);
    side.addControl(this.kindLabel);
    this.paidCaption = this.newLabel("paidCaption", "", 13);
    this.paidCaption.WordWrap = true;
    side.addControl(this.paidCaption);
    var paid = this.newEdit(new NumberEdit(), "paidEdit", 220, "");
    paid.NumberType = NumberType.PositiveFloat;
    paid.DecimalDigits = 2;
    // An edit refuses a number it cannot hold: the amount due of any sale
    // the till takes must fit, digits, point and decimals.
    paid.MaxValue = CashAction.maxAmount;
    paid.DecimalPrecision = NumberUtils.format(CashAction.maxAmount, 2, -1).length;
    paid.IsEnabled = false;
    paid.add_TextChanged(this, function () { this.paidTyped(); });
    side.addControl(paid);
    this.paid = paid;
    this.changeLabel = this.newLabel("changeLabel", "", 20);
    this.changeLabel.BoldFont = true;
    side.addControl(this.changeLabel);
    this.lastSale = this.newLabel("lastSaleLabel", "", 13);
    this.lastSale.WordWrap = true;
    side.addControl(this.lastSale);
    return side;
};

// Key hints along the bottom, each key in a dark box, in two rows so that
// they fit a small screen.
CashAction.prototype.createHints = function () {
    var rows = new VPanel();
    rows.Name = "cashHints";
    rows.Spacing = 4;
    var half = Math.ceil(CashAction.hints.length / 2);
    var bar = null;
    for (var i = 0; i < CashAction.hints.length; i++) {
        if (i % half === 0) {
            bar = new HPanel();
            bar.Spacing = 6;
            bar.HAlign = HAlign.Left;
            rows.addControl(bar);
        }
        var key = this.newLabel("hintKey" + i, " " + CashAction.hints[i][0] + " ", 14);
        key.BoldFont = true;
        key.TextColor = "#ffffff";
        key.BackColor = "#4a5a6a";
        bar.addControl(key);
        bar.addControl(this.newLabel("hintText" + i, CashAction.hints[i][1] + "   ", 14));
    }
    return rows;
};

// The screen's content, without a window: show() puts it in a form of its own.
CashAction.prototype.createPanel = function () {
    var main = new VPanel();
    main.Margin = 16;
    main.Spacing = 10;

    var top = new HPanel();
    top.Spacing = 10;
    top.HAlign = HAlign.Left;
    var title = this.newLabel("cashTitle", "收银台", 18);
    title.BoldFont = true;
    top.addControl(title);
    this.code = this.newEdit(new TextEdit(), "codeEdit", 250, "扫码或输入商品编号，Enter 加入");
    top.addControl(this.code);
    top.addControl(this.newLabel("memberPhoneCaption", "会员手机（F2）", 14));
    this.phone = this.newEdit(new TextEdit(), "memberPhoneEdit", 150, "");
    top.addControl(this.phone);
    main.addControl(top);

    this.status = this.newLabel("cashStatus", "", 14);
    this.status.TextColor = "#c9302c";
    // A long refusal wraps: the total and the payment stay on the screen.
    this.status.WordWrap = true;
    main.addControl(this.status);

    var middle = new HPanel();
    middle.Spacing = 16;
    middle.addControl(this.createBasket());
    middle.addControl(this.createSummary());
    main.addControl(middle);
    main.addControl(this.createHints());

    this.resetSale();
    return main;
};

CashAction.prototype.executeMDI = function () {
    var self = this;
    var form = Shop.newForm("cashForm", "收银", 720, 500);
    form.addControl(this.createPanel());
    this.form = form;
    form.add_Activate(this, function () { self.focusCode(); });
    // A basket not yet paid is a customer at the till: leaving asks first.
    ShopScreens.keepers.cash = this.keeper();
    // 关闭全部 and 关闭其他 settle the pages they close together.
    ShopScreens.keepers.cash.form = form;
    form.add_Closing(this, function (sender, e) {
        if (!ShopScreens.settle([self.keeper()], "关闭收银台")) {
            e.Cancel = true;
            return;
        }
        delete ShopScreens.keepers.cash;
    });
    form.showMDI();
    // The page is in place only once the page area has laid it out.
    setTimeout(null, function () { self.focusCode(); }, 1);
    return form;
};

// What leaving or the page's close asks of the till (see
// ShopScreens.keepers): a basket not yet paid is given up only once the user
// has agreed and every other page has answered too.
CashAction.prototype.keeper = function () {
    var self = this;
    var asked = "";
    return {
        ask: function (leaving) {
            asked = leaving;
            if (self.basket.length === 0)
                return null;
            if (QtMessageBox.confirm("收银台还有 " + self.pieces() + " 件商品未结账，" + leaving + "将放弃这一单。仍要"
                    + leaving + "吗？"))
                return "discard";
            self.focusCode();
            return "stay";
        },
        check: function () { return true; },
        write: function () { },
        failed: function () { },
        carry: function () {
            LogUtils.info("收银台放弃未结账的一单：" + self.pieces() + " 件，" + asked);
            self.resetSale();
        }
    };
};

CashAction.prototype.pieces = function () {
    var pieces = 0;
    for (var i = 0; i < this.basket.length; i++)
        pieces += this.basket[i].quantity;
    return pieces;
};

CashAction.prototype.focusCode = function () {
    if (this.paying) {
        // Back to a payment: what the cashier types next replaces 实收, as
        // at F12.
        this.paid.focus();
        this.paid.selectAll();
    } else {
        this.code.focus();
    }
};

CashAction.prototype.keyPressed = function (sender, key) {
    var k = CashAction.keys;
    if (key === k.f12) {
        this.startPayment();
        return true;
    }
    if (key === k.f2) {
        // The number there is the last customer's, or one found already:
        // the next one typed replaces it instead of running on after it.
        if (!this.paying) {
            this.phone.focus();
            this.phone.selectAll();
        }
        return true;
    }
    if (key === k.f5) {
        if (this.paying)
            this.nextPayKind();
        else
            this.say("F5 在结账时切换付款方式：请先按 F12 结账");
        return true;
    }
    if (key === k.escape) {
        if (this.paying) {
            this.leavePayment();
            // "实收金额不足" and the like were about the payment given up.
            this.say("");
        }
        else if (sender === this.code)
            this.code.Text = "";
        else if (sender === this.phone) {
            // The number given up, and what was said about it; the member
            // found by it goes off the sale with the discount.
            this.phone.Text = "";
            this.say("");
            this.setMember(null);
        }
        this.code.focus();
        return true;
    }
    var enter = key === k.enter || key === k.keypadEnter;
    if (sender === this.paid)
        return enter ? (this.confirmPayment(), true) : false;
    if (sender === this.phone)
        return enter ? (this.findMember(), true) : false;
    if (enter) {
        this.addCode(this.code.Text);
        return true;
    }
    if (key === k.plus || key === k.minus) {
        this.changeQuantity(key === k.plus ? 1 : -1);
        return true;
    }
    if (key === k.asterisk) {
        this.typedQuantity(this.code.Text);
        return true;
    }
    if (key === k.up || key === k.down) {
        this.moveSelection(key === k.up ? -1 : 1);
        return true;
    }
    if (key === k.del && this.code.Text === "") {
        this.removeLine();
        return true;
    }
    return false;
};

// Problems in red, a finished sale in green.
CashAction.prototype.say = function (text, good) {
    this.status.TextColor = good ? "#2e7d32" : "#c9302c";
    this.status.Text = text;
};

CashAction.prototype.findArticle = function (code) {
    var db = Shop.openDb();
    try {
        return db.selectFirstRow("select code, barcode, name, price, stock, on_sale from goods "
            + "where code = @code or barcode = @code", [{ name: "code", value: code }]);
    } finally {
        db.free();
    }
};

CashAction.prototype.lineOf = function (code) {
    for (var i = 0; i < this.basket.length; i++) {
        if (this.basket[i].code === code)
            return i;
    }
    return -1;
};

CashAction.prototype.stockRefusal = function (line, quantity) {
    return "库存不足：" + line.name + " 库存仅 " + line.stock + " 件，不能卖 " + quantity + " 件";
};

// Whether the sale would come to more than 实收 can take once the line
// (in the basket or about to be) holds the quantity.
CashAction.prototype.exceedsMaxAmount = function (line, quantity) {
    var others = this.amountDue() - (this.basket.indexOf(line) >= 0 ? this.lineTotal(line) : 0);
    return others + this.lineTotal({ price: line.price, quantity: quantity }) > CashAction.maxAmount;
};

CashAction.prototype.amountRefusal = function (what) {
    return "本单应收不能超过 " + CashAction.money(CashAction.maxAmount) + "，" + what;
};

CashAction.prototype.addCode = function (text) {
    if (this.paying)
        return;
    var code = String(text).replace(/^\s+|\s+$/g, "").toUpperCase();
    this.code.Text = "";
    if (code === "")
        return;
    var article = this.findArticle(code);
    if (!article || !article.code) {
        // A pasted page of text is named by its start: one line, the basket stays in place.
        this.say("没有编号或条码为 " + Shop.shorten(code, 24) + " 的商品");
        return;
    }
    if (article.on_sale != 1) {
        this.say(article.name + " 已停售");
        return;
    }
    // A price at or below zero would hand money out with the goods.
    if (!(Number(article.price) > 0)) {
        this.say(article.name + " 的单价为 " + CashAction.money(Number(article.price) || 0)
            + "，不能销售，请先在商品页改正价格");
        return;
    }
    var index = this.lineOf(article.code);
    var line = index >= 0 ? this.basket[index] : {
        code: article.code,
        barcode: article.barcode || article.code,
        name: article.name,
        price: Number(article.price),
        quantity: 0
    };
    line.stock = Number(article.stock);
    if (line.quantity + 1 > line.stock) {
        this.say(this.stockRefusal(line, line.quantity + 1));
        return;
    }
    if (this.exceedsMaxAmount(line, line.quantity + 1)) {
        this.say(this.amountRefusal(line.name + " 未加入，请分单结账"));
        return;
    }
    line.quantity += 1;
    if (index < 0) {
        this.basket.push(line);
        index = this.basket.length - 1;
    }
    this.say("");
    this.showBasket(index);
};

CashAction.prototype.selectedLine = function () {
    var index = this.grid.SelectedRowIndex;
    return index >= 0 && index < this.basket.length ? index : -1;
};

CashAction.prototype.changeQuantity = function (step) {
    var index = this.selectedLine();
    if (index < 0)
        return;
    var line = this.basket[index];
    var quantity = line.quantity + step;
    if (quantity < 1) {
        this.say("数量至少为 1，删除商品请按 Del");
        return;
    }
    if (quantity > line.stock) {
        this.say(this.stockRefusal(line, quantity));
        return;
    }
    if (step > 0 && this.exceedsMaxAmount(line, quantity)) {
        this.say(this.amountRefusal(line.name + " 不能改为 " + quantity + " 件，请分单结账"));
        return;
    }
    line.quantity = quantity;
    this.say("");
    this.showBasket(index);
};

// The number typed into the code field, then *, is the selected line's
// quantity: 24 bottles are "24 *", not + pressed 23 times.
CashAction.prototype.typedQuantity = function (text) {
    var typed = String(text).replace(/^\s+|\s+$/g, "");
    var index = this.selectedLine();
    if (index < 0) {
        this.say("请先扫码加入商品，再输入数量按 *");
        return;
    }
    if (!/^[0-9]{1,4}$/.test(typed) || parseInt(typed, 10) < 1) {
        this.say(typed === "" ? "请先输入数量，再按 *" : "数量应为 1 到 9999 的整数：" + Shop.shorten(typed, 24));
        this.code.selectAll();
        return;
    }
    this.code.Text = "";
    this.changeQuantity(parseInt(typed, 10) - this.basket[index].quantity);
};

CashAction.prototype.moveSelection = function (step) {
    if (this.basket.length === 0)
        return;
    var index = this.selectedLine() + step;
    this.grid.SelectedRowIndex = Math.max(0, Math.min(this.basket.length - 1, index));
    this.code.focus();
};

CashAction.prototype.removeLine = function () {
    var index = this.selectedLine();
    if (index < 0)
        return;
    var line = this.basket.splice(index, 1)[0];
    this.say("已删除 " + line.name);
    this.showBasket(Math.min(index, this.basket.length - 1));
};

CashAction.prototype.lineTotal = function (line) {
    var amount = line.price * line.quantity;
    if (this.member)
        amount = amount * (this.memberDiscount() / 100);
    return NumberUtils.round(amount, 2);
};

// The sum of the rounded lines, so that the recorded lines add up to it.
CashAction.prototype.amountDue = function () {
    var due = 0;
    for (var i = 0; i < this.basket.length; i++)
        due += this.lineTotal(this.basket[i]);
    return NumberUtils.round(due, 2);
};

CashAction.prototype.showBasket = function (selected) {
    var rows = [];
    var pieces = 0;
    for (var i = 0; i < this.basket.length; i++) {
        var line = this.basket[i];
        pieces += line.quantity;
        rows.push({ barcode: line.barcode, name: line.name, price: line.price, quantity: line.quantity,
            amount: this.lineTotal(line) });
    }
    this.grid.DataSource = rows;
    if (selected >= 0 && selected < rows.length)
        this.grid.SelectedRowIndex = selected;
    this.countLabel.Text = this.basket.length ? this.basket.length + " 种商品，共 " + pieces + " 件" : "请扫码或输入商品编号";
    this.total.Text = CashAction.money(this.amountDue());
    this.updateChange();
    // Selecting a line hands the focus to the grid; the scanner types into the code field.
    if (!this.paying)
        this.code.focus();
};

CashAction.prototype.findMember = function () {
    var phone = String(this.phone.Text).replace(/\s+/g, "");
    if (phone === "") {
        this.setMember(null);
        this.code.focus();
        return;
    }
    var db = Shop.openDb();
    var found;
    try {
        found = db.selectFirstRow("select id, phone, name, discount from members where phone = @phone",
            [{ name: "phone", value: phone }]);
    } finally {
        db.free();
    }
    if (!found || !found.phone) {
        // A member found before by another number is not this customer: the
        // sale goes on without a member and without the discount.
        this.setMember(null);
        this.say("没有手机号为 " + Shop.shorten(phone, 24) + " 的会员，本单按非会员结算");
        // The cashier scans on: the keyboard goes back to the code field,
        // under which the status line says 非会员; the number that named
        // nobody leaves the phone field, as Escape there takes it.
        this.phone.Text = "";
        this.code.focus();
        return;
    }
    this.say("");
    this.setMember(found);
    this.code.focus();
};

// The percentage of the price the member pays.
CashAction.prototype.memberDiscount = function () {
    var discount = this.member ? parseInt(this.member.discount, 10) : NaN;
    return discount > 0 && discount <= 100 ? discount : Shop.memberDiscount;
};

CashAction.prototype.setMember = function (member) {
    this.member = member;
    this.memberLabel.Text = member
        ? "会员：" + member.name + "（" + member.phone + "）" + Shop.discountText(this.memberDiscount()) : "非会员";
    this.memberLabel.TextColor = member ? "#2e7d32" : "#666666";
    this.showBasket(this.selectedLine());
};

CashAction.prototype.payKind = function () {
    return CashAction.payKinds[this.kindIndex];
};

// Only cash comes back as change; the other kinds are paid exactly.
CashAction.prototype.isCash = function () {
    return this.payKind().id === 1;
};

// The other kinds take exactly the amount due: 实收 shows it and takes no
// typing, so that what it shows is what is stored.
CashAction.prototype.showPayKind = function () {
    this.kindLabel.Text = "付款方式：" + this.payKind().text + (this.paying ? "（F5 切换）" : "");
    var exact = this.paying && !this.isCash();
    this.paid.IsReadOnly = exact;
    this.paidCaption.Text = exact ? "实收（按应收全额，Enter 确认）"
        : "实收（F12 结账后输入，Enter 确认）";
};

CashAction.prototype.nextPayKind = function () {
    this.kindIndex = (this.kindIndex + 1) % CashAction.payKinds.length;
    this.showPayKind();
    if (!this.isCash())
        this.paid.Text = NumberUtils.format(this.amountDue(), 2, -1);
    this.paid.selectAll();
    this.updateChange();
};

CashAction.prototype.startPayment = function () {
    if (this.paying) {
        this.confirmPayment();
        return;
    }
    if (this.basket.length === 0) {
        this.say("购物篮是空的，请先扫码");
        this.code.focus();
        return;
    }
    // Taking the member off may have raised the sale past what 实收 takes.
    if (this.amountDue() > CashAction.maxAmount) {
        this.say(this.amountRefusal("请减少商品后分单结账"));
        this.code.focus();
        return;
    }
    this.paying = true;
    this.say("");
    this.showPayKind();
    this.paid.IsEnabled = true;
    this.paid.Text = NumberUtils.format(this.amountDue(), 2, -1);
    this.paid.focus();
    this.paid.selectAll();
    this.updateChange();
};

CashAction.prototype.leavePayment = function () {
    this.paying = false;
    this.paid.IsEnabled = false;
    this.code.focus();
    this.paid.Value = null;
    this.showPayKind();
    this.updateChange();
};

CashAction.prototype.paidAmount = function () {
    var paid = Number(this.paid.Value);
    return isNaN(paid) ? 0 : paid;
};

CashAction.prototype.updateChange = function () {
    if (!this.changeLabel)
        return;
    // Between customers the last change stays in view for the cashier.
    if (!this.paying) {
        this.changeLabel.Text = this.basket.length === 0 && this.lastChange ? this.lastChange : "";
        return;
    }
    if (!this.isCash()) {
        this.changeLabel.Text = "找零 " + CashAction.money(0);
        this.paidEnough();
        return;
    }
    // 实收 refused (more digits than it takes) still holds the amount it
    // had: a change figure from that would be a sum nobody handed over.
    if (this.paidRefused()) {
        this.changeLabel.Text = "";
        return;
    }
    var change = NumberUtils.round(this.paidAmount() - this.amountDue(), 2);
    this.changeLabel.Text = change >= 0 ? "找零 " + CashAction.money(change) : "还差 " + CashAction.money(-change);
    if (change >= 0)
        this.paidEnough();
};

// 实收 takes 13 whole digits at most. A digit past them is refused by the
// field itself, with its reason beside it, and stays where it was typed for
// the cashier to take back: written back to the amount it held, the field
// would show its decimals as if typed, and the next digit would land after
// them. The status line says it too until the amount is mended.
CashAction.prototype.paidTyped = function () {
    var text = String(this.paid.Text || "").replace(/,/g, "");
    if (Number(text) > CashAction.maxAmount)
        this.say(CashAction.paidTooLong);
    else if (this.status.Text === CashAction.paidTooLong)
        this.say("");
    this.updateChange();
};

CashAction.paidTooLong = "实收最多 13 位整数（不能大于 " + NumberUtils.format(CashAction.maxAmount, 0, 0)
    + "），请删去多输入的数字";

// Whether 实收 shows a text its field refused, and so no amount of its own.
CashAction.prototype.paidRefused = function () {
    var text = String(this.paid.Text || "").replace(/,/g, "");
    if (text === "")
        return false;
    var typed = Number(text);
    return isNaN(typed) || NumberUtils.round(typed, 2) !== NumberUtils.round(this.paidAmount(), 2);
};

// 实收 now covers the sale: "实收金额不足" said of an earlier amount goes.
CashAction.prototype.paidEnough = function () {
    if (this.status.Text === CashAction.shortPaid)
        this.say("");
};

CashAction.shortPaid = "实收金额不足";

CashAction.prototype.confirmPayment = function () {
    if (!this.paying)
        return;
    // F12 again with a refused amount: the sale would be paid with the
    // amount the field held before, which it no longer shows.
    if (this.isCash() && this.paidRefused()) {
        var typed = String(this.paid.Text || "").replace(/,/g, "");
        this.say(Number(typed) > CashAction.maxAmount ? CashAction.paidTooLong
                                                       : "实收“" + typed + "”不是可收的金额，请改正");
        this.paid.focus();
        return;
    }
    var due = this.amountDue();
    var paid = this.isCash() ? NumberUtils.round(this.paidAmount(), 2) : due;
    if (paid < due) {
        this.say(CashAction.shortPaid);
        this.paid.selectAll();
        return;
    }
    var result = this.recordSale(due, paid);
    if (result.busy) {
        // Nothing was written: the basket and the payment stay as they were,
        // and Enter tries again.
        this.say(result.error);
        this.paid.focus();
        this.paid.selectAll();
        return;
    }
    if (result.error) {
        this.say(result.error);
        this.leavePayment();
        this.code.focus();
        return;
    }
    var printed = this.finishAtDevices(result.ticket, due, paid);
    this.lastSale.Text = "上一单 " + result.ticket + "：" + this.payKind().text + " 应收 " + CashAction.money(due)
        + "，实收 " + CashAction.money(paid) + "，找零 " + CashAction.money(NumberUtils.round(paid - due, 2));
    this.lastChange = this.isCash() ? "上一单找零 " + CashAction.money(NumberUtils.round(paid - due, 2)) : "";
    this.resetSale();
    this.say("已结账，单号 " + result.ticket + (printed === false ? "（小票未打印，详见日志）" : ""), true);
};

CashAction.receiptTemplate = "nimbo/cashAction/receipt.txt";

// True when the device configuration names a receipt printer; a till
// without one sells without printing.
CashAction.prototype.hasReceiptPrinter = function () {
    var settings = new IniConfig();
    settings.createSetting("device//posini.ini");
    var port = settings.getValue("POS_PRINT/pos_port");
    settings.free();
    return typeof port === "string" && port !== "";
};

// What the receipt shows of a sale: the ticket and the member at the head,
// one entry per line with its discount, the full price, the member's saving
// and the payment at the foot.
CashAction.prototype.receiptFields = function (ticket, due, paid) {
    var lines = [];
    var full = 0;
    for (var i = 0; i < this.basket.length; i++) {
        var line = this.basket[i];
        full += line.price * line.quantity;
        // Numbers print with two decimals: the count and the rate go as text.
        lines.push({ name: line.name, count: line.quantity + " 件", price: line.price,
            rate: this.member ? Shop.discountText(this.memberDiscount()) : "", amount: this.lineTotal(line) });
    }
    full = NumberUtils.round(full, 2);
    return {
        head: {
            ticket: Shop.dayText(new Date()).replace(/-/g, "") + "-" + ticket,
            member: this.member ? this.member.name + " " + Shop.maskPhone(this.member.phone) + " "
                + Shop.discountText(this.memberDiscount()) : "非会员"
        },
        lines: lines,
        foot: {
            full: full,
            discount: NumberUtils.round(full - due, 2),
            payKind: this.payKind().text,
            paid: paid,
            change: NumberUtils.round(paid - due, 2)
        }
    };
};

// Receipt, drawer and customer display for a recorded sale, before the
// basket is emptied. Answers whether the receipt was printed, or null when
// the till has no receipt printer.
CashAction.prototype.finishAtDevices = function (ticket, due, paid) {
    if (!this.hasReceiptPrinter())
        return null;
    var device = new Device();
    var receipt = this.receiptFields(ticket, due, paid);
    device.posBillPrint(CashAction.receiptTemplate, [receipt.head], 1, false);
    device.posBillPrint(CashAction.receiptTemplate, receipt.lines, 2, false);
    var printed = device.posBillPrint(CashAction.receiptTemplate, [receipt.foot], 3, false);
    if (this.isCash())
        device.posOpenCashBox();
    device.posScreenOut(2, NumberUtils.format(due, 2, -1));
    device.free();
    return printed;
};

// One sales row per line, all in one transaction with their stock decrease;
// the whole sale is refused when a line is no longer in stock. Every line
// keeps the sale's ticket, the next after the highest one recorded, and the
// member's id. A line's paid is its total; the first line also carries the
// change handed back, so that the paid amounts add up to what the customer
// gave.
CashAction.prototype.recordSale = function (due, paid) {
    var soldAt = DateUtils.dateTimeToStr(new Date());
    var ticket = null;
    var refusal = null;
    var self = this;
    var error = Shop.inTransaction(function (db) {
        for (var i = 0; i < self.basket.length; i++) {
            var line = self.basket[i];
            var total = self.lineTotal(line);
            var taken = db.executeNonQuerySQL(
                "update goods set stock = stock - @quantity where code = @code and stock >= @quantity",
                [{ name: "quantity", value: line.quantity }, { name: "code", value: line.code }]);
            if (taken !== 1) {
                var now = db.selectFirstRow("select stock from goods where code = @code",
                    [{ name: "code", value: line.code }]);
                line.stock = now && now.stock !== undefined ? Number(now.stock) : 0;
                refusal = self.stockRefusal(line, line.quantity) + "，整单未结账";
                throw refusal;
            }
            // Read after the first write, which holds the database for this
            // transaction: two tills never take the same number.
            if (ticket === null)
                ticket = Number(db.selectFirstRow("select coalesce(max(ticket), 0) + 1 as ticket from sales", []).ticket);
            db.insert("sales", ["ticket", "sold_at", "goods_code", "goods_name", "quantity", "unit_price", "member", "member_id",
                "total", "paid", "pay_kind"], {
                ticket: ticket,
                sold_at: soldAt,
                goods_code: line.code,
                // As sold: a later rename or deletion of the article leaves the sale as it was.
                goods_name: line.name,
                quantity: line.quantity,
                unit_price: line.price,
                member: self.member ? 1 : 0,
                member_id: self.member ? Number(self.member.id) : null,
                total: total,
                paid: i === 0 ? NumberUtils.round(total + paid - due, 2) : total,
                pay_kind: self.payKind().text
            });
        }
    });
    if (error === null)
        return { error: null, ticket: ticket };
    if (refusal === null && Shop.isBusy(error))
        return { busy: true, ticket: null, error: "数据库正忙，这一单（" + this.pieces() + " 件，应收 "
            + CashAction.money(due) + "）未结账，购物篮仍在，请按 Enter 重试" };
    return { error: refusal !== null ? refusal : "结账失败：" + Shop.errorText(error), ticket: null };
};

// Ready for the next customer: empty basket, no member, cash.
CashAction.prototype.resetSale = function () {
    this.basket = [];
    this.paying = false;
    this.kindIndex = 0;
    this.phone.Text = "";
    this.code.Text = "";
    this.paid.IsEnabled = false;
    this.setMember(null);
    this.showPayKind();
    this.showBasket(-1);
    this.code.focus();
    // Emptied after it lost the focus, which writes a number back into it.
    this.paid.Value = null;
};
