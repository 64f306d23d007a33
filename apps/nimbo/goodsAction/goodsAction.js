// The goods screen: every article of the demo shop in one sortable grid, with
// the number of pieces summed in the footer. Prices and stock are edited in
// the cells, goods are added and deleted, and saving writes back, in one
// transaction, only the rows and fields the user changed. The cash desk sells
// while this page is open, so a stock the user did not touch is never written,
// and a stock the user did change is written only while the database still
// holds the stock this page read. The supplier is picked from a
// look-up panel searched by the pinyin initials of its name. The user's column
// widths and hidden columns are kept between runs. An article that has been
// sold is never deleted, as the reports still show its sales: it is retired
// (no longer on sale) instead. Goods dragged onto a
// category of the tree are filed under it. It opens as a page of the main
// screen (PageManager.showPage).
require("nimbo/common/shop.js");
require("nimbo/common/screens.js");
require("nimbo/goodsAction/categoryTree.js");
require("nimbo/goodsAction/supplierLookup.js");

function GoodsAction() {
    this.form = null;
    this.grid = null;
    this.priceColumn = null;
    // The articles deleted in the grid and not yet in the database: {id, code}.
    this.deleted = [];
    // The rows as last read from the database, by id: what a save compares
    // the grid's rows with.
    this.loaded = {};
    // True once a cell, a new row or a deletion may not have been saved yet;
    // unsaved() tells whether one has not.
    this.modified = false;
}

// Whether the page holds work the database does not: typing in a cell not
// yet taken, a new or deleted article, a field other than the one read. A
// cell refused and given its value back leaves nothing to save.
GoodsAction.prototype.unsaved = function () {
    if (this.deleted.length > 0 || (this.grid && this.grid.hasOpenEdit()))
        return true;
    return this.modified
        && Shop.rowsDiffer(this.grid.DataSource || [], this.loaded, GoodsAction.FIELDS, GoodsAction.fieldValues);
};

GoodsAction.prototype.readGoods = function () {
    var db = Shop.openDb();
    try {
        return db.select("select g.id, g.code, g.barcode, g.name, g.price, g.stock, g.listed, g.on_sale, g.category_id, "
            + "g.supplier_id, s.name as supplier_name from goods g left join suppliers s on s.id = g.supplier_id "
            + "order by g.code", []);
    } finally {
        db.free();
    }
};

GoodsAction.prototype.loadGoods = function () {
    var rows = this.readGoods();
    this.loaded = {};
    for (var i = 0; i < rows.length; ++i)
        this.loaded[rows[i].id] = GoodsAction.fieldValues(rows[i]);
    return rows;
};

GoodsAction.FIELDS = ["code", "barcode", "name", "price", "stock", "listed", "on_sale", "supplier_id", "category_id"];

// A row's fields as the table keeps them, so that the grid's copy and the
// database's compare field by field.
GoodsAction.fieldValues = function (row) {
    var listed = row.listed instanceof Date ? Shop.dayText(row.listed) : String(row.listed || "");
    // No bar code is NULL: the column is unique, and many articles have none.
    var barcode = String(row.barcode === null || row.barcode === undefined ? "" : row.barcode).replace(/\s+/g, "");
    return { code: String(row.code || ""), barcode: barcode === "" ? null : barcode, name: String(row.name || ""),
        price: Number(row.price) || 0,
        stock: parseInt(row.stock, 10) || 0, listed: listed, on_sale: row.on_sale ? 1 : 0,
        supplier_id: parseInt(row.supplier_id, 10) || 0, category_id: parseInt(row.category_id, 10) || 0 };
};

// An article as a message names it: its name and code. A name pasted at
// length is cut, so that what a message says stays in sight.
GoodsAction.article = function (values) {
    return "“" + Shop.shorten(values.name || values.code, 24) + "”（" + values.code + "）";
};

