// Steps that nimbo's UI tests share. A UI test runs beside the application:
//   vesk nimbo/loginAction/loginAction.js nimbo/tests/loginTest.js
var NimboSteps = {
    // Logs in on the login screen and answers the main screen.
    logIn: function (name, password) {
        var login = UI.waitForm("nimbo 登录");
        UI.input(login.getControl("userEdit"), name);
        UI.input(login.getControl("passwordEdit"), password);
        UI.click(login.getControl("loginButton"));
        return UI.waitForm("nimbo");
    },

    // Opens a screen with its button on the main screen's tool bar.
    openScreen: function (main, key, title) {
        UI.click(main.getControl(key + "Button"));
        return UI.waitForm(title);
    },

    // An article as the shop's database holds it now.
    goods: function (code) {
        return UI.evaluate(code, "(function () {"
            + " var db = Shop.openDb();"
            + " try { return db.selectFirstRow('select code, name, price, stock from goods where code = @code',"
            + " [{ name: 'code', value: control }]); } finally { db.free(); } })()");
    },

    money: function (value) {
        return "¥" + (Math.round(value * 100) / 100).toFixed(2);
    }
};
