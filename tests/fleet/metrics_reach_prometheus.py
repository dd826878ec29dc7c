#!/usr/bin/env python3
"""The metrics file on the real engine: the scheduled check's own command (the service unit's
ExecStart=, run as systemd would run it, with a check's configuration whose paths have spaces, and
--json among its OPTIONS) writing into a textfile folder, Debian's node exporter serving that
folder, and Prometheus scraping the exporter every second, all on loopback and in a temporary
folder. The exporter must read the file without an error and serve the JSON's figures in bytes;
Prometheus must answer a query with the run's rate. Exits 77 (skipped) where either server is not
installed.

Usage: metrics_reach_prometheus.py PROGRAM SERVICE_UNIT"""

import ctypes
import json
import math
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import urllib.parse
import urllib.request

# The unit's command line as systemd makes it, from the service's own test.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "units"))
import service_command  # noqa: E402

SKIP = 77


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def get(url):
    with urllib.request.urlopen(url, timeout=5) as answer:
        return answer.read().decode("utf-8")


def wait_for(what, attempt, seconds):
    """attempt() until it gives something other than None, for at most `seconds`."""
    deadline = time.monotonic() + seconds
    last_error = None
    while time.monotonic() < deadline:
        try:
            found = attempt()
            if found is not None:
                return found
        except OSError as error:  # not listening yet
            last_error = error
        time.sleep(0.25)
    raise AssertionError(f"{what}: nothing within {seconds} s (last error: {last_error})")


def samples(exposition):
    """name{labels} -> value of every sample line."""
    found = {}
    for line in exposition.splitlines():
        if line and not line.startswith("#"):
            series, _, value = line.rpartition(" ")
            found[series] = float(value)
    return found


def close(a, b):
    return math.isclose(a, b, rel_tol=1e-12, abs_tol=0)


def die_with_the_test():
    """In the server's child: killed when the test's process ends, even by SIGKILL."""
    PR_SET_PDEATHSIG = 1
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGKILL)


def started(arguments, log):
    return subprocess.Popen(arguments, stdout=log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                            preexec_fn=die_with_the_test)


def stop(process):
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def main():
    program, unit = sys.argv[1:3]
    exporter = shutil.which("prometheus-node-exporter")
    prometheus = shutil.which("prometheus")
    if not exporter or not prometheus:
        print("skipped: prometheus-node-exporter and prometheus are needed (Debian packages of those names)")
        return SKIP

    # A stop from the test runner ends the test through its finally, which stops the servers.
    signal.signal(signal.SIGTERM, lambda number, frame: sys.exit(128 + number))
    servers, logs = [], []
    with tempfile.TemporaryDirectory(prefix="transfer-speed-fleet-") as top:
        try:
            textfiles, checks, state = (os.path.join(top, name) for name in ("textfile", "checks", "state"))
            for folder in (textfiles, checks, state):
                os.mkdir(folder)
            source = os.path.join(top, "sample files", "source file.bin")
            os.mkdir(os.path.dirname(source))
            with open(source, "wb") as out:
                out.write(os.urandom(8 << 20))
            config = os.path.join(checks, service_command.INSTANCE + ".conf")
            with open(config, "w", encoding="utf-8") as out:
                out.write(f"SOURCE='{source}'\nDESTINATION='{os.path.join(top, 'backup drive copy.bin')}'\n"
                          "OPTIONS=--json\n")
            (line,) = service_command.service_settings(unit)["ExecStart"]
            words = service_command.command_words(line, service_command.environment_file(config), {
                service_command.PROGRAM: program,
                service_command.CHECKS: checks + "/",
                service_command.TEXTFILES: textfiles + "/"})
            run = subprocess.run(words, capture_output=True, text=True, timeout=60,
                                 env=dict(os.environ, STATE_DIRECTORY=state))
            assert run.returncode == 0, f"the check failed ({run.returncode}): {run.stderr}"
            assert os.listdir(top).count("backup drive copy.bin") == 0, "the check left its copy"
            report = json.loads(run.stdout)
            rate = report["runs"][0]["bits_per_second"] / 8
            seconds = report["runs"][0]["seconds"]

            exporter_port = free_port()
            exporter_log = open(os.path.join(top, "exporter.log"), "w")
            logs.append(exporter_log)
            servers.append(started([exporter, f"--web.listen-address=127.0.0.1:{exporter_port}",
                                    "--collector.disable-defaults", "--collector.textfile",
                                    f"--collector.textfile.directory={textfiles}"], exporter_log))
            served = wait_for("the node exporter's /metrics",
                              lambda: get(f"http://127.0.0.1:{exporter_port}/metrics"), 15)
            found = samples(served)
            assert found.get("node_textfile_scrape_error") == 0, "the exporter could not read the file:\n" + served
            mine = {series: value for series, value in found.items() if series.startswith("transfer_speed_")}
            by_name = {series.partition("{")[0]: value for series, value in mine.items()}
            assert close(by_name["transfer_speed_bytes_per_second"], rate), (by_name, rate)
            assert close(by_name["transfer_speed_duration_seconds"], seconds), (by_name, seconds)
            assert by_name["transfer_speed_copied_bytes"] == report["bytes"], by_name
            assert by_name["transfer_speed_success"] == 1, by_name
            assert all(f'check="{service_command.INSTANCE}"' in series for series in mine), mine

            prometheus_port = free_port()
            config = os.path.join(top, "prometheus.yml")
            with open(config, "w") as out:
                out.write("global:\n  scrape_interval: 1s\n  evaluation_interval: 1s\n"
                          "scrape_configs:\n  - job_name: transfer_speed\n    static_configs:\n"
                          f"      - targets: ['127.0.0.1:{exporter_port}']\n")
            prometheus_log = open(os.path.join(top, "prometheus.log"), "w")
            logs.append(prometheus_log)
            servers.append(started([prometheus, f"--config.file={config}",
                                    f"--storage.tsdb.path={os.path.join(top, 'data')}",
                                    f"--web.listen-address=127.0.0.1:{prometheus_port}"], prometheus_log))
            query = f"http://127.0.0.1:{prometheus_port}/api/v1/query?" + urllib.parse.urlencode(
                {"query": "transfer_speed_bytes_per_second"})

            def answered():
                if servers[-1].poll() is not None:
                    raise AssertionError("prometheus ended: " + open(prometheus_log.name).read()[-2000:])
                result = json.loads(get(query))["data"]["result"]
                return result or None

            result = wait_for("Prometheus's answer to the query", answered, 30)
            assert len(result) == 1, result
            labels = result[0]["metric"]
            assert labels["job"] == "transfer_speed" and labels["check"] == service_command.INSTANCE, labels
            assert close(float(result[0]["value"][1]), rate), (result, rate)
            print(f"Prometheus has transfer_speed_bytes_per_second {result[0]['value'][1]} (the JSON's {rate})")
            return 0
        finally:
            for server in reversed(servers):
                stop(server)
            for log in logs:
                log.close()


if __name__ == "__main__":
    sys.exit(main())