// Writes the changed row rows[index]; answers whether anything was written.
// Throws {conflict} when its stock was changed here and has changed in the
// database since it was read (a sale or a stock-in), and {refusal} when its
// new bar code is another article's; either with the cell to mend (`at`, see
// Shop.refusalAt).
GoodsAction.prototype.writeRow = function (db, rows, index) {
    var row = rows[index];
    var values = GoodsAction.fieldValues(row);
    var read = row.id ? this.loaded[row.id] : null;
    var changed = Shop.changedFields(GoodsAction.FIELDS, values, read);
    if (changed.length === 0)
        return false;
    if (values.barcode !== null && changed.indexOf("barcode") >= 0) {
        var other = db.selectFirstRow("select code, name from goods where barcode = @barcode and id <> @id",
            [{ name: "@barcode", value: values.barcode }, { name: "@id", value: row.id ? row.id : 0 }]);
        if (other && other.code) {
            var taken = "条码已被占用：" + GoodsAction.article(values) + "的条码 " + values.barcode + " 已是"
                + GoodsAction.article(other) + "的条码，未保存";
            throw { refusal: taken, at: Shop.refusalAt(rows, index, "barcode", taken) };
        }
    }
    if (!row.id) {
        db.insert("goods", GoodsAction.FIELDS, values);
        return true;
    }
    if (read && changed.indexOf("stock") >= 0) {
        var now = db.selectFirstRow("select stock from goods where id = @id", [{ name: "@id", value: row.id }]);
        var stock = now ? parseInt(now.stock, 10) || 0 : read.stock;
        if (stock !== read.stock) {
            var changedText = "库存已变动：" + GoodsAction.article(values) + "的库存已由 " + read.stock + " 变为 "
                + stock + "（期间有销售或入库），未保存。库存已重新读入为 " + stock + "，其他修改仍在，请核对后再保存";
            throw { conflict: { id: row.id, stock: stock }, text: changedText,
                at: Shop.refusalAt(rows, index, "stock", changedText) };
        }
    }
    values.id = row.id;
    db.update("goods", "id", changed, values);
    return true;
};

GoodsAction.prototype.loadSuppliers = function () {
    var db = Shop.openDb();
    var rows = db.select("select id, name from suppliers order by id", []);
    db.free();
    return rows;
};

// A new article's code follows the shop's own (G10001, G10002, ...): one past
// the highest of the goods, of the sales (a deleted article's code stays with
// its sales) and of the new rows not saved yet.
GoodsAction.prototype.nextCode = function () {
    var db = Shop.openDb();
    var row = db.selectFirstRow("select max(cast(substr(code, 2) as integer)) as highest from ("
        + "select code from goods where code glob 'G[0-9]*' "
        + "union select goods_code as code from sales where goods_code glob 'G[0-9]*')", []);
    db.free();
    var highest = Math.max(10000, parseInt(row && row.highest, 10) || 0);
    var rows = this.grid.DataSource || [];
    for (var i = 0; i < rows.length; ++i) {
        var code = /^G(\d+)$/.exec(String(rows[i].code || ""));
        if (code)
            highest = Math.max(highest, parseInt(code[1], 10));
    }
    return "G" + (highest + 1);
};

GoodsAction.prototype.addGoods = function () {
    var today = new Date();
    var category = this.newCategory();
    this.grid.appendRowData({
        code: this.nextCode(), name: "新商品", price: 0, stock: 0, listed: Shop.dayText(today),
        on_sale: 1, category_id: category.id
    });
    this.grid.SelectedRowIndex = this.grid.RecordCount - 1;
    this.grid.FocusedColumn = this.priceColumn;
    this.status.Text = "新商品归入“" + category.name + "”" + (category.chosen ? "" : "，可拖到左侧其他分类");
};

// Where a new article is filed: the category on show. Under the top one,
// which shows every article, it goes with the article the user is on (the
// first category when there is none), so that it shows under a category of
// the tree, never under none.
GoodsAction.prototype.newCategory = function () {
    var id = this.categories.chosenId();
    if (id)
        return { id: id, name: this.categories.chosen.Text, chosen: true };
    var index = this.grid.SelectedRowIndex;
    var row = index >= 0 && index < this.grid.RecordCount ? this.grid.getRowData(index) : null;
    var category = (row && this.categories.category(row.category_id)) || this.categories.firstCategory();
    return { id: category ? category.id : 0, name: category ? category.name : "", chosen: false };
};

