// The members screen: the shop's members as the till finds them by phone, in
// a grid whose cells are edited in place (name, phone, birthday, discount and
// remarks). Members are added and changed here; saving writes back, in one
// transaction, only the rows and fields the user changed. Beside the grid, the
// chosen member's photo and birthday on a calendar with its lunar date,
// where a birthday may be picked too; the birthdays of all members are
// marked in red. Unsaved changes are asked about before the page, or the
// main screen, goes. It opens as a page of the main screen
// (PageManager.showPage).
require("nimbo/common/shop.js");
require("nimbo/common/screens.js");

function MemberAction() {
    this.form = null;
    this.grid = null;
    // The rows as last read from the database, by id: what a save compares
    // the grid's rows with.
    this.loaded = {};
    // True once a cell or a new row may not have been saved yet; unsaved()
    // tells whether one has not.
    this.modified = false;
}

// Whether the page holds work the database does not: typing in a cell not
// yet taken, a new member, a field other than the one read. A cell refused
// and given its value back leaves nothing to save.
MemberAction.prototype.unsaved = function () {
    if (this.grid && this.grid.hasOpenEdit())
        return true;
    return this.modified
        && Shop.rowsDiffer(this.grid.DataSource || [], this.loaded, MemberAction.FIELDS, MemberAction.fieldValues);
};

MemberAction.FIELDS = ["name", "phone", "birthday", "discount", "remarks"];

// A row's fields as the table keeps them, so that the grid's copy and the
// database's compare field by field.
MemberAction.fieldValues = function (row) {
    var birthday = row.birthday instanceof Date ? Shop.dayText(row.birthday) : String(row.birthday || "");
    var discount = parseInt(row.discount, 10);
    return { name: String(row.name || "").replace(/^\s+|\s+$/g, ""),
        phone: String(row.phone || "").replace(/\s+/g, ""), birthday: birthday,
        discount: isNaN(discount) ? 0 : discount, remarks: String(row.remarks || "") };
};

// What is wrong with a row, in words for the user, and the cell to mend
// (see Shop.refusalAt); null when it may be saved. Phones are how the till
// finds a member: each is digits, and one member's. Each refusal says its
// reason first, then the row, so that a long name never hides why. A name
// or a birthday written before (`loaded`, by id) is judged only once it is
// edited here. Names and discounts are judged by their cells' own rules.
MemberAction.refusal = function (rows, loaded) {
    var phones = {};
    for (var i = 0; i < rows.length; ++i) {
        var member = MemberAction.fieldValues(rows[i]);
        var read = rows[i].id && loaded ? loaded[rows[i].id] : null;
        var who = MemberAction.who(i, member);
        var at = function (field, text) { return Shop.refusalAt(rows, i, field, text); };
        if (member.name === "")
            return at("name", "没有姓名：" + who);
        if ((!read || read.name !== member.name) && MemberAction.nameRefusal(member.name))
            return at("name", MemberAction.nameRefusal(member.name) + "：" + who);
        if (!/^[0-9]{5,15}$/.test(member.phone))
            return at("phone", "手机号应为 5 到 15 位数字：" + who + "的手机号“" + Shop.shorten(member.phone, 24) + "”");
        if (phones[member.phone])
            return at("phone", "手机号重复：" + who + "的手机号与" + phones[member.phone] + "相同");
        phones[member.phone] = who;
        if (MemberAction.discountRefusal(rows[i].discount))
            return at("discount", MemberAction.discountRefusal(rows[i].discount) + "：" + who);
        if (member.birthday !== "" && (!read || read.birthday !== member.birthday)
                && Shop.typedDay(member.birthday) !== member.birthday)
            return at("birthday", "生日不是日期：" + who + "的生日“" + Shop.shorten(member.birthday, 24) + "”");
    }
    return null;
};

// A row as a message names it: its number and its name, cut when long.
MemberAction.who = function (index, member) {
    return "第 " + (index + 1) + " 行" + (member.name ? "（" + Shop.shorten(member.name, 24) + "）" : "");
};

// Why a name may not be a member's, or null: a receipt prints 40 characters.
MemberAction.nameRefusal = function (name) {
    return String(name || "").length > Shop.nameLimit ? "姓名最多 " + Shop.nameLimit + " 个字" : null;
};

