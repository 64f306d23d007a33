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
        self.asking = true;
        var go = self.beforeSwitch();
        self.asking = false;
        if (go) {
            self.chosen = node;
            self.filter();
        }
        // A stay leaves the grid's rows: the tree shows their category again.
        self.showChosen();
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