GoodsAction.prototype.rowButton = function (sender, e) {
    if (e.ButtonIndex == 0) {
        this.grid.SelectedRowIndex = e.RowIndex;
        this.grid.FocusedColumn = this.priceColumn;
        return;
    }
    var name = e.RowData && e.RowData.name ? e.RowData.name : "";
    if (e.RowData && e.RowData.id && this.retireInstead(e.RowIndex, e.RowData))
        return;
    if (!QtMessageBox.confirm("删除商品“" + name + "”吗？保存后才从库中删除。"))
        return;
    if (e.RowData && e.RowData.id)
        this.deleted.push({ id: e.RowData.id, code: String(e.RowData.code || "") });
    this.grid.deleteRow(e.RowIndex);
    // The user goes on from where the row was, not from the top of the list.
    var count = this.grid.RecordCount;
    if (count > 0)
        this.grid.SelectedRowIndex = Math.min(e.RowIndex, count - 1);
    this.showStockSum();
};

// How many sales lines name the article.
GoodsAction.salesOf = function (db, code) {
    var row = db.selectFirstRow("select count(*) as lines from sales where goods_code = @code",
        [{ name: "@code", value: String(code || "") }]);
    return row ? parseInt(row.lines, 10) || 0 : 0;
};

// An article that has been sold stays in the database for its sales: asked to
// delete it, the user is told so and offered to retire it. Answers false when
// the article has no sales and may be deleted.
GoodsAction.prototype.retireInstead = function (index, row) {
    var db = Shop.openDb();
    var lines = 0;
    try {
        lines = GoodsAction.salesOf(db, row.code);
    } finally {
        db.free();
    }
    if (lines === 0)
        return false;
    var article = "“" + (row.name || "") + "”（" + row.code + "）";
    if (!row.on_sale) {
        QtMessageBox.show(article + "已有销售记录，不能删除；它已停售。");
        return true;
    }
    if (!QtMessageBox.confirm(article + "已有销售记录，不能删除，否则报表中的销售将失去商品。改为停售吗？"
            + "停售的商品不能在收银台销售，保存后生效。"))
        return true;
    this.grid.modifyRowData(index, { on_sale: 0 });
    this.modified = true;
    this.status.Text = article + "有销售记录，已改为停售，保存后生效";
    return true;
};

// The stock is a count of pieces: the footer shows it as a whole number,
// which the grid's own sum (always with two decimals) would not.
GoodsAction.prototype.showStockSum = function () {
    var rows = this.grid.DataSource || [];
    var pieces = 0;
    for (var i = 0; i < rows.length; ++i)
        pieces += parseInt(rows[i].stock, 10) || 0;
    this.stockColumn.SummaryText = String(pieces);
};

// What keeps the rows from being saved, in words for the user, and the
// cell to mend (see Shop.refusalAt); null when they may be. A price that is
// not above zero would be sold at the till as money handed out; a bar code
// the user gave is what a scanner reads (8 to 14 digits), and belongs to one
// article only. Names and stock are judged by their cells' own rules.
GoodsAction.prototype.refusal = function (rows) {
    var barcodes = {};
    for (var i = 0; i < rows.length; ++i) {
        var values = GoodsAction.fieldValues(rows[i]);
        var at = function (field, text) { return Shop.refusalAt(rows, i, field, text); };
        if (!(Number(rows[i].price) > 0))
            return at("price", "单价必须大于 0：" + GoodsAction.article(values) + "，未保存");
        // A name or a stock another program wrote stays as it is until it is edited here.
        var read = rows[i].id ? this.loaded[rows[i].id] : null;
        for (var field in GoodsAction.cellRules) {
            var wrong = !read || read[field] !== values[field] ? GoodsAction.cellRules[field](rows[i][field]) : null;
            if (wrong)
                return at(field, wrong + "：" + GoodsAction.article(values) + "，未保存");
        }
        if (values.barcode === null)
            continue;
        var edited = !read || read.barcode !== values.barcode;
        if (edited && !/^[0-9]{8,14}$/.test(values.barcode))
            return at("barcode", "条码应为 8 到 14 位数字：" + GoodsAction.article(values) + "的条码“"
                + Shop.shorten(values.barcode, 24) + "”，未保存");
        // The article the user gave the code to is the one refused, whichever
        // of the two comes first in the grid.
        var holder = barcodes[values.barcode];
        if (holder) {
            var mine = !(holder.edited && !edited);
            var refused = mine ? GoodsAction.article(values) : holder.article;
            var other = mine ? holder.article : GoodsAction.article(values);
            return Shop.refusalAt(rows, mine ? i : holder.index, "barcode", "条码已被占用：" + refused + "的条码 "
                + values.barcode + " 已是" + other + "的条码，未保存");
        }
        barcodes[values.barcode] = { article: GoodsAction.article(values), edited: edited, index: i };
    }
    return null;
};

