// nimbo start script: the login screen. Users are checked against the table
// "users" of the demo database "nimbo.db" in the program folder, which keeps
// for each user a random salt and the digest sha256(salt + ":" + password),
// and the user's role ("owner" or "cashier"), which decides the screens.
require("nimbo/common/sha256.js");
require("nimbo/common/shop.js");
require("nimbo/mainAction/mainAction.js");
require("nimbo/common/updates.js");

function LoginAction() {
    this.form = null;
    this.userEdit = null;
    this.passwordEdit = null;
}

LoginAction.prototype.build = function () {
    var form = new Form();
    form.initSkin("skin/nimbo.qss");
    form.Name = "loginForm";
    form.Title = "nimbo 登录";
    form.Width = 360;
    form.Height = 220;

    var main = new VPanel();
    main.Margin = 20;
    main.Spacing = 10;

    var title = new Label();
    title.Name = "titleLabel";
    title.Text = "欢迎使用 nimbo";
    title.FontSize = 20;
    title.BoldFont = true;
    main.addControl(title);

    // Captions and fields in a grid, so that they line up with a gap between.
    var fields = new GridPanel();
    var userCaption = new Label();
    userCaption.Name = "userCaption";
    userCaption.Text = "用户名";
    userCaption.HAlign = HAlign.Right;
    userCaption.VAlign = VAlign.Center;
    fields.setRow(userCaption, 0);
    fields.setColumn(userCaption, 0);

    var user = new TextEdit();
    user.Name = "userEdit";
    user.Watermark = "请输入用户名";
    user.Required = true;
    user.MaxLength = 32;
    user.Width = 220;
    user.HAlign = HAlign.Left;
    user.VAlign = VAlign.Center;
    fields.setRow(user, 0);
    fields.setColumn(user, 1);

    var passwordCaption = new Label();
    passwordCaption.Name = "passwordCaption";
    passwordCaption.Text = "密码";
    passwordCaption.HAlign = HAlign.Right;
    passwordCaption.VAlign = VAlign.Center;
    fields.setRow(passwordCaption, 1);
    fields.setColumn(passwordCaption, 0);

    var password = new TextEdit();
    password.Name = "passwordEdit";
    password.PasswordChar = "*";
    password.Required = true;
    password.MaxLength = 64;
    password.Width = 220;
    password.HAlign = HAlign.Left;
    password.VAlign = VAlign.Center;
    fields.setRow(password, 1);
    fields.setColumn(password, 1);
    main.addControl(fields);

    var buttons = new HPanel();
    buttons.Spacing = 10;
    var login = new Button();
    login.Name = "loginButton";
    login.Text = "登录";
    // Escape does not quit: a kiosk with no window manager has nothing to
    // start the till again. 退出 asks first, whichever way it comes.
    var exit = new Button();
    exit.Name = "exitButton";
    exit.Text = "退出 Alt+&X";
    buttons.addControl(login);
    buttons.addControl(exit);
    main.addControl(buttons);

    form.addControl(main);

    var self = this;
    login.add_Click(this, function () { self.login(); });
    exit.add_Click(this, function () { self.form.close(); });
    form.add_Closing(this, function (sender, e) {
        if (!self.loggedIn && !Shop.askQuit())
            e.Cancel = true;
    });
    password.add_EnterPress(this, function (sender, e) {
        e.FocusNext = false;
        self.login();
    });

    this.form = form;
    this.userEdit = user;
    this.passwordEdit = password;
    return form;
};

// The stored row of a user, or null.
LoginAction.prototype.findUser = function (name) {
    var db = Shop.openDb();
    var rows = db.select("select name, display_name, role, salt, digest from users where name = @name",
                         [{ name: "@name", value: name }]);
    db.free();
    return rows.length > 0 ? rows[0] : null;
};

LoginAction.prototype.login = function () {
    var name = this.userEdit.Text;
    var password = this.passwordEdit.Text;
    if (UIUtils.checkError(name === "", "请输入“用户名”", this.userEdit))
        return;
    if (UIUtils.checkError(password === "", "请输入“密码”", this.passwordEdit))
        return;

    // A database an older demo made gets the columns this one writes before
    // anyone works with it: without them every sale would fail.
    var failure = Shop.upgrade();
    if (failure !== null) {
        QtMessageBox.show("数据库 " + FileUtils.getAppPath() + "/nimbo.db 无法升级到本版本：" + failure
            + "。请关闭其他正在使用它的程序后重新登录。");
        return;
    }

    var user = this.findUser(name);
    if (user === null || Sha256.digest(user.salt + ":" + password) !== user.digest) {
        LogUtils.warn("登录失败：" + name);
        this.passwordEdit.Text = "";
        QtMessageBox.show("用户名或密码不正确");
        this.passwordEdit.focus();
        return;
    }

    LogUtils.info("登录成功：" + name);
    var main = new MainAction(user);
    main.show();
    this.loggedIn = true;
    this.form.close();
};

// Opens the login screen; the main screen's logout comes back here.
LoginAction.start = function () {
    var action = new LoginAction();
    action.build().showModaless();
    action.userEdit.focus();
    // Once the screen is up, so that a slow server never delays it.
    setTimeout(null, function () { NimboUpdates.check(); }, 300);
    return action;
};

var loginAction = LoginAction.start();
