// What the demo shop's screens share: their forms, the shop's database and
// the way the database writes a day.
var Shop = {
    // An empty form of that name, title and size.
    newForm: function (name, title, width, height) {
        var form = new Form();
        form.Name = name;
        form.Title = title;
        form.Width = width;
        form.Height = height;
        return form;
    },

    // A connection to the shop's database beside the program, with field
    // names in lower case; free() it after use. The first one brings a
    // database of an older demo up to date.
    openDb: function () {
        if (!Shop.upgraded && !Shop.upgrading && Shop.upgradeFailure === null)
            Shop.upgrade();
        return Shop.connect();
    },

    connect: function () {
        var db = new ClientDb();
        db.DbName = "nimbo.db";
        db.DatabaseKind = "QSQLITE";
        db.FieldNameToLower = true;
        // A till that waits for another program's lock is a frozen window:
        // after this long the write gives up and the user is told the
        // database is busy, with the work kept to try again. Set on every
        // connection, as a reopened one waits as long as the engine lets it.
        try {
            db.executeNonQuerySQL("pragma busy_timeout = " + Shop.busyWaitMs, []);
        } catch (error) {
            // The first statement of the caller reports what is wrong.
        }
        return db;
    },

    busyWaitMs: 2000,

    // Whether the error is another program holding the database longer than
    // a write may wait.
    isBusy: function (error) {
        return /database (table )?is locked|SQLITE_BUSY/i.test(Shop.errorText(error));
    },

    // A failed write as the user reads it: a busy database in plain words,
    // any other error as it came.
    failureText: function (error) {
        return Shop.isBusy(error) ? "数据库正忙（另一个程序正占用 nimbo.db）" : Shop.errorText(error);
    },

    // Readers (a backup, a look into the file) never hold up the till's
    // writes in WAL mode. A database made by an older demo is switched once;
    // the mode stays with the file.
    useWal: function () {
        var db = Shop.connect();
        var modeOf = function () {
            var row = db.selectFirstRow("select journal_mode from pragma_journal_mode", []);
            return row ? String(row.journal_mode || "").toLowerCase() : "";
        };
        try {
            if (modeOf() == "wal")
                return;
            db.executeNonQuerySQL("pragma journal_mode = wal", []);
            var mode = modeOf();
            if (mode != "wal")
                LogUtils.warn("nimbo.db：未能改用 WAL 日志模式（" + mode + "）");
        } catch (error) {
            LogUtils.warn("nimbo.db：未能改用 WAL 日志模式：" + Shop.errorText(error));
        } finally {
            db.free();
        }
    },

    // Set once the database has every column the demo needs; a failed
    // upgrade is tried again by the next login and the next start.
    upgraded: false,
    upgrading: false,
    // Why the last upgrade failed; a connection opened after it does not try
    // again (the login does), as a locked database keeps each try waiting.
    upgradeFailure: null,

    // Runs work(db) in one transaction of its own: all of it is written, or
    // nothing. Answers the error that undid it, or null. A begin that fails
    // (the database locked by another program) has nothing to roll back; a
    // rollback that fails too is logged, and the first error is the answer.
    inTransaction: function (work) {
        var db = null;
        var begun = false;
        try {
            db = Shop.openDb();
            db.beginTransaction();
            begun = true;
            work(db);
            db.commitTransaction();
            begun = false;
            return null;
        } catch (error) {
            if (Shop.isBusy(error))
                LogUtils.warn("nimbo.db：数据库正忙，未能写入：" + Shop.errorText(error));
            if (begun) {
                try {
                    db.rollbackTransaction();
                } catch (rollbackError) {
                    LogUtils.error("nimbo.db：回滚失败：" + Shop.errorText(rollbackError) + "（起因："
                        + Shop.errorText(error) + "）");
                }
            }
            return error;
        } finally {
            if (db)
                db.free();
        }
    },

    // A thrown error as the user reads it: a script error's message, or the text thrown.
    errorText: function (error) {
        return error && error.message !== undefined ? String(error.message) : String(error);
    },

    // Adds a column bound to field, with a width the user may change.
    addColumn: function (grid, column, field, caption, width) {
        column.DataField = field;
        column.Caption = caption;
        column.Width = width;
        column.ResizeMode = ColumnResizeMode.Normal;
        grid.addColumn(column);
        return column;
    },

    // The fields whose value differs from the row as it was read (every field
    // of a row that was not read).
    changedFields: function (fields, values, read) {
        var changed = [];
        for (var i = 0; i < fields.length; ++i) {
            if (!read || values[fields[i]] !== read[fields[i]])
                changed.push(fields[i]);
        }
        return changed;
    },

    // Whether a row of the grid is new or differs from the row read, by id,
    // in one of the fields (as fieldValues gives them).
    rowsDiffer: function (rows, loaded, fields, fieldValues) {
        for (var i = 0; i < rows.length; ++i) {
            var read = rows[i].id ? loaded[rows[i].id] : null;
            if (!read || Shop.changedFields(fields, fieldValues(rows[i]), read).length > 0)
                return true;
        }
        return false;
    },

    // The names of a table's columns, in lower case, as keys of an object;
    // empty when the table does not exist.
    columnsOf: function (db, table) {
        var columns = {};
        var rows = db.select("select name from pragma_table_info('" + table + "')", []);
        for (var i = 0; i < rows.length; ++i)
            columns[String(rows[i].name).toLowerCase()] = true;
        return columns;
    },

    // The columns a database made by an older demo lacks, each with what fills
    // it in for the rows already there. An old sale's lines share the number
    // its receipt showed, the id of its first line, so that the next sale goes
    // on after the highest; an old sale names the article as the goods table
    // names it today, which is the best left to know.
    additions: [
        { table: "sales", column: "ticket", type: "integer",
            fill: "update sales set ticket = (select min(s.id) from sales s "
                + "where s.sold_at = sales.sold_at and s.pay_kind = sales.pay_kind)" },
        { table: "sales", column: "member_id", type: "integer references members (id)" },
        { table: "sales", column: "goods_name", type: "text",
            fill: "update sales set goods_name = (select g.name from goods g where g.code = sales.goods_code)" },
        { table: "members", column: "discount", type: "integer not null default 95" },
        { table: "members", column: "remarks", type: "text" },
        { table: "members", column: "photo", type: "text" }
    ],

    // Adds the columns an older demo's database lacks, all in one
    // transaction. Answers null once the database is up to date, else the
    // reason it could not be brought up to date (logged).
    upgrade: function () {
        if (Shop.upgraded)
            return null;
        Shop.upgrading = true;
        Shop.useWal();
        var names = [];
        var error = Shop.inTransaction(function (db) {
            var known = {};
            for (var i = 0; i < Shop.additions.length; ++i) {
                var addition = Shop.additions[i];
                if (!known[addition.table])
                    known[addition.table] = Shop.columnsOf(db, addition.table);
                var columns = known[addition.table];
                // A table the database lacks altogether is none of the demo's.
                if (Object.keys(columns).length === 0 || columns[addition.column])
                    continue;
                db.executeNonQuerySQL("alter table " + addition.table + " add column " + addition.column + " "
                    + addition.type, []);
                if (addition.fill)
                    db.executeNonQuerySQL(addition.fill, []);
                names.push(addition.table + "." + addition.column);
            }
        });
        Shop.upgrading = false;
        if (error !== null) {
            var reason = Shop.errorText(error);
            LogUtils.error("nimbo.db：升级失败：" + reason);
            Shop.upgradeFailure = reason;
            return reason;
        }
        Shop.upgradeFailure = null;
        Shop.upgraded = true;
        if (names.length > 0)
            LogUtils.info("nimbo.db：已升级，加上 " + names.join("、"));
        return null;
    },

    // Asks what becomes of unsaved work before it would go: "save", "discard",
    // or "stay" to keep the user on the screen with the work as it is. The
    // message window offers only two answers, so the question is a dialog of
    // its own; closing it another way (Escape, the window's button) stays,
    // which loses nothing. Saving is the answer that loses nothing and the
    // one most wanted: the keyboard starts on it, so that Enter saves.
    // The keys are shown under the buttons, whose captions stay the answers
    // alone: N (or Alt+N) answers 不保存 wherever the keyboard stands.
    askUnsaved: function (text) {
        return Shop.ask("unsaved", "未保存的修改", text,
            [["save", "保存", "Enter"], ["discard", "不保存", "N", ["N", "Alt+N"]], ["stay", "留在本页", "Esc"]]);
    },

    // Asks before the program goes (a till on a kiosk has no other way to
    // start it again): true only for the first button, which Enter presses;
    // Escape, like any other way of closing the question, stays.
    askQuit: function () {
        return Shop.ask("quit", "退出", "退出 nimbo 吗？", [["quit", "退出 Enter"], ["stay", "留下 Esc"]]) == "quit";
    },

    // A question of its own window ("<name>Question") with one button per
    // choice [answer, caption, key shown, keys that press it]; the keyboard
    // starts on the first. Answers the answer of the button pressed, "stay"
    // when the window was closed another way.
    ask: function (name, title, text, choices) {
        var answer = "stay";
        var withKeys = choices.some(function (choice) { return !!choice[2]; });
        var form = Shop.newForm(name + "Question", title, 380, withKeys ? 176 : 150);
        var main = new VPanel();
        main.Margin = 16;
        main.Spacing = 12;
        var label = new Label();
        label.Name = name + "QuestionText";
        label.Text = text;
        label.WordWrap = true;
        main.addControl(label);
        var buttons = new HPanel();
        buttons.Spacing = 8;
        var first = null;
        var keys = [];
        for (var i = 0; i < choices.length; ++i) {
            var button = new Button();
            button.Name = name + "_" + choices[i][0];
            button.Text = choices[i][1];
            button.Tag = choices[i][0];
            button.add_Click(this, function (sender) {
                answer = sender.Tag;
                form.close();
            });
            buttons.addControl(button);
            if (i === 0)
                first = button;
            if (choices[i][2])
                keys.push(choices[i][1] + " " + choices[i][2]);
            // The keys go on the button: they work wherever the keyboard
            // is in the window.
            var shortcuts = choices[i][3] || [];
            for (var k = 0; k < shortcuts.length; ++k) {
                var key = new Action();
                key.ShortCut = shortcuts[k];
                key.add_Click(this, (function (chosen) {
                    return function () {
                        answer = chosen;
                        form.close();
                    };
                })(choices[i][0]));
                button.add_Action(key);
            }
        }
        main.addControl(buttons);
        if (keys.length > 0) {
            var keyLine = new Label();
            keyLine.Name = name + "QuestionKeys";
            keyLine.Text = keys.join("　");
            keyLine.TextColor = "#666666";
            main.addControl(keyLine);
        }
        form.addControl(main);
        first.focus();
        form.showModal();
        return answer;
    },

    // The percentage of the price a member pays unless the member's own
    // discount says otherwise; a new member starts with it.
    memberDiscount: 95,

    // A member's discount as the shop says it: 95 (per cent of the price) is
    // "九五折", 90 "九折", 100 "原价".
    discountText: function (percent) {
        var digits = "〇一二三四五六七八九";
        percent = parseInt(percent, 10);
        if (!(percent > 0) || percent >= 100)
            return "原价";
        var tens = Math.floor(percent / 10);
        var ones = percent % 10;
        return (tens > 0 ? digits.charAt(tens) : "〇") + (ones > 0 ? digits.charAt(ones) : "") + "折";
    },

    // A phone number on paper shows only its first three and last four digits.
    maskPhone: function (phone) {
        var text = String(phone || "");
        return text.length > 7 ? text.substring(0, 3) + "****" + text.substring(text.length - 4) : text;
    },

    // Text cut to a width budget with "…" at its end; a Chinese character takes two units of the budget,
    // as it is drawn about twice as wide as a digit or a Latin letter.
    shorten: function (text, units) {
        text = String(text || "");
        var width = function (i) { return text.charCodeAt(i) > 0x2e7f ? 2 : 1; };
        var used = 0;
        for (var i = 0; i < text.length; i++)
            used += width(i);
        if (used <= units)
            return text;
        // The ellipsis is as wide as a Chinese character.
        var kept = 0;
        used = 0;
        while (kept < text.length && used + width(kept) + 2 <= units)
            used += width(kept++);
        return text.substring(0, kept).replace(/\s+$/, "") + "…";
    },

    // A typed cell that may not be kept: the cell gets its value back at
    // once and the page's status says why; once the edit has ended a
    // message says it too, and the cell opens again to be typed anew. A
    // text refused while its editor stays open (`typing`: a save took it
    // without ending the edit) stays there to be mended: the keyboard goes
    // back to it once the message is read. Moving the cell would end that
    // edit, and raise the same refusal again. The same refusal raised again
    // while it is being told (the edit ended under its message) is told
    // once.
    refuseCell: function (grid, status, index, column, field, old, text, typing) {
        var changes = {};
        changes[field] = old;
        grid.modifyRowData(index, changes);
        status.Text = text;
        if (Shop.telling === text)
            return;
        Shop.telling = text;
        setTimeout(null, function () {
            QtMessageBox.show(text);
            Shop.telling = null;
            if (!typing)
                Shop.openCell(grid, index, column);
        }, 1);
    },

    // The refusal of a cell whose message is on its way or shown.
    telling: null,

    // The keyboard on a cell of the grid, opened to be typed.
    openCell: function (grid, index, column) {
        if (!column || index < 0 || index >= grid.RecordCount)
            return;
        grid.SelectedRowIndex = index;
        grid.FocusedColumn = column;
    },

    // A save refused: the page's status and one message say why, and the
    // keyboard goes to the cell the refusal names, to mend it there.
    // refusal: {text, row (the grid's row), field}; message: the text shown.
    // The status stays until that cell is mended (see Shop.complain).
    refuseSave: function (page, refusal, message) {
        page.status.Text = "保存失败：" + refusal.text;
        Shop.complain(page, refusal.row, refusal.field, { check: true });
        QtMessageBox.show(message);
        if (refusal.field)
            Shop.openCell(page.grid, refusal.row, page.grid.getColumn(refusal.field));
    },

    // The page's status line now tells why the user's work was refused, of
    // the cell at row and field: it says so until that cell is mended, or
    // its typing given up, and a save that stores nothing keeps it (see
    // Shop.complaining). kind: check, a refusal the page's check of the
    // rows would raise again; typing, typing the grid could not take yet.
    complain: function (page, row, field, kind) {
        page.complaint = { row: row, field: field, text: page.status.Text, check: !!(kind && kind.check),
            typing: !!(kind && kind.typing) };
    },

    // Whether the status line still shows the page's refusal.
    complaining: function (page) {
        return !!page.complaint && page.status.Text === page.complaint.text;
    },

    // The refusal is no longer true: it leaves the status line, unless
    // something else has been said there since.
    withdraw: function (page) {
        if (Shop.complaining(page))
            page.status.Text = "";
        page.complaint = null;
    },

    // The cell at row and field took a value the page keeps: the page's
    // refusal of that cell goes, unless the page's check of its rows
    // (recheck(), answering a refusal or null) still names the cell.
    mended: function (page, row, field, recheck) {
        var complaint = page.complaint;
        if (!complaint || complaint.row !== row || complaint.field !== field)
            return;
        if (complaint.check) {
            var again = recheck();
            if (again && again.row === row && again.field === field)
                return;
        }
        Shop.withdraw(page);
    },

    // What a page's refusal of one of the rows a save returned says: its
    // text, and the cell the user mends it in.
    refusalAt: function (rows, i, field, text) {
        var row = rows[i]._rowIndex;
        return { text: text, row: row === undefined || row === null ? i : parseInt(row, 10), field: field };
    },

    // What is being typed into a cell of the page's grid, taken as Enter
    // takes it, before anything asks about or saves the page's work.
    // Answers false when the typing may not be kept: the user has been
    // told why, once, and nothing may go on as if it were kept.
    // The page's cells are judged by the same rules at Enter and at a save:
    // the save raises the columns' OnChange as Enter does, where
    // page.cellTaken(e, field) applies the rule of the field, if it has
    // one, and refuses with page.refuseCell, which notes it in
    // page.cellRefused. The editor stays open through the save
    // (page.typingKept while it runs), so a refusal leaves the typing there.
    takeTyping: function (grid, page) {
        if (!grid || !grid.hasOpenEdit())
            return true;
        page.cellRefused = false;
        page.typingKept = true;
        grid.saveData();
        page.typingKept = false;
        // Left in the editor: the grid or the page refused the text, and said why.
        if (page.cellRefused || grid.hasOpenEdit()) {
            // The grid says why beside the cell; the status line no longer
            // tells of the last save as if this one had gone through.
            // A refusal of that very cell, said already, still holds.
            var column = grid.FocusedColumn;
            var open = page.complaint && Shop.complaining(page) && page.complaint.row === grid.SelectedRowIndex
                && column && page.complaint.field === column.DataField;
            if (!page.cellRefused && !open && page.status) {
                page.status.Text = Shop.typingNotTaken;
                Shop.complain(page, grid.SelectedRowIndex, column ? column.DataField : "", { typing: true });
                Shop.watchTypingEnd(grid, page);
            }
            return false;
        }
        page.modified = true;
        return true;
    },

    typingNotTaken: "未保存：单元格里输入的内容还不能采用",

    // Once the edit whose typing a save could not take has ended (Escape
    // gave it up, or Enter took it), what was said of that typing no longer
    // holds. Escape goes to the cell's editor, never to the page: the page
    // looks now and then whether the edit is still open. Only looks: the
    // typing stays the user's.
    watchTypingEnd: function (grid, page) {
        if (page.typingWatch)
            return;
        page.typingWatch = setInterval(null, function () {
            var ended = true;
            try {
                ended = !grid.hasOpenEdit();
            } catch (gone) {
            }
            if (!ended)
                return;
            page.typingWatch.clearInterval();
            page.typingWatch = null;
            if (page.complaint && page.complaint.typing)
                Shop.withdraw(page);
        }, 200);
    },

    // The longest name of an article or a member: what a receipt line prints.
    nameLimit: 40,

    // A typed day ("1990-5-1", "1990/05/01") as "yyyy-MM-dd"; null when it is
    // no day of the calendar (2026-13-45, 2026-02-30, 12ab).
    typedDay: function (text) {
        var parts = /^\s*(\d{4})[-\/.](\d{1,2})[-\/.](\d{1,2})\s*$/.exec(String(text === null || text === undefined
            ? "" : text));
        if (!parts)
            return null;
        var year = parseInt(parts[1], 10), month = parseInt(parts[2], 10), day = parseInt(parts[3], 10);
        // At noon: a day whose midnight summer time skips still has it.
        var date = new Date(year, month - 1, day, 12);
        if (year < 1900 || date.getFullYear() !== year || date.getMonth() !== month - 1 || date.getDate() !== day)
            return null;
        return Shop.dayText(date);
    },

    // A day as "yyyy-MM-dd".
    dayText: function (date) {
        var m = date.getMonth() + 1;
        var d = date.getDate();
        return date.getFullYear() + "-" + (m < 10 ? "0" : "") + m + "-" + (d < 10 ? "0" : "") + d;
    }
};