// Why a name may not be an article's, or null: a receipt prints 40 characters.
GoodsAction.nameRefusal = function (name) {
    return String(name || "").length > Shop.nameLimit ? "商品名称最多 " + Shop.nameLimit + " 个字" : null;
};

// Why a stock may not be kept, or null: it counts the pieces on the shelf.
GoodsAction.stockRefusal = function (stock) {
    var text = String(stock === null || stock === undefined ? "" : stock).replace(/^\s+|\s+$/g, "");
    return text === "" || /^[0-9]+$/.test(text) ? null : "库存应为 0 或以上的整数";
};

// The rules a typed cell keeps, by field: the cell's Enter and the check of
// the rows a save returns both ask them.
GoodsAction.cellRules = { name: GoodsAction.nameRefusal, stock: GoodsAction.stockRefusal };

// A cell whose typing was taken (at its Enter, or by a save) judged by its
// field's rule; a text refused gets the cell's value back, with the reason.
GoodsAction.prototype.cellTaken = function (e, field) {
    var rule = GoodsAction.cellRules[field];
    var refused = rule ? rule(e.Value) : null;
    if (!refused) {
        this.cellMended(e.RowIndex, field);
        return;
    }
    if (field == "name")
        refused += "，输入了 " + String(e.Value).length + " 个字";
    this.refuseCell(e, field, refused);
    this.showStockSum();
};

// A typed cell that may not be kept gets its value back, the reason first.
// The article is named as the database knows it (a new one as it was before
// this edit), never by the text refused.
GoodsAction.prototype.refuseCell = function (e, field, reason) {
    var row = this.grid.getRowData(e.RowIndex);
    var article = "";
    if (row) {
        var values = GoodsAction.fieldValues(row);
        var read = row.id ? this.loaded[row.id] : null;
        values.name = read ? read.name : field == "name" ? String(e.OldValue || "") : values.name;
        article = GoodsAction.article(values);
    }
    this.cellRefused = true;
    Shop.refuseCell(this.grid, this.status, e.RowIndex, e.Column, field, e.OldValue, reason + "：" + article + "的“"
        + Shop.shorten(String(e.Value), 24) + "”未采用，仍为“" + Shop.shorten(String(e.OldValue), 24) + "”",
        this.typingKept);
    Shop.complain(this, e.RowIndex, field);
};

// The cell at row and field took a value the page keeps: a refusal of that
// cell the status line shows goes, unless the page's check of the rows
// still refuses the cell.
GoodsAction.prototype.cellMended = function (row, field) {
    var self = this;
    Shop.mended(this, row, field, function () { return self.refusal(self.grid.DataSource || []); });
};

// What leaving, another category or the page's close asks of the page; see
// ShopScreens.keepers. The save goes back in one transaction: a failure
// leaves the database as it was and the grid with the user's changes, to be
// mended and saved again.
GoodsAction.prototype.keeper = function () {
    var self = this;
    var rows = null;
    var counts = null;
    return {
        ask: function (leaving) {
            if (!Shop.takeTyping(self.grid, self))
                return "stay";
            return self.unsaved() ? Shop.askUnsaved("商品有未保存的修改，" + leaving + "前保存吗？") : null;
        },
        check: function () {
            if (!Shop.takeTyping(self.grid, self))
                return false;
            rows = self.grid.saveData();
            var refusal = self.supplierRefusal(rows) || self.refusal(rows);
            if (refusal === null)
                return true;
            Shop.refuseSave(self, refusal, refusal.text);
            return false;
        },
        write: function (db) {
            counts = { written: 0, deleted: 0, retired: [] };
            // The till may have sold an article since it was deleted here.
            for (var i = 0; i < self.deleted.length; ++i) {
                if (GoodsAction.salesOf(db, self.deleted[i].code) === 0) {
                    db.del("goods", "id", self.deleted[i].id);
                    ++counts.deleted;
                } else {
                    db.update("goods", "id", ["on_sale"], { id: self.deleted[i].id, on_sale: 0 });
                    counts.retired.push(self.deleted[i].code);
                }
            }
            for (var j = 0; j < rows.length; ++j) {
                if (self.writeRow(db, rows, j))
                    ++counts.written;
            }
        },
        title: "商品",
        failed: function (error) { self.saveFailed(error); },
        undone: function (other) {
            self.status.Text = "未保存：" + other + "保存失败，本页的修改一并撤回，仍在页面上";
        },
        carry: function (answer) {
            if (answer == "save")
                self.saved(counts);
            else
                self.discard();
        }
    };
};

