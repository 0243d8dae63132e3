#!/usr/bin/env python3
"""check-early-signals.py PROGRAM PROBE CONFIG: a hang-up or user signal that
reaches the helper before its main runs (logrotate's SIGUSR2 or a SIGHUP
sent to a helper Squid has just started) never ends it: it is taken once the
helper watches for it. The probe library (LD_PRELOAD) stops the helper while
its shared libraries start, says so, and waits until the signal is pending;
then the test asks one request and expects the answer."""
import os
import signal
import subprocess
import sys

program, probe, config = sys.argv[1:4]
failures = []
rounds = 0
for sent in (signal.SIGHUP, signal.SIGUSR1, signal.SIGUSR2):
    for _ in range(3):
        rounds += 1
        ready, told = os.pipe()
        env = dict(os.environ, LD_PRELOAD=probe, ZYPE_PROBE_FD=str(told))
        helper = subprocess.Popen([program, "--config", config, "--squid-acl"],
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, env=env, pass_fds=(told,))
        os.close(told)
        started = os.read(ready, 1)
        os.close(ready)
        if started != b"x":
            failures.append(f"{sent.name}: the probe did not run (exit {helper.wait()})")
            continue
        helper.send_signal(sent)
        try:
            out, err = helper.communicate(b"0 http://bad.example/b\n", timeout=60)
        except subprocess.TimeoutExpired:
            helper.kill()
            out, err = helper.communicate()
            failures.append(f"{sent.name}: no answer within 60 s")
            continue
        if helper.returncode != 0 or not out.startswith(b"0 OK"):
            how = (f"ended by signal {-helper.returncode}" if helper.returncode < 0
                   else f"exit status {helper.returncode}")
            failures.append(f"{sent.name} before main: {how}, answer {out!r}, "
                            f"stderr {err[-300:]!r}")
for failure in failures:
    print("FAIL:", failure)
print(f"{rounds - len(failures)} of {rounds} helpers took a signal before main and answered")
sys.exit(1 if failures else 0)
