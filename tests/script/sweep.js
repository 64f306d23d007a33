// The hostile-call sweep of one published unit: "functions" (the global
// functions), a global object or a class. tst_sweep runs it in a host of its
// own for each unit, in a fresh program folder, with the script API reference
// (docs/api.md, generated from the engine's publication table) in the global
// SweepApiText, then calls _Main(unit). A class is thus swept as soon as it is
// published.
//
// Every property is read, and each writable one set to every hostile value and
// read back; every method is called without arguments, then with each hostile
// value in every parameter position at once and in each position alone (the
// other positions holding a harmless value of their type). Each call is caught: a script error is a fine answer
// to a hostile call, a crash or a hang is not. Each class member gets a fresh
// instance, hosted in a shown form when it is a widget, and the event loop
// runs between members, so that what a call breaks is also painted and laid
// out. Order and values are fixed: a run makes the same calls every time.
//
// Before each call the log gets "sweep: <call>", so that the last such entry
// names the call that ended the engine; the end of the unit is logged as
// "sweep: done <unit> <calls> calls".

var G = this;

// Calls that would block (modal loops), act on the desktop or the world
// outside the program folder, or end the process. They are never swept.
// ":<value>" limits a line to one hostile value.
var SKIPPED = {
    "functions.quit": "ends the process",
    "functions.alert": "modal message window",
    "functions.sleep": "blocks the thread for as long as asked, 2147483647 ms included",
    "QtMessageBox.show": "modal message window",
    "QtMessageBox.confirm": "modal message window",
    "QtMessageBox.error": "modal message window",
    "SysConfig.setAutoRun": "writes the desktop's autostart entry of the user",
    "FileUtils.selectFile": "modal file dialog",
    "FileUtils.selectFolder": "modal file dialog",
    "FileUtils.selectSaveFile": "modal file dialog",
    "FileUtils.openFile": "opens a file with the desktop's program",
    "FileUtils.openFolder": "opens the desktop's file manager",
    "FileUtils.playWav": "plays sound",
    // A value that reads as an empty name stands for the program folder: the
    // archiver packs it, or unpacks every archive in it, the engine program
    // included (tens of megabytes, for every later call to work through).
    "FileUtils.zipFile:null": "archives the program folder",
    "FileUtils.zipFile:undefined": "archives the program folder",
    "FileUtils.zipFile:''": "archives the program folder",
    "FileUtils.zipFile:[]": "archives the program folder",
    "FileUtils.zipFile:freed object": "archives the program folder",
    "FileUtils.unzip:null": "unpacks the program folder",
    "FileUtils.unzip:undefined": "unpacks the program folder",
    "FileUtils.unzip:''": "unpacks the program folder",
    "FileUtils.unzip:[]": "unpacks the program folder",
    "FileUtils.unzip:freed object": "unpacks the program folder",
    "ExcelUtils.open": "opens a file with the desktop's program",
    "SyncHttp.open": "opens a URL with the desktop's browser",
    "SyncHttp.downloadFile": "network",
    "Form.showModal": "modal loop until the form closes",
    "Form.showTray": "tray icon",
    "Form.showBottom": "tray icon",
    "TrayIcon.*": "tray icon",
    "GlobalShortcut.*": "system-wide hot keys",
    "Process.run": "starts a program",
    "UpdateClient.startDownloadProcess": "starts a copy of the engine that downloads",
    "UpdateClient.downoadUpdate": "network",
    "UpdateClient.startUpdate": "starts the apply copy and ends the process",
    "MemoEdit.OnanchorClicked": "opens a URL with the desktop's browser",
    "Widget.showPopupMenu": "modal menu loop",
    "TextEditBase.raiseContextMenuPopup": "modal menu loop"
};

function log(text) {
    LogUtils.info("sweep: " + text);
}

// --- api.md -------------------------------------------------------------

function parseParams(text) {
    var params = [];
    var parts = text.split(", ");
    for (var i = 0; i < parts.length; ++i) {
        var part = parts[i];
        if (part === "")
            continue;
        var optional = part.charAt(0) === "[";
        if (optional)
            part = part.substring(1, part.length - 1);
        var colon = part.indexOf(": ");
        params.push({ name: colon < 0 ? part : part.substring(0, colon),
                      type: colon < 0 ? "any" : part.substring(colon + 2), optional: optional });
    }
    return params;
}