// The grid is read again after a save: the user goes on from the row saved
// (a new article is known by its code until it has an id).
GoodsAction.prototype.save = function () {
    Shop.savePage(this, "code");
};

GoodsAction.prototype.saved = function (counts) {
    this.deleted = [];
    this.reload();
    // A save that stored nothing leaves a refusal that still holds where it
    // is: "saved" beside it would say the refused work went in.
    if (counts.written === 0 && counts.deleted === 0 && counts.retired.length === 0 && Shop.complaining(this))
        return;
    this.complaint = null;
    this.status.Text = "已保存 " + counts.written + " 个商品" + (counts.deleted > 0 ? "，删除 " + counts.deleted + " 个" : "");
    if (counts.retired.length > 0) {
        var retiredText = counts.retired.join("、") + " 在删除前已有销售，改为停售";
        this.status.Text += "；" + retiredText;
        QtMessageBox.show(retiredText + "，未删除。");
    }
};

// A save that was undone. A stock that changed in the database meanwhile is
// read again into its row, so that the owner checks it against the other
// edits, which stay, and saves again.
GoodsAction.prototype.saveFailed = function (error) {
    var text = error && (error.conflict || error.refusal) ? (error.text || error.refusal) : Shop.failureText(error);
    if (Shop.isBusy(error))
        text += "，商品的修改都未保存，仍在本页，请稍后再保存";
    this.status.Text = "保存失败：" + text;
    if (error && error.conflict) {
        var rows = this.grid.DataSource || [];
        for (var i = 0; i < rows.length; ++i) {
            if (rows[i].id == error.conflict.id) {
                this.loaded[error.conflict.id].stock = error.conflict.stock;
                this.grid.modifyRowData(i, { stock: error.conflict.stock });
                break;
            }
        }
        this.showStockSum();
    }
    var at = error && error.at ? error.at : null;
    this.complaint = null;
    if (at)
        Shop.complain(this, at.row, at.field, { check: !error.conflict });
    // Said in a message too: leaving may have been asked from another page.
    QtMessageBox.show(error && (error.conflict || error.refusal) ? text : "商品保存失败：" + text);
    // The keyboard goes to the cell to mend, as for a refusal before the write.
    if (at)
        Shop.openCell(this.grid, at.row, this.grid.getColumn(at.field));
};

// Unsaved changes given up: the page shows the database again.
GoodsAction.prototype.discard = function () {
    this.deleted = [];
    this.reload();
};

GoodsAction.prototype.reload = function () {
    this.categories.showGoods(this.loadGoods());
    this.modified = false;
};

// The page shown again: the till may have sold since it was read. Without
// unsaved edits it reads the goods again, keeping the selected row; with
// them, only the fields the user has not touched take the database's values
// (a stock the till lowered), and the user's edits stay for the save.
GoodsAction.prototype.refresh = function () {
    if (!this.ready)
        return;
    if (!this.unsaved()) {
        var selected = this.grid.SelectedRowIndex;
        this.reload();
        if (selected >= 0 && selected < this.grid.RecordCount)
            this.grid.SelectedRowIndex = selected;
        return;
    }
    var fresh = {};
    var rows = this.readGoods();
    for (var i = 0; i < rows.length; ++i)
        fresh[rows[i].id] = rows[i];
    for (var j = 0; j < this.grid.RecordCount; ++j) {
        var row = this.grid.getRowData(j);
        var read = row && row.id ? this.loaded[row.id] : null;
        if (!read || !fresh[row.id])
            continue;
        var mine = GoodsAction.fieldValues(row);
        var now = GoodsAction.fieldValues(fresh[row.id]);
        var changes = null;
        for (var k = 0; k < GoodsAction.FIELDS.length; ++k) {
            var field = GoodsAction.FIELDS[k];
            if (mine[field] !== read[field] || now[field] === read[field])
                continue;
            changes = changes || {};
            changes[field] = fresh[row.id][field];
            if (field == "supplier_id")
                changes.supplier_name = fresh[row.id].supplier_name;
            read[field] = now[field];
        }
        if (changes)
            this.grid.modifyRowData(j, changes);
    }
    this.showStockSum();
};

