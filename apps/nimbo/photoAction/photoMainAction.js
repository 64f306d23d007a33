// nimbo photo screen, opened by the "nimbo" launcher: the pictures of one
// folder in a list, the chosen one in a photo view that zooms and turns, and
// what its EXIF block says about it. The folder is "Photo/Folder" in
// vesk.cfg when set, else the sample photos in resource/photos.
require("nimbo/common/shop.js");

function PhotoMainAction() {
    this.form = null;
    this.list = null;
    this.view = null;
    this.info = null;
    this.folderLabel = null;
    this.folder = "";
}

PhotoMainAction.Filters = ["*.jpg", "*.jpeg", "*.JPG", "*.JPEG", "*.png", "*.PNG"];

PhotoMainAction.prototype.build = function () {
    var form = Shop.newForm("photoForm", "nimbo 相册", 980, 620);
    form.initSkin("skin/nimbo.qss");

    var main = new VPanel();
    main.Margin = 10;
    main.Spacing = 8;

    var top = new HPanel();
    top.Spacing = 8;
    var folderLabel = new Label();
    folderLabel.Name = "folderLabel";
    folderLabel.Width = 560;
    top.addControl(folderLabel);
    var choose = new Button();
    choose.Name = "chooseFolderButton";
    choose.Text = "选择文件夹… Alt+&O";
    top.addControl(choose);
    // On a screen with no window manager the window has no title bar to
    // close it by: Escape or this button does.
    var close = new Button();
    close.Name = "closeAlbumButton";
    close.Text = "关闭 Esc";
    close.Cancel = true;
    top.addControl(close);
    main.addControl(top);

    var body = new HPanel();
    body.Spacing = 10;
    var list = new ListBox();
    list.Name = "photoList";
    list.Width = 200;
    list.DataTextField = "name";
    list.DataValueField = "path";
    body.addControl(list);

    var centre = new VPanel();
    centre.Spacing = 6;
    var view = new PhotoView();
    view.Name = "photoView";
    view.Width = 520;
    view.Height = 460;
    view.ZoomCenter = true;
    centre.addControl(view);
    var tools = new HPanel();
    tools.Spacing = 6;
    var zoomIn = this.newButton("zoomInButton", "放大");
    var zoomOut = this.newButton("zoomOutButton", "缩小");
    var turn = this.newButton("rotateButton", "旋转");
    tools.addControl(zoomIn);
    tools.addControl(zoomOut);
    tools.addControl(turn);
    centre.addControl(tools);
    body.addControl(centre);

    var info = new Label();
    info.Name = "exifLabel";
    info.Width = 220;
    info.WordWrap = true;
    info.VAlign = VAlign.Top;
    body.addControl(info);
    main.addControl(body);
    form.addControl(main);

    var self = this;
    list.add_ItemClick(this, function () { self.showSelected(); });
    choose.add_Click(this, function () {
        var folder = FileUtils.selectFolder(self.folder);
        if (folder !== "")
            self.openFolder(folder);
    });
    zoomIn.add_Click(this, function () { self.view.zoomIn(); });
    zoomOut.add_Click(this, function () { self.view.zoomOut(); });
    turn.add_Click(this, function () { self.view.Rotate = (self.view.Rotate + 90) % 360; });
    close.add_Click(this, function () { self.form.close(); });

    this.form = form;
    this.list = list;
    this.view = view;
    this.info = info;
    this.folderLabel = folderLabel;
    return form;
};

PhotoMainAction.prototype.newButton = function (name, text) {
    var button = new Button();
    button.Name = name;
    button.Text = text;
    return button;
};

// Lists the pictures of folder and shows the first.
PhotoMainAction.prototype.openFolder = function (folder) {
    if (folder.charAt(folder.length - 1) !== "/")
        folder += "/";
    this.folder = folder;
    var names = FileUtils.getAllFileName(folder, PhotoMainAction.Filters);
    names.sort();
    var rows = [];
    for (var i = 0; i < names.length; i++)
        rows.push({ name: names[i], path: folder + names[i] });
    this.list.DataSource = rows;
    this.folderLabel.Text = "文件夹：" + folder + "（" + rows.length + " 张照片）";
    if (rows.length > 0) {
        this.list.SelectedIndex = 0;
        this.showSelected();
    } else {
        this.info.Text = "这个文件夹里没有照片";
    }
};

PhotoMainAction.prototype.showSelected = function () {
    var row = this.list.SelectedItemData;
    if (!row)
        return;
    this.view.Url = row.path;
    this.info.Text = PhotoMainAction.describe(row.name, FileUtils.getImageInfo(row.path));
    LogUtils.info("照片：" + row.name);
};

// The EXIF fields worth reading, one a line; what a picture lacks is left out.
PhotoMainAction.describe = function (name, exif) {
    var lines = ["文件：" + name];
    var add = function (caption, value) {
        if (value !== undefined && value !== null && value !== "")
            lines.push(caption + "：" + value);
    };
    add("相机厂商", exif.CameraMake);
    add("相机型号", exif.CameraModel);
    add("拍摄时间", exif.DateTime);
    add("尺寸", exif.Width + " × " + exif.Height);
    add("方向", exif.Orientation);
    add("大小", Math.round(exif.FileSize / 1024) + " KB");
    return lines.join("\n");
};

PhotoMainAction.start = function () {
    var action = new PhotoMainAction();
    action.build().showModaless();
    var folder = SysConfig.getValue("Photo/Folder");
    if (!folder)
        folder = FileUtils.getAppPath() + "/resource/photos";
    action.openFolder(String(folder));
    // The keys work at once, with or without a window manager: the arrows
    // go through the photos, Escape closes the album.
    action.list.focus();
    return action;
};

var photoMainAction = PhotoMainAction.start();
