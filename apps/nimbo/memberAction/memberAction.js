// The members screen: pick a member to see the photo and the birthday on a
// calendar with its lunar date. Birthdays of all members are marked in red.
// Each member keeps free remarks, written in a memo under the photo.
// It opens as a page of the main screen (PageManager.showPage).
require("nimbo/common/shop.js");

function MemberAction() {
    this.form = null;
    this.current = -1;
    this.members = [
        { name: "王丽", birthday: "1984-02-02", photo: "members/member1.png", remarks: "喜欢淡色系，周末来店" },
        { name: "陈晨", birthday: "1990-09-18", photo: "members/member2.png" },
        { name: "李明", birthday: "1978-05-06", photo: "members/member3.png" }
    ];
}

MemberAction.prototype.executeMDI = function () {
    var form = Shop.newForm("memberForm", "会员", 560, 400);

    var main = new HPanel();
    main.Margin = 16;
    main.Spacing = 16;

    var list = new VPanel();
    list.Spacing = 8;
    list.VAlign = VAlign.Top;
    var self = this;
    for (var i = 0; i < this.members.length; i++) {
        var button = new Button();
        button.Name = "memberButton" + i;
        button.Text = this.members[i].name;
        button.Tag = i;
        button.add_Click(this, function (sender) { self.select(sender.Tag); });
        list.addControl(button);
    }
    main.addControl(list);

    var card = new VPanel();
    card.Spacing = 8;
    card.VAlign = VAlign.Top;
    this.photo = new Image();
    this.photo.Name = "memberPhoto";
    this.photo.Width = 120;
    this.photo.Height = 140;
    card.addControl(this.photo);
    this.nameLabel = new Label();
    this.nameLabel.Name = "memberNameLabel";
    card.addControl(this.nameLabel);
    var remarksCaption = new Label();
    remarksCaption.Name = "memberRemarksCaption";
    remarksCaption.Text = "备注";
    card.addControl(remarksCaption);
    this.remarks = new MemoEdit();
    this.remarks.Name = "memberRemarks";
    this.remarks.MaxLength = 200;
    this.remarks.Width = 160;
    this.remarks.Height = 90;
    card.addControl(this.remarks);
    main.addControl(card);

    this.calendar = new DatePicker();
    this.calendar.Name = "birthdayPicker";
    this.calendar.IsMondayFirst = true;
    this.calendar.VAlign = VAlign.Top;
    for (var j = 0; j < this.members.length; j++) {
        var birthday = this.members[j].birthday;
        // Birthdays come back every year: mark this year's and next year's.
        var year = new Date().getFullYear();
        this.calendar.setElementColor(year + birthday.substring(4), "red");
        this.calendar.setElementColor((year + 1) + birthday.substring(4), "red");
        this.calendar.setElementColor(birthday, "red");
    }
    main.addControl(this.calendar);
    form.addControl(main);

    this.form = form;
    form.showMDI();
    this.select(0);
    return form;
};

MemberAction.prototype.select = function (index) {
    // The remarks stay with the member that was shown.
    if (this.current >= 0)
        this.members[this.current].remarks = this.remarks.Text;
    this.current = index;
    var member = this.members[index];
    this.remarks.Text = member.remarks || "";
    this.photo.Url = member.photo;
    this.nameLabel.Text = member.name + "  生日 " + member.birthday;
    this.calendar.setDate(member.birthday);
};