// Goods dropped onto a category are filed under it at once.
GoodsAction.prototype.fileUnder = function (category, rows) {
    var self = this;
    var keeper = this.keeper();
    // Filing writes the database at once: edits not saved first would be lost.
    keeper.ask = function () {
        if (!Shop.takeTyping(self.grid, self))
            return "stay";
        if (!self.unsaved())
            return null;
        return QtMessageBox.confirm("商品有未保存的修改，需先保存才能归类。现在保存吗？") ? "save" : "stay";
    };
    if (!ShopScreens.settle([keeper], ""))
        return;
    var moved = 0;
    var error = Shop.inTransaction(function (db) {
        for (var i = 0; i < rows.length; ++i) {
            if (!rows[i].id)
                continue;
            db.update("goods", "id", ["category_id"], { id: rows[i].id, category_id: category.Id });
            ++moved;
        }
    });
    this.reload();
    this.status.Text = error === null ? moved + " 个商品已归入“" + category.Text + "”"
                                      : "归类失败：" + Shop.failureText(error);
};

// A supplier cell left with a typed text instead of a pick (a row
// highlighted in the list is picked by whatever ends the edit): a text that
// names one supplier (its name or pinyin initials) takes it, an empty one
// leaves the article without a supplier, and any other text is refused at
// the cell, which gets its supplier back, so that a typing slip never
// reaches the database as no supplier. The save checks the rows again.
GoodsAction.prototype.supplierTyped = function (index, text, oldText) {
    var typed = String(text === null || text === undefined ? "" : text).replace(/^\s+|\s+$/g, "");
    var found = typed === "" ? [{ id: 0, name: "" }] : this.suppliers.named(typed);
    if (found.length == 1) {
        this.grid.modifyRowData(index, { supplier_id: found[0].id, supplier_name: found[0].name });
        this.cellMended(index, "supplier_id");
        return;
    }
    var kept = this.suppliers.byName(oldText);
    this.grid.modifyRowData(index, { supplier_id: kept ? kept.id : 0, supplier_name: kept ? kept.name : "" });
    this.supplierRefused(index, typed, found, kept);
};

// A typed supplier refused: found, the suppliers it could stand for;
// kept, the supplier the row keeps (null for none). The status line and
// one message say why; a cell whose edit ended opens again once the
// message is read, to be typed anew (one a save left open keeps the
// typing to mend).
GoodsAction.prototype.supplierRefused = function (index, typed, found, kept) {
    var row = this.grid.getRowData(index);
    var article = row ? GoodsAction.article(GoodsAction.fieldValues(row)) : "";
    var shortened = Shop.shorten(typed, 12);
    var why = found.length === 0 ? "没有名称或简码为“" + shortened + "”的供应商"
                                 : "“" + shortened + "”对应 " + found.length + " 个供应商";
    var text = (found.length === 0 ? "没有名称或简码为“" + typed + "”的供应商"
                                   : "“" + typed + "”对应 " + found.length + " 个供应商")
        + "，请从列表中选择；" + article + "的供应商仍为" + (kept ? "“" + kept.name + "”" : "空");
    this.cellRefused = true;
    // The status line says what the message says, in short.
    this.status.Text = why + "，未改动";
    Shop.complain(this, index, "supplier_id");
    if (Shop.telling === text)
        return;
    Shop.telling = text;
    var self = this;
    var typing = this.typingKept;
    // Told once the cell's edit has ended, not from inside it.
    setTimeout(null, function () {
        QtMessageBox.show(text);
        Shop.telling = null;
        if (!typing && !self.grid.hasOpenEdit())
            Shop.openCell(self.grid, index, self.supplierColumn);
    }, 1);
};

