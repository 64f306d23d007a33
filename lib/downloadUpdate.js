// Run by the background copy of the engine ("-downloadupdate"): fetches the
// update that UpdateClient.startDownloadProcess described, checks its
// signature and unpacks it into its version folder. The running application
// sees the result through UpdateClient.getUpdateFileVersion().

(function () {
    var client = new UpdateClient();
    client.add_EndUpdate(this, function (sender, e) {
        if (e.ErrorDescription === "Noerror")
            LogUtils.update("更新包下载完成，平均速度:" + e.AverageSpeed + " 字节/5秒，客户号:" + e.CustomerNo);
        else
            LogUtils.update("更新包下载失败:" + e.ErrorDescription);
    });
    client.downoadUpdate();
})();
