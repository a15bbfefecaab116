#!/usr/bin/env python3
"""A stand-in for the online release indexes and downloads of the toolchain.

It serves, at the paths of the public services, Flutter's release index with one stable release
of a small stand-in Flutter SDK archive, and the package registry's answer for the Vellmarch CLI
with a small stand-in archive; both with their real SHA-256 checksums. Point App Corvane at it with
CORVANE_TOOLCHAIN_FEED=<address> and PUB_HOSTED_URL=<address> (the stand-in SDK's dart, like the
real one, fetches packages from PUB_HOSTED_URL), and setup installs both tools without internet.

    toolchain_feed.py [--port N] [--address-file FILE] [--wrong-checksum] [--spread SECONDS]
                      [--padding-mb N] [--vellmarch-program PATH]

--wrong-checksum announces a checksum the Flutter archive does not have (the install must fail).
--spread sends the Flutter archive over about that many seconds, so its progress can be seen;
--padding-mb makes it that much larger with data that does not compress. --vellmarch-program is
run by the stand-in vellmarch for every command but --version (for example a stand-in runner).
Downloads honour Range requests, so an interrupted download resumes.
"""

import argparse
import hashlib
import http.server
import io
import json
import os
import re
import sys
import tarfile
import threading
import time

FLUTTER_VERSION = "3.29.2"
DART_VERSION = "3.7.2"
VELLMARCH_VERSION = "2.3.1"
RELEASES = "/flutter_infra_release/releases"
PACKAGE = "/api/packages/vellmarch_cli"

FLUTTER_LAUNCHER = r"""#!/bin/sh
# Stand-in Flutter launcher: answers what App Corvane asks of an SDK.
root="$(cd "$(dirname "$0")/.." && pwd)"
case "$1" in
  --version)
    if [ "$2" = --machine ]; then
      printf '{"frameworkVersion":"@FLUTTER@","channel":"stable","flutterRoot":"%s"}\n' "$root"
    else
      echo "Flutter @FLUTTER@ • channel stable (stand-in)"
    fi
    exit 0 ;;
  precache|config|doctor) exit 0 ;;
  upgrade) echo 'Flutter is already up to date on channel stable'; exit 0 ;;
  pub) shift; exec "$root/bin/cache/dart-sdk/bin/dart" pub "$@" ;;
esac
echo "stand-in flutter: $*" >&2
exit 0
"""

# Python, not sh: it fetches and checks the Vellmarch archive the way the real dart fetches a
# package, from PUB_HOSTED_URL.
DART_LAUNCHER = r'''#!/usr/bin/env python3
"""Stand-in dart: `install vellmarch_cli@<v>` fetches the package from PUB_HOSTED_URL."""
import hashlib, io, json, os, shutil, stat, sys, tarfile, urllib.request

def bin_dir():
    data = os.environ.get("DART_DATA_HOME") or os.path.join(
        os.environ.get("XDG_STATE_HOME") or os.path.join(os.path.expanduser("~"), ".local", "state"), "Dart")
    return os.path.join(data, "install", "bin")

def install(spec):
    name, _, version = spec.partition("@")
    host = os.environ.get("PUB_HOSTED_URL", "https://pub.dev").rstrip("/")
    with urllib.request.urlopen(host + "/api/packages/" + name, timeout=20) as answer:
        package = json.load(answer)
    entry = next((v for v in package["versions"] if v["version"] == version), None)
    if entry is None:
        sys.exit("error: %s %s is not on %s" % (name, version, host))
    with urllib.request.urlopen(entry["archive_url"], timeout=60) as answer:
        archive = answer.read()
    if hashlib.sha256(archive).hexdigest() != entry["archive_sha256"]:
        sys.exit("error: the archive of %s %s does not match its checksum" % (name, version))
    target = os.path.join(os.path.dirname(bin_dir()), "packages", name)
    shutil.rmtree(target, ignore_errors=True)
    with tarfile.open(fileobj=io.BytesIO(archive)) as tar:
        tar.extractall(target)
    os.makedirs(bin_dir(), exist_ok=True)
    launcher = os.path.join(bin_dir(), "vellmarch")
    with open(launcher, "w") as out:
        out.write('#!/bin/sh\nexec "%s" "$@"\n' % os.path.join(target, "bin", "vellmarch"))
    os.chmod(launcher, 0o755)
    print("Installed %s %s" % (name, version))

def pub_get():
    # As the real one does: resolve the packages of the folder it runs in and write their
    # configuration, where package:vellmarch is the copy that ships inside this SDK.
    sdk = os.path.realpath(__file__)
    for _ in range(5):  # flutter/bin/cache/dart-sdk/bin/dart
        sdk = os.path.dirname(sdk)
    package = os.path.join(sdk, "packages", "vellmarch")
    print("Resolving dependencies in %s..." % os.path.basename(os.getcwd()))
    os.makedirs(".dart_tool", exist_ok=True)
    config = {"configVersion": 2, "packages": [
        {"name": "vellmarch", "rootUri": "file://" + package, "packageUri": "lib/"}]}
    with open(os.path.join(".dart_tool", "package_config.json"), "w") as out:
        json.dump(config, out)
        out.write("\n")
    print("Got dependencies!")

args = sys.argv[1:]
if args[:2] == ["pub", "get"]:
    pub_get()
elif args[:1] == ["--version"]:
    print('Dart SDK version: @DART@ (stable) on "linux_x64"')
elif args[:1] == ["install"] and len(args) > 1:
    install(args[1])
elif args[:1] == ["uninstall"]:
    for name in ("vellmarch",):
        path = os.path.join(bin_dir(), name)
        if os.path.exists(path):
            os.remove(path)
else:
    sys.stderr.write("stand-in dart: %s\n" % " ".join(args))
'''

