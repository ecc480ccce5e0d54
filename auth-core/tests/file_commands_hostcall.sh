#!/usr/bin/env bash
# The file and import commands through hostcall: real files, scripted dialog answers, tokens
# carried from one command to the next inside one host process.
set -euo pipefail
hostcall="$1"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
printf '\x89PNG\r\n\x1a\n0123456789' > "$dir/dekont.jpg"
printf '\0\0\0\x18ftypheic\0\0\0\0mif1heic' > "$dir/kamera.heic"
printf 'PK\x03\x04xxxx' > "$dir/eski.csv"
printf '%%PDF-1.4' > "$dir/cikis.pdf"
cat > "$dir/answers.json" <<JSON
["$dir/dekont.jpg", "$dir/kamera.heic", "$dir/eski.csv", "$dir/cikis.pdf", null]
JSON
python3 - "$hostcall" "$dir" <<'PY'
import json, subprocess, sys
hostcall, d = sys.argv[1], sys.argv[2]
proc = subprocess.Popen([hostcall, "--memory-store", "--dialog-answers", d + "/answers.json"],
                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
def call(cmd, args):
    proc.stdin.write(json.dumps({"cmd": cmd, "args": args}) + "\n"); proc.stdin.flush()
    line = json.loads(proc.stdout.readline())
    return line.get("ok"), line.get("error")
def check(ok, what):
    if not ok: sys.exit("FAIL: " + what)

ok, err = call("file_pick", {"purpose": "paymentProof", "context": None})
check(err is None and ok["kind"] == "png" and ok["name"] == "dekont.png", "png named .jpg: %r %r" % (ok, err))
token = ok["token"]
ok, err = call("import_pick", {})
check(ok and ok["outcome"] == "held" and ok["kind"] == "heic", "heic import: %r %r" % (ok, err))
ok, err = call("import_pick", {})
check(ok == {"outcome": "refused", "name": "eski.csv", "code": "unsupported",
             "message": "Bu dosya türü desteklenmiyor."}, "zip named .csv: %r %r" % (ok, err))
ok, err = call("file_pick", {"purpose": "exitPhoto", "context": "srv-1"})
check(err and err["code"] == "photoOnly", "pdf as exit photo: %r" % (err,))
ok, err = call("file_pick", {"purpose": "expenseDocument", "context": None})
check(ok is None and err is None, "cancelled dialog: %r %r" % (ok, err))
ok, err = call("file_discard", {"token": token})
check(ok is None and err is None, "discard: %r" % (err,))
ok, err = call("import_send", {"tokens": [], "clientRequestId": "imp-1"})
check(err == {"kind": "file", "code": "required", "message": "En az bir dosya seçin."}, "required: %r" % (err,))
ok, err = call("file_view", {"id": "dekont-1"})
check(err and err["code"] == "storageNotSet", "file_view: %r" % (err,))
proc.stdin.close(); proc.wait()
print("file commands through hostcall: ok")
PY