// The supplier of each row as its name says: a row whose supplier text
// names no supplier (an edit that lost its pick) is refused, never saved as
// no supplier. Answers the refusal (see Shop.refusalAt), or null.
GoodsAction.prototype.supplierRefusal = function (rows) {
    for (var i = 0; i < rows.length; ++i) {
        var name = String(rows[i].supplier_name === null || rows[i].supplier_name === undefined
            ? "" : rows[i].supplier_name);
        var values = GoodsAction.fieldValues(rows[i]);
        var read = rows[i].id ? this.loaded[rows[i].id] : null;
        if (read && read.supplier_id === values.supplier_id)
            continue;
        if (name === "") {
            if (values.supplier_id !== 0 && !this.suppliers.byId(values.supplier_id))
                return Shop.refusalAt(rows, i, "supplier_id", "供应商不存在：" + GoodsAction.article(values)
                    + "的供应商，请从列表中选择，未保存");
            continue;
        }
        var found = this.suppliers.named(name);
        if (found.length != 1 || found[0].name !== name)
            return Shop.refusalAt(rows, i, "supplier_id", "供应商不存在：" + GoodsAction.article(values) + "的供应商“"
                + Shop.shorten(name, 24) + "”，请从列表中选择，未保存");
        rows[i].supplier_id = found[0].id;
    }
    return null;
};

GoodsAction.prototype.addColumn = function (column, field, caption, width) {
    return Shop.addColumn(this.grid, column, field, caption, width);
};

GoodsAction.prototype.executeMDI = function () {
    if (ShopScreens.refuse("goods"))
        return null;
    var form = Shop.newForm("goodsForm", "商品", 1000, 520);

    var main = new VPanel();
    main.Margin = 12;

    var grid = new DataGrid();
    grid.Name = "goodsGrid";
    grid.GuidName = "nimbo.goods";
    grid.ShowCornerButton = true;
    grid.AllowSort = true;
    grid.ShowFooter = true;
    grid.IsShowLine = true;
    grid.IsReadOnly = false;
    grid.EditMode = CellEditMode.DoubleClick;
    // Selected rows can be dragged onto a category of the tree.
    grid.RowSelectionMode = RowSelectionMode.Extend;
    grid.IsDragEnabled = true;
    grid.DisplayRols = "name";
    grid.add_Change(this, function () {
        // What the last save said is no longer the state of the page.
        if (!this.modified)
            this.status.Text = "";
        this.modified = true;
        this.showStockSum();
    });
    this.grid = grid;

    // Narrow enough that 在售 and the row buttons show beside the category
    // tree on a 1024 wide screen.
    var code = this.addColumn(new TextColumn(), "code", "编号", 60);
    code.SummaryText = "合计";
    code.IsReadOnly = true;
    code.IsTabStop = true;
    // What the till's scanner reads: an article with one is sold by scanning it.
    var barcode = this.addColumn(new TextColumn(), "barcode", "条码", 124);
    barcode.add_Change(this, function (sender, e) { this.cellMended(e.RowIndex, "barcode"); });
    var name = this.addColumn(new TextColumn(), "name", "商品名称", 78);
    name.add_Change(this, function (sender, e) { this.cellTaken(e, "name"); });
    var supplier = this.addColumn(new DropDownPanelColumn(), "supplier_id", "供应商", 70);
    this.supplierColumn = supplier;
    supplier.DisplayField = "supplier_name";
    this.suppliers = new SupplierLookup(this.loadSuppliers());
    supplier.PanelSource = this.suppliers;
    supplier.setPanelSize(260, 200);
    supplier.add_Change(this, function (sender, e) { this.supplierTyped(e.RowIndex, e.Value, e.OldValue); });
    // A sum of unit prices means nothing; the footer sums the pieces only.
    // 单价 and 库存 show five whole digits (the other columns gave up what
    // they could spare); a longer number shows ### and its value on hover.
    var price = this.addColumn(new NumberColumn(), "price", "单价", 74);
    this.priceColumn = price;
    price.add_Change(this, function (sender, e) { this.cellMended(e.RowIndex, "price"); });
    var stock = this.addColumn(new NumberColumn(), "stock", "库存", 58);
    stock.NumberType = NumberType.Int;
    // The editor lets a minus sign through: a negative count is refused here,
    // with a word, not turned into another number.
    stock.add_Change(this, function (sender, e) { this.cellTaken(e, "stock"); });
    stock.DisplayEmptyForZero = 0;
    this.stockColumn = stock;
    var listed = this.addColumn(new DateColumn(), "listed", "上架日期", 84);
    listed.add_Change(this, function (sender, e) { this.cellMended(e.RowIndex, "listed"); });
    this.onSaleColumn = this.addColumn(new CheckBoxColumn(), "on_sale", "在售", 40);
    var operations = new RowOperationColumn();
    operations.Caption = "操作";
    operations.Width = 52;
    operations.ButtonIcons = ["goods/edit.png", "goods/delete.png"];
    operations.ButtonHints = ["编辑", "删除"];
    operations.add_ButtonClick(this, this.rowButton);
    grid.addColumn(operations);
    grid.add_CellBeginEdit(this, function (sender, e) { Shop.placedEdit(this, e); });
    grid.add_KeyDown(this, function (sender, e) {
        // A key in the grid itself: the typing the grid could not take
        // has been given up (Escape), and what was said of it no longer holds.
        if (this.complaint && this.complaint.typing && !this.grid.hasOpenEdit())
            Shop.withdraw(this);
        if (this.gridKey(e.Key))
            e.Handled = true;
    });

    var bar = new HPanel();
    // Alt and a letter work from anywhere on the page, the grid's cells too;
    // the digits stay the main screen's.
    var add = new Button();
    add.Name = "goodsAddButton";
    add.Text = "添加商品 Alt+&N";
    add.add_Click(this, this.addGoods);
    var save = new Button();
    save.Name = "goodsSaveButton";
    save.Text = "保存 Alt+&S";
    save.add_Click(this, this.save);
    this.status = new Label();
    this.status.Name = "goodsStatus";
    // A long message (a stock that changed meanwhile, a bar code taken)
    // wraps in the room beside the buttons instead of widening the page.
    this.status.WordWrap = true;
    this.status.HAlign = HAlign.Stretch;
    bar.addControl(add);
    bar.addControl(save);
    bar.addControl(this.status);

    // The category tree filters what the grid shows. Another category
    // replaces the grid's rows, so unsaved changes are saved first or given up.
    var self = this;
    var categories = new CategoryTree(grid, function () {
        return ShopScreens.settle([self.keeper()], "切换分类");
    }, function (category, rows) {
        self.fileUnder(category, rows);
    });
    categories.shown = function () { self.showStockSum(); };
    categories.pointed = function (node) {
        self.status.Text = node ? "按 Enter 显示分类“" + node.Text + "”的商品" : "";
    };
    this.categories = categories;
    var body = new HPanel();
    body.addControl(categories.create());
    body.addControl(grid);
    main.addControl(body);
    main.addControl(bar);
    form.addControl(main);
    this.form = form;
    // Leaving the program or the page asks about unsaved edits first.
    ShopScreens.keepers.goods = this.keeper();
    // 关闭全部 and 关闭其他 settle the pages they close together.
    ShopScreens.keepers.goods.form = form;
    form.add_Closing(this, function (sender, e) {
        if (!ShopScreens.settle([self.keeper()], "关闭")) {
            e.Cancel = true;
            return;
        }
        delete ShopScreens.keepers.goods;
    });
    form.add_Activate(this, function () {
        self.refresh();
        self.focusGrid();
    });
    form.showMDI();
    this.reload();
    this.ready = true;
    // The page is in place only once the page area has laid it out.
    setTimeout(null, function () { self.focusGrid(); }, 1);
    return form;
};