// Why a discount may not be a member's, or null: the share of the price
// the member pays, from 10 (一折) to 100 (原价).
MemberAction.discountRefusal = function (discount) {
    var percent = parseInt(discount, 10);
    return percent >= 10 && percent <= 100 ? null : "折扣应为 10 到 100（实付的百分比，95 即九五折）";
};

// A cell whose typing was taken (at its Enter, or by a save) judged by its
// field's rule; a text refused gets the cell's value back, with the reason.
MemberAction.prototype.cellTaken = function (e, field) {
    if (field == "name") {
        var refused = MemberAction.nameRefusal(e.Value);
        if (refused) {
            this.refuseCell(e, "name", refused + "，输入了 " + String(e.Value).length + " 个字");
            return;
        }
    } else if (field == "discount") {
        if (MemberAction.discountRefusal(e.Value)) {
            this.refuseCell(e, "discount", MemberAction.discountRefusal(e.Value));
            return;
        }
    } else if (field == "birthday" && !this.birthdayTyped(e)) {
        return;
    }
    this.cellMended(e.RowIndex, field);
};

// The cell at row and field took a value the page keeps: a refusal of that
// cell the status line shows goes, unless the page's check of the rows
// still refuses the cell.
MemberAction.prototype.cellMended = function (row, field) {
    var self = this;
    Shop.mended(this, row, field, function () {
        return MemberAction.refusal(self.grid.DataSource || [], self.loaded);
    });
};

// A typed cell that may not be kept gets its value back, the reason first.
// The member is named as the database knows them (a new one as before this
// edit), never by the text refused.
MemberAction.prototype.refuseCell = function (e, field, reason) {
    var old = e.OldValue === null || e.OldValue === undefined ? "" : String(e.OldValue);
    var row = this.grid.getRowData(e.RowIndex);
    var member = MemberAction.fieldValues(row || {});
    var read = row && row.id ? this.loaded[row.id] : null;
    member.name = read ? read.name : field == "name" ? old : member.name;
    this.cellRefused = true;
    Shop.refuseCell(this.grid, this.status, e.RowIndex, e.Column, field, old, reason + "："
        + MemberAction.who(e.RowIndex, member) + "的“" + Shop.shorten(String(e.Value), 24) + "”未采用"
        + (old === "" ? "" : "，仍为“" + Shop.shorten(old, 24) + "”"), this.typingKept);
    Shop.complain(this, e.RowIndex, field);
};

// A birthday is typed as a day (1990-05-12, or 1990/5/12) and kept as
// "yyyy-MM-dd", the way the page shows it; a text that is no day of the
// calendar is refused, never turned into another day. Answers whether the
// cell keeps what was typed.
MemberAction.prototype.birthdayTyped = function (e) {
    var typed = e.Value === null || e.Value === undefined ? "" : String(e.Value);
    if (typed.replace(/\s+/g, "") === "")
        return true;
    var day = Shop.typedDay(typed);
    if (day === null) {
        this.refuseCell(e, "birthday", "生日应为日期（如 1990-05-12）");
        return false;
    }
    if (day !== typed)
        this.grid.modifyRowData(e.RowIndex, { birthday: day });
    this.showMember();
    return true;
};

// The calendar's day becomes the current member's birthday on the button
// alone: paging the calendar through months and years to find the day
// changes no member. The grid's Change marks the page unsaved and shows the
// card, as a typed birthday does.
MemberAction.prototype.pickBirthday = function () {
    var index = this.grid.SelectedRowIndex;
    if (index < 0 || index >= this.grid.RecordCount || !this.grid.getRowData(index)) {
        this.status.Text = "没有选中的会员，生日未设置";
        return;
    }
    var day = Shop.dayText(this.calendar.getDate());
    if (MemberAction.fieldValues(this.grid.getRowData(index)).birthday === day) {
        this.status.Text = "生日已是 " + day;
        return;
    }
    this.grid.modifyRowData(index, { birthday: day });
    this.status.Text = "生日 " + day + "，未保存";
};

