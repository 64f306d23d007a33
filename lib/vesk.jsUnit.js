// vesk unit-test library. A unit-test start script (its file name begins with
// "test") or a UI test script calls test(name, fn) for each case, or defines
// functions named test... and calls JsUnit.runAll(). Every finished case
// updates the report that the host shows in its "Vesk JSUnit" window.

function JsUnitFailure(message) {
    this.message = message;
    this.isJsUnitFailure = true;
}
JsUnitFailure.prototype.toString = function () {
    return this.message;
};

var JsUnit = {
    results: [],

    fail: function (message) {
        throw new JsUnitFailure(message === undefined ? "fail" : String(message));
    },

    describe: function (value) {
        if (value === null)
            return "null";
        if (value === undefined)
            return "undefined";
        if (typeof value === "string")
            return "\"" + value + "\"";
        return String(value);
    },

    escape: function (text) {
        return String(text).replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;");
    },

    test: function (name, body) {
        var result = { name: String(name), passed: true, message: "" };
        try {
            body();
        } catch (e) {
            result.passed = false;
            result.message = e && e.isJsUnitFailure ? e.message : "异常: " + e;
        }
        JsUnit.results.push(result);
        JsUnit.publish();
        return result.passed;
    },

    // Runs every function of scope (the global object by default) whose name
    // begins with "test", in name order (test() itself excepted).
    runAll: function (scope) {
        scope = scope || (function () { return this; })();
        var names = [];
        for (var key in scope) {
            if (key.indexOf("test") === 0 && key !== "test" && typeof scope[key] === "function")
                names.push(key);
        }
        names.sort();
        for (var i = 0; i < names.length; i++)
            JsUnit.test(names[i], scope[names[i]]);
    },

    counts: function () {
        var passed = 0;
        for (var i = 0; i < JsUnit.results.length; i++) {
            if (JsUnit.results[i].passed)
                passed++;
        }
        return { passed: passed, failed: JsUnit.results.length - passed };
    },

    html: function () {
        var c = JsUnit.counts();
        var rows = [];
        for (var i = 0; i < JsUnit.results.length; i++) {
            var r = JsUnit.results[i];
            rows.push("<tr><td>" + JsUnit.escape(r.name) + "</td><td><font color=\"" +
                      (r.passed ? "green\">通过" : "red\">失败") + "</font></td><td>" +
                      JsUnit.escape(r.message) + "</td></tr>");
        }
        return "<html><body><h3>测试结果：通过 " + c.passed + "，失败 " + c.failed + "</h3>" +
               "<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\">" +
               "<tr><th>测试</th><th>结果</th><th>说明</th></tr>" + rows.join("") + "</table></body></html>";
    },

    publish: function () {
        if (typeof __HOST !== "undefined")
            __HOST.showJSUnitResult(JsUnit.html());
    }
};

function test(name, body) {
    return JsUnit.test(name, body);
}

function fail(message) {
    JsUnit.fail(message);
}

function assertTrue(condition, message) {
    if (condition !== true)
        JsUnit.fail((message ? message + ": " : "") + "期望 true，实际 " + JsUnit.describe(condition));
}

function assertFalse(condition, message) {
    if (condition !== false)
        JsUnit.fail((message ? message + ": " : "") + "期望 false，实际 " + JsUnit.describe(condition));
}

function assertEquals(expected, actual, message) {
    if (expected !== actual)
        JsUnit.fail((message ? message + ": " : "") + "期望 " + JsUnit.describe(expected) + "，实际 " +
                    JsUnit.describe(actual));
}

function assertNotNull(value, message) {
    if (value === null || value === undefined)
        JsUnit.fail((message ? message + ": " : "") + "期望非空，实际 " + JsUnit.describe(value));
}
