// The goods categories as a tree beside the goods grid. Choosing a category
// shows the goods filed under it or under any category below it; the top
// category shows every article. beforeSwitch() is asked before the grid's rows
// are replaced by another category's and answers whether they may be;
// fileUnder(category, rows) is called when goods rows are dropped onto a
// category ({Id, Text, ParentId}).
function CategoryTree(grid, beforeSwitch, fileUnder) {
    this.grid = grid;
    this.beforeSwitch = beforeSwitch;
    this.fileUnder = fileUnder;
    this.goods = [];
    this.chosen = null;
    // True while beforeSwitch() asks the user.
    this.asking = false;
    this.tree = null;
    // The categories as read: {id, parent_id, name}.
    this.rows = [];
    // Called once the grid shows another set of rows.
    this.shown = null;
    // Called with the category the arrow keys moved to but not yet shown,
    // and with null once the tree shows the one on show again.
    this.pointed = null;
    // True while a key of the tree moves its selection, and while the tree
    // highlights a category it does not show.
    this.browsing = false;
    this.pointing = false;
}

CategoryTree.prototype.loadCategories = function () {
    var db = Shop.openDb();
    var rows = db.select("select id, parent_id, name from categories order by id", []);
    db.free();
    return rows;
};

// The ids of a node and of every node below it, as keys of an object.
CategoryTree.idsUnder = function (node, ids) {
    ids[node.Data.Id] = true;
    var children = node.ChildNodes;
    for (var i = 0; i < children.length; i++)
        CategoryTree.idsUnder(children[i], ids);
    return ids;
};

CategoryTree.prototype.create = function () {
    var source = new DbTreeDataSource();
    source.IdField = "id";
    source.ParentIdField = "parent_id";
    source.TextField = "name";
    this.rows = this.loadCategories();
    source.DataSource = this.rows;

    var tree = new TreeView();
    tree.Name = "categoryTree";
    // Room for the deepest category; the goods grid beside it needs the rest.
    tree.Width = 130;
    var self = this;
    tree.add_SelectionChanged(this, function (node) {
        // A selection the tree makes while the user is being asked is its own.
        if (node === self.chosen || self.asking)
            return;
        // The arrows only move to a category; Enter shows its goods.
        if (self.browsing) {
            self.point(node);
            return;
        }
        self.choose(node);
    });
    tree.add_KeyDown(this, function (sender, e) {
        if (self.keyPressed(e.Key))
            e.Handled = true;
    });
    // The first entry names the category dropped onto, the rest are the goods rows.
    tree.add_DropEventHappen(this, function (sender, list) {
        if (list.length > 1)
            self.fileUnder(list[0], list.slice(1));
    });
    this.tree = tree;
    tree.DataSource = source;
    // What the view shows as chosen at first (the top category, or none).
    this.chosen = tree.SelectedNode;
    return tree;
};

// Shows the goods of the category, once the page's unsaved edits are settled.
CategoryTree.prototype.choose = function (node) {
    this.asking = true;
    var go = this.beforeSwitch();
    this.asking = false;
    if (go) {
        this.chosen = node;
        this.filter();
    }
    // A stay leaves the grid's rows: the tree shows their category again.
    this.showChosen();
    this.point(null);
};

// Says which category the keys moved to and that Enter shows it; null once
// the tree shows the category on show again.
CategoryTree.prototype.point = function (node) {
    if (!node && !this.pointing)
        return;
    this.pointing = node !== null;
    if (this.pointed)
        this.pointed(node);
};

CategoryTree.KEYS = { escape: 0x01000000, tab: 0x01000001, backtab: 0x01000002, enter: 0x01000004,
    keypadEnter: 0x01000005, home: 0x01000010, end: 0x01000011, left: 0x01000012, up: 0x01000013,
    right: 0x01000014, down: 0x01000015, pageUp: 0x01000016, pageDown: 0x01000017 };

// A category reached with the keys is only highlighted, so that walking the
// tree never replaces the rows unseen: Enter shows its goods, Escape or
// leaving the tree goes back to the category on show. True when taken.
CategoryTree.prototype.keyPressed = function (key) {
    var keys = CategoryTree.KEYS;
    var self = this;
    if ([keys.home, keys.end, keys.left, keys.up, keys.right, keys.down, keys.pageUp, keys.pageDown].indexOf(key)
            >= 0) {
        this.browsing = true;
        setTimeout(null, function () { self.browsing = false; }, 1);
        return false;
    }
    var node = this.tree.SelectedNode;
    if (key == keys.enter || key == keys.keypadEnter) {
        if (node && node !== this.chosen)
            this.choose(node);
        return true;
    }
    if ((key == keys.escape || key == keys.tab || key == keys.backtab) && node !== this.chosen) {
        this.showChosen();
        this.point(null);
        return key == keys.escape;
    }
    return false;
};

// The tree highlights the category on show, also once the press that chose
// another has been handled (the view selects the row pressed after the
// selection handler returns).
CategoryTree.prototype.showChosen = function () {
    var self = this;
    var shown = this.chosen;
    this.tree.SelectedNode = shown;
    setTimeout(null, function () {
        if (self.chosen === shown && !self.asking)
            self.tree.SelectedNode = shown;
    }, 1);
};

// The id of the category on show; 0 for the top one, which shows everything.
CategoryTree.prototype.chosenId = function () {
    return this.chosen === null || this.chosen.ParentNode === null ? 0 : this.chosen.Data.Id;
};

// A category below the top one, {id, name}; null when there is none of that id.
CategoryTree.prototype.category = function (id) {
    for (var i = 0; i < this.rows.length; i++) {
        if (this.rows[i].id == id && parseInt(this.rows[i].parent_id, 10))
            return { id: parseInt(this.rows[i].id, 10), name: String(this.rows[i].name) };
    }
    return null;
};

// The first category with no category below it.
CategoryTree.prototype.firstCategory = function () {
    var parents = {};
    for (var i = 0; i < this.rows.length; i++)
        parents[this.rows[i].parent_id] = true;
    for (var j = 0; j < this.rows.length; j++) {
        if (parseInt(this.rows[j].parent_id, 10) && !parents[this.rows[j].id])
            return this.category(this.rows[j].id);
    }
    return null;
};

// All goods, each with its category_id; the grid shows those of the chosen category.
CategoryTree.prototype.showGoods = function (goods) {
    this.goods = goods;
    this.filter();
};

CategoryTree.prototype.filter = function () {
    this.grid.DataSource = this.chosenGoods();
    if (this.shown)
        this.shown();
};

CategoryTree.prototype.chosenGoods = function () {
    if (this.chosen === null || this.chosen.ParentNode === null)
        return this.goods;
    var ids = CategoryTree.idsUnder(this.chosen, {});
    var shown = [];
    for (var i = 0; i < this.goods.length; i++) {
        if (ids[this.goods[i].category_id])
            shown.push(this.goods[i]);
    }
    return shown;
};