MemberAction.prototype.loadMembers = function () {
    var db = Shop.openDb();
    var rows;
    try {
        rows = db.select("select id, name, phone, birthday, discount, remarks, photo from members order by id", []);
    } finally {
        db.free();
    }
    this.loaded = {};
    for (var i = 0; i < rows.length; ++i)
        this.loaded[rows[i].id] = MemberAction.fieldValues(rows[i]);
    return rows;
};

// Writes one new or changed row; answers whether anything was written.
MemberAction.prototype.writeRow = function (db, row) {
    var values = MemberAction.fieldValues(row);
    if (!row.id) {
        db.insert("members", MemberAction.FIELDS, values);
        return true;
    }
    var read = this.loaded[row.id];
    var changed = Shop.changedFields(MemberAction.FIELDS, values, read);
    if (changed.length === 0)
        return false;
    values.id = row.id;
    db.update("members", "id", changed, values);
    return true;
};

// What leaving or the page's close asks of the page; see ShopScreens.keepers.
// The save goes back in one transaction: a failure leaves the database as it
// was and the grid with the user's changes, to be mended and saved again.
MemberAction.prototype.keeper = function () {
    var self = this;
    var rows = null;
    var written = 0;
    return {
        ask: function (leaving) {
            if (!Shop.takeTyping(self.grid, self))
                return "stay";
            return self.unsaved() ? Shop.askUnsaved("会员有未保存的修改，" + leaving + "前保存吗？") : null;
        },
        check: function () {
            if (!Shop.takeTyping(self.grid, self))
                return false;
            rows = self.grid.saveData();
            var refusal = MemberAction.refusal(rows, self.loaded) || self.ownersDiscount(rows);
            if (refusal === null)
                return true;
            Shop.refuseSave(self, refusal, refusal.text + "，未保存");
            return false;
        },
        write: function (db) {
            written = 0;
            for (var i = 0; i < rows.length; ++i) {
                if (self.writeRow(db, rows[i]))
                    ++written;
            }
        },
        title: "会员",
        undone: function (other) {
            self.status.Text = "未保存：" + other + "保存失败，本页的修改一并撤回，仍在页面上";
        },
        // Said in a message too: leaving may have been asked from another page.
        failed: function (error) {
            self.status.Text = "保存失败：" + Shop.failureText(error)
                + (Shop.isBusy(error) ? "，会员的修改都未保存，仍在本页，请稍后再保存" : "");
            QtMessageBox.show("会员" + self.status.Text);
        },
        carry: function (answer) {
            self.reload();
            // A save that stored nothing leaves a refusal that still holds
            // where it is: "saved" beside it would say the refused work went in.
            if (answer != "save" || (written === 0 && Shop.complaining(self)))
                return;
            self.complaint = null;
            self.status.Text = "已保存 " + written + " 位会员";
        }
    };
};

// The grid is read again after a save: the user goes on from the row saved
// (a new member is known by the phone until it has an id).
MemberAction.prototype.save = function () {
    Shop.savePage(this, "phone");
};

// Only the owner sets what a member pays: a cashier's account adds members
// (at the usual discount) and changes their details, never their discount.
MemberAction.ownerOnly = "折扣只有店主可以修改";

MemberAction.prototype.ownersDiscount = function (rows) {
    if (MemberAction.setsDiscounts())
        return null;
    for (var i = 0; i < rows.length; ++i) {
        var member = MemberAction.fieldValues(rows[i]);
        var read = rows[i].id ? this.loaded[rows[i].id] : null;
        var allowed = read ? read.discount : Shop.memberDiscount;
        if (member.discount !== allowed)
            return Shop.refusalAt(rows, i, "discount", MemberAction.ownerOnly + "：" + MemberAction.who(i, member));
    }
    return null;
};

// Whether the user logged in sets discounts: the owner, or a program's own
// script with nobody logged in.
MemberAction.setsDiscounts = function () {
    return !ShopScreens.user || ShopScreens.user.role == "owner";
};

MemberAction.prototype.reload = function () {
    var rows = this.loadMembers();
    this.grid.DataSource = rows;
    this.markBirthdays(rows);
    this.modified = false;
    if (rows.length > 0)
        this.grid.SelectedRowIndex = 0;
    this.showMember();
};