VELLMARCH_LAUNCHER = r"""#!/bin/sh
# Stand-in Vellmarch CLI.
if [ "$1" = --version ]; then echo "Vellmarch CLI @VELLMARCH@"; exit 0; fi
@DELEGATE@
echo "stand-in vellmarch: $*" >&2
exit 0
"""


def add_file(tar, name, content, mode=0o644):
    data = content.encode() if isinstance(content, str) else content
    info = tarfile.TarInfo(name)
    info.size = len(data)
    info.mode = mode
    info.mtime = 1_700_000_000
    tar.addfile(info, io.BytesIO(data))


def add_folder(tar, name):
    info = tarfile.TarInfo(name)
    info.type = tarfile.DIRTYPE
    info.mode = 0o755
    info.mtime = 1_700_000_000
    tar.addfile(info)


def flutter_archive(padding_mb):
    buffer = io.BytesIO()
    with tarfile.open(fileobj=buffer, mode="w:xz") as tar:
        for folder in ("flutter", "flutter/bin", "flutter/bin/cache", "flutter/bin/cache/dart-sdk",
                       "flutter/bin/cache/dart-sdk/bin", "flutter/packages", "flutter/packages/flutter_tools",
                       "flutter/packages/vellmarch", "flutter/packages/vellmarch/lib"):
            add_folder(tar, folder)
        add_file(tar, "flutter/bin/flutter", FLUTTER_LAUNCHER.replace("@FLUTTER@", FLUTTER_VERSION), 0o755)
        add_file(tar, "flutter/bin/cache/flutter.version.json", json.dumps(
            {"frameworkVersion": FLUTTER_VERSION, "channel": "stable", "dartSdkVersion": DART_VERSION}) + "\n")
        add_file(tar, "flutter/bin/cache/dart-sdk/bin/dart", DART_LAUNCHER.replace("@DART@", DART_VERSION), 0o755)
        add_file(tar, "flutter/packages/flutter_tools/pubspec.yaml", "name: flutter_tools\n")
        add_file(tar, "flutter/packages/vellmarch/lib/vellmarch.dart", "library;\n")
        if padding_mb > 0:
            # Random bytes: xz cannot shrink them, so the download is as large as asked.
            add_file(tar, "flutter/bin/cache/padding.bin", os.urandom(padding_mb * 1_000_000))
    return buffer.getvalue()


def vellmarch_archive(delegate):
    line = 'exec "%s" "$@"' % delegate if delegate else ""
    buffer = io.BytesIO()
    with tarfile.open(fileobj=buffer, mode="w:gz") as tar:
        add_folder(tar, "bin")
        add_file(tar, "bin/vellmarch",
                 VELLMARCH_LAUNCHER.replace("@VELLMARCH@", VELLMARCH_VERSION).replace("@DELEGATE@", line), 0o755)
        add_file(tar, "pubspec.yaml", "name: vellmarch_cli\nversion: %s\n" % VELLMARCH_VERSION)
    return buffer.getvalue()


