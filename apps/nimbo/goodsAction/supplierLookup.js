// The panel of the supplier column: a small grid of the suppliers, searched
// by name or by the initials of its pinyin ("xgy" finds 鲜果园商贸). Enter or a
// double click picks the supplier: its id goes into the row, its name into
// the cell.
function SupplierLookup(suppliers) {
    this.suppliers = suppliers;
    for (var i = 0; i < suppliers.length; i++)
        suppliers[i].initials = StringUtils.getPinyinCode(suppliers[i].name).toLowerCase();
    this.column = null;
    this.edit = null;
    this.grid = null;
}

SupplierLookup.prototype.set_OwningColumn = function (column) {
    this.column = column;
};

// Every cell edit brings its own edit.
SupplierLookup.prototype.set_OwningEdit = function (edit) {
    this.edit = edit;
};

// A new panel each time: the previous one went with its drop-down.
SupplierLookup.prototype.createPanel = function () {
    var panel = new VPanel();
    var grid = new DataGrid();
    grid.Width = 260;
    grid.Height = 180;
    grid.ShowVerticalHeader = false;
    grid.RowSelectionMode = RowSelectionMode.Single;
    var initials = new TextColumn();
    initials.DataField = "initials";
    initials.Caption = "简码";
    initials.Width = 70;
    grid.addColumn(initials);
    var name = new TextColumn();
    name.DataField = "name";
    name.Caption = "供应商";
    name.Width = 170;
    grid.addColumn(name);
    grid.add_RowDoubleClick(this, this.pick);
    this.grid = grid;
    panel.addControl(grid);
    return panel;
};

SupplierLookup.prototype.initialize = function () {
    this.grid.DataSource = this.suppliers;
    if (this.edit && String(this.edit.Text) === "")
        this.unpick();
};

SupplierLookup.prototype.search = function (text) {
    var wanted = String(text).toLowerCase();
    var found = [];
    for (var i = 0; i < this.suppliers.length; i++) {
        var supplier = this.suppliers[i];
        if (supplier.initials.indexOf(wanted) == 0 || supplier.name.indexOf(text) >= 0)
            found.push(supplier);
    }
    this.grid.DataSource = found;
    if (String(text) === "")
        this.unpick();
};

// An empty box lists every supplier with none of them picked: the edit
// marks its first row once the search is over, and Enter would take it.
// Down goes to the first supplier, Enter without a move keeps the cell empty.
SupplierLookup.prototype.unpick = function () {
    var self = this;
    var grid = this.grid;
    var edit = this.edit;
    setTimeout(null, function () {
        // The panel or the cell's edit may have gone meanwhile, or the box
        // have been typed into again.
        try {
            if (grid === self.grid && edit === self.edit && String(edit.Text) === "")
                grid.SelectedRowIndex = -1;
        } catch (gone) {
        }
    }, 1);
};

// The suppliers a typed text names: the one whose full name or pinyin
// initials it is, else those the search finds by it.
SupplierLookup.prototype.named = function (text) {
    var wanted = String(text === null || text === undefined ? "" : text).replace(/^\s+|\s+$/g, "");
    if (wanted === "")
        return [];
    var lower = wanted.toLowerCase();
    var found = [];
    for (var i = 0; i < this.suppliers.length; i++) {
        var supplier = this.suppliers[i];
        if (supplier.name === wanted || supplier.initials === lower)
            return [supplier];
        if (supplier.initials.indexOf(lower) == 0 || supplier.name.indexOf(wanted) >= 0)
            found.push(supplier);
    }
    return found;
};

// The supplier of exactly that name, or null.
SupplierLookup.prototype.byName = function (name) {
    for (var i = 0; i < this.suppliers.length; i++) {
        if (this.suppliers[i].name === String(name))
            return this.suppliers[i];
    }
    return null;
};

SupplierLookup.prototype.byId = function (id) {
    for (var i = 0; i < this.suppliers.length; i++) {
        if (parseInt(this.suppliers[i].id, 10) === parseInt(id, 10))
            return this.suppliers[i];
    }
    return null;
};

SupplierLookup.prototype.pick = function () {
    var row = this.grid.SelectedRowData;
    if (row && this.edit)
        this.edit.doSelect(row.id, row.name);
};