// The page shown again: the members as the database holds them now (added
// at another till, a discount the owner changed), unless edits here are not
// saved yet, which stay as they are.
MemberAction.prototype.refresh = function () {
    if (!this.ready || this.unsaved())
        return;
    var selected = this.grid.SelectedRowIndex;
    this.reload();
    if (selected >= 0 && selected < this.grid.RecordCount) {
        this.grid.SelectedRowIndex = selected;
        this.showMember();
    }
};

MemberAction.prototype.addMember = function () {
    this.grid.appendRowData({ name: "", phone: "", birthday: "", discount: Shop.memberDiscount,
        remarks: "" });
    this.modified = true;
    this.grid.SelectedRowIndex = this.grid.RecordCount - 1;
    this.grid.FocusedColumn = this.nameColumn;
    this.showMember();
};

// Birthdays come back every year: this year's and next year's are marked.
MemberAction.prototype.markBirthdays = function (rows) {
    var year = new Date().getFullYear();
    for (var i = 0; i < rows.length; ++i) {
        var birthday = MemberAction.fieldValues(rows[i]).birthday;
        if (birthday === "")
            continue;
        this.calendar.setElementColor(year + birthday.substring(4), "red");
        this.calendar.setElementColor((year + 1) + birthday.substring(4), "red");
        this.calendar.setElementColor(birthday, "red");
    }
};

// The card beside the grid follows the selected row.
MemberAction.prototype.showMember = function () {
    var index = this.grid.SelectedRowIndex;
    var row = index >= 0 && index < this.grid.RecordCount ? this.grid.getRowData(index) : null;
    if (!row) {
        this.photo.Url = "";
        this.nameLabel.Text = "";
        return;
    }
    var member = MemberAction.fieldValues(row);
    this.photo.Url = row.photo ? String(row.photo) : "";
    this.nameLabel.Text = (member.name || "新会员") + (member.birthday ? "  生日 " + member.birthday : "")
        + "  " + Shop.discountText(member.discount);
    // A member without a birthday (a new one) shows today, not the
    // birthday of the member shown before.
    this.calendar.setDate(Shop.typedDay(member.birthday) || Shop.dayText(new Date()));
};

MemberAction.prototype.addColumn = function (column, field, caption, width) {
    return Shop.addColumn(this.grid, column, field, caption, width);
};

