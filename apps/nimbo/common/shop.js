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
        return db;
    },

    // A day as "yyyy-MM-dd".
    dayText: function (date) {
        var m = date.getMonth() + 1;
        var d = date.getDate();
        return date.getFullYear() + "-" + (m < 10 ? "0" : "") + m + "-" + (d < 10 ? "0" : "") + d;
    }
};