GoodsAction.KEYS = { del: 0x01000007, space: 0x20 };

// The keys of the grid for what its row buttons and boxes do with the mouse:
// Delete asks what ✖ asks, Space ticks or clears 在售. True when taken.
GoodsAction.prototype.gridKey = function (key) {
    var index = this.grid.SelectedRowIndex;
    if (index < 0 || index >= this.grid.RecordCount)
        return false;
    var row = this.grid.getRowData(index);
    if (key == GoodsAction.KEYS.del) {
        this.rowButton(null, { ButtonIndex: 1, RowIndex: index, RowData: row });
        return true;
    }
    var column = this.grid.FocusedColumn;
    if (key == GoodsAction.KEYS.space && column && column.DataField == this.onSaleColumn.DataField) {
        this.grid.modifyRowData(index, { on_sale: row.on_sale ? 0 : 1 });
        this.modified = true;
        this.status.Text = "";
        return true;
    }
    return false;
};

// The keyboard goes to the grid, where the page's work is (Alt+2 lands
// there, not in the category tree beside it).
GoodsAction.prototype.focusGrid = function () {
    if (this.grid.SelectedRowIndex < 0 && this.grid.RecordCount > 0)
        this.grid.SelectedRowIndex = 0;
    this.grid.focusCurrentCell();
};