MemberAction.prototype.executeMDI = function () {
    if (ShopScreens.refuse("members"))
        return null;
    var form = Shop.newForm("memberForm", "会员", 900, 480);
    var self = this;

    var main = new VPanel();
    main.Margin = 12;
    main.Spacing = 8;

    var grid = new DataGrid();
    grid.Name = "memberGrid";
    grid.GuidName = "nimbo.members";
    grid.AllowSort = true;
    grid.IsShowLine = true;
    grid.IsReadOnly = false;
    grid.EditMode = CellEditMode.DoubleClick;
    grid.RowSelectionMode = RowSelectionMode.Single;
    grid.add_Change(this, function () {
        // What the last save said is no longer the state of the page.
        if (!this.modified)
            this.status.Text = "";
        this.modified = true;
        this.showMember();
    });
    grid.add_SelectionChanged(this, function () { this.showMember(); });
    this.grid = grid;
    this.nameColumn = this.addColumn(new TextColumn(), "name", "姓名", 90);
    this.nameColumn.add_Change(this, function (sender, e) { this.cellTaken(e, "name"); });
    this.addColumn(new TextColumn(), "phone", "手机", 120).add_Change(this, function (sender, e) {
        this.cellMended(e.RowIndex, "phone");
    });
    // Typed as text: a date editor turns a day that does not exist into
    // another one, and shows a typed day in another form than the saved one.
    var birthday = this.addColumn(new TextColumn(), "birthday", "生日", 110);
    birthday.add_Change(this, function (sender, e) { this.cellTaken(e, "birthday"); });
    var discount = this.addColumn(new NumberColumn(), "discount", "折扣（%）", 80);
    discount.NumberType = NumberType.Int;
    discount.add_Change(this, function (sender, e) { this.cellTaken(e, "discount"); });
    // The cashier sees what a member pays; only the owner changes it.
    discount.IsReadOnly = !MemberAction.setsDiscounts();
    grid.add_CellBeginEdit(this, function (sender, e) { Shop.placedEdit(this, e); });
    grid.add_KeyDown(this, function (sender, e) {
        // A key in the grid itself: the typing the grid could not take
        // has been given up (Escape), and what was said of it no longer holds.
        if (this.complaint && this.complaint.typing && !this.grid.hasOpenEdit())
            Shop.withdraw(this);
        if (this.ownersCell(e.Key))
            e.Handled = true;
    });
    this.addColumn(new TextColumn(), "remarks", "备注", 200).ResizeMode = ColumnResizeMode.Stretch;

    var card = new VPanel();
    card.Spacing = 8;
    card.VAlign = VAlign.Top;
    card.Width = 250;
    this.photo = new Image();
    this.photo.Name = "memberPhoto";
    this.photo.Width = 120;
    this.photo.Height = 140;
    card.addControl(this.photo);
    this.nameLabel = new Label();
    this.nameLabel.Name = "memberNameLabel";
    card.addControl(this.nameLabel);
    this.calendar = new DatePicker();
    this.calendar.Name = "birthdayPicker";
    this.calendar.IsMondayFirst = true;
    // From the keyboard: Tab reaches the days, the arrows move the day and
    // Enter takes it, as 设为生日 (Alt+B) does.
    this.calendar.add_KeyDown(this, function (sender, e) {
        if (e.Key == MemberAction.KEYS.enter || e.Key == MemberAction.KEYS.keypadEnter) {
            this.pickBirthday();
            e.Handled = true;
        }
    });
    card.addControl(this.calendar);
    var pick = new Button();
    pick.Name = "memberBirthdayButton";
    pick.Text = "设为生日 Alt+&B";
    pick.add_Click(this, this.pickBirthday);
    card.addControl(pick);

    var body = new HPanel();
    body.Spacing = 12;
    body.addControl(grid);
    body.addControl(card);
    main.addControl(body);

    var bar = new HPanel();
    bar.HAlign = HAlign.Left;
    bar.Spacing = 8;
    // Alt and a letter, as on the goods page.
    var add = new Button();
    add.Name = "memberAddButton";
    add.Text = "添加会员 Alt+&N";
    add.add_Click(this, this.addMember);
    var save = new Button();
    save.Name = "memberSaveButton";
    save.Text = "保存 Alt+&S";
    save.add_Click(this, this.save);
    this.status = new Label();
    this.status.Name = "memberStatus";
    // A long refusal wraps beside the buttons instead of widening the page.
    this.status.WordWrap = true;
    this.status.HAlign = HAlign.Stretch;
    bar.addControl(add);
    bar.addControl(save);
    bar.addControl(this.status);
    main.addControl(bar);
    form.addControl(main);
    this.form = form;

    // Leaving the program or the page asks about unsaved edits first.
    ShopScreens.keepers.members = this.keeper();
    // 关闭全部 and 关闭其他 settle the pages they close together.
    ShopScreens.keepers.members.form = form;
    form.add_Closing(this, function (sender, e) {
        if (!ShopScreens.settle([self.keeper()], "关闭")) {
            e.Cancel = true;
            return;
        }
        delete ShopScreens.keepers.members;
    });
    // Alt+3 lands in the grid, where the page's work is, as Alt+2 does on
    // the goods page: when the page opens and when it is shown again.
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

MemberAction.KEYS = { enter: 0x01000004, keypadEnter: 0x01000005, f2: 0x01000031 };

// A key that would type into the discount of a cashier's grid: the cell
// says whose it is, instead of taking the key to search the rows. True
// when taken.
MemberAction.prototype.ownersCell = function (key) {
    var column = this.grid.FocusedColumn;
    if (MemberAction.setsDiscounts() || !column || column.DataField != "discount" || this.grid.IsCtrlModifier
            || this.grid.IsAltModifier || !(key > 0x20 && key < 0x7f || key == MemberAction.KEYS.f2))
        return false;
    this.status.Text = MemberAction.ownerOnly;
    UIUtils.showHint(MemberAction.ownerOnly, this.grid);
    return true;
};

MemberAction.prototype.focusGrid = function () {
    if (this.grid.SelectedRowIndex < 0 && this.grid.RecordCount > 0)
        this.grid.SelectedRowIndex = 0;
    this.grid.focusCurrentCell();
};
