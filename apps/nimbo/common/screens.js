// The shop's screens in the one order the tool bar, the side bar and the home
// page list them, and which role may open each. The owner reaches every
// screen; the cashier works the till and looks up members. Every screen
// requires this file, so a second run keeps what the first one holds.
var ShopScreens = typeof ShopScreens != "undefined" ? ShopScreens : {
    list: [
        { key: "cash", title: "收银", file: "nimbo/cashAction/cashAction.js", action: "CashAction",
            roles: ["owner", "cashier"] },
        { key: "goods", title: "商品", file: "nimbo/goodsAction/goodsAction.js", action: "GoodsAction",
            roles: ["owner"] },
        { key: "members", title: "会员", file: "nimbo/memberAction/memberAction.js", action: "MemberAction",
            roles: ["owner", "cashier"] },
        { key: "appointments", title: "预约", file: "nimbo/appointAction/appointAction.js",
            action: "AppointAction", roles: ["owner"] },
        { key: "reports", title: "报表", file: "nimbo/reportAction/reportAction.js", action: "ReportAction",
            roles: ["owner"] }
    ],

    // The user logged in, as the login screen read it; null while nobody is.
    user: null,

    // Per open screen that can hold unsaved work, the keeper that settle()
    // asks before the work would go:
    //   ask(leaving): "save", "discard" or "stay", asking the user with the
    //     word for what is about to happen ("注销", "退出"); null when nothing
    //     is unsaved;
    //   check(): before anything is written, whether the work may be saved
    //     (the user has been told why not);
    //   write(db): the save, inside the transaction of every page that saves;
    //   failed(error): the save was undone, the work stays unsaved;
    //   undone(title): the save was undone because the page of that title
    //     failed in the same transaction; the work stays unsaved;
    //   title: the page's name, as another page's undone() names it;
    //   carry(answer): once everything is settled, the page's own part: it
    //     shows what was saved, or gives its work up.
    keepers: {},

    // Whether the last settle() put a question to the user: leaving then
    // needs no second one.
    asked: false,

    byKey: function (key) {
        for (var i = 0; i < ShopScreens.list.length; ++i) {
            if (ShopScreens.list[i].key == key || ShopScreens.list[i].file == key)
                return ShopScreens.list[i];
        }
        return null;
    },

    // The screen's number for its key (Alt and the number): its place in
    // the list, whoever is logged in.
    number: function (key) {
        for (var i = 0; i < ShopScreens.list.length; ++i) {
            if (ShopScreens.list[i].key == key)
                return i + 1;
        }
        return 0;
    },

    // Whether the user logged in may open the screen (by key or file). A
    // screen opened by a program's own script with nobody logged in is not
    // limited; an unknown role opens nothing.
    mayOpen: function (key) {
        var screen = ShopScreens.byKey(key);
        if (!screen)
            return false;
        if (!ShopScreens.user)
            return true;
        return screen.roles.indexOf(ShopScreens.user.role) >= 0;
    },

    // The screens the user logged in may open, in their order.
    allowed: function () {
        var screens = [];
        for (var i = 0; i < ShopScreens.list.length; ++i) {
            if (ShopScreens.mayOpen(ShopScreens.list[i].key))
                screens.push(ShopScreens.list[i]);
        }
        return screens;
    },

    // Tells the user, and answers true, when the screen is not theirs to open.
    refuse: function (key) {
        if (ShopScreens.mayOpen(key))
            return false;
        var screen = ShopScreens.byKey(key);
        var title = screen ? screen.title : key;
        LogUtils.warn("无权打开：" + title + "（" + (ShopScreens.user ? ShopScreens.user.name : "") + "）");
        QtMessageBox.show("当前账号无权打开“" + title + "”");
        return true;
    },

    // Asks every open screen about its unsaved work; false when some is left
    // (a save failed, or the user chose to stay), and what would throw it
    // away must not go on.
    keepWork: function (leaving) {
        var keepers = [];
        for (var key in ShopScreens.keepers) {
            if (ShopScreens.keepers.hasOwnProperty(key))
                keepers.push(ShopScreens.keepers[key]);
        }
        return ShopScreens.settle(keepers, leaving);
    },

    // Settles the keepers' work in two steps: every keeper is asked first,
    // and only when none answers stay are the saves written, all in one
    // transaction, and then each keeper carries out its answer. A stay, a
    // refused check or a failed save leaves every page as it was. The
    // answer, when given, is taken for every keeper instead of asking.
    settle: function (keepers, leaving, answer) {
        var answers = [];
        ShopScreens.asked = false;
        for (var i = 0; i < keepers.length; ++i) {
            var given = answer || keepers[i].ask(leaving);
            if (given && !answer)
                ShopScreens.asked = true;
            if (given == "stay")
                return false;
            if (given)
                answers.push({ keeper: keepers[i], answer: given });
        }
        var saving = [];
        for (var j = 0; j < answers.length; ++j) {
            if (answers[j].answer != "save")
                continue;
            if (!answers[j].keeper.check())
                return false;
            saving.push(answers[j].keeper);
        }
        if (saving.length > 0) {
            var writing = null;
            var error = Shop.inTransaction(function (db) {
                for (var k = 0; k < saving.length; ++k) {
                    writing = saving[k];
                    writing.write(db);
                }
            });
            if (error !== null) {
                // A begin that failed has reached no page's save.
                var failing = writing || saving[0];
                failing.failed(error);
                // The other pages' saves went back with it: each says so.
                for (var n = 0; n < saving.length; ++n) {
                    if (saving[n] !== failing && saving[n].undone)
                        saving[n].undone(failing.title || "");
                }
                return false;
            }
        }
        for (var m = 0; m < answers.length; ++m)
            answers[m].keeper.carry(answers[m].answer);
        return true;
    }
};
