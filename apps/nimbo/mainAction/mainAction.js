// The main screen after a successful login: the tool bar opens the shop's
// screens as pages of one tabbed page area; a right click on the page tabs
// closes pages.
function MainAction(user) {
    this.user = user;
    this.form = null;
    this.pages = null;
    // The forms on the pages, as the page area reports them.
    this.pageForms = [];
}

MainAction.prototype.openPage = function (url, type) {
    PageManager.showPage(url, type);
};

MainAction.prototype.closePages = function (keepCurrent) {
    var current = this.pages.CurrentPage;
    var forms = this.pageForms.slice();
    for (var i = 0; i < forms.length; i++) {
        if (!keepCurrent || forms[i] !== current)
            forms[i].close();
    }
};

MainAction.prototype.buildPageMenu = function () {
    var self = this;
    var menu = new PopupMenu();
    var items = [
        ["关闭", function () { if (self.pages.CurrentPage) self.pages.CurrentPage.close(); }],
        ["关闭其他", function () { self.closePages(true); }],
        ["关闭全部", function () { self.closePages(false); }]
    ];
    for (var i = 0; i < items.length; i++) {
        var item = new Action();
        item.Text = items[i][0];
        item.add_Click(this, items[i][1]);
        menu.addAction(item);
    }
    return menu;
};

MainAction.prototype.show = function () {
    var form = new Form();
    form.Name = "mainForm";
    form.Title = "nimbo";
    form.Width = 900;
    form.Height = 620;

    var main = new VPanel();
    main.Margin = 12;
    main.Spacing = 8;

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
    greeting.FontSize = 14;
    main.addControl(greeting);

    var pages = new MDIPanel();
    pages.Name = "pagePanel";
    pages.IsMDI = true;
    pages.PopupMenu = this.buildPageMenu();
    var self = this;
    pages.add_PageAdded(this, function (sender, page) {
        if (page)
            self.pageForms.push(page);
    });
    pages.add_PageRemoved(this, function (sender, page) {
        var index = self.pageForms.indexOf(page);
        if (index >= 0)
            self.pageForms.splice(index, 1);
    });
    main.addControl(pages);
    form.addControl(main);
    this.pages = pages;

    // Logging out goes back to the login screen before this one closes, so the
    // program keeps a window open.
    logout.add_Click(this, function () {
        LoginAction.start();
        self.form.close();
    });
    quit.add_Click(this, function () { self.form.close(); });
    goods.add_Click(this, function () {
        self.openPage("nimbo/goodsAction/goodsAction.js", "GoodsAction");
    });
    members.add_Click(this, function () {
        self.openPage("nimbo/memberAction/memberAction.js", "MemberAction");
    });

    this.form = form;
    form.showModaless();
    return form;
};