// Selects the row of that record again once a grid has been read anew: by
// its id, or by `field` for a record saved for the first time; in the
// column of data the user was in (reading the rows anew starts at the
// first one), so that the next F2 opens the cell the user worked in. The
// row's buttons are no cell to go back to: they would take the keyboard
// from the grid.
Shop.backToRow = function (page, wanted, field, column) {
    if (!wanted)
        return;
    var grid = page.grid;
    var rows = grid.DataSource || [];
    for (var i = 0; i < rows.length; ++i) {
        if (wanted.id ? rows[i].id == wanted.id : String(rows[i][field]) == String(wanted[field])) {
            grid.SelectedRowIndex = i;
            if (column && column.DataField)
                Shop.placeCell(page, column);
            grid.focusCurrentCell();
            return;
        }
    }
};

// Makes the cell of the selected row in that column the current one
// without opening it: FocusedColumn opens the cell it makes current a
// moment later, to be typed, and a cell merely put back where the user
// was is not being typed in. The page's grid hands each edit that begins
// to Shop.placedEdit.
Shop.placeCell = function (page, column) {
    page.placedCell = { row: page.grid.SelectedRowIndex, field: column.DataField };
    page.grid.FocusedColumn = column;
    // Long after that edit would have begun: a cell that opens no editor
    // (a read-only one) leaves the user's own F2 alone.
    setTimeout(null, function () { page.placedCell = null; }, 100);
};

// An edit beginning on the page's grid (its CellBeginEdit): the one
// Shop.placeCell started is cancelled. Answers whether it was that one.
Shop.placedEdit = function (page, e) {
    var placed = page.placedCell;
    if (!placed || e.RowIndex !== placed.row || !e.Column || e.Column.DataField !== placed.field)
        return false;
    page.placedCell = null;
    e.Cancel = true;
    return true;
};

// Saves the page's work (Alt+S) and goes on from the row the user was on,
// read again: known by its id, or by `field` when saved for the first time.
// The row is the one the typing in its cells makes it. A save refused has
// put the keyboard where the refusal says, and it stays there.
Shop.savePage = function (page, field) {
    if (!Shop.takeTyping(page.grid, page))
        return;
    var row = page.grid.SelectedRowData;
    var column = page.grid.FocusedColumn;
    if (ShopScreens.settle([page.keeper()], "", "save"))
        Shop.backToRow(page, row, field, column);
};
