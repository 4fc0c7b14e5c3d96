"""A throw-away FTP server for the upload tests, on 127.0.0.1 (or ::1 with --ipv6) only.

Prints "port N" once it listens, then one line per event ("login USER", "storing PATH" once a
STOR has opened its file, "received PATH", "incomplete PATH"). Ends when its standard input closes, so a test that dies takes it along.

With --hold-final-reply MILLISECONDS, every stored file that arrived whole is reported as "arrived
PATH" (written and closed) and the server waits that long before its final "226" reply, so a
test can act between the last byte and the server's word on it.

With --drop-after BYTES, the first stored file that reaches that many bytes ends its session
there: the server reports "dropped PATH" and closes the control and data connections, leaving
what arrived under the file's name, and serves later logins as before. --die-after BYTES does
the same but the whole server ends with it ("died PATH"), as a server that crashes or loses its
network would: nothing answers afterwards.

usage: ftp_test_server.py --root DIR [--user NAME:PASSWORD:PERMISSIONS]... [--no-passive]
                          [--throttle BYTES_PER_SECOND] [--no-mlsd] [--hold-final-reply MILLISECONDS]
                          [--drop-after BYTES | --die-after BYTES] [--ipv6]
PERMISSIONS are pyftpdlib's letters: e cwd, l list, r read, a append, d delete, f rename,
m mkdir, w store, M chmod, T mtime.
"""
import argparse
import logging
import os
import sys
import threading
import time

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import DTPHandler, FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer


def say(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


class ReportingHandler(FTPHandler):
    hold_final_reply = 0

    def respond(self, resp, logfun=logging.debug):
        channel = self.data_channel
        if (self.hold_final_reply and resp.startswith("226") and channel is not None and channel.receive
                and channel.file_obj is not None):
            say("arrived " + channel.file_obj.name)
            time.sleep(self.hold_final_reply / 1000)  # the whole server waits: it has one client
        super().respond(resp, logfun)

    def ftp_STOR(self, file, mode="w"):
        opened = super().ftp_STOR(file, mode)
        if opened:
            say("storing " + file)  # the file exists now, empty
        return opened

    def on_login(self, username):
        say("login " + username)

    def on_file_received(self, file):
        say("received " + file)

    def on_incomplete_file_received(self, file):
        say("incomplete " + file)


class CuttingDTPHandler(DTPHandler):
    """Cuts the first transfer that reaches `cut_after` bytes: the session, or the server."""
    cut_after = 0
    die = False
    cut = False

    def handle_read(self):
        super().handle_read()
        cls = CuttingDTPHandler
        if cls.cut or not self.receive or self.file_obj is None or self.tot_bytes_received < cls.cut_after:
            return
        cls.cut = True
        self.file_obj.flush()
        if cls.die:
            say("died " + self.file_obj.name)
            os._exit(0)
        say("dropped " + self.file_obj.name)
        self.cmd_channel.close()  # the data connection goes with it

    handle_read_event = handle_read  # the base class binds its own handle_read under this name


class NoPassiveHandler(ReportingHandler):
    """A server behind which no passive data connection works: only active mode is left."""

    def ftp_PASV(self, line):
        self.respond("502 Passive mode not available here.")

    def ftp_EPSV(self, line):
        self.respond("502 Passive mode not available here.")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--user", action="append", default=[])
    parser.add_argument("--no-passive", action="store_true")
    parser.add_argument("--throttle", type=int, default=0)
    parser.add_argument("--no-mlsd", action="store_true")
    parser.add_argument("--hold-final-reply", type=int, default=0)
    parser.add_argument("--ipv6", action="store_true")
    cutting = parser.add_mutually_exclusive_group()
    cutting.add_argument("--drop-after", type=int, default=0)
    cutting.add_argument("--die-after", type=int, default=0)
    options = parser.parse_args()
    logging.basicConfig(level=logging.WARNING)  # errors only; ctest shows them on failure

    authorizer = DummyAuthorizer()
    for entry in options.user:
        name, rest = entry.split(":", 1)
        password, permissions = rest.rsplit(":", 1)  # the password may hold ":"
        authorizer.add_user(name, password, options.root, perm=permissions)

    handler = NoPassiveHandler if options.no_passive else ReportingHandler
    if options.no_mlsd:
        handler = type("NoMlsd", (handler,), {"ftp_MLSD": lambda self, path: self.respond("500 Command not understood.")})
    handler.authorizer = authorizer
    handler.hold_final_reply = options.hold_final_reply
    handler.banner = "kelvara test server"
    handler.auth_failed_timeout = 0
    if options.throttle:
        throttled = type("Throttled", (ThrottledDTPHandler,), {"read_limit": options.throttle})
        handler.dtp_handler = throttled
    elif options.drop_after or options.die_after:
        CuttingDTPHandler.cut_after = options.drop_after or options.die_after
        CuttingDTPHandler.die = bool(options.die_after)
        handler.dtp_handler = CuttingDTPHandler
    else:
        handler.dtp_handler = DTPHandler

    server = FTPServer(("::1" if options.ipv6 else "127.0.0.1", 0), handler)
    say("port %d" % server.address[1])

    def end_with_stdin():
        sys.stdin.read()
        os._exit(0)

    threading.Thread(target=end_with_stdin, daemon=True).start()
    server.serve_forever(handle_exit=False)


if __name__ == "__main__":
    main()