class Feed:
    def __init__(self, options):
        self.options = options
        self.flutter = flutter_archive(options.padding_mb)
        self.vellmarch = vellmarch_archive(options.vellmarch_program)
        self.flutter_path = RELEASES + "/stable/linux/flutter_linux_%s-stable.tar.xz" % FLUTTER_VERSION
        self.vellmarch_path = "/packages/vellmarch_cli/versions/%s.tar.gz" % VELLMARCH_VERSION

    def files(self):
        return {self.flutter_path: (self.flutter, self.options.spread), self.vellmarch_path: (self.vellmarch, 0)}

    def releases(self, base):
        sha = hashlib.sha256(self.flutter).hexdigest()
        if self.options.wrong_checksum:
            sha = hashlib.sha256(b"not the archive").hexdigest()
        archive = self.flutter_path[len(RELEASES) + 1:]
        return {
            "base_url": base + RELEASES,
            "current_release": {"stable": "standin"},
            "releases": [
                {"hash": "standin", "channel": "stable", "version": FLUTTER_VERSION, "dart_sdk_version": DART_VERSION,
                 "dart_sdk_arch": arch, "release_date": "2025-03-13T00:00:00.000Z", "archive": archive,
                 "sha256": sha}
                for arch in ("x64", "arm64")
            ],
        }

    def package(self, base):
        version = {"version": VELLMARCH_VERSION, "archive_url": base + self.vellmarch_path,
                   "archive_sha256": hashlib.sha256(self.vellmarch).hexdigest(),
                   "pubspec": {"name": "vellmarch_cli", "version": VELLMARCH_VERSION}}
        return {"name": "vellmarch_cli", "latest": version, "versions": [version]}


def handler_for(feed):
    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, format, *args):
            sys.stderr.write("feed: %s %s\n" % (self.command, format % args))

        def base(self):
            return "http://" + (self.headers.get("Host") or "127.0.0.1")

        def do_HEAD(self):
            self.answer(body=False)

        def do_GET(self):
            self.answer(body=True)

        def send_json(self, value, body):
            data = json.dumps(value).encode()
            self.send_response(200)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            if body:
                self.wfile.write(data)

        def answer(self, body):
            path = self.path.split("?", 1)[0]
            if path.startswith(RELEASES + "/releases_") and path.endswith(".json"):
                return self.send_json(feed.releases(self.base()), body)
            if path == PACKAGE:
                return self.send_json(feed.package(self.base()), body)
            files = feed.files()
            if path not in files:
                self.send_response(404)
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            data, spread = files[path]
            start = 0
            status = 200
            match = re.match(r"bytes=(\d+)-$", self.headers.get("Range") or "")
            if match and int(match.group(1)) < len(data):
                start = int(match.group(1))
                status = 206
            self.send_response(status)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Accept-Ranges", "bytes")
            self.send_header("Content-Length", str(len(data) - start))
            if status == 206:
                self.send_header("Content-Range", "bytes %d-%d/%d" % (start, len(data) - 1, len(data)))
            self.end_headers()
            if not body:
                return
            chunks = max(1, int(spread * 20))
            size = max(1, (len(data) - start + chunks - 1) // chunks)
            try:
                for offset in range(start, len(data), size):
                    self.wfile.write(data[offset:offset + size])
                    self.wfile.flush()
                    if spread:
                        time.sleep(spread / chunks)
            except (BrokenPipeError, ConnectionResetError):
                pass

    return Handler


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--address-file")
    parser.add_argument("--wrong-checksum", action="store_true")
    parser.add_argument("--spread", type=float, default=0)
    parser.add_argument("--padding-mb", type=int, default=0)
    parser.add_argument("--vellmarch-program")
    options = parser.parse_args()
    feed = Feed(options)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", options.port), handler_for(feed))
    server.daemon_threads = True
    address = "http://127.0.0.1:%d" % server.server_address[1]
    if options.address_file:
        with open(options.address_file + ".part", "w") as out:
            out.write(address + "\n")
        os.replace(options.address_file + ".part", options.address_file)
    print("feed: serving on " + address, flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    threading.current_thread().name = "feed"
    main()
