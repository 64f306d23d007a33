// vesk core library: run once in every script engine before any application
// script. Keep it small: every engine (main, workers, UI tests) pays for it.

// Vesk.abort(message) stops the running handler without an error report: the
// host skips errors whose isAbort is true.
var Vesk = Vesk || {};

Vesk.abort = function (message) {
    var error = new Error(message === undefined ? "abort" : String(message));
    error.isAbort = true;
    throw error;
};

// Copies the own properties of each source onto target; returns target.
Vesk.extend = function (target) {
    for (var i = 1; i < arguments.length; i++) {
        var source = arguments[i];
        if (source === null || source === undefined)
            continue;
        for (var key in source) {
            if (Object.prototype.hasOwnProperty.call(source, key))
                target[key] = source[key];
        }
    }
    return target;
};

// Lets a class inherit the prototype of a base class.
Vesk.inherit = function (derived, base) {
    function Surrogate() {}
    Surrogate.prototype = base.prototype;
    derived.prototype = new Surrogate();
    derived.prototype.constructor = derived;
    derived.base = base.prototype;
    return derived;
};

if (typeof UIUtils === "undefined")
    UIUtils = {};

// Tells the user about a failed check: a hint balloon points at the control
// concerned, which takes the focus; without a control the message window
// says it. Returns the flag, so that callers can write:
// if (UIUtils.checkError(text == "", "请输入名称", edit)) return;
UIUtils.checkError = function (flag, message, control) {
    if (!flag)
        return false;
    var text = message === undefined || message === null ? "" : String(message);
    if (control && typeof control.focus === "function")
        control.focus();
    if (control && typeof UIUtils.showHint === "function") {
        UIUtils.showHint(text, control);
        return true;
    }
    if (typeof QtMessageBox !== "undefined")
        QtMessageBox.show(text);
    return true;
};
