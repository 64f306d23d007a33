// The main screen after a successful login. It greets the user; the shop's
// own screens open from here as they are built.
require("nimbo/goodsAction/goodsAction.js");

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

    var greeting = new Label();
    greeting.Name = "greetingLabel";
    greeting.Text = "欢迎，" + this.user.display_name + "（" + this.user.name + "）";
    greeting.FontSize = 18;
    greeting.VAlign = VAlign.Top;
    main.addControl(greeting);

    var goods = new Button();
    goods.Name = "goodsButton";
    goods.Text = "商品";
    main.addControl(goods);
    goods.add_Click(this, function () { new GoodsAction().show(); });

    var logout = new Button();
    logout.Name = "logoutButton";
    logout.Text = "退出";
    logout.VAlign = VAlign.Bottom;
    main.addControl(logout);
    form.addControl(main);

    var self = this;
    logout.add_Click(this, function () { self.form.close(); });

    this.form = form;
    form.showModaless();
    return form;
};