// name -> { kind, properties: [{name, type, writable, from}], methods: [{name, params, from}], bases: [] }
function readApi(text) {
    var sections = {};
    var kind = "";
    var current = null;
    var table = "";
    var lines = text.split("\n");
    for (var i = 0; i < lines.length; ++i) {
        var line = lines[i];
        var m;
        if ((m = /^## (.*)$/.exec(line))) {
            kind = m[1];
            current = null;
            if (kind === "Global functions") {
                current = { kind: kind, properties: [], methods: [], bases: [], name: "functions" };
                sections.functions = current;
            }
            continue;
        }
        if ((m = /^### (\S+)$/.exec(line))) {
            current = { kind: kind, properties: [], methods: [], bases: [], name: m[1] };
            sections[m[1]] = current;
            table = "";
            continue;
        }
        if (!current)
            continue;
        if ((m = /^\| (Property|Method|Event|Function) \|/.exec(line))) {
            table = m[1];
            continue;
        }
        if ((m = /^Also has the members of (.*)\.$/.exec(line))) {
            var re = /\[`(\w+)`\]/g;
            var b;
            while ((b = re.exec(m[1])))
                current.bases.push(b[1]);
            continue;
        }
        if ((m = /^\| `(\w+)` \| ([^|]+) \| (read-only|read\/write) \|/.exec(line)) && table === "Property") {
            current.properties.push({ name: m[1], type: m[2], writable: m[3] === "read/write", from: current.name });
            continue;
        }
        if ((m = /^\| `(\w+)\((.*)\)` \|/.exec(line)) && (table === "Method" || table === "Function")) {
            current.methods.push({ name: m[1], params: parseParams(m[2]), from: current.name });
            continue;
        }
    }
    return sections;
}

// --- values -------------------------------------------------------------

var longString = (function () {
    var s = "x";
    while (s.length < 100000)
        s += s;
    return s.substring(0, 100000);
})();

var freedObject = new Label();
freedObject.free();

// [label, value]; "itself" stands for the object under test.
function hostileValues(self) {
    return [["null", null], ["undefined", undefined], ["-1", -1], ["0", 0],
            ["2147483647", 2147483647], ["-2147483648", -2147483648], ["1e308", 1e308], ["NaN", NaN],
            ["''", ""], ["long string", longString], ["{}", {}], ["[]", []],
            ["freed object", freedObject], ["itself", self]];
}

var made = []; // harmless objects made for parameters, freed after each call

function harmless(type) {
    switch (type) {
    case "Integer": return 1;
    case "Number": return 1.5;
    case "Boolean": return true;
    case "String": return "a";
    case "String[]": return ["a"];
    case "Array": return [];
    case "Object": return {};
    case "Date": return new Date(2020, 0, 1);
    case "any": return "a";
    }
    var ctor = typeof G[type] === "function" ? G[type] : (type === "Control" || type === "Widget" ? Label : null);
    if (!ctor)
        return null;
    try {
        var object = new ctor();
        made.push(object);
        return object;
    } catch (e) {
        return null;
    }
}

function freeMade() {
    while (made.length) {
        var object = made.pop();
        try {
            if (typeof object.free === "function")
                object.free();
        } catch (e) {
        }
    }
}

// --- the sweep ----------------------------------------------------------

function skipReason(unit, member, valueLabel) {
    var names = [unit + "." + member.name, member.from + "." + member.name, unit + ".*"];
    for (var i = 0; i < names.length; ++i) {
        if (SKIPPED.hasOwnProperty(names[i]))
            return "skipped";
        if (valueLabel !== undefined && SKIPPED.hasOwnProperty(names[i] + ":" + valueLabel))
            return "skipped";
    }
    return "";
}

var calls = 0;

function attempt(text, action) {
    log(text);
    ++calls;
    try {
        // What comes back is looked at too: a broken value may only fail when used.
        var result = action();
        if (result == null || result)
            String(typeof result);
    } catch (e) {
    }
}

function allMembers(sections, name) {
    var section = sections[name];
    var properties = section.properties.slice(0);
    var methods = section.methods.slice(0);
    for (var i = 0; i < section.bases.length; ++i) {
        var base = sections[section.bases[i]];
        if (!base)
            continue;
        properties = properties.concat(base.properties);
        methods = methods.concat(base.methods);
    }
    return { properties: properties, methods: methods, bases: section.bases };
}

function sweepProperty(unit, target, property) {
    if (skipReason(unit, property) !== "")
        return;
    attempt(unit + "." + property.name, function () { return target[property.name]; });
    if (!property.writable)
        return;
    var values = hostileValues(target);
    for (var i = 0; i < values.length; ++i) {
        var label = values[i][0];
        var value = values[i][1];
        if (skipReason(unit, property, label) !== "")
            continue;
        attempt(unit + "." + property.name + " = " + label, function () { target[property.name] = value; });
        attempt(unit + "." + property.name + " after " + label, function () { return target[property.name]; });
    }
}

function callWith(unit, target, method, args, text) {
    attempt(unit + "." + method.name + "(" + text + ")", function () {
        var fn = target[method.name];
        if (typeof fn === "function")
            return fn.apply(target, args);
    });
    freeMade();
}

function sweepMethod(unit, target, method) {
    if (skipReason(unit, method) !== "")
        return;
    callWith(unit, target, method, [], "");
    var values = hostileValues(target);
    // Every position hostile at once, too.
    if (method.params.length > 1) {
        for (var i = 0; i < values.length; ++i) {
            if (skipReason(unit, method, values[i][0]) !== "")
                continue;
            var same = [];
            for (var p = 0; p < method.params.length; ++p)
                same.push(values[i][1]);
            callWith(unit, target, method, same, "every argument " + values[i][0]);
        }
    }
    for (var position = 0; position < method.params.length; ++position) {
        for (var i = 0; i < values.length; ++i) {
            var label = values[i][0];
            if (skipReason(unit, method, label) !== "")
                continue;
            var args = [];
            var texts = [];
            for (var p = 0; p < method.params.length; ++p) {
                if (p === position) {
                    args.push(values[i][1]);
                    texts.push(label);
                } else {
                    args.push(harmless(method.params[p].type));
                    texts.push(method.params[p].type);
                }
            }
            callWith(unit, target, method, args, texts.join(", "));
        }
    }
}

var host = null; // the shown form that holds widgets under test

function isWidget(members) {
    return members.bases.indexOf("Widget") >= 0;
}

function makeInstance(unit, members) {
    var object = new G[unit]();
    if (unit === "Form") {
        object.Width = 300;
        object.Height = 200;
        object.showModaless();
    } else if (isWidget(members)) {
        host.addControl(object);
    }
    return object;
}

function dispose(unit, object) {
    try {
        if (unit === "Form")
            object.close();
        if (typeof object.free === "function")
            object.free();
    } catch (e) {
    }
}

// The steps of a unit, each run from the event loop.
function steps(sections, unit) {
    var list = [];
    var section = sections[unit];
    if (!section)
        throw new Error("no unit " + unit + " in api.md");
    var members = allMembers(sections, unit);
    var i;
    if (section.kind === "Classes") {
        var each = function (member, sweep) {
            return function () {
                var object = makeInstance(unit, members);
                sweep(unit, object, member);
                dispose(unit, object);
            };
        };
        for (i = 0; i < members.properties.length; ++i)
            list.push(each(members.properties[i], sweepProperty));
        for (i = 0; i < members.methods.length; ++i)
            list.push(each(members.methods[i], sweepMethod));
    } else {
        var target = unit === "functions" ? G : G[unit];
        var one = function (member, sweep) {
            return function () { sweep(unit, target, member); };
        };
        for (i = 0; i < members.properties.length; ++i)
            list.push(one(members.properties[i], sweepProperty));
        for (i = 0; i < members.methods.length; ++i)
            list.push(one(members.methods[i], sweepMethod));
    }
    return list;
}

var runner = {};

function run(unit, list, index) {
    if (index === list.length) {
        log("done " + unit + " " + calls + " calls");
        quit();
        return;
    }
    try {
        list[index]();
    } catch (e) {
        log("harness error in " + unit + ": " + e);
    }
    setTimeout(runner, function () { run(unit, list, index + 1); }, 1);
}

function _Main(unit) {
    try {
        var sections = readApi(SweepApiText);
        host = new Form();
        host.Width = 640;
        host.Height = 480;
        host.showModaless();
        var list = steps(sections, unit);
        log("start " + unit + " " + list.length + " members");
        run(unit, list, 0);
    } catch (e) {
        log("harness error in " + unit + ": " + e);
        quit();
    }
}
