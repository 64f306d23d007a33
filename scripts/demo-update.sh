#!/bin/bash
# Shows the demo updating itself: builds a newer nimbo (version 1.1, its login
# title says so), packs and signs it with a fresh Ed25519 key, serves it from
# a local folder over HTTP, and points a copy of the demo's program folder at
# it. Start the demo (ledra) while this runs: the login screen offers
# "发现新版本", downloads in the background, applies and restarts into 1.1.
#
# Usage: scripts/demo-update.sh [demo folder] [port]
#   demo folder  a copy of build/bin made for the demo (default /tmp/vesk-update-demo;
#                made from build/bin when missing, and set back to version 1.0
#                at every run, so the update shows again)
#   port         the local server's port (default 8765)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
demo=${1:-/tmp/vesk-update-demo}
port=${2:-8765}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
serve=$work/serve
mkdir -p "$serve" "$work/stage/resource" "$work/package"

if [ ! -x "$demo/vesk" ]; then
    mkdir -p "$demo"
    cp -r "$root/build/bin/." "$demo/"
else
    # A folder that an earlier run updated runs 1.1 already and would be
    # offered nothing; a download left from that run was signed with a key
    # this run no longer trusts. The demo's data (nimbo.db, settings) stays.
    for file in vesk lib.rap nimbo.rap; do
        cp -f "$root/build/bin/$file" "$demo/$file"
    done
    rm -rf "$demo/data/update" "$demo/data/installedVersion" "$demo/update.txt"
fi

# The newer version of the demo application.
cp -r "$root/apps/nimbo" "$work/stage/resource/nimbo"
sed -i 's/var NimboVersion = "1.0";/var NimboVersion = "1.1";/' "$work/stage/resource/nimbo/common/version.js"
sed -i 's/title.Text = "欢迎使用 nimbo";/title.Text = "欢迎使用 nimbo 1.1";/' "$work/stage/resource/nimbo/loginAction/loginAction.js"
(cd "$work/stage" && 7zz a -t7z -ms=off -mx=5 -bd -y "$work/package/nimbo.rap" resource >/dev/null)
# The platform's script library travels with the application.
cp "$root/build/bin/lib.rap" "$work/package/lib.rap"
(cd "$work/package" && 7zz a -t7z -bd -y "$serve/nimbo-1.1.7z" nimbo.rap lib.rap >/dev/null)

# Sign the package; the engine trusts only this key from now on.
openssl genpkey -algorithm ed25519 -out "$work/update-key.pem"
public_key=$(openssl pkey -in "$work/update-key.pem" -pubout -outform DER | tail -c 32 | base64)
"$root/scripts/sign-update.sh" "$work/update-key.pem" "$serve/nimbo-1.1.7z" nimbo 1.1

cat > "$serve/latest.json" <<JSON
{"version": "1.1", "url": "http://127.0.0.1:$port/nimbo-1.1.7z", "description": "nimbo 1.1：登录页显示新版本号"}
JSON

python3 - "$demo/vesk.cfg" "$public_key" "http://127.0.0.1:$port/latest.json" <<'PY'
import configparser, sys
path, key, manifest = sys.argv[1:4]
config = configparser.ConfigParser(interpolation=None)
config.optionxform = str
config.read(path, encoding="utf-8")
for section in ("System", "Update"):
    if not config.has_section(section):
        config.add_section(section)
config["System"]["ProductName"] = "nimbo"
config["System"]["UpdatePublicKey"] = key
config["Update"]["Manifest"] = manifest
with open(path, "w", encoding="utf-8") as out:
    config.write(out, space_around_delimiters=False)
PY

# A file server that answers ranged requests, as the download engine asks for them.
# It runs beside this script, which ends it on Ctrl-C or a kill and removes
# its files.
cd "$serve"
python3 - "$port" "$demo" <<'PY' &
import http.server, os, re, sys

class Slice:
    def __init__(self, f, length):
        self.f, self.left = f, length
    def read(self, n=-1):
        if self.left <= 0:
            return b""
        n = self.left if n is None or n < 0 else min(n, self.left)
        data = self.f.read(n)
        self.left -= len(data)
        return data
    def close(self):
        self.f.close()

class Handler(http.server.SimpleHTTPRequestHandler):
    def send_head(self):
        path = self.translate_path(self.path)
        match = re.match(r"bytes=(\d+)-(\d*)$", self.headers.get("Range", ""))
        if not match or not os.path.isfile(path):
            return super().send_head()
        size = os.path.getsize(path)
        start = int(match.group(1))
        end = min(int(match.group(2)) if match.group(2) else size - 1, size - 1)
        if start > end:
            self.send_error(416)
            return None
        f = open(path, "rb")
        f.seek(start)
        self.send_response(206)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Range", "bytes %d-%d/%d" % (start, end, size))
        self.send_header("Content-Length", str(end - start + 1))
        self.end_headers()
        return Slice(f, end - start + 1)

server = http.server.ThreadingHTTPServer(("127.0.0.1", int(sys.argv[1])), Handler)
# Said once the server listens: a demo started before would find no update.
print("demo folder: %s (start %s/ledra, log in as admin / nimbo2026)" % (sys.argv[2], sys.argv[2]), flush=True)
print("serving %s on http://127.0.0.1:%s/  (Ctrl-C stops)" % (os.getcwd(), sys.argv[1]), flush=True)
server.serve_forever()
PY
server=$!
trap 'kill "$server" 2>/dev/null; rm -rf "$work"' EXIT
trap 'exit 130' INT TERM
wait "$server"
