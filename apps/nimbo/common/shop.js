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
    // names in lower case; free() it after use.
    openDb: function () {
        var db = new ClientDb();
        db.DbName = "nimbo.db";
        db.DatabaseKind = "QSQLITE";
        db.FieldNameToLower = true;
        if (!Shop.upgraded) {
            Shop.upgraded = true;
            Shop.upgrade(db);
        }
        return db;
    },

    upgraded: false,

    // A database made by an older demo keeps its sales without a ticket of
    // their own and with only a flag for the member. The columns are added;
    // an old sale's lines share the number its receipt showed, the id of its
    // first line, so that the next sale goes on after the highest.
    upgrade: function (db) {
        var columns = {};
        var rows = db.select("select name from pragma_table_info('sales')", []);
        for (var i = 0; i < rows.length; ++i)
            columns[String(rows[i].name).toLowerCase()] = true;
        if (rows.length === 0 || (columns.ticket && columns.member_id))
            return;
        db.beginTransaction();
        try {
            if (!columns.ticket) {
                db.executeNonQuerySQL("alter table sales add column ticket integer", []);
                db.executeNonQuerySQL("update sales set ticket = (select min(s.id) from sales s "
                    + "where s.sold_at = sales.sold_at and s.pay_kind = sales.pay_kind)", []);
            }
            if (!columns.member_id)
                db.executeNonQuerySQL("alter table sales add column member_id integer references members (id)", []);
            db.commitTransaction();
            LogUtils.info("nimbo.db：销售表已加上单号和会员列");
        } catch (error) {
            db.rollbackTransaction();
            LogUtils.error("nimbo.db：销售表升级失败：" + error);
        }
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

    // A day as "yyyy-MM-dd".
    dayText: function (date) {
        var m = date.getMonth() + 1;
        var d = date.getDate();
        return date.getFullYear() + "-" + (m < 10 ? "0" : "") + m + "-" + (d < 10 ? "0" : "") + d;
    }
};
