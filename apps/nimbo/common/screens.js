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

    // Per open screen that can hold unsaved work, a function that is asked
    // before the work would go, with the word for what is about to happen
    // ("注销", "退出"): it saves or gives the work up on the user's word and
    // answers whether nothing unsaved is left.
    keepers: {},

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
        for (var key in ShopScreens.keepers) {
            if (ShopScreens.keepers.hasOwnProperty(key) && !ShopScreens.keepers[key](leaving))
                return false;
        }
        return true;
    }
};
