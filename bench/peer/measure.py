#!/usr/bin/env python3
"""Runs one command and prints its wall time in seconds, its peak resident memory in KB, its exit
code and its processor time (user + system) in seconds.

  measure.py OUTPUT-FILE -- COMMAND [ARGS...]   (the command's standard output goes to OUTPUT-FILE)
"""
import os
import sys
import time


def main():
    out = sys.argv[1]
    command = sys.argv[sys.argv.index("--") + 1:]
    with open(out, "wb") as sink:
        start = time.perf_counter()
        pid = os.fork()
        if pid == 0:
            os.dup2(sink.fileno(), 1)
            devnull = os.open(os.devnull, os.O_WRONLY)
            os.dup2(devnull, 2)
            try:
                os.execvp(command[0], command)
            finally:
                os._exit(127)
        _, status, usage = os.wait4(pid, 0)
        wall = time.perf_counter() - start
    code = os.waitstatus_to_exitcode(status)
    print("%.3f %d %d %.3f" % (wall, usage.ru_maxrss, code, usage.ru_utime + usage.ru_stime))


if __name__ == "__main__":
    main()
