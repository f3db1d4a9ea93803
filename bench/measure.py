#!/usr/bin/env python3
"""Run one command; report its wall time, exit status and, on request, its
peak resident memory.

    measure.py [--cwd DIR] [--set NAME=VALUE]... [--unset NAME]...
               [--stdin FILE] [--stdout FILE] [--stderr FILE]
               [--timeout SECONDS] [--rss] -- COMMAND [ARG]...

Prints one line: "<seconds> <peak RSS in KiB, or -> <exit code>"; the exit
code is 128+N for a command killed by signal N and "timeout" when the time ran
out (the command's process group is then killed). Standard input is the
caller's unless --stdin names a file.

Why not just /usr/bin/time: it prints hundredths of a second, and the I/O
floor of these inputs (cat of a few MB from the page cache) takes about two
milliseconds. So the clock here is perf_counter around posix_spawn and wait4,
which costs little more than the process start that any program pays.
Why the memory is a separate run (--rss): a child's ru_maxrss is the larger
of its own peak and that of the image it was forked or spawned from (the
kernel keeps the highest mark across exec), here an 11 MB Python. So the peak
is taken by /usr/bin/time -f %M: its forked copy holds about 1 MB before the
exec, so the figure is the program's own peak whenever that is larger (it is
the larger of the two, not their sum). Timing that run would add the second
exec to the wall time, so it is not.
"""

import argparse
import os
import shutil
import signal
import sys
import tempfile
import time


class TimedOut(Exception):
    pass


def _alarm(signum, frame):
    raise TimedOut()


def _open_for(fd, path):
    return (os.POSIX_SPAWN_OPEN, fd, path,
            os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)


def run(argv, env, stdin, stdout, stderr, timeout):
    """Spawn `argv` in its own process group; return (seconds, exit code)."""
    actions = [_open_for(1, stdout)]
    if stdin:
        actions.append((os.POSIX_SPAWN_OPEN, 0, stdin, os.O_RDONLY, 0))
    if stderr:
        actions.append(_open_for(2, stderr))
    signal.signal(signal.SIGALRM, _alarm)
    start = time.perf_counter()
    try:
        pid = os.posix_spawnp(argv[0], argv, env, file_actions=actions,
                              setpgroup=0)
    except OSError as error:
        print(f"measure.py: cannot run {argv[0]}: {error.strerror}",
              file=sys.stderr)
        return time.perf_counter() - start, 127
    if timeout:
        signal.setitimer(signal.ITIMER_REAL, timeout)
    try:
        _, status = os.waitpid(pid, 0)
    except TimedOut:
        os.killpg(pid, signal.SIGKILL)
        os.waitpid(pid, 0)
        return time.perf_counter() - start, "timeout"
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
    elapsed = time.perf_counter() - start
    code = (os.WEXITSTATUS(status) if os.WIFEXITED(status)
            else 128 + os.WTERMSIG(status))
    return elapsed, code


def main():
    parser = argparse.ArgumentParser(
        usage=__doc__.split("\n\n")[1].strip(),
        description=__doc__.split("\n\n")[0])
    parser.add_argument("--cwd", default=".")
    parser.add_argument("--set", action="append", default=[],
                        metavar="NAME=VALUE", help="environment variable")
    parser.add_argument("--unset", action="append", default=[],
                        metavar="NAME", help="environment variable to leave out")
    parser.add_argument("--stdin", help="file for standard input")
    parser.add_argument("--stdout", default=os.devnull)
    parser.add_argument("--stderr")
    parser.add_argument("--timeout", type=float, default=0)
    parser.add_argument("--rss", action="store_true",
                        help="measure peak memory through /usr/bin/time")
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    argv = args.command[1:] if args.command[:1] == ["--"] else args.command
    if not argv:
        parser.error("no command given")
    env = dict(os.environ)
    for item in args.set:
        name, _, value = item.partition("=")
        env[name] = value
    for name in args.unset:
        env.pop(name, None)
    # Resolve everything against the caller's directory before moving to the
    # command's own (posix_spawn cannot change directory in the child).
    stdout = os.path.abspath(args.stdout)
    stderr = os.path.abspath(args.stderr) if args.stderr else None
    stdin = os.path.abspath(args.stdin) if args.stdin else None
    if os.sep in argv[0]:
        argv[0] = os.path.abspath(argv[0])
    rss_file = None
    if args.rss:
        gnu_time = shutil.which("time", path="/usr/bin:/bin")
        if not gnu_time:
            sys.exit("measure.py: --rss needs /usr/bin/time")
        fd, rss_file = tempfile.mkstemp(prefix="measure-rss-")
        os.close(fd)
        argv = [gnu_time, "-f", "%M", "-o", rss_file, "--"] + argv
    os.chdir(args.cwd)
    elapsed, code = run(argv, env, stdin, stdout, stderr, args.timeout)
    rss = "-"
    if rss_file:
        with open(rss_file) as f:
            lines = f.read().split()
        os.unlink(rss_file)
        # GNU time writes "Command exited with non-zero status N" first then.
        rss = lines[-1] if lines and lines[-1].isdigit() else "-"
    print(f"{elapsed:.6f} {rss} {code}")


if __name__ == "__main__":
    main()
