// Self-update of the demo. At login a finished download of a newer version
// is offered at once; otherwise, when vesk.cfg names an update manifest
// (Update/Manifest, a JSON text {"version", "url", "description"}), a newer
// version is downloaded in the background and offered when it is ready. The
// engine verifies every package against System/UpdatePublicKey before it
// unpacks it.
require("nimbo/common/version.js");

var NimboUpdates = {
    client: null,
    poll: null,

    // Numeric, part by part: "1.10" is newer than "1.9".
    compare: function (a, b) {
        var x = String(a).split(".");
        var y = String(b).split(".");
        for (var i = 0; i < Math.max(x.length, y.length); i++) {
            var p = i < x.length ? parseInt(x[i], 10) : 0;
            var q = i < y.length ? parseInt(y[i], 10) : 0;
            if (p !== q)
                return p < q ? -1 : 1;
        }
        return 0;
    },

    // True when the user chose to update now (the application then ends).
    offer: function (version) {
        LogUtils.info("发现新版本：" + version);
        if (!QtMessageBox.confirm("发现新版本 " + version + "（当前 " + NimboVersion + "），现在更新并重新启动吗？"))
            return false;
        NimboUpdates.client.startUpdate(version);
        return true;
    },

    readyVersion: function () {
        var version = NimboUpdates.client.getUpdateFileVersion();
        return version !== "" && NimboUpdates.compare(version, NimboVersion) > 0 ? version : "";
    },

    check: function () {
        if (NimboUpdates.client === null)
            NimboUpdates.client = new UpdateClient();
        var ready = NimboUpdates.readyVersion();
        if (ready !== "") {
            NimboUpdates.offer(ready);
            return;
        }
        var manifest = SysConfig.getValue("Update/Manifest");
        if (!manifest)
            return;
        SyncHttp.downloadFile(String(manifest), "data");
        if (SyncHttp.HasError) {
            LogUtils.warn("无法读取更新信息：" + manifest);
            return;
        }
        var name = String(manifest).replace(/[?#].*$/, "").replace(/^.*\//, "");
        var latest;
        try {
            latest = JSON.parse(FileUtils.readAllTextFullPath(FileUtils.getAppPath() + "/data/" + name));
        } catch (e) {
            LogUtils.warn("更新信息无法解析：" + manifest);
            return;
        }
        if (!latest.version || NimboUpdates.compare(latest.version, NimboVersion) <= 0)
            return;
        NimboUpdates.client.startDownloadProcess("nimbo", String(latest.version), String(latest.url),
                                                 String(latest.description || ""));
        // The download runs in a copy of the engine; its result is a finished
        // version folder, which is offered once it appears.
        NimboUpdates.poll = setInterval(null, function () {
            var version = NimboUpdates.readyVersion();
            if (version === "")
                return;
            NimboUpdates.poll.clearInterval();
            NimboUpdates.offer(version);
        }, 1000);
    }
};
