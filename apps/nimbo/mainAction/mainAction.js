// The main screen after a successful login. It greets the user; the shop's
// own screens open from here as they are built.
require("nimbo/goodsAction/goodsAction.js");
require("nimbo/mainAction/homeTiles.js");
require("nimbo/appointAction/appointAction.js");
require("nimbo/cashAction/cashAction.js");

function MainAction(user) {
    this.user = user;
    this.form = null;
}

MainAction.prototype.show = function () {
    var form = new Form();
    form.Name = "mainForm";
    form.Title = "nimbo";
    form.Width = 640;
    form.Height = 420;

    var main = new VPanel();
    main.Margin = 24;
    main.Spacing = 12;

    // The shop's screens, then logging out; quitting sits on the right.
    var bar = new ToolBar();
    var goods = new Button();
    goods.Name = "goodsButton";
    goods.Text = "商品";
    bar.addControl(goods);
    var members = new Button();
    members.Name = "membersButton";
    members.Text = "会员";
    bar.addControl(members);
    var appoint = new Button();
    appoint.Name = "appointButton";
    appoint.Text = "预约";
    bar.addControl(appoint);
    var cash = new Button();
    cash.Name = "cashButton";
    cash.Text = "收银";
    bar.addControl(cash);
    var logout = new Button();
    logout.Name = "logoutButton";
    logout.Text = "注销";
    bar.addControl(logout);
    var quit = new Button();
    quit.Name = "quitButton";
    quit.Text = "退出";
    quit.HAlign = HAlign.Right;
    bar.addControl(quit);
    main.addControl(bar);

    var greeting = new Label();
    greeting.Name = "greetingLabel";
    greeting.Text = "欢迎，" + this.user.display_name + "（" + this.user.name + "）";
    greeting.FontSize = 18;
    greeting.VAlign = VAlign.Top;
    main.addControl(greeting);
    var home = this;
    main.addControl(buildHomeTiles(function (file) { home.openScreen(file); }));
    form.addControl(main);

    var self = this;
    // Logging out goes back to the login screen before this one closes, so the
    // program keeps a window open.
    logout.add_Click(this, function () {
        LoginAction.start();
        self.form.close();
    });
    quit.add_Click(this, function () { self.form.close(); });
    goods.add_Click(this, function () { new GoodsAction().show(); });
    members.add_Click(this, function () { new MemberAction().show(); });
    appoint.add_Click(this, function () { new AppointAction().show(); });
    cash.add_Click(this, function () { new CashAction().show(); });

    this.form = form;
    form.showModaless();
    return form;
};

// Screens not built yet have a tile but open nothing.
MainAction.prototype.openScreen = function (file) {
    if (file == "nimbo/goodsAction/goodsAction.js") new GoodsAction().show();
    if (file == "nimbo/memberAction/memberAction.js") new MemberAction().show();
    if (file == "nimbo/appointAction/appointAction.js") new AppointAction().show();
};
